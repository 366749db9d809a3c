/*
 * Checks how a command's JSON arguments are read by type, and what text a bad argument produces.
 * An Args is built from a command name and a JSON value, and each getter returns either the value
 * or an error naming the key and the command.
 */
#include "app/args.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Args, ExtractsEachDeclaredType) {
  const Json object = Json::parse(
      R"({"flag": true, "value": 250000, "dir": "C:\\Games", "edition": null, "ids": [1, 2]})");
  const Args args("some_command", object);
  EXPECT_EQ(args.boolean("flag"), true);
  EXPECT_EQ(args.unsigned_integer("value"), 250000u);
  EXPECT_EQ(args.string("dir"), "C:\\Games");
  // Null and absent both succeed with an empty optional, which differs from a failed read.
  EXPECT_EQ(args.optional_string("edition").value(), std::nullopt);
  EXPECT_EQ(args.optional_string("absent").value(), std::nullopt);
  EXPECT_EQ(args.unsigned_list("ids"), (std::vector<std::uint64_t>{1, 2}));
}

TEST(Args, MissingOrMistypedKeysGiveTheInvalidArgsTextNeverAnErrorKey) {
  // Each key fails its getter in its own way: 1 is not a boolean, -5 is negative, 2.5 is a
  // fraction, and one bad element spoils the whole list.
  const Json object = Json::parse(
      R"({"flag": 1, "value": -5, "float": 2.5, "dir": 3, "edition": 4, "ids": [1, -1], "null": null})");
  const Args args("set_download_limit", object);
  const std::string texts[] = {
      args.boolean("flag").error(),
      args.boolean("missing").error(),
      args.unsigned_integer("value").error(),
      args.unsigned_integer("float").error(),
      args.string("dir").error(),
      args.string("null").error(),
      args.optional_string("edition").error(),
      args.unsigned_list("ids").error(),
  };
  for (const auto& text : texts) {
    EXPECT_TRUE(text.starts_with("invalid args `")) << text;
    EXPECT_NE(text.find("for command `set_download_limit`"), std::string::npos) << text;
  }
  EXPECT_EQ(
      args.boolean("missing").error(),
      "invalid args `missing` for command `set_download_limit`: missing required key missing");
}

TEST(Args, ArgumentsThatAreNotAnObjectAreRefused) {
  const Json array = Json::parse("[1]");
  EXPECT_FALSE(Args("ui_log", array).string("message"));
  // Absence is forgiven only inside an object, so even the optional getter fails here.
  EXPECT_FALSE(Args("ui_log", array).optional_string("message"));
}

}  // namespace
}  // namespace corvane
