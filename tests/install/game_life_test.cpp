// The whole life of a game, driven as the page drives it but headless: the
// real launcher against the development server serving the demo releases.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "auth/session.h"
#include "crypto/hash.h"
#include "platform/credentials.h"
#include "platform/path.h"
#include "support/demo_releases.h"
#include "support/devserver.h"
#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/secret_store.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the launcher as a process of its own for each step of a game's life and judges the result
// mostly by comparing the folder's tree with the published release. `offer` chooses what the
// server hands out, `call` runs a list of commands and returns their answers, and what one run
// leaves for the next is on disk or in the keyring. Order therefore matters: sign in, offer a
// release, then run the command that fetches it. The later tests put the player's own entries, or
// odd leftovers in staging, in the way of an update.
constexpr const char* kGame = "moonlit-harbor";

// Counts direct entries only. A missing folder counts as 0, since the iterator would throw on it,
// so 0 does not prove that the folder exists.
std::size_t entries(const fs::path& folder) {
  if (!fs::exists(folder)) return 0;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Gives the digest in the form test::Tree holds, for files that belong to the player and are in no
// release.
std::string sha256_of(const std::string& text) {
  crypto::Sha256 hash;
  hash.update(text);
  return hash.finish_hex();
}

class GameLife : public test::DemoServerSuite {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends

  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "no dev server or no demo releases";
    server_->reset();
    server_->account({{"approveAtOnce", true}});
    // Tests start with the lower of the two labels on offer; one that needs the other calls offer
    // again before it installs.
    offer("0.0.5.0b");
    // Set in this process because the launcher runs started by call inherit its environment.
    env_.set("CORVANE_MEMBERS_BASE", server_->http_base());
    env_.set("CORVANE_OPEN_WITH", CORVANE_TEST_BROWSER);
  }

  // The keyring is the test process's: no session outlives the test.
  void TearDown() override {
    EXPECT_TRUE(platform::delete_credential(refresh_token_credential()));
  }

  static void offer(const std::string& label) { test::offer_demo_release(*server_, label); }

  // The answers of one launcher run, one per command.
  static std::vector<json> call(const std::vector<std::string>& words) {
    // The words alternate between a command and its JSON arguments. start_install is passed
    // neither folder nor edition, so prepare_install has to come before it in the same run.
    std::vector<std::string> args{"call"};
    args.insert(args.end(), words.begin(), words.end());
    auto run = test::run_corvane(args);
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT.
    // Callers check the number of answers where they index further.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<json> answers;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) answers.push_back(json::parse(line));
    return answers;
  }

  static test::Tree release_tree(const std::string& label) {
    return test::release_tree(*server_, kGame, label);
  }

  test::IsolatedHome home_;
};

