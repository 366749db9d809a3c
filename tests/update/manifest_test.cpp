/*
 * Feeds manifest texts to parse_manifest and checks what it holds or which error it gives. Many
 * tests take valid_manifest(), change one thing and turn it back into text, so that the change
 * passes through the whole reader; where the text itself has to be odd, it is spliced or built by
 * hand. Two kinds of failure are kept apart: text that does not fit the layout is reported behind
 * "unreadable manifest: ", while a readable manifest that breaks a rule gets that rule's own text.
 * Path and label rules are also tested directly through is_game_path and is_release_label.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "common/strict_json.h"

namespace corvane::update {
namespace {

using nlohmann::json;

const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');
const std::string kPack(64, 'c');

// A valid manifest: two chunks in one pack, a program and a data file.
json valid_manifest() {
  // A chunk is hash, size, pack index, offset and stored length; a file is path, size, hash and
  // chunk indices. The sizes must agree: Game.exe uses chunks 0 and 1, 3 + 2 = 5 bytes, and
  // data/a.bin uses chunk 0 alone, 3 bytes. A test that changes one number has to keep these sums
  // or expect the error.
  return json{{"format", 1},
              {"game", "moonlit-harbor"},
              {"edition", "base"},
              {"label", "0.0.5.1b"},
              {"variant", "win64"},
              {"exe", "Game.exe"},
              {"packs", {kPack}},
              {"chunks", {{kHashA, 3, 0, 0, 10}, {kHashB, 2, 0, 10, 5}}},
              {"files", {{"Game.exe", 5, kHashA, {0, 1}}, {"data/a.bin", 3, kHashB, {0}}}}};
}

std::string error_of(const json& manifest) {
  // Going through dump() tests the reader as well as the rules. "accepted" stands in for an error,
  // so one comparison serves both outcomes.
  auto parsed = parse_manifest(manifest.dump());
  return parsed ? std::string("accepted") : parsed.error();
}

TEST(GameManifest, ValidManifestIsHeldAsWritten) {
  auto m = parse_manifest(valid_manifest().dump());
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->game, "moonlit-harbor");
  EXPECT_EQ(m->label, "0.0.5.1b");
  ASSERT_EQ(m->chunks.size(), 2u);
  EXPECT_EQ(m->chunks[1].offset, 10u);
  EXPECT_EQ(m->chunks[1].length, 5u);
  // The 64 hex digits are held as bytes, so the text "bb" at the start becomes 0xbb.
  EXPECT_EQ(m->chunks[1].sha256[0], 0xbb);
  ASSERT_EQ(m->files.size(), 2u);
  EXPECT_EQ(m->files[0].chunks, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(m->files[1].path, "data/a.bin");
}

TEST(GameManifest, ValidationStopsAtTheFirstFailureWithItsText) {
  using Change = std::function<void(json&)>;
  struct Case {
    const char* name;
    Change change;
    std::string error;
  };
  // Several cases break two rules to fix the order of checks: chunk 0 is reported before chunk 1,
  // and GAME.EXE is called a duplicate although its 3 bytes of chunks also miss its size of 5.
  // Paths are compared without regard to case, but the program must be spelled exactly and lie at
  // the top level. In the overflow case, UINT64_MAX - 4 plus 5 would wrap to 0 and look like a
  // small end.
  const Case cases[] = {
      {"format 2", [](json& m) { m["format"] = 2; }, "unknown manifest format 2"},
      {"format before names", [](json& m) { m["format"] = 0, m["game"] = ""; },
       "unknown manifest format 0"},
      {"empty game", [](json& m) { m["game"] = ""; }, "bad game, edition, label or variant"},
      {"space in variant", [](json& m) { m["variant"] = "win 64"; },
       "bad game, edition, label or variant"},
      {"65-byte label", [](json& m) { m["label"] = std::string(65, '1'); },
       "bad game, edition, label or variant"},
      {"upper-case pack", [](json& m) { m["packs"][0] = std::string(64, 'C'); }, "bad pack name"},
      {"short pack", [](json& m) { m["packs"][0] = "cc"; }, "bad pack name"},
      {"chunk size 0", [](json& m) { m["chunks"][1][1] = 0; }, "bad chunk entry " + kHashB},
      {"chunk past 16 MiB", [](json& m) { m["chunks"][0][1] = 16777217; },
       "bad chunk entry " + kHashA},
      {"length past the limit", [](json& m) { m["chunks"][0][4] = 16781313; },
       "bad chunk entry " + kHashA},
      {"length 0", [](json& m) { m["chunks"][0][4] = 0; }, "bad chunk entry " + kHashA},
      {"unknown pack", [](json& m) { m["chunks"][1][2] = 1; }, "bad chunk entry " + kHashB},
      {"offset overflow",
       [](json& m) { m["chunks"][0][3] = UINT64_MAX - 4, m["chunks"][0][4] = 5; },
       "bad chunk entry " + kHashA},
      {"hash as written", [](json& m) { m["chunks"][1][0] = "XYZ"; }, "bad chunk entry XYZ"},
      {"earlier entry first",
       [](json& m) { m["chunks"][0][1] = 0, m["chunks"][1][0] = "XYZ"; },
       "bad chunk entry " + kHashA},
      {"bad path", [](json& m) { m["files"][1][0] = "a/../b"; },
       "refused file entry \"a/../b\""},
      {"path quoted", [](json& m) { m["files"][1][0] = "a\"\\\n\x01\u0085"; },
       "refused file entry \"a\\\"\\\\\\n\\u{1}\\u{85}\""},
      {"bad file hash", [](json& m) { m["files"][1][2] = kHashA.substr(1); },
       "refused file entry \"data/a.bin\""},
      {"listed twice", [](json& m) { m["files"][1][0] = "GAME.EXE", m["files"][1][1] = 5; },
       "GAME.EXE is listed twice"},
      {"unknown chunk", [](json& m) { m["files"][1][3] = {0, 2}; }, "data/a.bin: unknown chunk"},
      {"huge index", [](json& m) { m["files"][1][3] = {UINT64_MAX}; },
       "data/a.bin: unknown chunk"},
      {"sum differs", [](json& m) { m["files"][1][1] = 4; },
       "data/a.bin: chunks add up to 3 bytes, not 4"},
      {"empty list size 1", [](json& m) { m["files"][1][3] = json::array(); },
       "data/a.bin: chunks add up to 0 bytes, not 3"},
      {"inside a file", [](json& m) { m["files"][1][0] = "Game.exe/a.bin"; },
       "Game.exe/a.bin is inside a file"},
      {"inside a file, other case", [](json& m) { m["files"][1][0] = "game.EXE/a.bin"; },
       "game.EXE/a.bin is inside a file"},
      {"exe in a folder", [](json& m) { m["exe"] = "data/a.bin"; },
       "the program \"data/a.bin\" is not one of the files"},
      {"exe in other case", [](json& m) { m["exe"] = "game.exe"; },
       "the program \"game.exe\" is not one of the files"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh manifest, so no change carries over into the next.
    json m = valid_manifest();
    c.change(m);
    EXPECT_EQ(error_of(m), c.error) << c.name;
  }
}

TEST(GameManifest, EdgeValuesThatAreAccepted) {
  json m = valid_manifest();
  // The largest stored length is the largest chunk size, 16777216, plus 4096; one byte more is
  // refused in the test above.
  m["chunks"][0][4] = 16781312;
  m["chunks"][0][1] = 16777216;
  // An empty file has no chunks. It replaces data/a.bin, whose 3 bytes would no longer match the
  // enlarged chunk 0.
  m["files"][1] = {"empty", 0, kHashB, json::array()};
  // Chunks 0 and 1 now add up to 16777216 + 2.
  m["files"][0][1] = 16777218;
  m["files"][0][3] = {0, 1};
  // Unknown members are ignored. This one nests three deep, object, list, object, which is as deep
  // as "files" with its entries and their index lists.
  m["extra"] = {{"anything", {1, 2, {{"deep", nullptr}}}}};
  EXPECT_EQ(error_of(m), "accepted");
}

TEST(GameManifest, FilePathRules) {
  // Device names are refused in any case, in any folder and with any ending: Com1.tar.gz counts as
  // Com1. The superscript digits count as digits here too, as Windows treats them.
  const char* refused[] = {
      "",       "a/./b", "a/../b", "/a",       "a/",          "a//b",       "a\\b",
      "a/b.",   "a/b ",  "CON",    "aux.dll",  "x/lpt9.bin",  "nul.txt",    "Com1.tar.gz",
      "LPT\u00b2", "com\u00b9", "conin$", "a:b", "a*b", "a?b", "a|b", "a<b", "a>b", "a\"b",
      "a\tb",   "a\x7f", "a\u009f", "..", "."};
  for (const char* path : refused) EXPECT_FALSE(is_game_path(path)) << path;
  EXPECT_FALSE(is_game_path(std::string(401, 'a')));
  // One part may have 255 characters but not 256; the whole path may have 400, as in the last
  // accepted case, 200 + 1 + 199.
  EXPECT_FALSE(is_game_path(std::string(256, 'a')));
  // Near misses of the refused names: com10 and lpt0 are no devices, and .con has nothing before
  // its dot. The no-break space lies just past the control characters, which end at U+009F.
  const std::string accepted[] = {"a/b.c.d", "console.txt", ".con", "com10", "lpt0",
                                  "\u0434\u0430\u043d\u043d\u044b\u0435/\u0444\u0430\u0439\u043b",
                                  "Caf\u00e9/r\u00e9sum\u00e9.txt", "a\u00a0b", std::string(255, 'a'),
                                  std::string(200, 'a') + "/" + std::string(199, 'b')};
  for (const std::string& path : accepted) EXPECT_TRUE(is_game_path(path)) << path;
}

TEST(GameManifest, ReaderRefusesWhatIsNotTheLayout) {
  const std::string good = valid_manifest().dump();
  struct Case {
    const char* name;
    std::string text;
    const char* error_part;
  };
  json four = valid_manifest();
  // Drops the stored length, leaving four of the five values.
  four["chunks"][0].erase(4);
  json negative = valid_manifest();
  negative["chunks"][0][3] = -1;
  json fractional = valid_manifest();
  // Written out as 5.0, which is refused for its form although its value is whole.
  fractional["files"][0][1] = 5.0;
  json missing = valid_manifest();
  missing.erase("variant");
  json wide_format = valid_manifest();
  // This is 2^32, which would turn into 0 if it were cut to 32 bits.
  wide_format["format"] = 4294967296ull;
  auto with_extra = [&good](const std::string& value) {
    // Takes off the closing brace and adds the member as raw text, so the value need not be
    // anything the JSON library could build.
    return good.substr(0, good.size() - 1) + ",\"extra\":" + value + "}";
  };
  // The NUL case passes its length, 8, because the literal would otherwise end at its first
  // character. Nesting is limited by depth, not by total size: four levels already fail, and
  // 100,000 must end in the same plain error.
  const Case cases[] = {
      {"repeated member", good.substr(0, good.size() - 1) + ",\"game\":\"x\"}",
       "repeated member \"game\""},
      {"repeated unknown member", R"({"x":1,"x":2})", "repeated member \"x\""},
      {"repeated member deep inside", R"({"x":{"y":1,"y":2}})", "repeated member \"y\""},
      {"missing member", missing.dump(), "missing member \"variant\""},
      {"NUL then garbage", good + std::string("\0garbage", 8), "NUL byte"},
      {"trailing text", good + " {}", "parse error"},
      {"not an object", "[1]", "not an object"},
      {"four-element chunk", four.dump(), "chunk entry 0 is not"},
      {"negative number", negative.dump(), "chunk entry 0 is not"},
      {"fraction", fractional.dump(), "file entry 0 is not"},
      {"format too wide", wide_format.dump(), "\"format\" is not an unsigned 32-bit number"},
      // An ignored member nests no deeper than "files" does.
      {"nested deeper than the layout", with_extra("[[[[]]]]"), "\"extra\" has the wrong type"},
      {"objects deeper than the layout", with_extra(R"({"a":{"b":[{}]}})"),
       "\"extra\" has the wrong type"},
      {"deep nesting", with_extra(std::string(100000, '[') + std::string(100000, ']')),
       "\"extra\" has the wrong type"},
      {"cut short", good.substr(0, good.size() / 2), "parse error"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_manifest(c.text);
    // Stops the test on an accepted text, since there would be no error to read in the checks that
    // follow.
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error().rfind("unreadable manifest: ", 0), 0u) << c.name << ": " << parsed.error();
    EXPECT_NE(parsed.error().find(c.error_part), std::string::npos) << c.name << ": " << parsed.error();
  }
}

// The manifest's own reader against a general strict JSON reader: any value
// in a member the launcher ignores, nested no deeper than the layout's own
// tables, is accepted exactly when it is JSON.
TEST(GameManifest, ReaderTakesJsonExactlyAsAStrictJsonReaderDoes) {
  const std::string good = valid_manifest().dump();
  // The strings cover escapes and raw UTF-8: a surrogate pair is one character, a lone half is
  // refused, and so are overlong, cut-off and out-of-range byte sequences. The name "a" may return
  // at another level, because only a repeat within one object is refused.
  const std::string values[] = {
      "0", "-0", "-12", "1.5e-3", "1E+2", "123456789012345678901234567890", "true", "null",
      R"("a\"\\\/\b\f\n\r\t")", R"("\u00e9\ud83d\ude00")", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
      "[]", "{}", "[[[]], {}]", R"({"a":{"a":1},"b":[{"a":2}]})",
      // refused
      "01", "1.", ".5", "-", "1e", "+1", "- 1", R"("\x")", R"("\u12")", R"("\ud800")", R"("\udc00")",
      R"("\ud800\u0041")", "\"a\x01\"", "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"", "\"\xe2\x82\"", "[1,]", R"({"a":1,})", R"({"a" 1})", "tru", "nul",
      "[1 2]", "{1:2}", "'a'", "\"open", "[", std::string(10000, '[')};
  for (const std::string& value : values) {
    const std::string text = good.substr(0, good.size() - 1) + ",\"extra\":" + value + "}";
    // parse_json_strict decides what counts as JSON, so a new value can be added without stating
    // the expected result.
    const bool json_reader = parse_json_strict(text).has_value();
    auto parsed = parse_manifest(text);
    EXPECT_EQ(parsed.has_value(), json_reader) << value << ": " << (parsed ? "" : parsed.error());
    if (!json_reader && !parsed) {
      EXPECT_EQ(parsed.error().rfind("unreadable manifest: ", 0), 0u) << value;
    }
  }
}

// Escapes mean their characters wherever they stand: in member names, in
// names and paths, and in hash texts.
TEST(GameManifest, EscapesAreReadAsTheirCharacters) {
  std::string text = valid_manifest().dump();
  auto replace = [&](const std::string& from, const std::string& to) {
    // Replaces the first match only, and throws if `from` is not in the text, so a change to
    // valid_manifest() cannot silently skip an escape.
    text.replace(text.find(from), from.size(), to);
  };
  replace("\"format\"", R"("f\u006frmat")");
  replace("\"data/a.bin\"", R"("data\/a.bin")");
  replace("\"Game.exe\",5,\"" + kHashA, "\"Game.exe\",5,\"\\u0061" + kHashA.substr(1));
  replace("\"moonlit-harbor\"", R"("moonlit\u002dharbor")");
  auto m = parse_manifest(text);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->game, "moonlit-harbor");
  EXPECT_EQ(m->files[1].path, "data/a.bin");
  EXPECT_EQ(m->files[0].sha256, m->chunks[0].sha256);
}

// The whole table in a text built directly: a document tree of half a million
// entries would cost more than the reader under test. The entries are as short
// as the reader takes, which the checks after the count then refuse.
std::string manifest_with_files(std::size_t count) {
  std::string text = R"({"format":1,"game":"g","edition":"base","label":"1.0a","variant":"v",)"
                     R"("exe":"f","packs":[],"chunks":[],"files":[)";
  // An entry is 13 characters plus a comma, 14 in all, and the last 2 are the closing brackets;
  // 500,000 entries take 7 million bytes without growing the string again.
  text.reserve(text.size() + count * 14 + 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += R"(["f",0,"",[]])";
  }
  text += "]}";
  return text;
}

// Half a million files are within the limit (the plan benchmark reads such a
// manifest); one more is refused before any entry is looked at.
TEST(GameManifest, NoMoreThanHalfAMillionFiles) {
  auto at = parse_manifest(manifest_with_files(500'000));
  ASSERT_FALSE(at) << "minimal entries are refused for what they hold";
  // The entries share one name and have empty hashes, so the text at the limit fails too, but for
  // another reason than the count.
  EXPECT_NE(at.error(), "too many files");
  auto over = parse_manifest(manifest_with_files(500'001));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "too many files");
}

// One chunk of one byte named over and over: a small manifest, a huge plan.
TEST(GameManifest, NoMoreThanFourMebiChunkReferences) {
  for (const std::size_t count : {kMaxChunkReferences, kMaxChunkReferences + 1}) {
    json m = valid_manifest();
    m["chunks"] = {{kHashA, 1, 0, 0, 10}};
    // Game.exe takes one reference and the data file the other count - 1, so the total is exactly
    // `count`. With one-byte chunks the file's size equals its number of references, which keeps
    // the sum check satisfied.
    m["files"] = {{"Game.exe", 1, kHashA, {0}},
                  {"data/many.bin", count - 1, kHashB, std::vector<int>(count - 1, 0)}};
    // The limit is written out as a number, so changing kMaxChunkReferences alone makes this test
    // fail.
    EXPECT_EQ(error_of(m), count == 4'194'304 ? "accepted" : "too many chunk references");
  }
}

TEST(ReleaseLabel, TwoToFiveNumberPartsAndOneLetter) {
  for (const char* label : {"0.0.5.1d", "1.2a", "1.2.3.4.5z", "123456789.0b"}) {
    EXPECT_TRUE(is_release_label(label)) << label;
  }
  // Each label misses one rule: the letter, a second part, the limit of five parts, an empty part,
  // lower case, a single letter, or nine digits at most, since 123456789 passes above and
  // 1234567890 does not.
  for (const char* label :
       {"0.0.5.1", "1d", "1.2.3.4.5.6a", "1..2a", ".1.2a", "1.2A", "1.2ab", "1234567890.1a", "1.x2a",
        ""}) {
    EXPECT_FALSE(is_release_label(label)) << label;
  }
}

}  // namespace
}  // namespace corvane::update
