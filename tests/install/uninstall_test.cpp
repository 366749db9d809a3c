// The two uninstall commands on a game folder the launcher knows, with its
// release published by the publishing tool and its manifest kept, as an
// install leaves it: no network is needed.
#include "install/uninstall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "auth/session.h"
#include "log/log.h"
#include "platform/credentials.h"
#include "platform/process.h"
#include "publish/game_release.h"
#include "settings/settings.h"
#include "support/isolated_home.h"
#include "support/recording_events.h"
#include "support/secret_store.h"
#include "support/test_game.h"
#include "update/folder_change.h"
#include "update/journal.h"
#include "update/manifest_store.h"
#include "update/owner.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using update::test_change::read_tree;
using update::test_change::Tree;

// Each test's own product name: tests run side by side and see each
// other's processes.
constexpr const char* kProduct = "UninstallHollow";

// Publishes a small signed release, keeps its manifest and copies its files to a game folder, so
// that each test starts from a finished install. A test then calls prepare and uninstall, which
// share one job registry: the prompt prepared for a game and folder is what lets the removal of
// that same pair go ahead. The kept manifest tells the game's files from the player's. Outcomes
// are read from the folder, the settings, the recorded events and the log file.
class Uninstall : public ::testing::Test {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends
  static void SetUpTestSuite() { test::use_test_secret_store(); }

  void SetUp() override {
    // Whoever signed in before (the keyring is the process's), this test has no session.
    ASSERT_TRUE(platform::delete_credential(refresh_token_credential()));
    fs::create_directories(home_.log_file().parent_path());
    log::start({false, home_.log_file().string()});
    const fs::path keys = fs::path(CORVANE_SOURCE_DIR) / "tools" / "devkeys";
    // This is the public half of the pair whose secret half signs the release on the next line, so
    // the kept signature belongs to the key in the environment.
    env_.set("CORVANE_PUBLISHER_KEY", test::read_text(keys / "dev-publisher.pub"));
    publish_and_install(test::read_text(keys / "dev-publisher.key"));
    // Both lists get the folder so that a test can see the uninstall take it out of each.
    auto noted = change_settings([this](Settings& settings) {
      settings.located_dirs.push_back(dir());
      settings.pending_installs.push_back(dir());
      return true;
    });
    ASSERT_TRUE(noted) << noted.error();
    // Refused uninstalls are compared with this snapshot, file by file.
    installed_ = read_tree(game_);
  }
  // Runs before the members are destroyed, so the log lets go of its file before the temporary
  // home goes away.
  void TearDown() override { log::start({false, ""}); }

  // The source gets exactly three files: the program, its description and one level. They must all
  // be there before the release is built, since the manifest lists what the folder holds; the log
  // line checked later counts the same three.
  void publish_and_install(const std::string& secret_key) {
    const fs::path source = work_.path() / "source";
    fs::create_directories(source);
    fs::copy_file(CORVANE_TEST_GAME, source / (std::string(kProduct) + ".exe"));
    write_description(source, "base");
    test::write_text(source / (std::string(kProduct) + "_Data") / "level1.bin", "level one");
    auto key = publish::parse_secret_key(secret_key);
    ASSERT_TRUE(key) << key.error();
    const fs::path published = work_.path() / "published";
    auto made = publish::build_game_release(
        source, published, {"hollow", "base", "1.0.0b", "win64", std::string(kProduct) + ".exe"},
        *key, "test");
    ASSERT_TRUE(made) << made.error();
    // The prompt's byte count is compared with this size.
    bytes_ = made->size;

    const fs::path manifest = published / "manifests" / "hollow" / "1.0.0b.json";
    auto kept = update::manifests_dir();
    ASSERT_TRUE(kept) << kept.error();
    update::keep_manifest(*kept, "hollow", "1.0.0b", test::read_text(manifest),
                          test::read_text(manifest.string() + ".minisig"));
    // The recursive copy creates the game folder itself but not its missing parents.
    fs::create_directories(game_.parent_path());
    fs::copy(source, game_, fs::copy_options::recursive);
  }

