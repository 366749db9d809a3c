/*
 * Pins down the rules for the folders that sit beside a game folder: how they are named, when one
 * may be claimed, and when it may be deleted. Ownership rests on a marker file, corvane.json,
 * which must fit both the game and the purpose; a folder without a valid one is taken over only if
 * its contents pass the rules for that purpose. Each test works on real folders under its own
 * temporary directory, so refusals can also be checked for what they left on disk. The link cases
 * skip themselves where links can't be made.
 */
#include "update/owner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "common/case_mapping.h"
#include "support/isolated_home.h"

namespace corvane::update {
namespace {

namespace fs = std::filesystem;

// A library folder with the game folder "Hollow" in it.
class SiblingFolders : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(game_); }

  // Spells the expected name out by hand instead of calling sibling_folder, so the tests have
  // something independent to compare with.
  fs::path sibling(const char* suffix) const { return dir_.path() / (std::string("Hollow.") + suffix); }
  void put(const fs::path& file, const std::string& text = "x") {
    fs::create_directories(file.parent_path());
    test::write_text(file, text);
  }
  // Links cannot be made under Wine; tests that need one skip there.
  bool make_link(const fs::path& target, const fs::path& link) {
    // With an error_code the call reports failure instead of throwing, which lets a test skip.
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
    return !error;
  }

  // Must stay declared before game_, whose initializer reads it: members are initialized in order
  // of declaration.
  test::TempDir dir_;
  fs::path game_ = dir_.path() / "Hollow";
  std::string game() const { return game_.string(); }
};

TEST_F(SiblingFolders, NamesFollowTheGameFolder) {
  EXPECT_EQ(sibling_folder(game(), Purpose::Staging), sibling("update").string());
  // A trailing slash must not count as part of the name: "Hollow/" gives "Hollow.backup" beside
  // the game, not ".backup" inside it.
  EXPECT_EQ(sibling_folder(game() + "/", Purpose::Backup), sibling("backup").string());
  EXPECT_EQ(last_component(sibling("update").string()), "Hollow.update");
}

TEST_F(SiblingFolders, ClaimingCreatesTheFolderWithItsMarker) {
  ASSERT_TRUE(claim_backup(game()));
  // Compares the whole text, so spacing, key order and the missing final newline are fixed along
  // with the values.
  EXPECT_EQ(test::read_text(sibling("backup") / "corvane.json"),
            "{\n  \"format\": 1,\n  \"purpose\": \"backup\",\n  \"game\": \"Hollow\"\n}");
  EXPECT_TRUE(marker_is_valid(game(), Purpose::Backup));
  EXPECT_FALSE(marker_is_valid(game(), Purpose::Staging));
  ASSERT_TRUE(claim_folder(game(), Purpose::Staging, {}));
  EXPECT_TRUE(marker_is_valid(game(), Purpose::Staging));
}

TEST_F(SiblingFolders, OnlyAMarkerForThisGameAndPurposeCounts) {
  // Each JSON entry departs from a valid marker in one respect; a repeated key is enough. The
  // first needs the delimiter j because its text contains )" after the 2, which would end a plain
  // raw string.
  const char* markers[] = {
      R"j({"format":1,"purpose":"backup","game":"Hollow (2)"})j",
      R"({"format":2,"purpose":"backup","game":"Hollow"})",
      R"({"format":1,"purpose":"staging","game":"Hollow"})",
      R"({"format":1,"purpose":"backup"})",
      R"({"format":1,"purpose":"backup","game":"Hollow","game":"Hollow"})",
      R"({"format":1,"purpose":"Backup","game":"Hollow"})",
      "not json",
  };
  for (const char* marker : markers) {
    put(sibling("backup") / "corvane.json", marker);
    EXPECT_FALSE(marker_is_valid(game(), Purpose::Backup)) << marker;
  }
  // Key order and unknown extra keys don't matter, so this one counts.
  put(sibling("backup") / "corvane.json",
      R"({"game":"Hollow","format":1,"purpose":"backup","other":[1]})");
  EXPECT_TRUE(marker_is_valid(game(), Purpose::Backup));
}

