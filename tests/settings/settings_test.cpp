/*
 * Exercises the settings store against a real file in an isolated home. A missing or damaged file
 * reads as defaults, and a damaged one is moved aside first, while a file that can't be read at
 * all makes strict loading and changes fail. Changes rewrite the whole file under a lock that
 * threads and other processes share. Each test has its own home and log, and several read the log
 * to see what was reported.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "app/setup.h"
#include "common/throttle.h"
#include "log/log.h"
#include "platform/file_lock.h"
#include "settings/settings_file.h"
#include "support/isolated_home.h"
#include "support/rename_blocker.h"
#include "support/run_program.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override { start_logging(false); }
  void TearDown() override { log::start({false, {}}); }

  fs::path folder() const { return home_.settings_file().parent_path(); }
  // The folder has to exist, because the iterator throws otherwise. The names come in no
  // particular order, so callers that compare several sort them first.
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
  // The view fills in a default library folder. The stored member itself stays null until one is
  // chosen, as the test of the written JSON shows.
  ASSERT_TRUE(view.library_dir);
  EXPECT_EQ(fs::path(*view.library_dir), fs::path(home_.home()) / "Games" / "Ashgrove");
  EXPECT_TRUE(view.located_dirs.empty());
  EXPECT_FALSE(view.show_adult);
  EXPECT_EQ(view.download_limit, 0u);
  EXPECT_FALSE(fs::exists(home_.settings_file()));
  EXPECT_TRUE(fs::is_directory(folder())) << "working out the path creates the folder";
}

TEST_F(SettingsStore, MembersReadAsOptionalAndUnknownOnesAreIgnored) {
  // A null member reads like an absent one, so only `showAdult` differs from the defaults.
  test::write_text(home_.settings_file(),
                   R"({"showAdult": true, "theme": "dark", "locatedDirs": null})");
  auto settings = load_settings_strict();
  ASSERT_TRUE(settings) << settings.error();
  Settings expected;
  expected.show_adult = true;
  EXPECT_EQ(*settings, expected);
}

TEST_F(SettingsStore, DamagedFileIsMovedAsideUnchangedAndDefaultsAreUsed) {
  // Covers broken syntax and well-formed JSON with values that don't fit. The `s` suffix keeps the
  // zero byte inside the second text, where a plain literal would end. 249999 is one below the
  // smallest limit. Paths with a zero character and repeated members count as damage too.
  const std::string damaged[] = {
      "{",
      "{\"showAdult\":true}\0garbage"s,
      "[]",
      R"({"showAdult": "yes"})",
      R"({"downloadLimit": -1})",
      R"({"downloadLimit": 2.5})",
      R"({"downloadLimit": 249999})",
      R"({"downloadLimit": 1})",
      R"({"locatedDirs": ["C:\\Games\u0000\\Other"]})",
      R"({"libraryDir": "/games\u0000x"})",
      R"({"locatedDirs": ["a", 3]})",
      R"({"showAdult": true, "showAdult": false})",
  };
  for (const auto& text : damaged) {
    // Removes the previous round's copy as well, so exactly one copy has to appear per text.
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
  // The copies' names don't tell which text came first, so the contents are sorted and compared:
  // "[" comes before "{".
  std::ranges::sort(contents);
  EXPECT_EQ(contents, (std::vector<std::string>{"[", "{"}));
}

TEST_F(SettingsStore, DamagedFileIsMovedAsideOnlyWhileItIsStillDamagedUnderTheChangeLock) {
  fs::create_directories(folder());
  test::write_text(home_.settings_file(), "{");
  // Another launcher is in the middle of a change.
  auto change = platform::lock_file(home_.settings_file().string() + ".lock");
  ASSERT_TRUE(change) << change.error().text();

  // Runs on its own thread, because the call blocks for as long as this test holds the lock.
  auto reading = std::async(std::launch::async, [] { return get_settings(); });
  EXPECT_EQ(reading.wait_for(300ms), std::future_status::timeout) << "the reader waits";
  EXPECT_EQ(test::read_text(home_.settings_file()), "{") << "nothing is moved outside the lock";

  // The change writes a whole new file and lets go.
  test::write_text(home_.settings_file(), R"({"showAdult": true})");
  { const auto done = std::move(*change); }

  // The reader saw damage before it waited. It has to read again once it holds the lock, or it
  // would move the freshly written file aside and answer with defaults.
  EXPECT_TRUE(reading.get().show_adult);
  EXPECT_EQ(test::read_text(home_.settings_file()), R"({"showAdult": true})");
  EXPECT_TRUE(broken_copies().empty());
}

TEST_F(SettingsStore, DamagedFileThatCannotBeMovedIsNeitherRetriedNorClaimedAsKept) {
  ASSERT_TRUE(set_show_adult(true));  // the change lock's file exists from here on
  test::write_text(home_.settings_file(), "{");
  {
    // Keeps the file from being renamed until the block ends. Reading still works, so the damage
    // is noticed but no copy can be made.
    test::RenameBlocker hold(home_.settings_file());
    EXPECT_EQ(load_settings_lenient(), Settings{});
  }
  EXPECT_EQ(test::read_text(home_.settings_file()), "{");
  EXPECT_TRUE(broken_copies().empty());
  const std::string log = log_text();
  EXPECT_EQ(log.find("kept as"), std::string::npos) << log;
  EXPECT_NE(log.find("settings file was unreadable ("), std::string::npos) << log;
  EXPECT_NE(log.find("it could not be moved aside: "), std::string::npos) << log;
}

// Each change reads, changes and writes the whole file, so without one lock
// across threads and processes a change answered as saved could be undone.
TEST_F(SettingsStore, ChangesFromThreadsAndAnotherProcessAtOnceAreAllKept) {
  ASSERT_TRUE(set_show_adult(true));
  std::vector<std::string> limits{"call"};
  // The child process makes 60 changes in one run, with limits from 250,000 to 250,059.
  constexpr int kLimits = 60;
  for (int i = 0; i < kLimits; ++i) {
    limits.push_back("set_download_limit");
    limits.push_back(nlohmann::json{{"value", kMinDownloadLimit + i}}.dump());
  }
  // Set by one thread and polled by two others, hence atomic.
  std::atomic<bool> other_done = false;
  auto other = std::async(std::launch::async, [&] {
    auto run = test::run_corvane(limits);
    other_done = true;
    return run;
  });

  auto note_until_done = [&](const std::string& prefix) {
    std::vector<std::string> noted;
    // At least ten changes, and then on until the child has ended, so both threads keep writing
    // during its whole run.
    for (int i = 0; i < 10 || !other_done; ++i) {
      const std::string dir = home_.home() + "/" + prefix + std::to_string(i);
      if (auto done = note_pending_install(dir); done) {
        noted.push_back(dir);
      } else {
        ADD_FAILURE() << done.error();
      }
    }
    return noted;
  };
  auto first = std::async(std::launch::async, note_until_done, "a");
  auto second = std::async(std::launch::async, note_until_done, "b");
  std::set<std::string> noted;
  for (auto* thread : {&first, &second}) {
    for (auto& dir : thread->get()) noted.insert(dir);
  }
  const auto run = other.get();
  ASSERT_EQ(run.exit_code, 0) << run.err;

  auto settings = load_settings_strict();
  ASSERT_TRUE(settings) << settings.error();
  // Compared as sets, because the order depends on how the two threads happened to take turns.
  EXPECT_EQ(
      std::set<std::string>(settings->pending_installs.begin(), settings->pending_installs.end()),
      noted);
  // The child's last value survives only if no thread wrote back a copy of the settings read
  // before it.
  EXPECT_EQ(settings->download_limit, kMinDownloadLimit + kLimits - 1);
  EXPECT_TRUE(settings->show_adult);
  EXPECT_TRUE(broken_copies().empty());
}

TEST_F(SettingsStore, UnreadableFileRefusesChangesAndLeavesTheFileAlone) {
  // Something is there but can't be read as a file. Unlike damage, this says nothing about the
  // content, so it must not be moved aside or overwritten.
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
  // New content goes to this name first. A folder in its place stops the write before the real
  // file is touched.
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
  // Zero is left out on purpose: it stands for no limit and is accepted.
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
  // The log shows whole kilobytes, rounded down: 1,999,999 / 1000 gives 1999.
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
  // The same folder with a trailing slash replaces the earlier note and moves to the end, so the
  // list holds two entries, not three.
  ASSERT_TRUE(note_pending_install(outside + "/"));
  EXPECT_EQ(load_settings_strict()->pending_installs,
            (std::vector<std::string>{in_library, outside + "/"}));

  ASSERT_TRUE(remember_installed(in_library));
  // Clears the note although that was spelled with a slash. Only this folder is stored as located,
  // since the other one lies inside the library, and repeating the call adds nothing.
  ASSERT_TRUE(remember_installed(outside));
  ASSERT_TRUE(remember_installed(outside));
  auto settings = load_settings_strict();
  EXPECT_TRUE(settings->pending_installs.empty());
  EXPECT_EQ(settings->located_dirs, std::vector<std::string>{outside});
}

}  // namespace
}  // namespace corvane