  // Writes over an earlier description. Only the channel varies, so a test can change the edition
  // a folder claims while its version and label stay the same.
  static void write_description(const fs::path& folder, const std::string& channel) {
    const fs::path meta = folder / (std::string(kProduct) + "_Data") / "StreamingAssets" / "Meta";
    fs::create_directories(meta);
    test::write_text(meta / "build-metadata.json",
                     R"({"Variant":"Hollow","NumericVersion":"1.0.0","DisplayLabel":"1.0.0b",)"
                     R"("Channel":")" +
                         channel + R"(","BuildScope":"Complete"})");
  }

  std::string dir() const { return game_.string(); }
  std::string log_text() const { return test::read_text(home_.log_file()); }

  std::expected<UninstallPrompt, std::string> prepare(const std::string& game = "hollow") {
    return prepare_uninstall(auth_, jobs_, game, dir());
  }
  std::expected<std::uint64_t, std::string> uninstall(const std::string& game = "hollow") {
    return uninstall_game(jobs_, guard_, events_, game, dir());
  }

  test::IsolatedHome home_;
  test::TempDir work_;
  // Initialised from home_, which therefore has to stay declared above it.
  fs::path game_ = fs::path(home_.home()) / "Installed" / "Hollow";
  Tree installed_;
  std::uint64_t bytes_ = 0;

  AuthState auth_;
  Jobs jobs_;
  Guard guard_;
  test::RecordingEvents events_;
};

TEST_F(Uninstall, TheGameGoesAndThePlayersSavesStay) {
  // None of these paths is in the manifest, which is what makes them the player's.
  const Tree saves = {{"Saves/1.sav", "one"}, {"Saves/2.sav", "two"}, {"Saves/3.sav", "three"}};
  for (const auto& [path, content] : saves) {
    fs::create_directories((game_ / path).parent_path());
    test::write_text(game_ / path, content);
  }

  auto prompt = prepare();
  ASSERT_TRUE(prompt) << prompt.error();
  EXPECT_EQ(uninstall_prompt_json(*prompt).dump(),
            Json({{"game", "hollow"}, {"dir", dir()}, {"bytes", bytes_}, {"kept", 3}}).dump());

  auto kept = uninstall();
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(*kept, 3u);
  // The comparison is exact: a game file left behind would fail it as much as a lost save.
  EXPECT_EQ(read_tree(game_), saves);
  // The tree lists files and no folders, as Saves itself doesn't appear in it, so an emptied data
  // folder would go unnoticed without this check.
  EXPECT_FALSE(fs::exists(game_ / (std::string(kProduct) + "_Data")));

  const Settings settings = load_settings_lenient();
  EXPECT_TRUE(settings.located_dirs.empty());
  EXPECT_TRUE(settings.pending_installs.empty());

  const auto events = events_.events();
  // One event for the removal and a null one for its end.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].second["kind"], "uninstall");
  EXPECT_EQ(events[0].second["phase"], "removing");
  EXPECT_TRUE(events[1].second.is_null());
  EXPECT_FALSE(current_job(jobs_));
  EXPECT_NE(log_text().find("[corvane_lib::install::uninstall][INFO] uninstalled hollow from "
                            "%USERPROFILE%/Installed/Hollow: 3 files (" +
                            std::to_string(bytes_ >> 20) +
                            " MB) and 0 shortcut(s) removed; 3 of the player's files stay"),
            std::string::npos)
      << log_text();
}

TEST_F(Uninstall, WithoutTheMatchingPromptNothingIsRemoved) {
  // Nothing has been prepared yet. The two calls after the prompt each differ from it in one part,
  // first the game and then the folder, and either is enough for a refusal.
  EXPECT_EQ(uninstall().error(), "error.generic");
  ASSERT_TRUE(prepare());
  EXPECT_EQ(uninstall("another-game").error(), "error.generic");
  EXPECT_EQ(uninstall_game(jobs_, guard_, events_, "hollow", dir() + "-elsewhere").error(),
            "error.generic");
  EXPECT_EQ(read_tree(game_), installed_);
  EXPECT_TRUE(events_.events().empty()) << "no job began";
}

