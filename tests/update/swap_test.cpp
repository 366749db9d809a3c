// The journal and the swap: what a finished swap leaves, what it refuses
// before anything moves, and how a failed check is undone.
#include "update/swap.h"

#include <gtest/gtest.h>

#include "install/update_run.h"
#include "support/recording_events.h"
#include "update/folder_change.h"
#include "update/file_ops.h"
#include "update/owner.h"
#include "update/remove.h"
#include "update/restore.h"

namespace corvane::update {
namespace {

using namespace test_change;

// Builds the smallest journal that has a path in each list, caught in the middle of a swap. The
// fields are filled by position (state, from, to, replaced, added, removed), so reordering
// Journal's members would silently put paths in the wrong list. The missing "from" stands for an
// update from a version nobody could name.
Journal sample_journal() {
  return {JournalState::Swapping, std::nullopt,   "1.1a",
          {"Hollow.exe"},         {"Data/a.bin"}, {"Maps/north.map"}};
}

TEST(Journal, WrittenInItsFixedLayoutAndReadBack) {
  test::TempDir dir;
  const std::string game = (dir.path() / "Hollow").string();
  // The journal is kept in Hollow.backup beside the game, so that folder is claimed before the
  // journal is written.
  ASSERT_TRUE(claim_folder(game, Purpose::Backup, {}));
  ASSERT_TRUE(write_journal(game, sample_journal()));
  // The whole text is compared, so key order, two-space indents, null for a missing "from" and the
  // absence of a final newline are all fixed. A change of layout has to be made here too.
  EXPECT_EQ(
      test::read_text(dir.path() / "Hollow.backup" / "journal.json"),
      "{\n  \"state\": \"swapping\",\n  \"from\": null,\n  \"to\": \"1.1a\",\n"
      "  \"replaced\": [\n    \"Hollow.exe\"\n  ],\n  \"added\": [\n    \"Data/a.bin\"\n  ],\n"
      "  \"removed\": [\n    \"Maps/north.map\"\n  ]\n}");
  // Two things are checked: that reading did not fail, and that it found a journal at all.
  auto read = read_journal(game);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->to, "1.1a");
  EXPECT_FALSE((*read)->from);
  EXPECT_EQ((*read)->removed, std::vector<std::string>{"Maps/north.map"});
  EXPECT_FALSE(previous_label(game)) << "only a finished swap has a previous version";
}

TEST(Journal, ReadsAMissingFromAsNull) {
  // Besides leaving out "from", this text has an unknown key, "extra", which the parser must pass
  // over instead of refusing the journal.
  auto journal = parse_journal(
      R"({"state":"swapped","to":"1.1a","replaced":[],"added":["a"],"removed":[],"extra":1})");
  ASSERT_TRUE(journal) << journal.error();
  EXPECT_FALSE(journal->from);
  // Where letter case tells files apart, an added file and a removed one may
  // differ in case alone.
  EXPECT_TRUE(parse_journal(R"({"state":"swapped","to":"1.1a","replaced":[],)"
                            R"("added":["data/level1.bin"],"removed":["Data/Level1.bin"]})"));
}

// Runs each text through the file on disk and read_journal, so the parser's reason and the
// sentence wrapped around it are tested together. Paths listed as replaced and removed, or twice
// as removed, clash even when they differ in letter case alone, and the message names the later
// one: "Data/a.bin" then "data/A.BIN" reports data/A.BIN.
TEST(Journal, RefusesWhatItCannotTrust) {
  // 65 characters, each fine in itself, so that the length alone makes the version name
  // unacceptable.
  const std::string to65(65, '1');
  const struct {
    std::string text;
    std::string message;  // empty: any parser message
  } cases[] = {
      {R"({"state":"swapped","to":")" + to65 + R"(","replaced":[],"added":[],"removed":[]})",
       "unexpected version names"},
      {R"({"state":"swapped","from":"1.0 a","to":"1.1a","replaced":[],"added":[],"removed":[]})",
       "unexpected version names"},
      {R"({"state":"swapped","to":"1.1a","replaced":["Data/a.bin"],"added":[],"removed":["data/A.BIN"]})",
       "data/A.BIN is listed twice"},
      {R"({"state":"swapped","to":"1.1a","replaced":[],"added":["Data/a.bin"],"removed":["Data/a.bin"]})",
       "Data/a.bin is listed twice"},
      {R"({"state":"swapped","to":"1.1a","replaced":[],"added":[],"removed":["a","A"]})",
       "A is listed twice"},
      {R"({"state":"swapped","to":"1.1a","replaced":[],"added":["../x"],"removed":[]})",
       "../x is not a path inside the game folder"},
      {R"({"state":"done","to":"1.1a","replaced":[],"added":[],"removed":[]})", "unknown state"},
      {R"({"state":"swapped","to":"1.1a","replaced":[],"added":[]})", "no \"removed\""},
      {R"({"state":"swapped","to":"1.1a","to":"1.2a","replaced":[],"added":[],"removed":[]})", ""},
      {"{\"state\":", ""},
  };
  test::TempDir dir;
  const std::string game = (dir.path() / "Hollow").string();
  std::filesystem::create_directories(dir.path() / "Hollow.backup");
  // The same journal file is overwritten for each text, and SCOPED_TRACE shows which text a
  // failure belongs to.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::write_text(dir.path() / "Hollow.backup" / "journal.json", c.text);
    auto read = read_journal(game);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, UpdateErrorKind::Disk);
    // The opening and the ending are checked for all texts, also for those where the parser's own
    // wording is left open because the JSON itself is broken or repeats a key.
    EXPECT_TRUE(read.error().message.starts_with("the update journal is unreadable ("));
    EXPECT_TRUE(read.error().message.ends_with("); nothing was changed"));
    if (!c.message.empty()) {
      EXPECT_EQ(read.error().message,
                "the update journal is unreadable (" + c.message + "); nothing was changed");
    }
    // An unreadable journal still counts as unfinished business: a swap may have stopped halfway,
    // so it must not pass for "nothing to recover", nor may a previous version be offered from it.
    EXPECT_TRUE(needs_recovery(game));
    EXPECT_FALSE(previous_label(game));
  }
}