TEST_F(SiblingFolders, UnmarkedFoldersAreAdoptedOnlyWhenNothingThereIsThePlayers) {
  // Folded keys let "partial/DATA/B.bin" match "Data/b.bin". The set decides staging cases only:
  // files/Game.exe isn't in it, yet the backup holding it is adopted for its journal.
  const std::unordered_set<std::string> allowed = {fold_key("Data/a.bin"), fold_key("Data/b.bin")};
  struct Case {
    const char* name;
    Purpose purpose;
    std::vector<std::string> files;
    bool adopted;
    std::optional<std::string> marker = std::nullopt;  // a "corvane.json" that does not count
  };
  // What a power cut leaves of a marker written just before it: a start,
  // then zeros where the data never reached the disk.
  const std::string ours = marker_text("Hollow", Purpose::Staging);
  // Twenty bytes of the real text and ten zeros. With an "x" after the zeros it is no longer a
  // start followed by zeros alone, and the last case below expects a refusal.
  const std::string torn = ours.substr(0, 20) + std::string(10, '\0');
  const Case cases[] = {
      {"empty backup", Purpose::Backup, {}, true},
      {"old backup with its journal", Purpose::Backup, {"journal.json", "files/Game.exe"}, true},
      {"backup without a journal", Purpose::Backup, {"files/Game.exe"}, false},
      {"journal in other case", Purpose::Backup, {"Journal.json"}, false},
      {"old staging", Purpose::Staging, {"files/Data/a.bin", "partial/DATA/B.bin"}, true},
      {"staging with a note", Purpose::Staging, {"files/Data/a.bin", "notes.txt"}, false},
      {"staging of another file", Purpose::Staging, {"files/x.bin"}, false},
      {"staging outside its folders", Purpose::Staging, {"filesx/Data/a.bin"}, false},
      {"another game's marker", Purpose::Staging, {"corvane.json"}, false},
      {"backup whose marker a power cut emptied", Purpose::Backup, {}, true, ""},
      {"staging whose marker a power cut cut short", Purpose::Staging, {"files/Data/a.bin"}, true,
       torn},
      {"a marker longer than ours", Purpose::Staging, {}, false, ours + "x"},
      {"a marker of ours cut short, then more", Purpose::Staging, {}, false, torn + "x"},
  };
  for (const Case& c : cases) {
    const fs::path folder = sibling(c.purpose == Purpose::Backup ? "backup" : "update");
    // Starts afresh each round: a marker written by an earlier successful claim would make the
    // next folder ours already.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const std::string& file : c.files) put(folder / file);
    if (c.marker) put(folder / "corvane.json", *c.marker);
    auto claimed = claim_folder(game(), c.purpose, allowed);
    EXPECT_EQ(claimed.has_value(), c.adopted) << c.name;
    // Adoption must leave a valid marker behind, also where a torn one stood before.
    EXPECT_EQ(marker_is_valid(game(), c.purpose), c.adopted) << c.name;
    if (!c.adopted) {
      EXPECT_EQ(claimed.error().kind, UpdateErrorKind::InTheWay) << c.name;
      EXPECT_EQ(claimed.error().message,
                "the folder " + last_component(folder.string()) + " next to the game isn't the launcher's")
          << c.name;
      for (const std::string& file : c.files) EXPECT_TRUE(fs::exists(folder / file)) << c.name;
    }
  }
}

TEST_F(SiblingFolders, AFileInThePlaceOfTheFolderIsRefused) {
  put(sibling("update"), "the player's");
  auto claimed = claim_folder(game(), Purpose::Staging, {});
  ASSERT_FALSE(claimed);
  // text() puts the kind before the message and the assurance after it; message alone, as compared
  // in the test above, has neither.
  EXPECT_EQ(claimed.error().text(),
            "in the way: the folder Hollow.update next to the game isn't the launcher's; nothing "
            "was changed");
  EXPECT_EQ(test::read_text(sibling("update")), "the player's");
}