TEST_F(GameLife, InstallUpdateRestoreVerifyRepairUninstall) {
  const json args = {{"game", kGame}};
  ASSERT_EQ(call({"sign_in", R"({"pages":{"done":"ok","cancelled":"no"}})"})[0]["signedIn"], true);

  auto installed = call({"prepare_install", R"({"game":"moonlit-harbor","edition":"base"})",
                         "start_install",
                         R"({"game":"moonlit-harbor","shortcuts":{"desktop":true,"startMenu":true}})"});
  ASSERT_EQ(installed.size(), 2u);
  const std::string dir = installed[0]["dir"];
  EXPECT_EQ(installed[0]["problem"], nullptr);
  EXPECT_EQ(installed[1]["result"], "done");
  EXPECT_EQ(installed[1]["label"], "0.0.5.0b");
  EXPECT_EQ(test::tree_of(dir), release_tree("0.0.5.0b")) << "exactly the published release";
  EXPECT_EQ(entries(home_.desktop()), 1u);
  EXPECT_EQ(entries(home_.programs() / "Ashgrove"), 1u);
  // The bytes of a full install, kept as the measure for the update's download below.
  const std::uint64_t whole = installed[1]["downloaded"];

  const json folder = {{"game", kGame}, {"dir", dir}};
  // An edition switch asks for the other edition and still names what is installed.
  json deluxe = folder;
  deluxe["edition"] = "deluxe";
  // Clears the recorded requests, so that the last one read below comes from this offer.
  server_->reset();
  EXPECT_EQ(call({"game_offer", deluxe.dump()})[0]["release"]["edition"], "deluxe");
  // Parsed before comparing, so member order is free. "download" is false because an offer only
  // asks and fetches nothing.
  EXPECT_EQ(json::parse(server_->requests().back()["body"].get<std::string>()),
            json({{"game", kGame}, {"edition", "deluxe"}, {"installed", "0.0.5.0b"},
                  {"repair", false}, {"download", false}}));

  offer("0.0.5.1b");
  json update = folder;
  update["edition"] = nullptr;
  auto updated = call({"start_update", update.dump()});
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0]["label"], "0.0.5.1b");
  // An update that fetched the whole release again would come near `whole`; less than half shows
  // that unchanged content was reused.
  EXPECT_LT(updated[0]["downloaded"].get<std::uint64_t>(), whole / 2) << "only what changed";
  EXPECT_EQ(test::tree_of(dir), release_tree("0.0.5.1b"));
  EXPECT_EQ(call({"scan_installs", R"({"steamAppIds":[]})"})[0]["games"][0]["previous"],
            "0.0.5.0b");

  call({"restore_previous", json{{"dir", dir}}.dump()});
  EXPECT_EQ(test::tree_of(dir), release_tree("0.0.5.0b")) << "the old release, exactly";

  const fs::path world = fs::path(dir) / "data" / "world.pak";
  std::string bytes = test::read_text(world);
  // Flips a single bit and leaves the size alone, so only a check of the content can find the
  // damage.
  bytes[1000] = static_cast<char>(bytes[1000] ^ 1);
  test::write_text(world, bytes);
  fs::remove(fs::path(dir) / "data" / "scene.txt");
  // One file is damaged and one is missing, so both leave the "ok" count: a release of 10 files
  // would give 8.
  EXPECT_EQ(call({"verify_game", folder.dump()})[0],
            json({{"ok", release_tree("0.0.5.0b").size() - 2},
                  {"damaged", 1},
                  {"missing", 1},
                  {"files", {"data/world.pak", "data/scene.txt"}}}));

  auto repaired = call({"start_repair", folder.dump()});
  ASSERT_EQ(repaired.size(), 1u);
  EXPECT_EQ(repaired[0]["result"], "done");
  EXPECT_EQ(test::tree_of(dir), release_tree("0.0.5.0b"))
      << "the restore's stale staged files never reach the folder";
  EXPECT_FALSE(fs::exists(dir + ".update"));

  // The kept manifest is enough: the members area is not asked.
  env_.set("CORVANE_MEMBERS_BASE", "http://127.0.0.1:9");
  const auto checked = call({"verify_game", folder.dump()});
  ASSERT_EQ(checked.size(), 1u);
  // All files count as ok again, which also confirms the repair through the launcher's own check.
  EXPECT_EQ(checked[0]["ok"], release_tree("0.0.5.0b").size());
  env_.set("CORVANE_MEMBERS_BASE", server_->http_base());

  // The player's saves stay; nothing of ours does.
  test::write_text(fs::path(dir) / "Saves" / "slot1.sav", "the player's");
  auto removed = call({"prepare_uninstall", folder.dump(), "uninstall_game", folder.dump()});
  ASSERT_EQ(removed.size(), 2u);
  // The one kept file is slot1.sav, which no release contains; the preparation must report the
  // same count as the removal.
  EXPECT_EQ(removed[0]["kept"], 1);
  EXPECT_GT(removed[0]["bytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(removed[1], json({{"kept", 1}}));
  EXPECT_EQ(test::tree_of(dir), test::Tree({{"Saves/slot1.sav", sha256_of("the player's")}}));
  EXPECT_FALSE(fs::exists(dir + ".update"));
  EXPECT_FALSE(fs::exists(dir + ".backup"));
  EXPECT_EQ(entries(home_.desktop()), 0u);
  // Checked with exists, because entries would also give 0 for a folder left behind empty.
  EXPECT_FALSE(fs::exists(home_.programs() / "Ashgrove"));
}

// The next release drops data/maps/reef.map (the older one is offered as the
// update). The player has made it a folder of saves, then a link to a file
// of their own: the update is done and leaves both as they were.
TEST_F(GameLife, ThePlayersFolderAndLinkAtADroppedPathStay) {
  ASSERT_EQ(call({"sign_in", R"({"pages":{"done":"ok","cancelled":"no"}})"})[0]["signedIn"], true);
  offer("0.0.5.1b");
  auto installed = call({"prepare_install", R"({"game":"moonlit-harbor","edition":"base"})",
                         "start_install", R"({"game":"moonlit-harbor","shortcuts":{"desktop":false,"startMenu":false}})"});
  ASSERT_EQ(installed.size(), 2u);
  ASSERT_EQ(installed[1]["result"], "done");
  const std::string dir = installed[0]["dir"];
  const fs::path reef = fs::path(dir) / "data" / "maps" / "reef.map";
  const json update = {{"game", kGame}, {"dir", dir}, {"edition", nullptr}};
  auto update_to = [&](const std::string& label) {
    offer(label);
    auto answers = call({"start_update", update.dump()});
    EXPECT_EQ(answers.size(), 1u);
    // A run without answers gives a null value, so the caller's check of "result" fails instead of
    // reading past the end.
    return answers.empty() ? json() : answers[0];
  };

  fs::remove(reef);
  // Writing below reef turns the path of the removed file into a folder.
  test::write_text(reef / "slot1.sav", "the player's");
  auto updated = update_to("0.0.5.0b");
  EXPECT_EQ(updated["result"], "done") << updated;
  test::Tree expected = release_tree("0.0.5.0b");
  expected["data/maps/reef.map/slot1.sav"] = sha256_of("the player's");
  EXPECT_EQ(test::tree_of(dir), expected);

  // The player's folder has to go first, so that this update can put the release's own file back
  // and the link case starts from a managed path.
  fs::remove_all(reef);
  ASSERT_EQ(update_to("0.0.5.1b")["result"], "done");
  test::TempDir elsewhere;
  test::write_text(elsewhere.path() / "my.map", "the player's map");
  fs::remove(reef);
  std::error_code ec;
  fs::create_symlink(elsewhere.path() / "my.map", reef, ec);
  // The link itself is checked as well as the error code, since a call that reports success may
  // not have made one. symlink_status looks at the link and not at its target.
  if (ec || !fs::is_symlink(fs::symlink_status(reef, ec))) {
    GTEST_SKIP() << "no symbolic links here (Wine)";
  }
  updated = update_to("0.0.5.0b");
  EXPECT_EQ(updated["result"], "done") << updated;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(reef, ec)));
  // The target lies outside the game folder, so this shows that the update did not write through
  // the link.
  EXPECT_EQ(test::read_text(elsewhere.path() / "my.map"), "the player's map");
  // The link was not moved into the backup either.
  EXPECT_FALSE(fs::exists(fs::path(dir + ".backup") / "files" / "data" / "maps"));
}

