#include "platform/files.h"

#include <gtest/gtest.h>

#include "platform/path.h"
#include "support/isolated_home.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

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

  auto gone = rename_path(from.string(), (dir.path() / "x").string(), Replace::No);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().not_found);
}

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
  EXPECT_NE(failed.error().text().find("settings.json.tmp"), std::string::npos);
  EXPECT_EQ(test::read_text(target), "new content");
}

TEST(ReadFile, MissingFileIsToldApartFromOtherFailures) {
  test::TempDir dir;
  auto missing = read_file((dir.path() / "absent").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found);

  auto folder = read_file(dir.str());
  ASSERT_FALSE(folder);
  EXPECT_FALSE(folder.error().not_found);
}

TEST(CreateFolders, MakesMissingParentsAndAcceptsExistingOnes) {
  test::TempDir dir;
  const auto deep = dir.path() / "a" / "b" / "c";
  ASSERT_TRUE(create_folders(deep.string()));
  ASSERT_TRUE(create_folders(deep.string()));
  EXPECT_TRUE(fs::is_directory(deep));

  test::write_text(dir.path() / "file", "x");
  EXPECT_FALSE(create_folders((dir.path() / "file").string()));
}

TEST(AppendCapped, EmptiesTheFileWhenTheNextWriteWouldPassTheLimit) {
  test::TempDir dir;
  const auto path = (dir.path() / "log").string();
  EXPECT_EQ(append_capped(path, "12345", 10), 5u);
  EXPECT_EQ(append_capped(path, "67890", 10), 10u);
  EXPECT_EQ(append_capped(path, "abc", 10), 3u);
  EXPECT_EQ(test::read_text(path), "abc");
}

TEST(PathText, JoinsAndSplitsOnTheSeparator) {
  EXPECT_EQ(join_path("a", "b"), std::string("a") + kPathSeparator + "b");
  EXPECT_EQ(join_path(std::string("a") + kPathSeparator, "b"),
            std::string("a") + kPathSeparator + "b");
  EXPECT_EQ(file_name(join_path("dir", "Game.exe")), "Game.exe");
  EXPECT_EQ(parent_path(join_path("dir", "Game.exe")), "dir");
  EXPECT_EQ(file_name("plain"), "plain");
  EXPECT_EQ(parent_path("plain"), "");
}

}  // namespace
}  // namespace corvane::platform