TEST_F(Uninstall, ARunningGameIsNotRemoved) {
  const std::string exe = (game_ / (std::string(kProduct) + ".exe")).string();
  auto game = platform::start_process(exe, {"30000"}, dir());
  ASSERT_TRUE(game) << game.error().text();
  // Without this wait the uninstall could look before the process shows up as running, and would
  // then remove the game.
  test::wait_until_running(exe);

  ASSERT_TRUE(prepare());
  EXPECT_EQ(uninstall().error(), "error.uninstall.running");
  EXPECT_EQ(read_tree(game_), installed_);
  // A refusal must give the folder back, or the next job on it would find it taken.
  EXPECT_FALSE(guard_.look(dir())) << "the claim was dropped";
  EXPECT_NE(log_text().find("uninstall: hollow stopped: error.uninstall.running"),
            std::string::npos);
  test::stop_games(dir());
  (void)game->wait();
}

TEST_F(Uninstall, AnInterruptedChangeIsFinishedFirst) {
  ASSERT_TRUE(update::claim_backup(dir()));
  const fs::path journal = fs::path(update::journal_path(dir()));
  // JSON cut off after a key can't be parsed, so recovery can't know what was moved. The uninstall
  // has to stop there instead of removing files from a folder in an unknown state.
  test::write_text(journal, "{\"state\":");
  ASSERT_TRUE(prepare());
  auto refused = uninstall();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with(
      "error.play.recoveryNeeded|disk: the update journal is unreadable ("))
      << refused.error();
  EXPECT_EQ(read_tree(game_), installed_);

  // Cut short before its first move: recovery has nothing to move back.
  update::Journal swapping;
  // Replaces the broken journal with a readable one that names a target release and lists no
  // moves.
  swapping.to = "1.0.0b";
  ASSERT_TRUE(update::write_journal(dir(), swapping));
  // No second prepare is needed: the refused attempt left the prompt in place.
  auto kept = uninstall();
  ASSERT_TRUE(kept) << kept.error();
  // With no player files to keep, the game folder itself goes too, unlike in the test with saves.
  EXPECT_EQ(*kept, 0u);
  EXPECT_FALSE(fs::exists(game_));
  EXPECT_FALSE(fs::exists(update::sibling_folder(dir(), update::Purpose::Backup)));
  EXPECT_NE(log_text().find("recovery: an interrupted change to 1.0.0b was finished in"),
            std::string::npos);
}

TEST_F(Uninstall, WithoutTheFolderReleasesFileListNothingCanBeToldApart) {
  // The folder says deluxe; the kept list is the base edition's.
  write_description(game_, "deluxe");
  EXPECT_EQ(prepare().error(), "error.uninstall.unknown");
  EXPECT_NE(log_text().find("[corvane_lib::install::uninstall][WARN] uninstall: the file list is "
                            "hollow base 1.0.0b; the folder holds hollow deluxe 1.0.0b"),
            std::string::npos);

  // No kept list, and no one signed in to ask the members area for it.
  write_description(game_, "base");
  // SetUp deleted the stored credential, so the members area can't be asked and the error is about
  // signing in.
  fs::remove_all(*update::manifests_dir());
  EXPECT_EQ(prepare().error(), "error.uninstall.signIn");
  // Neither failed prepare left a prompt behind, so the uninstall is refused as if none had been
  // asked for.
  EXPECT_EQ(uninstall().error(), "error.generic");
  // This holds because the description was put back to "base" above, byte for byte what was
  // installed.
  EXPECT_EQ(read_tree(game_), installed_);
}

}  // namespace
}  // namespace corvane
