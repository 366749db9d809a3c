// The launcher's own folders with a link planted in their place: whatever the
// launcher then writes there must not land in the folder the link names.
#include "common/launcher_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "app/setup.h"
#include "log/log.h"
#include "news/news.h"
#include "settings/settings.h"
#include "support/isolated_home.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Maps each file name directly in the folder to its text, so that comparing two results shows an
// added, removed or changed file.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = test::read_text(entry.path());
  return files;
}

// One folder to test. The test calls where to learn the path, plants the link there, and calls use
// only afterwards, while the isolated home still exists.
struct OwnFolder {
  const char* name;
  std::function<fs::path(const test::IsolatedHome&)> where;
  std::function<void()> use;  // writes into the folder as the launcher does
};

// The log file's parent is the log folder, and the parent of that is the local data folder.
fs::path local_app(const test::IsolatedHome& home) {
  return home.log_file().parent_path().parent_path();
}

const OwnFolder kFolders[] = {
    {"data folder",
     [](const test::IsolatedHome& home) { return home.settings_file().parent_path(); },
     [] {
       Settings settings;
       settings.show_adult = true;
       ASSERT_TRUE(save_settings(settings));
     }},
    {"local data folder", local_app,
     [] {
       write_news_cache({NewsItem{"1", "Headline", "", "https://a", "", ""}});
     }},
    {"log folder", [](const test::IsolatedHome& home) { return home.log_file().parent_path(); },
     [] {
       // Logging has to start inside use, after the link is planted, so that the start itself also
       // meets the link.
       start_logging(false);
       log::info(log::target::lib, "a line for the log");
       log::start({false, {}});
     }},
    {"kept manifests", [](const test::IsolatedHome& home) { return local_app(home) / "manifests"; },
     [] { ASSERT_TRUE(made_local_folder({"manifests"})); }},
    {"launcher update",
     [](const test::IsolatedHome& home) { return local_app(home) / "launcher-update"; },
     [] { ASSERT_TRUE(made_local_folder({"launcher-update"})); }},
};

TEST(LauncherFolders, ALinkInPlaceOfOneLeadsNothingIntoThePlayersFolder) {
  for (const OwnFolder& own : kFolders) {
    // A fresh home for each row keeps the folders made for one row out of the next.
    test::IsolatedHome home;
    const fs::path players = fs::path(home.home()) / "Documents";
    // Three of these are names the launcher writes itself, so a write that followed the link would
    // change a file here and not just add one.
    for (const char* name : {"notes.txt", "settings.json", "news.json", "launcher.log"})
      test::write_text(players / name, std::string("the player's ") + name);
    const auto before = contents(players);
    const fs::path folder = own.where(home);
    // Makes the parent only, because the link needs the folder's own path to be free.
    fs::create_directories(folder.parent_path());
    std::error_code no_links;
    fs::create_directory_symlink(players, folder, no_links);
    // The skip returns from the whole test, so the remaining rows are not tried either.
    if (no_links)
      GTEST_SKIP() << "no symbolic link could be made here (Wine): " << no_links.message();

    own.use();
    EXPECT_EQ(contents(players), before) << own.name;
    // Leaving the player's files alone is not enough: a real folder must have taken the link's
    // place.
    EXPECT_FALSE(fs::is_symlink(folder)) << own.name;
    EXPECT_TRUE(fs::is_directory(folder)) << own.name;
  }
}

TEST(LauncherFolders, AFileInPlaceOfOneIsAnErrorAndStays) {
  test::IsolatedHome home;
  test::write_text(home.log_file().parent_path(), "not a folder");
  auto made = made_log_folder();
  ASSERT_FALSE(made);
  // The error has to name the folder in the way, and the file there keeps its text.
  EXPECT_NE(made.error().find("logs"), std::string::npos) << made.error();
  EXPECT_EQ(test::read_text(home.log_file().parent_path()), "not a folder");
}

}  // namespace
}  // namespace corvane
