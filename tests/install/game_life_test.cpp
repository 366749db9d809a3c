// The whole life of a game, driven as the page drives it but headless: the
// real launcher against the development server serving the demo releases.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "crypto/hash.h"
#include "platform/path.h"
#include "support/devserver.h"
#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/secret_store.h"
#include "update/manifest.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kGame = "moonlit-harbor";

// The demo releases the build published: from the build tree, or under Wine
// from wherever scripts/test-windows says.
std::optional<fs::path> demo_games() {
  if (const char* given = std::getenv("CORVANE_TEST_DEMO_GAMES")) return fs::path(given);
#ifdef CORVANE_DEMO_GAMES
  return fs::path(CORVANE_DEMO_GAMES);
#else
  return std::nullopt;
#endif
}

using Tree = std::map<std::string, std::string>;  // "/" path -> SHA-256

Tree tree_of(const fs::path& root) {
  Tree tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    crypto::Sha256 hash;
    hash.update(test::read_text(entry.path()));
    tree[fs::relative(entry.path(), root).generic_string()] = hash.finish_hex();
  }
  return tree;
}

class GameLife : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::use_test_secret_store();
    if (!test::DevServer::missing() && demo_games() && fs::exists(*demo_games())) {
      server_ = new test::DevServer();
      fs::copy(*demo_games(), server_->data() / "games",
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "no dev server or no demo releases";
    server_->reset();
    server_->account({{"approveAtOnce", true}});
    offer("0.0.5.0b");
    test::set_variable("CORVANE_MEMBERS_BASE", server_->http_base());
    test::set_variable("CORVANE_OPEN_WITH", CORVANE_TEST_BROWSER);
  }

  static void offer(const std::string& label) {
    server_->plan({{"current", {{std::string(kGame) + "/base", label}}}});
  }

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

  static Tree release_tree(const std::string& label) {
    const auto text = test::read_text(server_->data() / "games" / "manifests" / kGame /
                                      (label + ".json"));
    auto manifest = update::parse_manifest(text);
    EXPECT_TRUE(manifest) << manifest.error();
    Tree tree;
    for (const auto& file : manifest->files) {
      tree[file.path] = crypto::to_hex(file.sha256);
    }
    return tree;
  }

  static inline test::DevServer* server_ = nullptr;
  test::IsolatedHome home_;
};

TEST_F(GameLife, InstallUpdateRestoreVerifyRepair) {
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
  EXPECT_EQ(tree_of(dir), release_tree("0.0.5.0b")) << "exactly the published release";
  const std::uint64_t whole = installed[1]["downloaded"];

  offer("0.0.5.1b");
  const json folder = {{"game", kGame}, {"dir", dir}};
  json update = folder;
  update["edition"] = nullptr;
  auto updated = call({"start_update", update.dump()});
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0]["label"], "0.0.5.1b");
  EXPECT_LT(updated[0]["downloaded"].get<std::uint64_t>(), whole / 2) << "only what changed";
  EXPECT_EQ(tree_of(dir), release_tree("0.0.5.1b"));
  EXPECT_EQ(call({"scan_installs", R"({"steamAppIds":[]})"})[0]["games"][0]["previous"],
            "0.0.5.0b");

  call({"restore_previous", json{{"dir", dir}}.dump()});
  EXPECT_EQ(tree_of(dir), release_tree("0.0.5.0b")) << "the old release, exactly";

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

  auto repaired = call({"start_repair", folder.dump(), "verify_game", folder.dump()});
  ASSERT_EQ(repaired.size(), 2u);
  EXPECT_EQ(repaired[0]["result"], "done");
  EXPECT_EQ(repaired[1]["damaged"], 0);
  EXPECT_EQ(repaired[1]["missing"], 0);
  EXPECT_EQ(tree_of(dir), release_tree("0.0.5.0b"));
}

}  // namespace
}  // namespace corvane
