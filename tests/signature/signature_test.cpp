/*
 * Checks signature verification against minisign itself: the fixture makes a key pair, writes a
 * small manifest to disk, and has the tool sign that file. The tests then change the document, the
 * signature text or the key in memory and compare the exact refusal. Decoding comes before
 * verifying and each has its own prefix in the error, so the text shows which step refused. The
 * last tests, built only for development, check where the publisher's key comes from.
 */
#include "signature/signature.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "crypto/base64.h"
#include "support/isolated_home.h"
#include "support/scoped_environment.h"
#include "support/minisign_tool.h"

namespace corvane::signature {
namespace {

using test::MinisignMode;

// The two prefixes tell the steps apart: this one means the text could not be read, the next that
// it was read but did not verify.
const std::string kBadFile = "bad signature file: Invalid encoding in minisign data";
const std::string kFailed = "signature check failed: The signature verification failed";

// The refusal text, or a marker that cannot equal one when it was accepted.
template <class T>
std::string refusal(const std::expected<T, std::string>& result) {
  return result ? std::string("(accepted)") : result.error();
}

// A manifest signed by real minisign keys, the way the studio signs it.
class MinisignSigned : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = test::minisign_keys(dir_.path(), "studio");
    // The tool signs the file while the verifier is given document_, so both must hold the same
    // bytes, down to the final newline.
    test::write_text(document_path(), document_);
    auto key = parse_public_key(test::read_text(keys_.public_file));
    // A fatal failure in SetUp keeps the test body from running with an empty key.
    ASSERT_TRUE(key) << key.error();
    key_ = *key;
  }

  std::filesystem::path document_path() const { return dir_.path() / "manifest.json"; }
  // Signs what is on disk. Changing a copy of document_ in a test therefore never changes what was
  // signed.
  std::string sign(const std::string& comment = "timestamp:1700000000\tfile:manifest.json",
                   MinisignMode mode = MinisignMode::Prehashed) {
    return test::minisign_sign(keys_, document_path(), comment, mode);
  }

  test::TempDir dir_;
  test::MinisignKeys keys_;
  PublicKey key_;
  const std::string document_ = "{\"version\":1,\"files\":{}}\n";
};

// The trusted comment is covered by the signature but its meaning is not judged: a time of 0 or
// another file's name is no reason to refuse.
TEST_F(MinisignSigned, AcceptsAPrehashedSignatureWhateverTheTrustedCommentSays) {
  for (const std::string comment : {"timestamp:1700000000\tfile:manifest.json",
                                    "timestamp:0\tfile:some-other-file.exe", "anything at all"}) {
    const std::string signature = sign(comment);
    EXPECT_TRUE(verify_signed(document_, signature, key_)) << comment;
    auto decoded = decode_signature(signature);
    ASSERT_TRUE(decoded);
    // The comment comes back exactly as signed, without its "trusted comment: " label.
    EXPECT_EQ(decoded->trusted_comment, comment);
  }
}

TEST_F(MinisignSigned, AcceptsWindowsLineEndingsInSignatureAndKey) {
  std::string signature = sign(), crlf_signature, crlf_key;
  // Only the signature and the key get the new line endings. The document stays as it is, since
  // any change to its bytes would rightly fail.
  for (char c : signature) crlf_signature += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (char c : test::read_text(keys_.public_file))
    crlf_key += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The added blank lines also check that the key is not simply looked for on the last line.
  auto key = parse_public_key(crlf_key + "\r\n\r\n");
  ASSERT_TRUE(key) << key.error();
  EXPECT_TRUE(verify_signed(document_, crlf_signature, *key));
}

