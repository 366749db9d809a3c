/*
 * Puts a copy of the demo games behind a development server shared by a suite, and gives tests two
 * maps to compare: the hashes a release's manifest promises and the hashes of the files really in
 * a folder. Both use the path as key and the hash as hexadecimal text, so equal maps mean equal
 * files.
 */
#include "support/demo_releases.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "crypto/hash.h"
#include "support/isolated_home.h"
#include "support/secret_store.h"
#include "update/manifest.h"

namespace corvane::test {

namespace fs = std::filesystem;

namespace {

// The build's "games" folder of the demo data; none where there is none.
std::optional<fs::path> demo_games() {
  // Under Wine, scripts/test-windows says where the Linux build put them.
  if (const char* given = std::getenv("CORVANE_TEST_DEMO_GAMES")) return fs::path(given);
#ifdef CORVANE_DEMO_GAMES
  return fs::path(CORVANE_DEMO_GAMES);
#else
  return std::nullopt;
#endif
}

}  // namespace

void DemoServerSuite::SetUpTestSuite() {
  use_test_secret_store();
  const auto games = demo_games();
  // Returning here leaves server_ null, which tests have to check before using it.
  if (DevServer::missing() || !games || !fs::exists(*games)) return;
  server_ = new DevServer();
  // Overwriting matters where suites share one server, since an earlier suite may have left its
  // copy there.
  fs::copy(*games, server_->data() / "games",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void DemoServerSuite::TearDownTestSuite() {
  delete server_;
  // The pointer is static and outlives the suite, so it must not keep the old address.
  server_ = nullptr;
}

void offer_demo_release(const DevServer& server, const std::string& label) {
  server.plan({{"current", {{"moonlit-harbor/base", label}}}});
}

Tree tree_of(const fs::path& root) {
  Tree tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders are passed over, so an empty one makes no difference to the tree.
    if (!entry.is_regular_file()) continue;
    crypto::Sha256 hash;
    hash.update(read_text(entry.path()));
    tree[fs::relative(entry.path(), root).generic_string()] = hash.finish_hex();
  }
  return tree;
}

Tree release_tree(const DevServer& server, const std::string& game, const std::string& label) {
  const auto text =
      read_text(server.data() / "games" / "manifests" / game / (label + ".json"));
  auto manifest = update::parse_manifest(text);
  // A manifest that cannot be parsed fails the test here, and the caller gets an empty tree.
  EXPECT_TRUE(manifest) << manifest.error();
  Tree tree;
  if (!manifest) return tree;
  for (const auto& file : manifest->files) tree[file.path] = crypto::to_hex(file.sha256);
  return tree;
}

}  // namespace corvane::test
