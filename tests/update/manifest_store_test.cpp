/*
 * Stores signed manifests with keep_manifest and reads them back with load_cached_manifest, which
 * gives nothing unless the copy matches the key, the game and the label asked for. Each test gets
 * its own key pair and store path in a temporary folder; signed_manifest() makes a body with its
 * signature, and the tests then spoil one thing at a time. The last test calls
 * parse_signed_manifest directly to tell its two signature errors apart.
 */
#include "update/manifest_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/isolated_home.h"
#include "support/minisign_tool.h"

namespace corvane::update {
namespace {

namespace fs = std::filesystem;

const std::string kHash(64, 'a');

// The smallest manifest these tests need: the program is an empty file, so its empty chunk list
// adds up to its size of 0. The hash only has to be well formed, as no game file is read.
std::string manifest_text(const std::string& label) {
  return R"({"format":1,"game":"moonlit-harbor","edition":"base","label":")" + label +
         R"(","variant":"v","exe":"Game.exe","packs":[],"chunks":[],"files":[["Game.exe",0,")" +
         kHash + R"(",[]]]})";
}

// Manifests signed by real minisign keys, kept and read back as Verify would.
class KeptManifest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = test::minisign_keys(dir_.path(), "studio");
    auto key = signature::parse_public_key(test::read_text(keys_.public_file));
    ASSERT_TRUE(key) << key.error();
    key_ = *key;
    // Only the path is set here; keep_manifest creates the folders when it first has something to
    // keep.
    store_ = (dir_.path() / "manifests").string();
  }

  // The body and its signature as the members area hands them out.
  std::pair<std::string, std::string> signed_manifest(const std::string& label,
                                                      const test::MinisignKeys& keys) {
    const fs::path file = dir_.path() / ("signed-" + label + ".json");
    test::write_text(file, manifest_text(label));
    return {manifest_text(label), test::minisign_sign(keys, file, "file:" + label)};
  }

  test::TempDir dir_;
  test::MinisignKeys keys_;
  signature::PublicKey key_;
  std::string store_;
};

TEST_F(KeptManifest, KeptCopyLoadsOnlyForItsGameAndLabel) {
  auto [body, sig] = signed_manifest("0.0.5.1b", keys_);
  keep_manifest(store_, "moonlit-harbor", "0.0.5.1b", body, sig);
  const fs::path kept = fs::path(store_) / "moonlit-harbor" / "0.0.5.1b.json";
  EXPECT_EQ(test::read_text(kept), body);
  EXPECT_EQ(test::read_text(kept.string() + ".minisig"), sig);

  auto loaded = load_cached_manifest(store_, "moonlit-harbor", "0.0.5.1b", key_);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->files.at(0).path, "Game.exe");
  EXPECT_FALSE(load_cached_manifest(store_, "moonlit-harbor", "0.0.6.0b", key_));
  EXPECT_FALSE(load_cached_manifest(store_, "other-game", "0.0.5.1b", key_));

  // A release kept under another label's name is not that label's manifest.
  auto [other_body, other_sig] = signed_manifest("0.0.7.0b", keys_);
  keep_manifest(store_, "moonlit-harbor", "0.0.8.0b", other_body, other_sig);
  EXPECT_FALSE(load_cached_manifest(store_, "moonlit-harbor", "0.0.8.0b", key_));
}

TEST_F(KeptManifest, DamagedOrForeignCopiesAreNotUsed) {
  auto [body, sig] = signed_manifest("0.0.5.1b", keys_);
  keep_manifest(store_, "moonlit-harbor", "0.0.5.1b", body, sig);
  const fs::path kept = fs::path(store_) / "moonlit-harbor" / "0.0.5.1b.json";
  // A trailing space leaves the text valid JSON with the same content, so only the signature can
  // give this change away.
  test::write_text(kept, body + " ");
  EXPECT_FALSE(load_cached_manifest(store_, "moonlit-harbor", "0.0.5.1b", key_));

  const auto stranger = test::minisign_keys(dir_.path(), "stranger");
  // The same label gives the same body byte for byte; the copy is foreign only because another key
  // signed it.
  auto [foreign_body, foreign_sig] = signed_manifest("0.0.5.1b", stranger);
  keep_manifest(store_, "moonlit-harbor", "0.0.5.1b", foreign_body, foreign_sig);
  EXPECT_FALSE(load_cached_manifest(store_, "moonlit-harbor", "0.0.5.1b", key_));
}

TEST_F(KeptManifest, NothingIsKeptWithoutAReleaseLabelOrThroughALink) {
  // 1.0 has no closing letter and so is no release label; not even the game's folder may appear.
  auto [body, sig] = signed_manifest("1.0", keys_);
  keep_manifest(store_, "moonlit-harbor", "1.0", body, sig);
  EXPECT_FALSE(fs::exists(fs::path(store_) / "moonlit-harbor"));
  EXPECT_FALSE(manifest_path(store_, "..", "0.0.5.1b"));
  EXPECT_FALSE(manifest_path(store_, "a/b", "0.0.5.1b"));

  // A link where the game's folder should be points somewhere of the player's.
  const fs::path elsewhere = dir_.path() / "players-folder";
  fs::create_directories(elsewhere);
  // The store must exist before a link can be made inside it.
  fs::create_directories(store_);
  fs::create_directory_symlink(elsewhere, fs::path(store_) / "moonlit-harbor");
  auto [labelled, labelled_sig] = signed_manifest("0.0.5.1b", keys_);
  keep_manifest(store_, "moonlit-harbor", "0.0.5.1b", labelled, labelled_sig);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(load_cached_manifest(store_, "moonlit-harbor", "0.0.5.1b", key_));
}

TEST_F(KeptManifest, SignatureIsCheckedBeforeAnythingIsRead) {
  auto [body, sig] = signed_manifest("0.0.5.1b", keys_);
  // The text is not JSON either, so an error about the signature shows that the check came before
  // the parsing.
  auto garbage = parse_signed_manifest("not json at all", sig, key_);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().rfind("signature check failed: ", 0), 0u) << garbage.error();
  auto bad_file = parse_signed_manifest(body, "nonsense", key_);
  ASSERT_FALSE(bad_file);
  EXPECT_EQ(bad_file.error().rfind("bad signature file: ", 0), 0u) << bad_file.error();
  EXPECT_TRUE(parse_signed_manifest(body, sig, key_));
}

}  // namespace
}  // namespace corvane::update