TEST_F(MinisignSigned, RefusesWithTheVerifiersText) {
  const std::string signature = sign("timestamp:1700000000\tfile:manifest.json");

  std::string changed = document_;
  // Flips one bit and keeps the length: the "s" of "version" becomes "r".
  changed[5] ^= 0x01;
  EXPECT_EQ(refusal(verify_signed(changed, signature, key_)), kFailed);
  EXPECT_EQ(refusal(verify_signed(document_ + " ", signature, key_)), kFailed);

  std::string edited_comment = signature;
  // The text is still well formed, so it passes decoding. It fails because a second signature
  // covers the trusted comment.
  edited_comment.replace(edited_comment.find("1700000000"), 10, "1800000000");
  EXPECT_EQ(refusal(verify_signed(document_, edited_comment, key_)), kFailed);

  // Valid for this very document and key, but in the legacy form.
  const std::string legacy = sign("legacy", MinisignMode::Legacy);
  // The legacy form is a known one, so decoding accepts it and the verifier refuses it. An unknown
  // algorithm mark is refused earlier, as a bad file.
  EXPECT_EQ(refusal(verify_signed(document_, legacy, key_)),
            "signature check failed: Unexpected signature algorithm");

  // A different name in the same folder keeps the fixture's own key files in place.
  auto other_keys = test::minisign_keys(dir_.path(), "other");
  auto other = parse_public_key(test::read_text(other_keys.public_file));
  ASSERT_TRUE(other);
  // The signature names the id of the key that made it, so a mismatch gets its own message and not
  // the general failure.
  EXPECT_EQ(refusal(verify_signed(document_, signature, *other)),
            "signature check failed: The signature was created with a different key than the "
            "one provided");

  // Another key under our key's id: the ids agree, the signature does not.
  PublicKey same_id = *other;
  same_id.key_id = key_.key_id;
  EXPECT_EQ(refusal(verify_signed(document_, signature, same_id)), kFailed);
}

TEST_F(MinisignSigned, RefusesASignatureTextThatIsNotMinisignsForm) {
  const std::string signature = sign();
  // Gives the offset at which a line starts, counting from 0. The text must have that many lines:
  // when no newline is found, the sum wraps round to 0.
  const auto line_start = [&](int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = signature.find('\n', at) + 1;
    return at;
  };
  auto with_line = [&](int n, const std::string& text) {
    std::string out = signature;
    const auto start = line_start(n);
    return out.replace(start, signature.find('\n', start) - start, text);
  };
  // The 1 taken off leaves out the newline, which is not part of the base64.
  const std::string line2 = signature.substr(line_start(1), line_start(2) - line_start(1) - 1);
  // 74 bytes: 2 for the algorithm, 8 for the key's id and 64 for the signature.
  auto bytes = crypto::base64_decode(line2);
  ASSERT_TRUE(bytes);

  // Lengths are exact. Dropping 4 base64 characters removes 3 bytes, so 74 becomes 71, and the
  // last line must hold 64 bytes, not 63. The "XY" row keeps the right length and changes only the
  // algorithm mark, so it gets past the form checks and has its own message.
  const std::pair<std::string, std::string> cases[] = {
      {"", kBadFile},
      {"\x01\x02garbage\xff", kBadFile},
      {signature.substr(0, line_start(3)), kBadFile},                         // three lines
      {signature.substr(0, line_start(3) + 20), kBadFile},                    // cut in line 4
      {with_line(2, "Trusted comment: x"), kBadFile},                         // letter case
      {with_line(2, "trusted comment:x"), kBadFile},                          // no space
      {with_line(1, line2.substr(4)), kBadFile},                              // 71 bytes
      {with_line(1, line2 + "AAAA"), kBadFile},                               // 77 bytes
      {with_line(3, crypto::base64_encode(std::string(63, 'x'))), kBadFile},  // 63 bytes
      {with_line(1, line2.substr(0, 20) + "!" + line2.substr(21)), kBadFile},
      {signature + "one more line\n", kBadFile},
      {with_line(1, crypto::base64_encode("XY" + bytes->substr(2))),
       "bad signature file: This signature algorithm is not supported by this implementation"},
  };
  for (const auto& [text, expected] : cases) {
    auto result = verify_signed(document_, text, key_);
    // Must stop the test when a text is accepted, because error() may not be read from a result
    // that holds a value.
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), expected) << text;
  }
  EXPECT_TRUE(verify_signed(document_, signature + "\n\n", key_)) << "blank lines after are fine";
}

