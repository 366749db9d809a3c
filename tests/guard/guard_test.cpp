/*
 * Exercises the guard that lets one operation at a time work on a game folder. Paths are first
 * reduced to a key, so different spellings meet on the same entry, and FolderSet answers by the
 * same key. A claim marks the folder with an activity until it is destroyed; a hold keeps others
 * out without marking one. Given a lock folder, guards also exclude each other through file locks,
 * which the fixture with two guards shows.
 */
#include "guard/guard.h"

#include <gtest/gtest.h>

#include "guard/guard_key.h"
#include "support/isolated_home.h"

namespace corvane {
namespace {

TEST(GuardKey, SpellsEachFolderOneWay) {
  // The key is worked out from the text alone. At a root, ".." has nowhere to go and is dropped,
  // so "C:\..\..\Games" becomes "C:\Games"; a relative path keeps it, so "a/../../b" becomes
  // "..\b". A path such as "C:Games" is relative to the drive's current folder and gets no
  // backslash after the colon.
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"C:/Games/Ashgrove/", "C:\\Games\\Ashgrove"},
      {"C:\\Games\\Ashgrove\\\\", "C:\\Games\\Ashgrove"},
      {"/home/player/Games", "\\home\\player\\Games"},
      {"C:\\Games\\MixedCase", "C:\\Games\\MixedCase"},
      {"C:\\Games\\..\\Games\\.\\A", "C:\\Games\\A"},
      {"C:/Games//A/", "C:\\Games\\A"},
      {"C:\\..\\..\\Games", "C:\\Games"},
      {"/home/p/../../../x", "\\x"},
      {"a/../../b", "..\\b"},
      {"C:Games\\..\\x", "C:x"},
      {"\\\\server\\share\\..\\x", "\\\\server\\x"},
      {"C:\\", "C:"},
  };
  for (const auto& c : cases) EXPECT_EQ(guard_key(c.path), c.key) << c.path;
  // Letter case is kept, so two spellings that differ in case are two folders to the guard.
  EXPECT_FALSE(same_folder("C:\\Games\\A", "c:\\games\\a"));
  EXPECT_TRUE(same_folder("C:/Games/A/", "C:\\Games\\A"));
}

TEST(GuardKey, InsideMeansItselfOrBelowAWholeComponent) {
  // The comparison stops at component borders: "C:\Library" begins with "C:\Lib" but is not inside
  // it. Dots are resolved first, so "C:\Lib\..\Other" is outside.
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  } cases[] = {
      {"C:\\Lib\\Game", "C:\\Lib", true},
      {"C:/Lib/Game/Data", "C:\\Lib\\", true},
      {"C:\\Lib", "C:/Lib/", true},
      {"C:\\Library", "C:\\Lib", false},
      {"C:\\Lib", "C:\\Lib\\Game", false},
      {"c:\\lib\\Game", "C:\\Lib", false},
      {"C:\\Lib\\..\\Other", "C:\\Lib", false},
      {"C:\\Other\\..\\Lib\\G", "C:\\Lib", true},
      {"C:\\Games", "C:\\", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_inside(c.path, c.folder), c.inside) << c.path;
}

TEST(FolderSet, AnswersByKeyForFoldersAndTheirParents) {
  FolderSet set;
  EXPECT_TRUE(set.insert("C:\\Steam"));
  EXPECT_FALSE(set.insert("C:/Other/../Steam/")) << "the same folder spelt otherwise";
  // From here on the set also holds the POSIX root, which must not swallow drive paths: the
  // refusals below still hold with it present.
  EXPECT_TRUE(set.insert("/"));
  EXPECT_TRUE(set.contains("C:\\Steam\\."));
  EXPECT_FALSE(set.contains("C:\\Steam\\common"));
  // Only the top folder was inserted; the answer comes from a parent several levels up.
  EXPECT_TRUE(set.holds_folder_or_parent_of("C:\\Steam\\steamapps\\common\\G"));
  EXPECT_FALSE(set.holds_folder_or_parent_of("C:\\SteamLibrary\\G"));
  EXPECT_FALSE(set.holds_folder_or_parent_of("C:\\Steam\\..\\G"));
  EXPECT_TRUE(set.holds_folder_or_parent_of("/home/p")) << "below the root";

  FolderSet drive;
  // A drive root has the key "D:", without a final backslash, and still has to count as the parent
  // of what is on the drive.
  drive.insert("D:\\");
  EXPECT_TRUE(drive.holds_folder_or_parent_of("D:\\Games\\G"));
  EXPECT_FALSE(drive.holds_folder_or_parent_of("DD:\\Games"));
}

