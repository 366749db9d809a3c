/*
 * Checks key files, signatures and content packages made by the publishing tool against both the
 * minisign program and the engine's own verifier. Some tests run the tool as a separate process
 * and look at its exit code, error text and files; others call the library and look at the error
 * it returns. PublishTool gives each test a temporary folder. ContentPackage adds a key and a
 * small valid source tree, which a test may spoil before it is built into the output folder beside
 * it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "crypto/base64.h"
#include "crypto/hash.h"
#include "publish/content_package.h"
#include "publish/minisign_files.h"
#include "signature/signature.h"
#include "support/isolated_home.h"
#include "support/minisign_tool.h"
#include "support/run_program.h"

namespace corvane::publish {
namespace {

namespace fs = std::filesystem;

// Goes through the real executable, so its argument handling and exit codes are tested along with
// the library.
test::ProgramRun publish(const std::vector<std::string>& args) {
  return test::run_program(CORVANE_PUBLISH_EXE, args);
}

class PublishTool : public ::testing::Test {
 protected:
  fs::path path(const std::string& name) const { return dir_.path() / name; }
  // Only the public half reaches the disk, as ours.pub; the secret one stays in memory, and a test
  // that needs it as a file writes it out itself. Each call makes a new pair and replaces
  // ours.pub, so only the latest key matches that file.
  SecretKey our_key() {
    auto made = make_key_pair();
    EXPECT_TRUE(made);
    test::write_text(path("ours.pub"), made->public_text);
    auto key = parse_secret_key(made->secret_text);
    EXPECT_TRUE(key) << key.error();
    return *key;
  }

  test::TempDir dir_;
};

TEST_F(PublishTool, KeysAndSignaturesInteroperateWithMinisign) {
  auto run = publish(
      {"keygen", "--public", path("ours.pub").string(), "--secret", path("ours.key").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string public_text = test::read_text(path("ours.pub"));
  // The comment line has 48 characters of words and a 16-digit key id, which makes 64. With its
  // newline (65), 56 characters of base64 for the 42-byte key record and a last newline, the file
  // comes to 122.
  EXPECT_EQ(public_text.size(), 122u);
  EXPECT_EQ(public_text.find('\n'), 64u);
  auto our_public = signature::parse_public_key(public_text);
  ASSERT_TRUE(our_public) << our_public.error();
  EXPECT_EQ(public_text.substr(48, 16), key_id_text(our_public->key_id));

  // Ours signs; minisign (prehashed only) and our verifier accept.
  test::write_text(path("doc.json"), "{\"game\":\"example\"}\n");
  // Without --output the signature goes beside the document, under its name plus .minisig.
  run = publish({"sign", "--secret", path("ours.key").string(), "--comment", "release 1",
                 path("doc.json").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(
      test::minisign_verifies(path("ours.pub"), path("doc.json"), path("doc.json.minisig")));
  EXPECT_TRUE(signature::verify_signed(test::read_text(path("doc.json")),
                                       test::read_text(path("doc.json.minisig")), *our_public));
  // The newlines on both sides show that the comment given is the whole line, with nothing added
  // to it.
  EXPECT_NE(test::read_text(path("doc.json.minisig")).find("\ntrusted comment: release 1\n"),
            std::string::npos);

  // minisign signs with our secret key file, without a password.
  const test::MinisignKeys ours{path("ours.pub"), path("ours.key")};
  EXPECT_TRUE(signature::verify_signed(test::read_text(path("doc.json")),
                                       test::minisign_sign(ours, path("doc.json"), "theirs"),
                                       *our_public));

  // We sign with minisign's secret key file; minisign verifies.
  const auto theirs = test::minisign_keys(dir_.path(), "theirs");
  // --output keeps doc.json.minisig as our own key's signature, which the refusal below still
  // needs.
  run = publish({"sign", "--secret", theirs.secret_file.string(), "--output",
                 path("by-us.sig").string(), path("doc.json").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(test::minisign_verifies(theirs.public_file, path("doc.json"), path("by-us.sig")));
  // A signature by the other key must fail; otherwise the acceptances above would prove nothing.
  EXPECT_FALSE(
      test::minisign_verifies(theirs.public_file, path("doc.json"), path("doc.json.minisig")));

  // minisign's own key id text is what we compute from its key. minisign drops
  // leading zeros of the id in its comment line; ours always has 16 digits.
  const std::string their_public = test::read_text(theirs.public_file);
  const std::string comment = their_public.substr(0, their_public.find('\n'));
  std::string their_id = comment.substr(comment.rfind(' ') + 1);
  // The id is the last word of the comment line. One printed with 14 digits gets 16 - 14 = 2 zeros
  // in front.
  their_id.insert(0, 16 - their_id.size(), '0');
  EXPECT_EQ(their_id, key_id_text(signature::parse_public_key(their_public)->key_id));
}

TEST_F(PublishTool, KeygenNeverOverwritesWithoutForce) {
  const std::vector<std::string> keygen = {"keygen", "--public", path("k.pub").string(), "--secret",
                                           path("k.key").string()};
  ASSERT_EQ(publish(keygen).exit_code, 0);
  const std::string first = test::read_text(path("k.key"));
  auto again = publish(keygen);
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
  // Every new pair differs, so equal bytes show that the refused run left the secret key alone.
  EXPECT_EQ(test::read_text(path("k.key")), first);
  auto forced = keygen;
  forced.push_back("--force");
  ASSERT_EQ(publish(forced).exit_code, 0);
  EXPECT_NE(test::read_text(path("k.key")), first);
}

// Written world-readable and narrowed afterwards, the key could be read in
// between; and a temporary file planted beforehand, with a second name its
// planter keeps, would receive it.
TEST_F(PublishTool, SecretKeyIsOwnerOnlyFromItsFirstByte) {
  test::write_text(path("k.key.tmp"), "");
  fs::permissions(path("k.key.tmp"), fs::perms::all);
  // Both names now lead to one file. Had keygen opened the existing temporary file and written
  // into it, the key would show up under "planted" as well.
  fs::create_hard_link(path("k.key.tmp"), path("planted"));
  auto run =
      publish({"keygen", "--public", path("k.pub").string(), "--secret", path("k.key").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(fs::status(path("k.key")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(test::read_text(path("planted")), "");
  EXPECT_FALSE(fs::exists(path("k.key.tmp")));

  // A temporary name that cannot be made anew fails the command, key unwritten.
  fs::remove(path("k.key"));
  // Does nothing if the name is already gone, as it should be after the run above.
  fs::remove(path("k.key.tmp"));
  // A folder with something in it can be neither removed by a plain delete nor opened as a file,
  // so the temporary name stays blocked.
  fs::create_directory(path("k.key.tmp"));
  test::write_text(path("k.key.tmp") / "x", "");
  // A new public name, so that an existing k.pub cannot be the reason for the failure.
  run =
      publish({"keygen", "--public", path("k2.pub").string(), "--secret", path("k.key").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_FALSE(fs::exists(path("k.key")));
}

TEST_F(PublishTool, SecretKeyFilesAreCheckedBeforeUse) {
  auto made = make_key_pair();
  ASSERT_TRUE(made);
  const auto first_end = made->secret_text.find('\n') + 1;
  const std::string comment = made->secret_text.substr(0, first_end);
  // The second line, without its final newline, is the base64 record.
  auto record = crypto::base64_decode(
      made->secret_text.substr(first_end, made->secret_text.size() - first_end - 1));
  ASSERT_TRUE(record);
  // Overwrites bytes of the decoded record at an offset and encodes it again under the same
  // comment line. The length stays the same, so a refusal is due to the changed content.
  auto with = [&](std::size_t at, std::string_view bytes) {
    std::string changed = *record;
    changed.replace(at, bytes.size(), bytes);
    return comment + crypto::base64_encode(changed) + "\n";
  };
  EXPECT_TRUE(parse_secret_key(made->secret_text));
  // minisign 0.11 leaves the checksum of an unencrypted key empty.
  EXPECT_TRUE(parse_secret_key(with(record->size() - 32, std::string(32, '\0'))));

  // Offset 2 holds the key derivation method, where "Sc" stands for scrypt. The last 32 bytes are
  // the checksum: size - 1 damages the checksum itself, while size - 40 damages the key 8 bytes
  // before it. Both must end in the same message.
  const std::pair<std::string, std::string> refused[] = {
      {"", "not a minisign secret key file"},
      {made->public_text, "not a minisign secret key file"},
      {with(2, "Sc"), "the secret key is protected by a password; make keys without one"},
      {with(record->size() - 1, "x"), "the secret key's checksum does not match"},
      {with(record->size() - 40, "x"), "the secret key's checksum does not match"},
  };
  for (const auto& [text, expected] : refused) {
    auto key = parse_secret_key(text);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error(), expected);
  }
  // The trusted comment is one line of the signature file, so a newline in it would start another
  // line there.
  EXPECT_FALSE(sign_document("x", *parse_secret_key(made->secret_text), "two\nlines"));
}

// A source tree that passes the launcher's checks, and the key that signs its package.
class ContentPackage : public PublishTool {
 protected:
  // Writes every file and a new key each time, because one test calls it again before each of its
  // cases.
  void SetUp() override {
    key_ = our_key();
    test::write_text(source("catalog.json"), R"({"games":[]})");
    test::write_text(source("links.json"), R"({"links":[],"footer":[]})");
    test::write_text(source("launcher.json"), R"({"downloadPage":"https://example.com/"})");
    test::write_text(source("strings/en.json"), R"({"hello":"Hello"})");
    // The length is given because the literal holds a zero byte, at which a plain conversion would
    // stop after 8 of the 10 bytes.
    test::write_text(source("art/cover.png"), std::string("\x89PNG\r\n\x1a\n\0\xff", 10));
  }
  fs::path source(const std::string& name) const { return path("source") / name; }
  fs::path output(const std::string& name = "") const { return path("out") / name; }
  std::expected<PackageSummary, std::string> build(Checks checks = Checks::Launcher) {
    return build_content_package(path("source"), output(), key_, "content 1", checks);
  }

  SecretKey key_;
};

TEST_F(ContentPackage, NamesBlobsByDigestAndSignsTheManifest) {
  // The program takes the key only as a file, so the fixture's key is written out in that form.
  test::write_text(path("k.key"), secret_key_file(key_));
  auto run = publish(
      {"content", "--secret", path("k.key").string(), path("source").string(), output().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const std::string manifest_text = test::read_text(output("manifest.json"));
  const auto manifest = nlohmann::json::parse(manifest_text);
  EXPECT_EQ(manifest["version"], 1);
  std::vector<std::string> names;
  for (const auto& [name, entry] : manifest["files"].items()) {
    names.push_back(name);
    const std::string bytes = test::read_text(source(name));
    EXPECT_EQ(entry["sha256"], crypto::sha256_hex(bytes)) << name;
    EXPECT_EQ(entry["size"], bytes.size()) << name;
    EXPECT_EQ(test::read_text(output("files") / entry["sha256"].get<std::string>()), bytes);
  }
  // The JSON library keeps object keys sorted, hence the alphabetical order. Comparing the whole
  // list also rules out extra entries.
  EXPECT_EQ(names, (std::vector<std::string>{"art/cover.png", "catalog.json", "launcher.json",
                                             "links.json", "strings/en.json"}));

  const std::string signature = test::read_text(output("manifest.json.minisig"));
  auto key = signature::parse_public_key(test::read_text(path("ours.pub")));
  EXPECT_TRUE(signature::verify_signed(manifest_text, signature, *key));
  EXPECT_TRUE(test::minisign_verifies(path("ours.pub"), output("manifest.json"),
                                      output("manifest.json.minisig")));
}

TEST_F(ContentPackage, RebuildingRemovesBlobsNoEntryNamesAnyMore) {
  ASSERT_TRUE(build());
  const std::string old_digest = crypto::sha256_hex(test::read_text(source("links.json")));
  test::write_text(source("links.json"), R"({"links":[],"footer":[{"id":"help"}]})");
  // A file that no manifest ever named must go as well, not just the blob of an older version.
  test::write_text(output("files/not-a-blob"), "x");
  auto summary = build();
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->entries, 5u);

  std::set<std::string> blobs;
  for (const auto& entry : fs::directory_iterator(output("files")))
    blobs.insert(entry.path().filename().string());
  std::set<std::string> wanted;
  const auto manifest = nlohmann::json::parse(test::read_text(output("manifest.json")));
  for (const auto& [name, entry] : manifest["files"].items())
    wanted.insert(entry["sha256"].get<std::string>());
  // Equality works both ways: no blob is left over and none is lacking.
  EXPECT_EQ(blobs, wanted);
  EXPECT_FALSE(blobs.contains(old_digest));
}

TEST_F(ContentPackage, RefusesWhatTheLauncherWouldRefuseUnlessUnchecked) {
  // Each case pairs one change to a valid tree with the start of the error it must cause. The
  // lambdas run later, in the loop, once SetUp has written the tree anew.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { test::write_text(source("Bad Name.json"), "{}"); }, "Bad Name.json: not a valid"},
      {[&] { fs::remove(source("launcher.json")); }, "launcher.json missing"},
      {[&] { test::write_text(source("catalog.json"), R"({"a":1,"a":2})"); }, "catalog.json: "},
      {[&] { test::write_text(source("big.bin"), std::string(kMaxEntrySize + 1, 'b')); },
       "big.bin: larger than 4 MiB"},
  };
  for (const auto& [spoil, expected] : cases) {
    SetUp();
    spoil();
    auto refused = build();
    ASSERT_FALSE(refused) << expected;
    EXPECT_TRUE(refused.error().starts_with(expected)) << refused.error();
    EXPECT_FALSE(fs::exists(output("manifest.json"))) << "nothing written when refused";
    // The same spoiled tree builds without the checks, so it was they that refused it and not the
    // packaging.
    EXPECT_TRUE(build(Checks::None)) << expected;
    // SetUp rewrites only its own files, so an extra one such as "Bad Name.json" would spoil the
    // next case too. The output goes because the unchecked build left a manifest.json, which the
    // next case expects to be absent.
    fs::remove_all(path("source"));
    fs::remove_all(output());
  }
}

}  // namespace
}  // namespace corvane::publish
