/*
 * Checks that parse_json_strict takes exactly one JSON document and answers with an error text for
 * repeated members, malformed input or bytes after the end.
 */
#include "common/strict_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace corvane {
namespace {

TEST(StrictJson, RefusesARepeatedMemberAtAnyDepth) {
  for (const char* text :
       {R"({"a":1,"a":2})", R"({"x":{"b":true,"b":false}})", R"([{"k":1},{"k":2,"k":3}])"}) {
    auto parsed = parse_json_strict(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_NE(parsed.error().find("repeated member"), std::string::npos) << parsed.error();
  }
}

TEST(StrictJson, AcceptsTheSameNameInSiblingObjects) {
  // The name k stands in four objects, once in each, and one of them is nested in another that has
  // its own k.
  auto parsed = parse_json_strict(R"([{"k":1},{"k":2}, {"o":{"k":3}, "k":4}])");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ((*parsed)[2]["o"]["k"], 3);
}

TEST(StrictJson, GarbageGivesTheParserTextNotACrash) {
  for (const char* text : {"", "{", "{\"a\":}", "nul", "[1,]", "\xff"}) {
    auto parsed = parse_json_strict(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_FALSE(parsed.error().empty());
  }
}

TEST(StrictJson, RefusesAnythingAfterTheDocument) {
  using namespace std::string_literals;
  // The s suffix gives the strings their full length. As plain character pointers they would end
  // at the first NUL, and "{}\0" would arrive as the valid "{}".
  for (const std::string& text :
       {"{\"showAdult\":true}\0garbage"s, "{}\0"s, "[1]\0]"s, "\0{}"s, "{} x"s, "{}{}"s, "1 2"s}) {
    auto parsed = parse_json_strict(text);
    EXPECT_FALSE(parsed) << testing::PrintToString(text);
  }
  EXPECT_TRUE(parse_json_strict(" {\"a\":\"\\u0000\"}\r\n"))
      << "an escaped NUL and white space are fine";
}

}  // namespace
}  // namespace corvane