TEST(Guard, ClaimHoldsTheFolderUntilDropped) {
  Guard guard;
  {
    // The claim lives in this inner block because its destructor is what releases the folder.
    auto claim = guard.claim("C:/Lib/Game", activity::installing);
    ASSERT_TRUE(claim);
    // The other spelling must lead to the same entry, or two operations could work on one folder.
    auto second = guard.claim("C:\\Lib\\Game\\", activity::removing);
    EXPECT_EQ(second.error(), "error.install.busy");
    auto entry = guard.look("C:\\Lib\\Game");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->activity, "installing");
    EXPECT_TRUE(guard.claim("C:\\Lib\\Other", activity::removing));
  }
  EXPECT_FALSE(guard.look("C:\\Lib\\Game"));
  EXPECT_TRUE(guard.claim("C:\\Lib\\Game", activity::removing));
}

TEST(Guard, RunningCheckRefusesUnlessTheGameIsSurelyClosed) {
  Guard guard;
  // Unknown is refused like Yes: when the check cannot tell, the game may be open and its files in
  // use.
  const std::pair<Running, bool> cases[] = {
      {Running::No, true}, {Running::Yes, false}, {Running::Unknown, false}};
  for (auto [answer, granted] : cases) {
    auto claim = guard.claim("C:\\Lib\\Game", activity::restoring, [=] { return answer; });
    EXPECT_EQ(claim.has_value(), granted);
    if (!granted) {
      EXPECT_EQ(claim.error(), "error.play.running");
    }
  }
  EXPECT_FALSE(guard.look("C:\\Lib\\Game")) << "a refused claim leaves no entry";
}

TEST(Guard, BusyIsAnsweredBeforeTheRunningCheckRuns) {
  Guard guard;
  auto held = guard.claim("C:\\Lib\\Game", activity::installing);
  // The flag shows whether the callback ran at all; a busy folder has to be answered without
  // asking.
  bool asked = false;
  auto second = guard.claim("C:\\Lib\\Game", activity::restoring, [&] {
    asked = true;
    return Running::Yes;
  });
  EXPECT_EQ(second.error(), "error.install.busy");
  EXPECT_FALSE(asked);
}

TEST(Guard, RecordedKeyStaysAfterTheClaimAndGivesWayToTheNextClaim) {
  Guard guard;
  {
    auto claim = guard.claim("C:\\Lib\\Game", activity::recovering);
    ASSERT_TRUE(claim);
    // The key is recorded on the claim and outlives it, so a failure can still be looked up once
    // the work has ended.
    claim->record("error.update.recoveryRequired|rename failed");
  }
  auto entry = guard.look("C:\\Lib\\Game");
  ASSERT_TRUE(entry);
  // An empty activity with a recorded key means that nobody is working on the folder but the last
  // attempt left an error.
  EXPECT_TRUE(entry->activity.empty());
  EXPECT_EQ(entry->recorded_key, "error.update.recoveryRequired|rename failed");

  {
    auto retry = guard.claim("C:\\Lib\\Game", activity::recovering);
    ASSERT_TRUE(retry) << "a recorded key does not hold the folder";
    EXPECT_EQ(guard.look("C:\\Lib\\Game")->activity, "recovering");
  }
  // The second claim recorded nothing, so its release leaves no entry, not even the earlier error.
  EXPECT_FALSE(guard.look("C:\\Lib\\Game")) << "a clean release removes the recorded key";
}