// A restore sends the newer files back to staging. Left there, and shaped
// as another release's layout would leave them (a file where a folder is
// needed, a folder where a file is), they never block the next update.
TEST_F(GameLife, AnUpdateAfterARestoreGetsPastWhatStagingHolds) {
  ASSERT_EQ(call({"sign_in", R"({"pages":{"done":"ok","cancelled":"no"}})"})[0]["signedIn"], true);
  auto installed = call({"prepare_install", R"({"game":"moonlit-harbor","edition":"base"})",
                         "start_install", R"({"game":"moonlit-harbor","shortcuts":{"desktop":false,"startMenu":false}})"});
  ASSERT_EQ(installed.size(), 2u);
  ASSERT_EQ(installed[1]["result"], "done");
  const std::string dir = installed[0]["dir"];
  const json update = {{"game", kGame}, {"dir", dir}, {"edition", nullptr}};
  offer("0.0.5.1b");
  ASSERT_EQ(call({"start_update", update.dump()})[0]["result"], "done");
  call({"restore_previous", json{{"dir", dir}}.dump()});
  ASSERT_EQ(test::tree_of(dir), release_tree("0.0.5.0b"));

  const fs::path staged = fs::path(dir + ".update") / "files" / "data";
  ASSERT_TRUE(fs::exists(staged / "maps" / "reef.map")) << "the restore left it staged";
  fs::remove_all(staged / "maps");
  // The update needs `maps` as a folder to stage reef.map in, and finds a file of that name.
  test::write_text(staged / "maps", "an earlier release's file");
  // Without its staged copy scene.txt has to be staged anew, which leads the update to the folder
  // now standing at its partial path.
  fs::remove(staged / "scene.txt");
  test::write_text(fs::path(dir + ".update") / "partial" / "data" / "scene.txt" / "old.txt",
                   "an earlier release's folder");

  auto updated = call({"start_update", update.dump()});
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0]["result"], "done") << updated[0];
  EXPECT_EQ(test::tree_of(dir), release_tree("0.0.5.1b"));
  // A finished update clears staging completely, including the planted entries that belong to no
  // release.
  EXPECT_FALSE(fs::exists(dir + ".update"));
}

}  // namespace
}  // namespace corvane
