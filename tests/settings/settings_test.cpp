#include "settings/settings.h"

#include <gtest/gtest.h>

#include "app/setup.h"
#include "common/throttle.h"
#include "log/log.h"
#include "settings/settings_file.h"
#include "support/isolated_home.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override { start_logging(false); }
  void TearDown() override { log::start({false, {}}); }

  fs::path folder() const { return home_.settings_file().parent_path(); }
  std::vector<std::string> broken_copies() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder())) {
      const auto name = entry.path().filename().string();
      if (name.starts_with("settings.broken-")) names.push_back(name);
    }
    return names;
  }
  std::string log_text() const { return test::read_text(home_.log_file()); }

  test::IsolatedHome home_;
};

TEST_F(SettingsStore, MissingFileGivesDefaultsAndIsNotWritten) {
  const SettingsView view = get_settings();
  ASSERT_TRUE(view.library_dir);
  EXPECT_EQ(fs::path(*view.library_dir), fs::path(home_.home()) / "Games" / "Ashgrove");
  EXPECT_TRUE(view.located_dirs.empty());
  EXPECT_FALSE(view.show_adult);
  EXPECT_EQ(view.download_limit, 0u);
  EXPECT_FALSE(fs::exists(home_.settings_file()));
  EXPECT_TRUE(fs::is_directory(folder())) << "working out the path creates the folder";
}

TEST_F(SettingsStore, MembersReadAsOptionalAndUnknownOnesAreIgnored) {
  test::write_text(home_.settings_file(),
                   R"({"showAdult": true, "theme": "dark", "locatedDirs": null})");
  auto settings = load_settings_strict();
  ASSERT_TRUE(settings) << settings.error();
  Settings expected;
  expected.show_adult = true;
  EXPECT_EQ(*settings, expected);
}

TEST_F(SettingsStore, DamagedFileIsMovedAsideUnchangedAndDefaultsAreUsed) {
  const char* damaged[] = {
      "{",
      "[]",
      R"({"showAdult": "yes"})",
      R"({"downloadLimit": -1})",
      R"({"downloadLimit": 2.5})",
      R"({"locatedDirs": ["a", 3]})",
      R"({"showAdult": true, "showAdult": false})",
  };
  for (const char* text : damaged) {
    fs::remove_all(folder());
    test::write_text(home_.settings_file(), text);
    auto settings = load_settings_strict();
    ASSERT_TRUE(settings) << text;
    EXPECT_EQ(*settings, Settings{}) << text;
    EXPECT_FALSE(fs::exists(home_.settings_file())) << text;
    const auto copies = broken_copies();
    ASSERT_EQ(copies.size(), 1u) << text;
    EXPECT_EQ(test::read_text(folder() / copies[0]), text);
    EXPECT_NE(log_text().find("settings file was unreadable ("), std::string::npos);
    EXPECT_NE(log_text().find("); kept as " + copies[0]), std::string::npos);
  }
}

TEST_F(SettingsStore, SecondDamagedFileNeverReplacesTheFirstCopy) {
  test::write_text(home_.settings_file(), "{");
  load_settings_lenient();
  test::write_text(home_.settings_file(), "[");
  load_settings_lenient();
  auto copies = broken_copies();
  ASSERT_EQ(copies.size(), 2u);
  std::ranges::sort(copies);
  std::vector<std::string> contents{test::read_text(folder() / copies[0]),
                                    test::read_text(folder() / copies[1])};
  std::ranges::sort(contents);
  EXPECT_EQ(contents, (std::vector<std::string>{"[", "{"}));
}

TEST_F(SettingsStore, UnreadableFileRefusesChangesAndLeavesTheFileAlone) {
  fs::create_directories(home_.settings_file());  // a folder where the file should be
  auto strict = load_settings_strict();
  ASSERT_FALSE(strict);
  EXPECT_TRUE(strict.error().starts_with("error.settings.unreadable|")) << strict.error();
  EXPECT_EQ(strict.error().find(home_.home()), std::string::npos) << "the profile is masked";

  EXPECT_FALSE(set_show_adult(true));
  EXPECT_TRUE(fs::is_directory(home_.settings_file()));
  EXPECT_TRUE(broken_copies().empty());

  EXPECT_EQ(load_settings_lenient(), Settings{});
  EXPECT_NE(log_text().find("settings unreadable, using defaults for now: "), std::string::npos);
}

TEST_F(SettingsStore, FailedWriteLeavesTheOldFileWhole) {
  ASSERT_TRUE(set_show_adult(true));
  const std::string before = test::read_text(home_.settings_file());
  fs::create_directories(folder() / "settings.json.tmp");

  auto failed = set_show_adult(false);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("error.settings.save|")) << failed.error();
  EXPECT_EQ(test::read_text(home_.settings_file()), before);
}

TEST_F(SettingsStore, WritesPrettyJsonWithMembersInTheirOrder) {
  ASSERT_TRUE(set_show_adult(true));
  EXPECT_EQ(test::read_text(home_.settings_file()),
            "{\n"
            "  \"libraryDir\": null,\n"
            "  \"locatedDirs\": [],\n"
            "  \"showAdult\": true,\n"
            "  \"pendingInstalls\": [],\n"
            "  \"downloadLimit\": 0,\n"
            "  \"dismissedDirs\": []\n"
            "}");
}

TEST_F(SettingsStore, DownloadLimitBelowTheMinimumIsRefusedAndChangesNothing) {
  Throttle throttle;
  for (std::uint64_t value : {1ull, 1000ull, 249999ull}) {
    auto refused = set_download_limit(throttle, value);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "error.generic");
  }
  EXPECT_FALSE(fs::exists(home_.settings_file()));
  EXPECT_EQ(throttle.bytes_per_second.load(), 0u);
}

TEST_F(SettingsStore, DownloadLimitIsStoredSharedAndLogged) {
  Throttle throttle;
  struct Case {
    std::uint64_t value;
    const char* logged;
  } cases[] = {{250000, "download speed limit: 250 kB/s\n"},
               {1999999, "download speed limit: 1999 kB/s\n"},
               {0, "download speed limit: none\n"}};
  for (const auto& c : cases) {
    auto view = set_download_limit(throttle, c.value);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->download_limit, c.value);
    EXPECT_EQ(throttle.bytes_per_second.load(), c.value);
    EXPECT_EQ(load_settings_strict()->download_limit, c.value);
    EXPECT_TRUE(log_text().ends_with(c.logged)) << log_text();
  }
}

TEST_F(SettingsStore, PendingInstallIsNotedOnceAndRememberedWhereItLies) {
  const std::string library = home_.home() + "/Games/Ashgrove";
  const std::string in_library = library + "/GameA";
  const std::string outside = home_.home() + "/Elsewhere/GameB";

  ASSERT_TRUE(note_pending_install(outside));
  ASSERT_TRUE(note_pending_install(in_library));
  ASSERT_TRUE(note_pending_install(outside + "/"));
  EXPECT_EQ(load_settings_strict()->pending_installs,
            (std::vector<std::string>{in_library, outside + "/"}));

  ASSERT_TRUE(remember_installed(in_library));
  ASSERT_TRUE(remember_installed(outside));
  ASSERT_TRUE(remember_installed(outside));
  auto settings = load_settings_strict();
  EXPECT_TRUE(settings->pending_installs.empty());
  EXPECT_EQ(settings->located_dirs, std::vector<std::string>{outside});
}

}  // namespace
}  // namespace corvane
