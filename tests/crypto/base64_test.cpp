/*
 * Holds both Base64 forms to fixed vectors, then to round trips, then to malformed text. Together
 * the tests make decoding strict: a decoder takes the spelling its own encoder writes and gives a
 * false result for the near misses listed here.
 */
#include "crypto/base64.h"

#include <gtest/gtest.h>

namespace corvane::crypto {
namespace {

struct Vector {
  std::string bytes, standard, url;
};

TEST(Base64, EncodesAndDecodesTheKnownVectors) {
  const Vector vectors[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(base64_encode(v.bytes), v.standard);
    EXPECT_EQ(base64_decode(v.standard), v.bytes) << v.standard;
    EXPECT_EQ(base64url_encode(v.bytes), v.url);
    EXPECT_EQ(base64url_decode(v.url), v.bytes) << v.url;
  }
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::string bytes;
  for (int length = 0; length < 300; ++length) {
    ASSERT_EQ(base64_decode(base64_encode(bytes)), bytes);
    ASSERT_EQ(base64url_decode(base64url_encode(bytes)), bytes);
    // Because 7 is odd, any 256 consecutive values differ, so the longest input checked, 299
    // bytes, contains all byte values.
    bytes += static_cast<char>(length * 7 + 1);
  }
}

TEST(Base64, RefusesAnythingTheEncoderWouldNotWrite) {
  // "Zh==" has the right shape, but h is 33 (100001) and its low four bits belong to no byte. The
  // encoder leaves them zero, giving "Zg==".
  for (const char* text : {"Zg", "Zg=", "Zg===", "Z===", "Zh==", "Zm9=", "Zm9v=", "Zg==Zg==",
                           "Zm9v\n", " Zm9v", "Zm 9v", "Zm9-", "Zm9_", "=Zm9", "\xc3\xa9\x41\x41"})
    EXPECT_FALSE(base64_decode(text)) << text;
  for (const char* text : {"Zg==", "Zg=", "Z", "Zh", "Zm9", "Zm9+", "Zm9/", "Zm9v\n", "Zm 9v"})
    EXPECT_FALSE(base64url_decode(text)) << text;
}

}  // namespace
}  // namespace corvane::crypto
