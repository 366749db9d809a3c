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

constexpr const char* kGame = "moonlit-harbor";

std::size_t entries(const fs::path& folder) {
  if (!fs::exists(folder)) return 0;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::string sha256_of(const std::string& text) {
  crypto::Sha256 hash;
  hash.update(text);
  return hash.finish_hex();
}

class GameLife : public test::DemoServerSuite {
 protected:

  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "no dev server or no demo releases";
    server_->reset();
    server_->account({{"approveAtOnce", true}});
    offer("0.0.5.0b");
    test::set_variable("CORVANE_MEMBERS_BASE", server_->http_base());
    test::set_variable("CORVANE_OPEN_WITH", CORVANE_TEST_BROWSER);
  }

  // The keyring is the test process's: no session outlives the test.
  void TearDown() override {
    EXPECT_TRUE(platform::delete_credential(refresh_token_credential()));
  }

  static void offer(const std::string& label) { test::offer_demo_release(*server_, label); }

  // The answers of one launcher run, one per command.
  static std::vector<json> call(const std::vector<std::string>& words) {
    std::vector<std::string> args{"call"};
    args.insert(args.end(), words.begin(), words.end());
    auto run = test::run_corvane(args);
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
  const std::uint64_t whole = installed[1]["downloaded"];

  const json folder = {{"game", kGame}, {"dir", dir}};
  // An edition switch asks for the other edition and still names what is installed.
  json deluxe = folder;
  deluxe["edition"] = "deluxe";
  server_->reset();
  EXPECT_EQ(call({"game_offer", deluxe.dump()})[0]["release"]["edition"], "deluxe");
  EXPECT_EQ(json::parse(server_->requests().back()["body"].get<std::string>()),
            json({{"game", kGame}, {"edition", "deluxe"}, {"installed", "0.0.5.0b"},
                  {"repair", false}, {"download", false}}));

  offer("0.0.5.1b");
  json update = folder;
  update["edition"] = nullptr;
  auto updated = call({"start_update", update.dump()});
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0]["label"], "0.0.5.1b");
  EXPECT_LT(updated[0]["downloaded"].get<std::uint64_t>(), whole / 2) << "only what changed";
  EXPECT_EQ(test::tree_of(dir), release_tree("0.0.5.1b"));
  EXPECT_EQ(call({"scan_installs", R"({"steamAppIds":[]})"})[0]["games"][0]["previous"],
            "0.0.5.0b");

  call({"restore_previous", json{{"dir", dir}}.dump()});
  EXPECT_EQ(test::tree_of(dir), release_tree("0.0.5.0b")) << "the old release, exactly";

  const fs::path world = fs::path(dir) / "data" / "world.pak";
  std::string bytes = test::read_text(world);
  bytes[1000] = static_cast<char>(bytes[1000] ^ 1);
  test::write_text(world, bytes);
  fs::remove(fs::path(dir) / "data" / "scene.txt");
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
  test::set_variable("CORVANE_MEMBERS_BASE", "http://127.0.0.1:9");
  const auto checked = call({"verify_game", folder.dump()});
  ASSERT_EQ(checked.size(), 1u);
  EXPECT_EQ(checked[0]["ok"], release_tree("0.0.5.0b").size());
  test::set_variable("CORVANE_MEMBERS_BASE", server_->http_base());

  // The player's saves stay; nothing of ours does.
  test::write_text(fs::path(dir) / "Saves" / "slot1.sav", "the player's");
  auto removed = call({"prepare_uninstall", folder.dump(), "uninstall_game", folder.dump()});
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0]["kept"], 1);
  EXPECT_GT(removed[0]["bytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(removed[1], json({{"kept", 1}}));
  EXPECT_EQ(test::tree_of(dir), test::Tree({{"Saves/slot1.sav", sha256_of("the player's")}}));
  EXPECT_FALSE(fs::exists(dir + ".update"));
  EXPECT_FALSE(fs::exists(dir + ".backup"));
  EXPECT_EQ(entries(home_.desktop()), 0u);
  EXPECT_FALSE(fs::exists(home_.programs() / "Ashgrove"));
}

}  // namespace
}  // namespace corvane