// Adds nothing to FolderChange. GoogleTest takes the suite's name from the fixture class, so this
// gives the tests below a suite of their own.
class Swap : public FolderChange {};

// Goes the whole way there and back: install the old version, stage the new one, swap, then
// restore, comparing the game folder with a full version after each change.
TEST_F(Swap, MovesTheOldFilesToTheBackupAndKeepsThemUntilRestored) {
  const Version old = old_version();
  const Version next = new_version();
  install(old.files);
  // The plan depends on what lies in the game folder, so the old files have to be installed before
  // it is made.
  const UpdatePlan plan = stage_and_plan(next, &old.manifest);

  auto swapped = swap_in(game(), next.manifest, &old.manifest, plan);
  ASSERT_TRUE(swapped) << swapped.error().text();
  EXPECT_EQ(read_tree(game_), tree_of(next.files));
  EXPECT_EQ(swapped->state, JournalState::Swapped);
  EXPECT_EQ(swapped->from, "1.0a");
  EXPECT_EQ(swapped->replaced, std::vector<std::string>{"Hollow.exe"});
  // Maps is a folder in the old version, holding north.map, and a plain file in the new one. The
  // old file must therefore leave before the new one can take its place, and a restore has to undo
  // the two in the opposite order.
  EXPECT_EQ(swapped->added,
            (std::vector<std::string>{"Data/level2.bin", "Maps", "Sounds/deep/ping.wav"}));
  EXPECT_EQ(swapped->removed, (std::vector<std::string>{"Data/old.bin", "Maps/north.map"}));
  // The backup holds replaced and removed files at their old relative paths. Added files have no
  // old copy, so the journal's list is the record of them that a restore can work from.
  EXPECT_EQ(read_tree(backup() / "files"), (Tree{{"Hollow.exe", "old exe"},
                                                 {"Data/old.bin", "only in the old version"},
                                                 {"Maps/north.map", "north"}}));
  EXPECT_EQ(previous_label(game()), "1.0a");
  // The 4 files swapped in are the 1 replaced and the 3 added; the 2 removed are counted apart.
  EXPECT_NE(log_text().find("update: swapped 4 files in, 2 removed; the previous version stays "
                            "in the backup until this one has started"),
            std::string::npos);

  // After a restore the backup folder is gone as a whole, journal included, so there is nothing
  // left to undo a second time.
  auto restored = restore_from_backup(game());
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ(read_tree(game_), tree_of(old.files));
  EXPECT_FALSE(std::filesystem::exists(backup()));
  // The new files wait in staging, where the next update finds them.
  EXPECT_EQ(read_tree(staging() / "files").size(), 4u);
  EXPECT_NE(log_text().find("update: restored 1.0a (undid the update to 1.1a)"), std::string::npos);
}