TEST_F(SiblingFolders, LinksAreNeverWorkedThrough) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  // The link's target holds no files, so the link itself is the reason for the refusal.
  fs::create_directories(elsewhere / "files");
  if (!make_link(elsewhere, sibling("update"))) GTEST_SKIP() << "no symbolic links here (Wine)";
  auto checked = check_no_links(game());
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message,
            "Hollow.update is a link or junction; updates work only in plain folders");
  EXPECT_FALSE(claim_folder(game(), Purpose::Staging, {}));
  EXPECT_FALSE(fs::exists(elsewhere / "corvane.json"));

  // A link anywhere below an unmarked folder keeps it from being adopted.
  fs::create_directories(sibling("backup"));
  // A journal alone would get this backup adopted, as the cases above show, so the refusal below
  // comes from the link.
  put(sibling("backup") / "journal.json");
  ASSERT_TRUE(make_link(elsewhere, sibling("backup") / "files"));
  EXPECT_FALSE(claim_folder(game(), Purpose::Backup, {}));
  // Listing fails as a whole instead of leaving the link out.
  EXPECT_FALSE(list_files(sibling("backup").string()));
}

TEST_F(SiblingFolders, PathsMustStayInsideTheirFolderWithoutLinks) {
  const std::string root = game();
  const std::string sep(1, fs::path::preferred_separator);
  // Neither Data nor x exists here; a path still to be created passes too.
  EXPECT_TRUE(inside_without_links(root, root + sep + "Data" + sep + "x"));
  // This path does begin with the root's text, so the ".." has to be caught by itself, with its
  // own message.
  EXPECT_EQ(inside_without_links(root, root + sep + ".." + sep + "Other" + sep + "x").error(),
            root + sep + ".." + sep + "Other" + sep + "x leaves its folder");
  const std::string other = (dir_.path() / "Other" / "x").string();
  EXPECT_EQ(inside_without_links(root, other).error(), other + " is outside " + root);
  // "Hollowed" starts with the same letters as "Hollow": the comparison must end at a whole path
  // component.
  EXPECT_EQ(inside_without_links(root, (dir_.path() / "Hollowed" / "x").string()).error(),
            (dir_.path() / "Hollowed" / "x").string() + " is outside " + root);

  if (!make_link(dir_.path(), game_ / "Data")) GTEST_SKIP() << "no symbolic links here (Wine)";
  const std::string data = (game_ / "Data").string();
  // The error names the link, not the path below it that was asked about.
  EXPECT_EQ(inside_without_links(root, data + sep + "x").error(),
            data + " is a link or junction; the update never follows one");
}

TEST_F(SiblingFolders, OnlyAFolderHoldingNothingButItsMarkerIsDiscarded) {
  ASSERT_TRUE(claim_folder(game(), Purpose::Staging, {}));
  // Even an empty subfolder counts as content and keeps the folder, marker included.
  fs::create_directories(sibling("update") / "files");
  discard_if_only_marker(game(), Purpose::Staging);
  EXPECT_TRUE(fs::exists(sibling("update") / "corvane.json"));
  fs::remove(sibling("update") / "files");
  discard_if_only_marker(game(), Purpose::Staging);
  EXPECT_FALSE(fs::exists(sibling("update")));

  // Not ours: left alone even when empty but for a marker of another game.
  put(sibling("backup") / "corvane.json", R"({"format":1,"purpose":"backup","game":"Other"})");
  discard_if_only_marker(game(), Purpose::Backup);
  EXPECT_TRUE(fs::exists(sibling("backup") / "corvane.json"));
}

}  // namespace
}  // namespace corvane::update