TEST(PublicKeyText, BuildsTheKeyFromTheLastNonBlankLine) {
  const std::string key_line = "RWS7WAPy/6Hj3TV1fegpAOXH/cRJZamwVY+4fQoBcHuUeIXYAONA92N+";
  const std::string comment = "untrusted comment: corvane publisher public key DDE3A1FFF20358BB";
  auto key = parse_public_key(comment + "\n" + key_line + "\n");
  ASSERT_TRUE(key) << key.error();
  // The key line is enough without its comment, spaces around it are trimmed, and a last line of
  // blanks is passed over.
  EXPECT_EQ(parse_public_key("  " + key_line + " \n \t\n")->key, key->key);
  EXPECT_EQ(key->key_id[0], 0xBB);  // minisign shows the id as a little-endian number

  // In the third row the comment comes last, so it is taken for the key and fails to decode. 52
  // characters give 39 bytes where a key needs 42: 2 for the algorithm, 8 for the id, 32 for the
  // key. "XY" and 40 more make 42, so only the mark is wrong there.
  const std::pair<std::string, std::string> cases[] = {
      {"", "no public key"},
      {"\n \n\t\r\n", "no public key"},
      {key_line + "\n" + comment + "\n", "Invalid encoding in minisign data"},
      {key_line.substr(0, 52), "Invalid encoding in minisign data"},
      {crypto::base64_encode("XY" + std::string(40, 'k')),
       "This signature algorithm is not supported by this implementation"},
  };
  for (const auto& [text, expected] : cases) {
    auto refused = parse_public_key(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error(), expected) << text;
  }
}

#ifdef CORVANE_DEV
TEST_F(MinisignSigned, PublisherKeyComesFromTheEnvironmentInDevelopmentBuilds) {
  const std::string signature = sign();
  {
    // The variable is set for this block only, so the next block starts without this key.
    test::ScopedVariable variable("CORVANE_PUBLISHER_KEY", test::read_text(keys_.public_file));
    EXPECT_TRUE(verify_published(document_, signature));
    EXPECT_EQ(refusal(verify_published(document_ + "x", signature)), kFailed);
  }
  {
    // The signature text is decoded before the key is built.
    test::ScopedVariable variable("CORVANE_PUBLISHER_KEY", "");
    EXPECT_EQ(refusal(verify_published(document_, "garbage")), kBadFile);
    // A readable signature gets as far as the key, whose error is passed on without either prefix.
    EXPECT_EQ(refusal(verify_published(document_, signature)), "no public key");
  }
}

TEST_F(MinisignSigned, DevelopmentBuildsCompileInTheDevelopmentKey) {
  // With no value set, the key has to come from the build itself.
  test::ScopedVariable variable("CORVANE_PUBLISHER_KEY", std::nullopt);
  const std::filesystem::path devkeys = std::filesystem::path(CORVANE_SOURCE_DIR) / "tools/devkeys";
  auto key = publisher_key();
  ASSERT_TRUE(key) << key.error();
  // Ties the compiled-in key to the file in the source tree: changing one without the other fails
  // here.
  EXPECT_EQ(key->key, parse_public_key(test::read_text(devkeys / "dev-publisher.pub"))->key);

  // The committed secret half, used by minisign itself, signs for that key.
  const test::MinisignKeys dev{devkeys / "dev-publisher.pub", devkeys / "dev-publisher.key"};
  const std::string signature = test::minisign_sign(dev, document_path(), "dev");
  EXPECT_TRUE(verify_published(document_, signature));
  // sign() uses the fixture's fresh key, so a sound signature by anyone but the publisher is still
  // refused.
  EXPECT_EQ(refusal(verify_published(document_, sign())),
            "signature check failed: The signature was created with a different key than the "
            "one provided");
}
#endif

}  // namespace
}  // namespace corvane::signature