// A manifest path may be 400 bytes; beside the game's own folder it passes
// the system's old 260-character limit on Windows.
TEST_F(Swap, APathOfFourHundredBytesIsSwappedInRestoredAndUninstalled) {
#ifdef _WIN32
  // The launcher's own calls take the long form; the test's tree reader, the
  // C++ library's directory walk, does not, and stops past 260 characters.
  GTEST_SKIP() << "the test's folder walk cannot read paths past 260 characters here";
#endif
  // Each folder name has at most 40 characters, so that no single name is too long and the length
  // of the whole path is what gets tested.
  std::string deep = "Data";
  while (deep.size() < 380) deep += "/" + std::string(40, 'd');
  // The loop adds 41 characters a round to the 4 of "Data" and stops at 414. Cut to 390, the path
  // ends inside a folder name, not at a slash, and "/level.bin" brings it to exactly 400.
  const std::string longest = deep.substr(0, 390) + "/level.bin";
  ASSERT_LE(longest.size(), 400u);
  ASSERT_GT(longest.size(), 390u);
  const Version old = version({{"Hollow.exe", "old exe"}}, "1.0a");
  const Version next = version({{"Hollow.exe", "new exe"}, {longest, "far down"}}, "1.1a");
  install(old.files);

  auto swapped =
      swap_in(game(), next.manifest, &old.manifest, stage_and_plan(next, &old.manifest));
  ASSERT_TRUE(swapped) << swapped.error().text();
  EXPECT_EQ(read_tree(game_), tree_of(next.files));
  auto restored = restore_from_backup(game());
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ(read_tree(game_), tree_of(old.files));

  // Swaps the long path in once more so that the uninstall has to deal with it as well. The backup
  // is dropped first, which leaves the new version as the one to remove.
  ASSERT_TRUE(swap_in(game(), next.manifest, &old.manifest, stage_and_plan(next, &old.manifest)));
  ASSERT_TRUE(discard_backup(game()));
  auto removed = remove_game(game(), next.manifest);
  ASSERT_TRUE(removed) << removed.error().text();
  // Both files of the new version are counted, and with nothing kept the long chain of folders has
  // to go too, or the game folder would still exist.
  EXPECT_EQ(removed->files, 2u);
  EXPECT_EQ(removed->kept, 0u);
  EXPECT_FALSE(std::filesystem::exists(game_)) << "nothing of the player's was left";
}

// To a file system that tells letter case apart these are two files, one removed and one added; to
// others they are one and the same. The contents differ, so the test can tell which version is
// there in either case.
TEST_F(Swap, AFileRenamedInLetterCaseAloneLeavesNoOldCopyBehind) {
  const Version old = version({{"Hollow.exe", "exe"}, {"Data/Level1.bin", "old level"}}, "1.0a");
  const Version next = version({{"Hollow.exe", "exe"}, {"data/level1.bin", "new level"}}, "1.1a");
  install(old.files);
  auto swapped =
      swap_in(game(), next.manifest, &old.manifest, stage_and_plan(next, &old.manifest));
  ASSERT_TRUE(swapped) << swapped.error().text();
  // One level file, in whatever letter case the file system keeps.
  EXPECT_EQ(read_tree(game_).size(), 2u);
  // Reading by the new spelling works on both kinds of file system. After the restore the old
  // spelling has to work in the same way.
  EXPECT_EQ(test::read_text(game_ / "data" / "level1.bin"), "new level");

  auto restored = restore_from_backup(game());
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ(read_tree(game_).size(), 2u);
  EXPECT_EQ(test::read_text(game_ / "Data" / "Level1.bin"), "old level");
}

