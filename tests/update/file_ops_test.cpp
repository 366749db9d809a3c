// The file layer's own guarantees where a caller's check and its use are
// apart: a tree of empty folders is taken down with folder removals alone,
// and only when nothing else is in it; and a step of moves whose folders are
// flushed together tells which move a failed flush leaves unsafe.
#include "update/file_ops.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/isolated_home.h"
#include "update/folder_tree.h"

namespace corvane::update {
namespace {

namespace fs = std::filesystem;

TEST(RemoveFolderTree, TakesOnlyEmptyFoldersAndLeavesAnythingElseWhole) {
  test::TempDir dir;
  const fs::path root = dir.path() / "Hollow";
  const fs::path outside = dir.path() / "elsewhere";
  fs::create_directories(outside);
  test::write_text(outside / "private.txt", "the player's");

  const struct {
    const char* what;
    std::string planted;  // below root/Maps/a, empty for none
    bool link = false;
  } cases[] = {
      {"folders alone", ""},
      {"a file", "b/slot1.sav"},
      {"a link", "b", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    fs::create_directories(root / "Maps" / "a" / "c");
    if (c.link) {
      std::error_code no_links;
      fs::create_directory_symlink(outside, root / "Maps" / "a" / c.planted, no_links);
      if (no_links) continue;  // Wine has no reparse points
    } else if (!c.planted.empty()) {
      fs::create_directories((root / "Maps" / "a" / c.planted).parent_path());
      test::write_text(root / "Maps" / "a" / c.planted, "a save");
    }
    FolderTree tree(root.string());
    const bool removed = tree.remove_if_only_folders("Maps");
    if (c.planted.empty()) {
      ASSERT_TRUE(removed);
      EXPECT_FALSE(fs::exists(root / "Maps"));
      continue;
    }
    EXPECT_FALSE(removed);
    EXPECT_TRUE(fs::exists(root / "Maps" / "a" / "c")) << "nothing goes unless all can";
    EXPECT_TRUE(fs::exists(fs::symlink_status(root / "Maps" / "a" / c.planted)));
    EXPECT_EQ(test::read_text(outside / "private.txt"), "the player's");
  }
}

TEST(FolderFlushes, AFailedFlushNamesTheMoveItHeldAndTheNextStepStartsClean) {
  test::TempDir dir;
  const fs::path from = dir.path() / "staged", to = dir.path() / "Hollow" / "Data";
  fs::create_directories(from);
  test::write_text(from / "level1.bin", "level");
  file_ops::FolderFlushes flushes;
  ASSERT_TRUE(file_ops::create_folders(dir.path().string(), to.string(), &flushes));
  ASSERT_TRUE(file_ops::move((from / "level1.bin").string(), (to / "level1.bin").string(), &flushes));
  ASSERT_TRUE(fs::exists(to / "level1.bin"));
  // The folder the move went into is gone before its flush.
  fs::remove_all(to);
  auto flushed = flushes.flush();
  if (flushed) GTEST_SKIP() << "renames here wait for the disk themselves";
  EXPECT_EQ(flushed.error().during, (from / "level1.bin").string());
  EXPECT_TRUE(flushes.flush()) << "what the failed step noted is forgotten";
}

}  // namespace
}  // namespace corvane::update