// Two guards on one lock folder stand for two launcher processes: the file
// lock does not tell descriptors of one process from those of two.
class GuardAcrossProcesses : public ::testing::Test {
 protected:
  Guard::LockFolder folder() const {
    // The lambda reads locks_ through this, so locks_ is declared before the guards: it exists
    // when they are built and goes after them.
    return [this] { return std::expected<std::string, std::string>(locks_.str()); };
  }
  test::TempDir locks_;
  Guard here_{folder()};
  Guard there_{folder()};
};

TEST_F(GuardAcrossProcesses, AFolderHeldInOneIsBusyInTheOther) {
  {
    auto claim = here_.claim("C:/Lib/Game", activity::installing);
    ASSERT_TRUE(claim);
    EXPECT_EQ(there_.claim("C:\\Lib\\Game\\", activity::recovering).error(), "error.install.busy");
    EXPECT_EQ(there_.hold("C:\\Lib\\Game").error(), "error.install.busy");
    // Exclusion is shared between guards, but entries belong to one guard: there_ is refused
    // without being able to say what is going on.
    EXPECT_FALSE(there_.look("C:\\Lib\\Game")) << "the other process's entry is not shown here";
    EXPECT_TRUE(there_.claim("C:\\Lib\\Other", activity::recovering));
  }
  EXPECT_TRUE(there_.claim("C:\\Lib\\Game", activity::recovering)) << "released with the claim";
}

TEST_F(GuardAcrossProcesses, HoldsAndClaimsInOneProcessShareItsLockUntilTheLastGoes) {
  // The optional lets the test drop this hold by reset() at a chosen moment instead of at the end
  // of the scope.
  std::optional<Guard::Hold> job(*here_.hold("C:\\Lib\\Game"));
  EXPECT_FALSE(here_.look("C:\\Lib\\Game")) << "a hold marks no activity";
  {
    auto claim = here_.claim("C:\\Lib\\Game", activity::recovering);
    ASSERT_TRUE(claim) << "this process's own hold does not block it";
    // Three owners now share the folder in here_. Leaving the block ends two of them, and the lock
    // must stay for the first.
    auto second = here_.hold("C:\\Lib\\Game");
    ASSERT_TRUE(second);
  }
  EXPECT_EQ(there_.claim("C:\\Lib\\Game", activity::discarding).error(), "error.install.busy")
      << "the job's hold outlives the claim";
  job.reset();
  EXPECT_TRUE(there_.hold("C:\\Lib\\Game"));
}

TEST_F(GuardAcrossProcesses, ARefusedClaimLeavesTheFolderFreeForOthers) {
  auto refused = here_.claim("C:\\Lib\\Game", activity::restoring, [] { return Running::Yes; });
  // The refused result is still in scope here, so the next claim succeeds only if the refusal
  // itself gave the file lock back.
  EXPECT_EQ(refused.error(), "error.play.running");
  EXPECT_TRUE(there_.claim("C:\\Lib\\Game", activity::restoring));
}

TEST_F(GuardAcrossProcesses, ALockFolderThatCannotBeUsedRefusesTheClaim) {
  // The error text of the lock folder is passed on after "error.generic|". Going ahead without a
  // lock would let a second process into the same folder.
  Guard broken([] { return std::expected<std::string, std::string>(std::unexpected("no folder")); });
  EXPECT_EQ(broken.claim("C:\\Lib\\Game", activity::installing).error(),
            "error.generic|no folder");
  EXPECT_FALSE(broken.look("C:\\Lib\\Game"));
}

TEST(FolderLockName, IsOneFilePerFolderWhateverItsSpelling) {
  EXPECT_EQ(folder_lock_name("C:/Lib/Game/"), folder_lock_name("C:\\Lib\\Game"));
  // One name is the beginning of the other, so a lock name that ignored the last letter would show
  // here.
  EXPECT_NE(folder_lock_name("C:\\Lib\\Game"), folder_lock_name("C:\\Lib\\Gam"));
}

}  // namespace
}  // namespace corvane
