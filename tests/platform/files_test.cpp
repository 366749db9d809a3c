/*
 * Runs the platform file calls against real files and checks each outcome by a second route,
 * mostly std::filesystem or test::read_text, so a call that reports success without doing the work
 * is caught. Tests that touch the disk build their entries inside their own test::TempDir and
 * share no state. Fallible calls return a result that is false on failure and then carries
 * error(), whose flags and text are checked too; ASSERT guards the results that later lines depend
 * on. Where symbolic links cannot be made, the link checks are skipped, after any checks that need
 * no link have run.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include "platform/open_folder.h"
#include "platform/own_folder.h"
#include "platform/path.h"
#include "support/isolated_home.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// A taken target makes Replace::No fail with both files untouched. The same pair then succeeds
// with Replace::Yes, which shows that the existing target was the only obstacle.
TEST(RenamePath, WithoutReplaceNeverOverwrites) {
  test::TempDir dir;
  const auto from = dir.path() / "from";
  const auto to = dir.path() / "to";
  test::write_text(from, "new");
  test::write_text(to, "old");

  auto refused = rename_path(from.string(), to.string(), Replace::No);
  ASSERT_FALSE(refused);
  EXPECT_EQ(test::read_text(to), "old");
  EXPECT_EQ(test::read_text(from), "new");

  ASSERT_TRUE(rename_path(from.string(), to.string(), Replace::Yes));
  EXPECT_EQ(test::read_text(to), "new");
  EXPECT_FALSE(fs::exists(from));

  // The rename above used up the source and "x" is free, so this failure can only come from the
  // missing source, and not_found must say so.
  auto gone = rename_path(from.string(), (dir.path() / "x").string(), Replace::No);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().not_found);
}

// Looking for the target first and renaming in a second step would let two threads both find the
// name free. Each racer's file holds its own number, so the content of the target tells which
// rename really took effect, and that must be the one that reported success.
TEST(RenamePath, WithoutReplaceExactlyOneOfRacingRenamesWins) {
  test::TempDir dir;
  const auto target = dir.path() / "game";
  constexpr int kRacers = 8;
  for (int i = 0; i < kRacers; ++i)
    test::write_text(dir.path() / std::to_string(i), std::to_string(i));
  std::atomic<int> wins = 0;
  std::atomic<int> winner = -1;
  std::vector<std::thread> racers;
  for (int i = 0; i < kRacers; ++i) {
    // The index is copied because the loop changes it while the thread runs. The rest is captured
    // by reference, which holds because all racers are joined before those locals go away.
    racers.emplace_back([&, i] {
      if (rename_path((dir.path() / std::to_string(i)).string(), target.string(), Replace::No)) {
        ++wins;
        winner = i;
      }
    });
  }
  // The counters are final only after every join, and destroying a std::thread that is still
  // joinable would end the program.
  for (auto& racer : racers) racer.join();
  EXPECT_EQ(wins, 1);
  EXPECT_EQ(test::read_text(target), std::to_string(winner.load()));
}

// A write goes through the temporary name, which must be gone after success. On failure the target
// keeps the content of the last good write, here "new content" and not "lost".
TEST(WriteFileAtomic, ReplacesWholeOrLeavesTheOldFile) {
  test::TempDir dir;
  const auto target = dir.path() / "settings.json";
  const auto temp = dir.path() / "settings.json.tmp";
  test::write_text(target, "old");

  ASSERT_TRUE(write_file_atomic(target.string(), temp.string(), "new content"));
  EXPECT_EQ(test::read_text(target), "new content");
  EXPECT_FALSE(fs::exists(temp));

  fs::create_directory(temp);  // a temporary name that cannot be written
  auto failed = write_file_atomic(target.string(), temp.string(), "lost");
  ASSERT_FALSE(failed);
  // The error has to name the temporary path, since that is the one that could not be written, not
  // the target.
  EXPECT_NE(failed.error().text().find("settings.json.tmp"), std::string::npos);
  EXPECT_EQ(test::read_text(target), "new content");
}

TEST(WriteFileAtomic, ATemporaryNameLinkedToAnotherFileNeverWritesIntoIt) {
  test::TempDir dir;
  const auto target = dir.path() / "journal.json";
  const auto temp = dir.path() / "journal.json.tmp";
  const auto victim = dir.path() / "victim.txt";
  test::write_text(victim, "the player's");
  // A hard link: Wine makes no symbolic links, and a symbolic one is refused anyway.
  fs::create_hard_link(victim, temp);
  // The first pass finds no journal.json and the second finds the one just written, so both
  // creating and replacing are covered, each with another access mode. Opening the temporary name
  // and truncating it would change victim.txt, because both names share one file.
  for (const Access access : {Access::Default, Access::OwnerOnly}) {
    ASSERT_TRUE(write_file_atomic(target.string(), temp.string(), "journal", access));
    EXPECT_EQ(test::read_text(victim), "the player's");
    EXPECT_EQ(test::read_text(target), "journal");
    // The write used up the temporary name, so the link is made again for the next pass. If the
    // name were still there, this call would throw.
    fs::create_hard_link(victim, temp);
  }
}

// Opening a folder as a file fails as well, but must not set not_found: a caller that takes a
// missing file to mean "nothing saved yet" would otherwise misread a real failure.
TEST(ReadFile, MissingFileIsToldApartFromOtherFailures) {
  test::TempDir dir;
  auto missing = read_file((dir.path() / "absent").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found);

  auto folder = read_file(dir.str());
  ASSERT_FALSE(folder);
  EXPECT_FALSE(folder.error().not_found);
}

// The limit is inclusive: 5 bytes pass with a limit of 5 and fail with 4, without a shortened
// result. The message is compared whole, so a change to its wording breaks this test.
TEST(ReadFile, ReadsUpToItsLimitAndRefusesMore) {
  test::TempDir dir;
  const auto path = (dir.path() / "registry.json").string();
  test::write_text(path, "12345");
  EXPECT_EQ(read_file(path, 5).value_or("?"), "12345");
  auto over = read_file(path, 4);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "read " + path + ": larger than 4 bytes");

  // The offset is where the returned bytes start in the file: 5 bytes less a tail of 3 gives 2.
  // With a tail of 10 the start stays at 0 and the whole file comes back.
  auto tail = read_file_tail(path, 3);
  ASSERT_TRUE(tail) << tail.error().text();
  EXPECT_EQ(tail->bytes, "345");
  EXPECT_EQ(tail->offset, 2u);
  tail = read_file_tail(path, 10);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->bytes, "12345");
  EXPECT_EQ(tail->offset, 0u);
  EXPECT_TRUE(read_file_tail((dir.path() / "absent").string(), 3).error().not_found);
}

TEST(CreateFolders, MakesMissingParentsAndAcceptsExistingOnes) {
  test::TempDir dir;
  const auto deep = dir.path() / "a" / "b" / "c";
  ASSERT_TRUE(create_folders(deep.string()));
  ASSERT_TRUE(create_folders(deep.string()));
  EXPECT_TRUE(fs::is_directory(deep));

  // A name that exists is accepted only when it is a folder; a file there is a failure.
  test::write_text(dir.path() / "file", "x");
  EXPECT_FALSE(create_folders((dir.path() / "file").string()));
}

// The returned list holds just the folders this call made, so a caller can tell its own from those
// that were there before. Repeating the call succeeds with an empty list.
TEST(FoldersBelow, MakeAndListOneLevelAtATime) {
  test::TempDir dir;
  const fs::path root = dir.path() / "Games" / "Hollow";
  auto made = create_folders_below(root.string(), "Data/maps");
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_EQ(*made, (std::vector<std::string>{(dir.path() / "Games").string(), root.string(),
                                             (root / "Data").string(),
                                             (root / "Data" / "maps").string()}))
      << "the root and its parents are made too, outermost first";
  made = create_folders_below(root.string(), "Data/maps");
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->empty());

  test::write_text(root / "Data" / "maps" / "north.map", "n");
  auto names = list_folder_below(root.string(), "Data/maps");
  ASSERT_TRUE(names) << names.error().text();
  EXPECT_EQ(*names, std::vector<std::string>{"north.map"});
  // An empty relative path means the root itself. Only "Data" is listed, since the listing does
  // not descend.
  names = list_folder_below(root.string(), "");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, std::vector<std::string>{"Data"});

  EXPECT_FALSE(create_folders_below(root.string(), "Data/maps/north.map/x")) << "a file level";
  // "Data" goes down one level and the two ".." go up two, which ends at "Games", above the root.
  EXPECT_FALSE(list_folder_below(root.string(), "Data/../..")) << "leaves the root";
  EXPECT_FALSE(create_folders_below(root.string(), "../Other"));
  EXPECT_FALSE(fs::exists(dir.path() / "Games" / "Other"));
}

// The cases put the link at the last level, in the middle of the path, and at the root itself with
// and without a level below it. Each one must be refused both for listing and for creating.
TEST(FoldersBelow, NeverReachThroughALinkAtAnyLevel) {
  test::TempDir dir;
  const fs::path root = dir.path() / "Hollow";
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(root / "Data");
  fs::create_directories(elsewhere);
  test::write_text(elsewhere / "private.txt", "the player's");
  std::error_code no_links;
  // The error_code overload reports failure instead of throwing, so the test can skip. The later
  // root link uses the throwing form, because links are known to work by then.
  fs::create_directory_symlink(elsewhere, root / "Data" / "linked", no_links);
  if (no_links) {
    GTEST_SKIP() << "no symbolic link could be made here (Wine has no reparse points): "
                 << no_links.message();
  }
  fs::create_directory_symlink(root, dir.path() / "root-link");

  const struct {
    fs::path root;
    std::string relative;
  } cases[] = {
      {root, "Data/linked"},
      {root, "Data/linked/new"},
      {dir.path() / "root-link", "Data"},
      {dir.path() / "root-link", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root.string() + " + " + c.relative);
    EXPECT_FALSE(list_folder_below(c.root.string(), c.relative));
    EXPECT_FALSE(create_folders_below(c.root.string(), c.relative));
  }
  // This looks at the first entry the iterator gives, in no set order; the check below asks for
  // "new" by name.
  EXPECT_EQ(fs::directory_iterator(elsewhere)->path().filename(), "private.txt")
      << "nothing was made through the link";
  EXPECT_FALSE(fs::exists(elsewhere / "new"));
}

// A folder moved away and a link put at its name after it was opened: what
// is made, moved and removed through the handle happens in the folder that
// was opened, and never in the folder the link leads to.
TEST(OpenFolder, ChangesWhatItHoldsWhereverItsNameNowLeads) {
  test::TempDir dir;
  const fs::path game = dir.path() / "Hollow";
  const fs::path elsewhere = dir.path() / "Elsewhere";
  fs::create_directories(game / "Data" / "old");
  fs::create_directories(elsewhere);
  test::write_text(game / "Data" / "stale.bin", "stale");
  test::write_text(dir.path() / "staged" / "level.bin", "level");
  // Both folders are opened before the rename below. Opened afterwards, the name "Data" would
  // already lead through the link.
  auto data = OpenFolder::open((game / "Data").string());
  ASSERT_TRUE(data) << data.error().text();
  auto staged = OpenFolder::open((dir.path() / "staged").string());
  ASSERT_TRUE(staged) << staged.error().text();

  fs::rename(game / "Data", dir.path() / "Moved");
  std::error_code no_links;
  fs::create_directory_symlink(elsewhere, game / "Data", no_links);
  // Wine has no reparse points, and its handles keep the path they were
  // opened by rather than the folder.
  if (no_links) GTEST_SKIP() << "no symbolic links here (Wine)";

  // From here on the path Hollow/Data leads to Elsewhere, while the handle still holds the folder
  // now named Moved. A call that went back to the path would put level.bin and maps into
  // Elsewhere, and would not find stale.bin or old there.
  ASSERT_TRUE(rename_at(*staged, "level.bin", *data, "level.bin"));
  ASSERT_TRUE(data->create_folder("maps"));
  ASSERT_TRUE(data->remove_file("stale.bin"));
  ASSERT_TRUE(data->remove_folder("old"));
  auto names = data->names();
  ASSERT_TRUE(names) << names.error().text();
  std::ranges::sort(*names);
  EXPECT_EQ(*names, (std::vector<std::string>{"level.bin", "maps"}));
  EXPECT_EQ(test::read_text(dir.path() / "Moved" / "level.bin"), "level");
  EXPECT_TRUE(fs::is_directory(dir.path() / "Moved" / "maps"));
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing went through the link";
}

TEST(OpenFolder, NeverReplacesAndNeverEntersALink) {
  test::TempDir dir;
  const fs::path root = dir.path() / "Hollow";
  const fs::path elsewhere = dir.path() / "Elsewhere";
  fs::create_directories(root);
  fs::create_directories(elsewhere / "inner");
  test::write_text(root / "a.bin", "new");
  test::write_text(root / "b.bin", "old");
  auto folder = OpenFolder::open(root.string());
  ASSERT_TRUE(folder) << folder.error().text();

  // One handle serves as both source and target folder. already_exists sets this refusal apart
  // from other failures, and both contents must survive it.
  auto refused = rename_at(*folder, "a.bin", *folder, "b.bin");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().already_exists);
  EXPECT_EQ(test::read_text(root / "a.bin"), "new");
  EXPECT_EQ(test::read_text(root / "b.bin"), "old");
  EXPECT_FALSE(folder->open_folder("a.bin")) << "a file is no folder";
  EXPECT_TRUE(folder->open_folder("missing").error().not_found);
  // Elsewhere does exist beside the root, so this fails because of the form of the name and not
  // because nothing is there.
  EXPECT_FALSE(folder->metadata("../Elsewhere")) << "one name inside the folder only";

  std::error_code no_links;
  fs::create_directory_symlink(elsewhere, root / "linked", no_links);
  if (no_links) GTEST_SKIP() << "no symbolic links here (Wine)";
  EXPECT_FALSE(folder->open_folder("linked"));
  EXPECT_TRUE(folder->metadata("linked")->is_link);
  EXPECT_FALSE(folder->remove_folder("linked"));
  EXPECT_FALSE(OpenFolder::open((root / "linked").string()));
  // A link to a folder is removed as a file, which is why remove_folder refuses it above.
  ASSERT_TRUE(folder->remove_file("linked")) << "the link itself goes";
  // symlink_status looks at the link itself, where a plain exists would follow it to its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "linked")));
  EXPECT_TRUE(fs::is_directory(elsewhere / "inner")) << "what it led to stays";
}

// The return value is the size of the file after the write. 5 + 5 = 10 just reaches the limit and
// is kept; 10 + 3 = 13 would pass it, so the file is emptied first and holds only the 3 new bytes.
TEST(AppendCapped, EmptiesTheFileWhenTheNextWriteWouldPassTheLimit) {
  test::TempDir dir;
  const auto path = (dir.path() / "log").string();
  EXPECT_EQ(append_capped(path, "12345", 10), 5u);
  EXPECT_EQ(append_capped(path, "67890", 10), 10u);
  EXPECT_EQ(append_capped(path, "abc", 10), 3u);
  EXPECT_EQ(test::read_text(path), "abc");
}

// The window and a headless call beside it append to the same log.
TEST(AppendCapped, TwoAppendersAtOnceNeverWriteOverEachOther) {
  if (test::under_wine()) {
    GTEST_SKIP() << "Wine loses lines of two append-only handles writing at once; only Windows "
                    "itself can show that its appends never overlap";
  }
  test::TempDir dir;
  const auto path = (dir.path() / "launcher.log").string();
  constexpr int kLines = 300;
  auto append_lines = [&](char tag) {
    for (int i = 0; i < kLines; ++i) {
      const std::string line = std::string(60, tag) + " " + std::to_string(i) + "\n";
      // The limit is far above the roughly 39,000 bytes written in all, so the file is never
      // emptied during the test. A failed ASSERT_TRUE returns from this lambda only and ends just
      // the one appender.
      ASSERT_TRUE(append_capped(path, line, 1u << 30));
    }
  };
  std::thread first(append_lines, 'a');
  std::thread second(append_lines, 'b');
  first.join();
  second.join();

  std::istringstream text(test::read_text(path));
  std::set<std::string> lines;
  // Every line is unique by its letter and number. A lost line makes the set smaller and a torn
  // one adds odd pieces, which could cancel out in the count, so the loop below also looks up each
  // line.
  for (std::string line; std::getline(text, line);) lines.insert(line);
  EXPECT_EQ(lines.size(), 2u * kLines) << "every line is there, whole and once";
  for (char tag : {'a', 'b'}) {
    for (int i = 0; i < kLines; ++i) {
      EXPECT_TRUE(lines.contains(std::string(60, tag) + " " + std::to_string(i))) << tag << i;
    }
  }
}

TEST(PathText, JoinsAndSplitsOnTheSeparator) {
  EXPECT_EQ(join_path("a", "b"), std::string("a") + kPathSeparator + "b");
  // A separator already at the end of the first part is not doubled.
  EXPECT_EQ(join_path(std::string("a") + kPathSeparator, "b"),
            std::string("a") + kPathSeparator + "b");
  EXPECT_EQ(file_name(join_path("dir", "Game.exe")), "Game.exe");
  EXPECT_EQ(parent_path(join_path("dir", "Game.exe")), "dir");
  EXPECT_EQ(file_name("plain"), "plain");
  EXPECT_EQ(parent_path("plain"), "");
}

// Written with "/" and the root of the temporary folder's drive ("/" or "C:\").
TEST(PathText, ParentsStopAtTheRootAndSpellingsBecomeOne) {
  const std::string root = fs::temp_directory_path().root_path().string();
  // The root already ends in a separator, so the rest is appended directly, with its "/" turned
  // into the platform's own.
  const auto at_root = [&](std::string rest) {
    std::ranges::replace(rest, '/', kPathSeparator);
    return root + rest;
  };
  // The drive's current folder ("C:") or nothing at all would be wrong here.
  EXPECT_EQ(parent_path(at_root("Games")), root);
  EXPECT_EQ(parent_path(at_root("Games/A")), at_root("Games"));
  // The root has an empty parent, so a loop that climbs by parent_path comes to an end.
  EXPECT_EQ(parent_path(root), "");

  // In the first case "." and the empty part vanish, "B/.." cancels out and the last separator is
  // dropped, leaving Games/A/C. A ".." at the root has nowhere to go and is dropped, while a
  // relative path keeps the one it cannot cancel: "a/.." goes and "../b" remains.
  const std::pair<std::string, std::string> spellings[] = {
      {root + "Games/./A//B/../C/", at_root("Games/A/C")},
      {root + "../Games", at_root("Games")},
      {root + "Games/..", root},
      {"a/../../b", std::string("..") + kPathSeparator + "b"},
  };
  for (const auto& [spelt, normal] : spellings) EXPECT_EQ(normal_path(spelt), normal) << spelt;
}

}  // namespace
}  // namespace corvane::platform

namespace corvane::platform {
namespace {

TEST(Metadata, TellsFilesFromFoldersAndMissingEntries) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "folder");
  test::write_text(dir.path() / "file", "12345");
  auto folder = metadata_no_follow((dir.path() / "folder").string());
  auto file = metadata_no_follow((dir.path() / "file").string());
  ASSERT_TRUE(folder && file);
  EXPECT_EQ(folder->kind, EntryKind::Folder);
  EXPECT_FALSE(folder->is_link);
  EXPECT_EQ(file->kind, EntryKind::File);
  EXPECT_EQ(file->size, 5u);
  EXPECT_FALSE(file->is_link);
  EXPECT_EQ(file->reparse_tag, 0u);
  EXPECT_TRUE(metadata_no_follow((dir.path() / "absent").string()).error().not_found);

  // The expected value comes from fs::canonical and not from the path passed in, since the
  // temporary folder may itself lie behind a link.
  auto resolved = canonical_path((dir.path() / "folder").string());
  ASSERT_TRUE(resolved) << resolved.error().text();
  EXPECT_EQ(*resolved, fs::canonical(dir.path() / "folder").string());
}

TEST(Metadata, NeverFollowsALink) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "folder");
  std::error_code no_links;
  fs::create_directory_symlink(dir.path() / "folder", dir.path() / "link", no_links);
  if (no_links) {
    GTEST_SKIP() << "no symbolic link could be made here (Wine has no reparse points): "
                 << no_links.message();
  }

  auto link = metadata_no_follow((dir.path() / "link").string());
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->is_link);
  // Code that descends into entries of kind Folder therefore does not walk through a link.
  // canonical_path below is the opposite: it resolves the link to its target.
  EXPECT_NE(link->kind, EntryKind::Folder);

  auto resolved = canonical_path((dir.path() / "link").string());
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, fs::canonical(dir.path() / "folder").string());

  EXPECT_FALSE(remove_empty_folder((dir.path() / "link").string())) << "a link is no folder";
  ASSERT_TRUE(remove_file((dir.path() / "link").string()));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder")) << "removing a link leaves its target";
}

// The predicate returns true for names to keep. It does not name "folder" or "link", so these
// survive because they are not regular files. The skip comes late so that the checks before it run
// without links too.
TEST(OwnFolder, CleanUpRemovesOnlyRegularFilesDirectlyInsideARealFolder) {
  test::TempDir dir;
  const fs::path own = dir.path() / "files";
  const fs::path players = dir.path() / "players";
  test::write_text(own / "stray", "x");
  test::write_text(own / "kept", "x");
  test::write_text(own / "folder" / "inner", "x");
  test::write_text(players / "photo", "mine");
  std::error_code no_links;
  fs::create_symlink(players / "photo", own / "link", no_links);
  const auto keep = [](std::string_view name) { return name == "kept"; };

  ASSERT_TRUE(remove_files_except(own.string(), keep));
  EXPECT_FALSE(fs::exists(own / "stray"));
  EXPECT_TRUE(fs::exists(own / "kept"));
  EXPECT_TRUE(fs::exists(own / "folder" / "inner"));
  EXPECT_EQ(test::read_text(players / "photo"), "mine");
  if (no_links)
    GTEST_SKIP() << "no symbolic link could be made here (Wine): " << no_links.message();
  EXPECT_TRUE(fs::is_symlink(own / "link"));

  // Here the folder to clean is itself a link. "photo" is not a kept name, so following the link
  // would delete it.
  fs::create_directory_symlink(players, dir.path() / "files-link");
  EXPECT_FALSE(remove_files_except((dir.path() / "files-link").string(), keep));
  EXPECT_EQ(test::read_text(players / "photo"), "mine");
}

TEST(Folders, ListRemoveAndClearReadOnly) {
  test::TempDir dir;
  test::write_text(dir.path() / "a", "x");
  fs::create_directory(dir.path() / "b");
  auto names = list_folder(dir.str());
  ASSERT_TRUE(names);
  // The listing is sorted because the test relies on no order from list_folder.
  std::ranges::sort(*names);
  EXPECT_EQ(*names, (std::vector<std::string>{"a", "b"}));
  // Listing a file is a failure, not an empty list.
  EXPECT_FALSE(list_folder((dir.path() / "a").string()));

  // Taking away the owner's write permission is what read_only reports, and clear_read_only must
  // undo it.
  fs::permissions(dir.path() / "a", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_TRUE(metadata_no_follow((dir.path() / "a").string())->read_only);
  ASSERT_TRUE(clear_read_only((dir.path() / "a").string()));
  EXPECT_FALSE(metadata_no_follow((dir.path() / "a").string())->read_only);

  EXPECT_FALSE(remove_empty_folder(dir.str())) << "not empty";
  ASSERT_TRUE(remove_empty_folder((dir.path() / "b").string()));
  ASSERT_TRUE(flush_file((dir.path() / "a").string()));
}

TEST(Volumes, FreeSpaceAndLocalDrive) {
  test::TempDir dir;
  auto free = free_space(dir.str());
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0u);
  EXPECT_EQ(is_on_local_drive(dir.str()), true);
  // None of these three levels exists, yet the answer is the same as for the folder above them, so
  // a path can be asked about before it is made. The test needs a temporary folder on a local
  // drive. Relative and empty paths give false.
  EXPECT_EQ(is_on_local_drive((dir.path() / "not" / "yet" / "made").string()), true);
  EXPECT_EQ(is_on_local_drive("relative/path"), false);
  EXPECT_EQ(is_on_local_drive(""), false);
}

}  // namespace
}  // namespace corvane::platform
