/*
 * Pins the digests to known vectors and checks that the streaming classes agree with the one-shot
 * functions, however the input is divided. A stream is fed with update and closed with finish.
 */
#include "crypto/hash.h"

#include <gtest/gtest.h>

namespace corvane::crypto {
namespace {

TEST(Sha256, KnownVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, StreamingInUnevenPiecesMatchesOneShotAndStartsOver) {
  const std::string million(1'000'000, 'a');
  Sha256 stream;
  // 4099 is 64 * 64 + 3, so piece ends drift through SHA-256's 64-byte blocks instead of falling
  // on their edges. The last piece is shorter, 3943 bytes, since substr stops at the end.
  for (std::size_t at = 0; at < million.size(); at += 4099)
    stream.update(std::string_view(million).substr(at, 4099));
  EXPECT_EQ(stream.finish_hex(),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Uses the finished stream again: a leftover from the million bytes would change this digest.
  stream.update("abc");
  EXPECT_EQ(stream.finish(), sha256("abc"));
}

TEST(Blake2b, KnownVectors) {
  EXPECT_EQ(to_hex(blake2b512("")),
            "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
            "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce");
  EXPECT_EQ(to_hex(blake2b512("abc")),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
            "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
  EXPECT_EQ(to_hex(blake2b256("abc")),
            "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");

  Blake2b512 stream;
  stream.update("a");
  stream.update("bc");
  EXPECT_EQ(stream.finish(), blake2b512("abc"));
}

}  // namespace
}  // namespace corvane::crypto