TEST_F(Swap, KeepsABackupOnlyWhenItHoldsSomething) {
  const Version next = new_version();
  // The game folder starts out empty and there is no old manifest, so no file is moved away and no
  // backup stays.
  auto first = swap_in(game(), next.manifest, nullptr, stage_and_plan(next, nullptr));
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(read_tree(game_), tree_of(next.files));
  EXPECT_FALSE(std::filesystem::exists(backup())) << "a first install has nothing to go back to";

  // Only added files: restoring must be able to take them out again.
  Files more = next.files;
  more.emplace_back("Extras/bonus.txt", "bonus");
  const Version added = version(more, "1.2a");
  // The backup holds no old files this time, yet it has to stay: its journal lists
  // Extras/bonus.txt as added, and that is what a restore would take out.
  auto second =
      swap_in(game(), added.manifest, &next.manifest, stage_and_plan(added, &next.manifest));
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(previous_label(game()), "1.1a");
}

// Every file of the new release is already right: nothing is downloaded or
// built, and the staging folder is never claimed, so a stranger's file there
// is no obstacle. The swap only removes what the new release dropped.
TEST_F(Swap, AnUpdateWhoseFilesAreAllInPlaceOnlyRemoves) {
  const Version old = version({{"Hollow.exe", "the exe"}, {"Data/old.bin", "dropped"}}, "1.0a");
  const Version next = version({{"Hollow.exe", "the exe"}}, "1.1a");
  install(old.files);
  // A plain file sits where the staging folder would go. It must come through untouched, as the
  // check at the end shows.
  test::write_text(staging(), "not a folder of ours");

  JobRecord job;
  test::RecordingEvents events;
  Guard guard;
  JobContext context{"", job, events, guard, [] { return Running::No; }, nullptr, std::nullopt};
  auto result = update_run(game(), next.manifest, &old.manifest, PlanAnswer{}, context);
  ASSERT_TRUE(result) << result.error().text();
  // Kept is 1 for Hollow.exe, whose bytes are the same in both versions, and removed is 1 for
  // Data/old.bin. Nothing is built and no byte is downloaded.
  EXPECT_EQ(std::tie(result->kept, result->built, result->removed, result->downloaded),
            std::make_tuple(std::size_t{1}, std::size_t{0}, std::size_t{1}, std::uint64_t{0}));
  EXPECT_EQ(read_tree(game_), tree_of(next.files));
  EXPECT_EQ(test::read_text(staging()), "not a folder of ours");
  // The dropped file is moved to the backup and not deleted, so even an update that only removes
  // can be undone.
  EXPECT_EQ(read_tree(backup() / "files"), (Tree{{"Data/old.bin", "dropped"}}));
}

// With no old manifest there is nothing to say which files belonged to the game, so a file at one
// of the new version's paths with other contents is taken as an older copy and backed up. The
// journal then has no "from", since no version can be named.
TEST_F(Swap, TakesFilesOfAnUnknownVersionAsItsOlderCopies) {
  const Version next = new_version();
  install({{"Hollow.exe", "some exe"}, {"readme.txt", "the same in both"}});
  auto swapped = swap_in(game(), next.manifest, nullptr, stage_and_plan(next, nullptr));
  ASSERT_TRUE(swapped) << swapped.error().text();
  EXPECT_EQ(swapped->replaced, std::vector<std::string>{"Hollow.exe"});
  EXPECT_FALSE(swapped->from);
  EXPECT_NE(log_text().find("update: the installed version isn't known; 1 files at the new "
                            "version's paths are taken as its older copies"),
            std::string::npos);
}

// Each entry of the table belongs to the switch branch with the same number, so a new one has to
// be added at the same place in both. The index also decides whether the journal is checked at the
// end.
TEST_F(Swap, RefusesBeforeAnythingMovesWhenSomethingIsInTheWay) {
  const Version old = old_version();
  Files with_mods = new_version().files;
  // The old version has no Mods/readme.txt, so a file already there must be the player's and may
  // not be treated as an old copy to replace.
  with_mods.emplace_back("Mods/readme.txt", "the game's");
  const Version next = version(with_mods, "1.1a");
  const struct {
    const char* name;
    UpdateErrorKind kind;
    std::string message;
  } cases[] = {
      {"player's file at a new path", UpdateErrorKind::InTheWay,
       "A file that isn't part of 1.0a is where the new version's Mods/readme.txt goes"},
      {"player's file in a folder the update empties", UpdateErrorKind::InTheWay,
       "A folder or link at Maps is where the new version's Maps goes"},
      {"player's file where a folder goes", UpdateErrorKind::InTheWay,
       "Sounds is where the new version's Sounds/deep/ping.wav goes"},
      // Nothing would bring an empty folder back after a restore.
      {"player's empty folders at a new path", UpdateErrorKind::InTheWay,
       "A folder or link at Data/level2.bin is where the new version's Data/level2.bin goes"},
      {"player's empty folder in a folder the update empties", UpdateErrorKind::InTheWay,
       "A folder or link at Maps is where the new version's Maps goes"},
      {"backup files without a journal", UpdateErrorKind::InTheWay,
       "Hollow.backup holds files without a journal"},
      {"half-done earlier change", UpdateErrorKind::Swap,
       "an earlier update or restore is half done; it is finished at the next start"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Starts from empty folders each time, so that an obstacle or a journal from one round cannot
    // decide the next.
    for (const fs::path& folder : {game_, backup(), staging()}) fs::remove_all(folder);
    install(old.files);
    // The plan is made before the obstacle appears. It knows nothing of it, and swap_in has to
    // find it by looking at the folder again.
    const UpdatePlan plan = stage_and_plan(next, &old.manifest);
    switch (i) {
      case 0:
        install({{"Mods/readme.txt", "mine"}});
        break;
      case 1:
        // The update takes north.map out of Maps, but mine.txt would stay behind, so the folder
        // cannot make way for the new file called Maps.
        install({{"Maps/mine.txt", "mine"}});
        break;
      case 2:
        // Here it is the other way round: a plain file stands where Sounds/deep/ping.wav needs a
        // folder.
        install({{"Sounds", "mine"}});
        break;
      case 3:
        // Taken by itself, move_file lets a folder of nothing but folders give way. The swap has
        // to refuse earlier, because the journal lists no folders that a restore could make again.
        fs::create_directories(game_ / "Data" / "level2.bin" / "saves");
        break;
      case 4:
        fs::create_directories(game_ / "Maps" / "saves");
        break;
      case 5:
        fs::create_directories(backup() / "files");
        test::write_text(backup() / "files" / "x", "x");
        break;
      case 6:
        // A journal still in the Swapping state means an earlier change stopped halfway. The error
        // kind is Swap and not InTheWay, as there is nothing here for the player to move aside.
        ASSERT_TRUE(claim_folder(game(), Purpose::Backup, {}));
        ASSERT_TRUE(write_journal(game(), {JournalState::Swapping, "1.0a", "1.1a", {}, {}, {}}));
        break;
    }
    const Tree before = read_tree(game_);
    // The folders are compared as well as the files, so that an empty folder lost on the way to a
    // refusal would show.
    const auto folders = folders_of(game_);
    auto swapped = swap_in(game(), next.manifest, &old.manifest, plan);
    ASSERT_FALSE(swapped);
    EXPECT_EQ(swapped.error().kind, cases[i].kind);
    EXPECT_EQ(swapped.error().message, cases[i].message);
    EXPECT_EQ(read_tree(game_), before);
    EXPECT_EQ(folders_of(game_), folders);
    // In the first five rounds the refusal must come before a journal is written, or the next
    // start would find a change to recover. The last round puts a journal there itself.
    if (i < 5) {
      EXPECT_FALSE(fs::exists(backup() / "journal.json"));
    }
  }
}

// The player turned three files the next release drops into things of their
// own: a folder of saves, a link to a file elsewhere, and a linked folder
// whose file has the game file's name and bytes. The plan may have been made
// before or after the change; either way they stay, and so does what the
// links lead to.
TEST_F(Swap, ThePlayersFoldersAndLinksAtDroppedPathsStay) {
  const Version old = version({{"Hollow.exe", "old exe"},
                               {"Options", "options"},
                               {"mods.txt", "mods"},
                               {"Mods/a.txt", "mod a"}},
                              "1.0a");
  const Version next = version({{"Hollow.exe", "new exe"}, {"Data/x.bin", "x"}}, "1.1a");
  const fs::path elsewhere = dir_.path() / "Elsewhere";
  // The files outside have the names and bytes of the game's own. Comparing contents through a
  // link would find a match, so the link itself has to be noticed.
  const Tree outside{{"mods.txt", "mods"}, {"Mods/a.txt", "mod a"}};
  // Planned before the change, the plan was made while the game's files were still there and
  // swap_in has to look again; planned after it, the planner already has to leave the three paths
  // out.
  for (const bool planned_before : {false, true}) {
    SCOPED_TRACE(planned_before ? "planned before the change" : "planned after the change");
    for (const fs::path& folder : {game_, backup(), staging(), elsewhere}) fs::remove_all(folder);
    install(old.files);
    UpdatePlan plan;
    if (planned_before) plan = stage_and_plan(next, &old.manifest);
    fs::remove(game_ / "Options");
    test::write_text(game_ / "Options" / "slot1.sav", "my save");
    fs::remove(game_ / "mods.txt");
    fs::remove_all(game_ / "Mods");
    fs::create_directories(elsewhere / "Mods");
    test::write_text(elsewhere / "mods.txt", "mods");
    test::write_text(elsewhere / "Mods" / "a.txt", "mod a");
    // A system that cannot make links ends the whole test here, including the part after the loop.
    if (!make_link(elsewhere / "mods.txt", game_ / "mods.txt") ||
        !make_link(elsewhere / "Mods", game_ / "Mods")) {
      GTEST_SKIP() << "no symbolic links here (Wine)";
    }
    if (!planned_before) {
      plan = stage_and_plan(next, &old.manifest);
      EXPECT_TRUE(plan.to_remove.empty());
    }

    auto swapped = swap_in(game(), next.manifest, &old.manifest, plan);
    ASSERT_TRUE(swapped) << swapped.error().text();
    EXPECT_TRUE(swapped->removed.empty());
    EXPECT_EQ(read_tree(game_ / "Options"), (Tree{{"slot1.sav", "my save"}}));
    EXPECT_TRUE(fs::is_symlink(game_ / "mods.txt"));
    EXPECT_TRUE(fs::is_symlink(game_ / "Mods"));
    EXPECT_EQ(read_tree(elsewhere), outside);
    // Hollow.exe alone was moved away. Nothing from Options, mods.txt or Mods may turn up in the
    // backup, or a restore would treat it as the game's.
    EXPECT_EQ(read_tree(backup() / "files"), (Tree{{"Hollow.exe", "old exe"}}));
    EXPECT_EQ(read_tree(game_ / "Data"), (Tree{{"x.bin", "x"}}));
  }

  // A link on the way to a path the swap writes is refused before the journal.
  for (const fs::path& folder : {game_, backup(), staging(), elsewhere}) fs::remove_all(folder);
  install(old.files);
  fs::create_directories(elsewhere);
  // The new version's Data/x.bin has to pass through Data, which now leads out of the game folder.
  ASSERT_TRUE(make_link(elsewhere, game_ / "Data"));
  // Staging and planning go through with the link in place; the refusal asserted here is
  // swap_in's.
  auto refused = swap_in(game(), next.manifest, &old.manifest, stage_and_plan(next, &old.manifest));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, UpdateErrorKind::InTheWay);
  EXPECT_EQ(refused.error().message,
            (game_ / "Data").string() + " is a link or junction; the update never follows one");
  EXPECT_FALSE(fs::exists(backup() / "journal.json"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(test::read_text(game_ / "Hollow.exe"), "old exe");
}

// Between the look down a new file's path and its move, Data is moved away
// and a link to a folder elsewhere put in its place. The move goes into the
// folder that was looked at, wherever it now is, and nothing reaches the
// folder the link leads to, neither then nor while the swap is undone.
TEST_F(Swap, ALinkPutInPlaceOfAFolderAfterTheLookIsNeverWrittenThrough) {
  const Version old = old_version();
  const Version next = new_version();
  install(old.files);
  const UpdatePlan plan = stage_and_plan(next, &old.manifest);
  const fs::path elsewhere = dir_.path() / "Elsewhere";
  const fs::path moved_away = dir_.path() / "Data moved away";
  fs::create_directories(elsewhere);
  // The first flag makes the hook act once, and stays false if the expected move never came. The
  // second tells whether the system could make the link at all.
  bool swapped_in_link = false;
  bool linked = false;
  const std::string staged_level2 = (staging() / "files" / "Data" / "level2.bin").string();
  // The hook is called just before the operation, with the source path in the case of a rename.
  // Waiting for the staged level2.bin puts the exchange of folders after the check of the target
  // path and before the move itself.
  file_ops::set_operation_hook([&](std::string_view op, const std::string& path) {
    if (swapped_in_link || op != "rename" || path != staged_level2) return;
    swapped_in_link = true;
    fs::rename(game_ / "Data", moved_away);
    linked = make_link(elsewhere, game_ / "Data");
  });
  auto swapped = swap_in(game(), next.manifest, &old.manifest, plan);
  // The hook refers to locals of this test, so it is cleared before the first assertion that could
  // leave the function; otherwise a later file operation would call it with dead references.
  file_ops::set_operation_hook({});
  ASSERT_TRUE(swapped_in_link) << "the hook met the move";
  if (!linked) GTEST_SKIP() << "no symbolic links here (Wine)";

  ASSERT_FALSE(swapped) << "the new version is not whole where the link stands";
  // Normally a failed swap is undone and reported as Swap. Here the undo cannot finish either, so
  // the kind is RecoveryRequired and the journal stays.
  EXPECT_EQ(swapped.error().kind, UpdateErrorKind::RecoveryRequired)
      << "the undo refuses the link too, and leaves the journal to recovery";
  EXPECT_TRUE(needs_recovery(game()));
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing was written through the link";
  EXPECT_EQ(test::read_text(moved_away / "level2.bin"), "level two")
      << "the file went into the folder that was looked at";
  EXPECT_TRUE(fs::is_symlink(game_ / "Data"));
}

TEST_F(Swap, DamageFoundAfterTheMovesIsUndone) {
  const Version old = old_version();
  const Version next = new_version();
  install(old.files);
  const UpdatePlan plan = stage_and_plan(next, &old.manifest);
  // "level tw0" is as long as "level two", so a check of sizes would miss it and the contents have
  // to be compared. It is written after the plan was made, which leaves the check after the moves
  // to find it.
  test::write_text(staging() / "files" / "Data" / "level2.bin", "level tw0");  // a scanner's touch

  auto swapped = swap_in(game(), next.manifest, &old.manifest, plan);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().kind, UpdateErrorKind::Swap);
  EXPECT_EQ(swapped.error().message, "Data/level2.bin is missing or changed after the swap");
  // The undo is complete: the old files are all back and no recovery is pending, unlike the test
  // above, where a link stood in its way.
  EXPECT_EQ(read_tree(game_), tree_of(old.files));
  EXPECT_FALSE(needs_recovery(game()));
  EXPECT_NE(log_text().find("update: swap failed (Data/level2.bin is missing or changed after the "
                            "swap); restoring the previous version"),
            std::string::npos);
}

TEST_F(Swap, MoveNeverOverwrites) {
  install({{"a.txt", "a"}, {"b.txt", "b"}});
  const std::string from = (game_ / "a.txt").string();
  const std::string to = (game_ / "b.txt").string();
  auto moved = move_file({from, to, game(), game()});
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), to + " is in the way");
  // The refusal leaves both files as they were, so a.txt is still there for the second move.
  EXPECT_EQ(read_tree(game_), (Tree{{"a.txt", "a"}, {"b.txt", "b"}}));
  // A folder of nothing but folders gives way.
  fs::create_directories(game_ / "c.txt" / "empty" / "deeper");
  // c.txt is a folder holding empty/deeper and no file, so the move may clear it away and put the
  // file in its place.
  ASSERT_TRUE(move_file({from, (game_ / "c.txt").string(), game(), game()}));
  EXPECT_EQ(read_tree(game_), (Tree{{"b.txt", "b"}, {"c.txt", "a"}}));
}

TEST_F(Swap, NeverWorksThroughALinkedGameFolder) {
  const fs::path real = dir_.path() / "Elsewhere";
  fs::create_directories(real);
  std::error_code ec;
  fs::create_directory_symlink(real, game_, ec);
  if (ec) GTEST_SKIP() << "no symbolic links here (Wine)";
  const Version next = new_version();
  // An empty plan is enough, since the game folder itself is refused before anything is moved.
  auto swapped = swap_in(game(), next.manifest, nullptr, UpdatePlan{});
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().message,
            "Hollow is a link or junction; updates work only in plain folders");
  // The folder behind the link must still be empty: neither the game's files nor anything else may
  // have been written through it.
  EXPECT_TRUE(fs::is_empty(real));
}

}  // namespace
}  // namespace corvane::update
