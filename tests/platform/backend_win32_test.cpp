// The Win32 backend against the real facilities (under Wine in CI): the
// Credential Manager, Toolhelp, known folders, the registry, shell links,
// drives and the command line a child is given.
#include <windows.h>
// The headers below need the one above first.
#include <gtest/gtest.h>
#include <shellapi.h>
#include <wincred.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/credentials.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/shortcuts.h"
#include "platform/system.h"
#include "platform/win32/command_line_win32.h"
#include "platform/win32/opener_win32.h"
#include "support/isolated_home.h"
#include "support/rename_blocker.h"
#include "support/test_game.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// The credential tests work on the user's real store, so a random suffix keeps them clear of
// entries left by other runs.
std::string unique_name(const char* prefix) {
  std::random_device seed;
  return prefix + std::to_string(std::mt19937_64(seed())());
}

TEST(CredentialsWin32, StoreReadReplaceAndDelete) {
  const CredentialName name{unique_name("corvane-test."), "members-area"};
  // Keeps a failed read apart from an absent credential: absence is nullopt, while a failure
  // yields the text "(failed)", which matches no expected value.
  const auto stored = [&] {
    auto secret = read_credential(name);
    EXPECT_TRUE(secret) << secret.error().text();
    return secret ? *secret : std::optional<std::string>("(failed)");
  };
  ASSERT_EQ(stored(), std::nullopt) << "nothing stored yet";

  ASSERT_TRUE(store_credential(name, "first-token"));
  // The literal is split because a hex escape takes in every hex digit that follows: \xA9 directly
  // before the f of "fresh" would be read as \xA9f.
  ASSERT_TRUE(store_credential(name,
                               "r\xC3\xA9"
                               "fresh-token"));
  EXPECT_EQ(stored(),
            "r\xC3\xA9"
            "fresh-token");

  // What other programs see: a generic credential, its user, enterprise
  // persistence and the secret as UTF-16 without a terminator.
  CREDENTIALW* raw = nullptr;
  // Widening char by char is correct only because the name is plain ASCII.
  const std::wstring target(name.target.begin(), name.target.end());
  ASSERT_TRUE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw));
  EXPECT_EQ(raw->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(std::wstring(raw->UserName), L"members-area");
  EXPECT_EQ(raw->Persist, 3u);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(raw->CredentialBlob),
                         raw->CredentialBlobSize / sizeof(wchar_t)),
            L"r\u00e9fresh-token");
  // The size is in bytes. The secret has 13 UTF-16 units, as the accented letter takes one, so the
  // blob is 26 bytes; a terminator would make it 28.
  EXPECT_EQ(raw->CredentialBlobSize, 13 * sizeof(wchar_t));
  CredFree(raw);

  ASSERT_TRUE(delete_credential(name));
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_TRUE(delete_credential(name)) << "deleting a missing credential succeeds";
}

TEST(ProcessWin32, SnapshotFindsAChildByItsImagePath) {
  test::TempDir dir;
  const auto game = test::install_game(dir.path() / "Snap Shot", "SnapshotProbe.exe");
  // The child has to be still running when the snapshot is taken, which is why wait comes last.
  auto child = start_process(game.string(), {"2000"}, dir.str());
  ASSERT_TRUE(child) << child.error().text();

  auto snapshot = process_snapshot();
  ASSERT_TRUE(snapshot) << snapshot.error().text();
  // Searching by process id and not by name keeps another program with the same file name from
  // being taken for the child.
  const auto found = std::ranges::find(*snapshot, child->pid(), &ProcessEntry::pid);
  ASSERT_NE(found, snapshot->end());
  EXPECT_EQ(found->exe_name, "SnapshotProbe.exe");
  auto image = process_image_path(child->pid());
  ASSERT_TRUE(image) << image.error().text();
  // Compares the files and not the spelling, since the system may report the same path with other
  // letter case or short names.
  EXPECT_TRUE(fs::equivalent(*image, game)) << *image;

  EXPECT_FALSE(process_image_path(0xFFFFFFF0u)) << "no such process";
  EXPECT_EQ(child->wait(), 0);
}

TEST(ProcessWin32, ChildStartsInItsWorkingFolderWithItsArguments) {
  test::TempDir dir;
  const auto work = dir.path() / "work dir";
  fs::create_directories(work);
  const std::string cmd =
      environment_variable("ComSpec").value_or("C:\\windows\\system32\\cmd.exe");
  // A bare cd prints the current folder. The relative output name is resolved against that folder
  // too, so both the place of where.txt and its content show where the child started.
  auto child = start_process(cmd, {"/c", "cd > where.txt"}, work.string());
  ASSERT_TRUE(child) << child.error().text();
  ASSERT_EQ(child->wait(), 0);
  // cmd ends its output with a line break, which has to go before the text can be used as a path.
  auto where = test::read_text(work / "where.txt");
  while (!where.empty() && (where.back() == '\n' || where.back() == '\r')) where.pop_back();
  EXPECT_TRUE(fs::equivalent(where, work)) << where;
}

// Scanners and sync clients hold a freshly written file for a moment without
// sharing deletion; a save must wait that out, but not forever.
TEST(FilesWin32, AReplacingRenameWaitsOutABriefHoldOnTheTarget) {
  using namespace std::chrono_literals;
  test::TempDir dir;
  const auto target = dir.path() / "settings.json";
  const auto temp = dir.path() / "settings.json.tmp";
  test::write_text(target, "old");
  {
    test::RenameBlocker scanner(target);
    // The hold ends from a second thread because write_file_atomic blocks this one while it
    // retries.
    std::thread let_go([&] {
      std::this_thread::sleep_for(300ms);
      scanner.release();
    });
    auto written = write_file_atomic(target.string(), temp.string(), "new");
    // Join before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the whole process.
    let_go.join();
    ASSERT_TRUE(written) << written.error().text();
  }
  EXPECT_EQ(test::read_text(target), "new");

  // This hold outlasts the attempt, so the save has to give up. The old content must survive and
  // the temporary file must be gone, so that a failed save leaves no trace.
  test::RenameBlocker stuck(target);
  const auto start = std::chrono::steady_clock::now();
  auto failed = write_file_atomic(target.string(), temp.string(), "lost");
  EXPECT_FALSE(failed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  stuck.release();
  EXPECT_EQ(test::read_text(target), "new");
  EXPECT_FALSE(fs::exists(temp));
}

// A game or installer written a moment ago may still be open in a scanner
// that shares nothing: its start waits the hold out.
TEST(ProcessWin32, AProgramHeldForAMomentStillStarts) {
  using namespace std::chrono_literals;
  test::TempDir dir;
  const auto exe = test::install_game(dir.path(), "held-game.exe");
  // A share mode of 0 refuses every other open of the file, including the one Windows needs to
  // start it, until the handle is closed.
  const HANDLE scanner = CreateFileW(exe.wstring().c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
  std::thread let_go([&] {
    std::this_thread::sleep_for(300ms);
    CloseHandle(scanner);
  });
  auto started = start_process(exe.string(), {"0"}, "");
  let_go.join();
  ASSERT_TRUE(started) << started.error().text();
  EXPECT_EQ(started->wait(), 0);
}

TEST(CommandLineWin32, EveryArgumentSurvivesTheChildsSplit) {
  // Each entry strains one quoting rule. An empty argument vanishes without quotes, a tab
  // separates like a space, and backslashes matter only before a quote: the two in a\\"b must
  // become five before the quote to come back as two and a literal quote.
  const std::vector<std::wstring> args = {
      L"plain",         L"",           L"two words",
      L"quote\"inside", L"trailing\\", L"C:\\Program Files\\Game\\",
      L"a\\\\\"b",      L"tab\there",  L"\\\\server\\share",
  };
  const std::wstring line = win32::command_line(L"C:\\Games\\My Game.exe", args);
  int count = 0;
  // The system's own splitter serves as the judge, so the test does not depend on how the line is
  // quoted, only on what a child would read from it.
  wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(args.size()) + 1) << std::string(line.begin(), line.end());
  EXPECT_EQ(std::wstring(split[0]), L"C:\\Games\\My Game.exe");
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(std::wstring(split[i + 1]), args[i]) << i;
  // The array and its strings are one block, released by this single call.
  LocalFree(split);
}

// Explorer splits its own command line at spaces and commas and reads no
// backslash escapes, so the folder goes in quotes exactly as it stands: a
// trailing backslash is neither doubled nor dropped.
TEST(OpenerWin32, ExplorerGetsTheFolderInQuotesAsItStands) {
  const std::wstring explorer = L"C:\\Windows\\explorer.exe";
  const struct {
    std::wstring folder;
    std::wstring line;
  } cases[] = {
      {L"C:\\Games\\Oak", L"\"C:\\Windows\\explorer.exe\" \"C:\\Games\\Oak\""},
      {L"C:\\My Games\\Oak, Ash", L"\"C:\\Windows\\explorer.exe\" \"C:\\My Games\\Oak, Ash\""},
      {L"C:\\Games\\", L"\"C:\\Windows\\explorer.exe\" \"C:\\Games\\\""},
      {L"D:\\", L"\"C:\\Windows\\explorer.exe\" \"D:\\\""},
      {L"\\\\server\\share\\Oak", L"\"C:\\Windows\\explorer.exe\" \"\\\\server\\share\\Oak\""},
  };
  for (const auto& [folder, line] : cases) {
    EXPECT_EQ(win32::explorer_command_line(explorer, folder), line)
        << std::string(folder.begin(), folder.end());
  }
}

TEST(OpenerWin32, ShellExecuteFailuresAreNamedByTheirOwnCodes) {
  // ShellExecute reports failure by a value of 32 or less. Several of these numbers mean something
  // else as system error codes, 31 for instance, so the general error text would mislead. 4 has no
  // text of its own and shows the fallback, which keeps the number.
  const struct {
    long long code;
    const char* text;
  } cases[] = {
      {0, "the system is out of memory or resources"},
      {2, "the file was not found"},
      {3, "the path was not found"},
      {5, "access was denied"},
      {8, "there was not enough memory"},
      {11, "the program is not a valid Windows program"},
      {26, "a sharing violation occurred"},
      {27, "the association of the link's kind is incomplete"},
      {28, "the DDE request timed out"},
      {29, "the DDE request failed"},
      {30, "the DDE request was refused while others ran"},
      {31, "no program is associated with this kind of link"},
      {32, "a library the handler needs was not found"},
      {4, "ShellExecute answered 4"},
  };
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(win32::shell_execute_error_text(code), text) << code;
  }
}

class KnownFoldersWin32 : public ::testing::Test {
 protected:
  void SetUp() override { _putenv_s("CORVANE_PROFILE_ROOT", ""); }
  void TearDown() override { _putenv_s("CORVANE_PROFILE_ROOT", ""); }
};

TEST_F(KnownFoldersWin32, TheShellNamesEachBelowTheProfile) {
  auto profile = known_folder(KnownFolder::Profile);
  ASSERT_TRUE(profile) << profile.error().text();
  EXPECT_TRUE(fs::is_directory(*profile)) << *profile;
  const fs::path base = *profile;
  // Windows' default layout, which a fresh profile has.
  const std::pair<KnownFolder, fs::path> cases[] = {
      {KnownFolder::Desktop, base / "Desktop"},
      {KnownFolder::RoamingAppData, base / "AppData" / "Roaming"},
      {KnownFolder::LocalAppData, base / "AppData" / "Local"},
      {KnownFolder::LocalAppDataLow, base / "AppData" / "LocalLow"},
      {KnownFolder::Programs,
       base / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs"},
  };
  for (const auto& [folder, expected] : cases) {
    auto path = known_folder(folder);
    ASSERT_TRUE(path) << path.error().text();
    EXPECT_EQ(fs::path(*path), expected);
  }
}

TEST_F(KnownFoldersWin32, DevelopmentBuildsTakeAStandInProfile) {
  _putenv_s("CORVANE_PROFILE_ROOT", "C:\\Stand In");
  EXPECT_EQ(known_folder(KnownFolder::Profile), "C:\\Stand In");
  EXPECT_EQ(known_folder(KnownFolder::LocalAppDataLow), "C:\\Stand In\\AppData\\LocalLow");
  EXPECT_EQ(os_name(), std::string("windows"));
}

// Writes Steam's value for the test and puts the player's own back afterwards.
class SteamRegistry : public ::testing::Test {
 protected:
  // The key lies under the current user, so writing it needs no administrator rights.
  static constexpr const wchar_t* kKey = L"Software\\Valve\\Steam";

  void SetUp() override {
    // RegGetValueW takes the buffer's size in bytes, not characters. The type filter lets only a
    // string count as a value to put back.
    DWORD bytes = sizeof saved_;
    had_value_ = RegGetValueW(HKEY_CURRENT_USER, kKey, L"SteamPath", RRF_RT_REG_SZ, nullptr, saved_,
                              &bytes) == ERROR_SUCCESS;
  }
  void TearDown() override {
    if (had_value_) {
      set(saved_);
    } else {
      // Without an earlier value only the value is removed. The key stays, as it may hold other
      // settings of the player.
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"SteamPath");
    }
  }
  // Returns void because ASSERT_EQ leaves the function with a plain return. The size passed is in
  // bytes and includes the terminator: four characters make 10 bytes.
  static void set(const std::wstring& value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"SteamPath", REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

 private:
  wchar_t saved_[1024] = {};
  bool had_value_ = false;
};

TEST_F(SteamRegistry, SteamPathIsTrimmedTurnedRoundAndUsedOnlyWhenItExists) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "Steam Root");
  // The value is written with forward slashes and padding, and the expected answer has neither.
  std::wstring forward = (dir.path() / "Steam Root").wstring();
  std::ranges::replace(forward, L'\\', L'/');
  set(L"  " + forward + L" ");
  EXPECT_EQ(steam_folder(), (dir.path() / "Steam Root").string());

  set((dir.path() / "gone").wstring());
  // A registry path that does not exist makes the lookup fall back to the default install folder,
  // so the right answer depends on whether this machine has one.
  if (fs::is_directory("C:\\Program Files (x86)\\Steam")) {
    EXPECT_EQ(steam_folder(), "C:\\Program Files (x86)\\Steam");
  } else {
    EXPECT_EQ(steam_folder(), std::nullopt);
  }
}

TEST(RegistryWin32, MachineGuidIsAGuidOfThe64BitView) {
  auto id = machine_id();
  ASSERT_TRUE(id) << id.error().text();
  ASSERT_EQ(id->size(), 36u) << *id;
  // A GUID in text is 8-4-4-4-12 hex digits: 32 digits and four hyphens make 36 characters, with
  // the hyphens at these positions.
  for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ((*id)[i], '-') << *id;
  EXPECT_EQ(machine_id(), id);
}

TEST(ShortcutsWin32, AShellLinkIsWrittenAndItsTargetReadBack) {
  test::TempDir dir;
  const auto game = test::install_game(dir.path() / "Hollow Game", "Hollow.exe");
  const auto link = dir.path() / "Start Menu" / "Hollow.lnk";
  // The link's folder is made first, so a failure below comes from writing the link and not from a
  // missing folder.
  fs::create_directories(link.parent_path());
  Shortcut shortcut{link.string(), game.string(), game.parent_path().string(), "Hollow", ""};
  auto written = write_shortcut(shortcut);
  ASSERT_TRUE(written) << written.error().text();
  auto target = shortcut_target(link.string());
  ASSERT_TRUE(target) << target.error().text();
  EXPECT_EQ(*target, game.string());

  test::write_text(dir.path() / "not-a-link.lnk", "plain text");
  auto unreadable = shortcut_target((dir.path() / "not-a-link.lnk").string());
  ASSERT_FALSE(unreadable);
  // Only the start of the message is compared, which leaves the exact code open.
  EXPECT_TRUE(unreadable.error().message.starts_with("loading the shortcut failed (0x"))
      << unreadable.error().message;
}

TEST(DrivesWin32, OnlyDriveLetterPathsOnLocalDrivesCount) {
  const std::pair<const char*, bool> cases[] = {
      {"C:\\Games\\Ashgrove", true},
      {"c:/Games", true},
      {"C:", false},
      {"C:Games", false},
      {"\\\\server\\share\\Games", false},
      {"\\\\?\\C:\\Games", false},
      {"1:\\Games", false},
      {"Games\\Ashgrove", false},
  };
  for (const auto& [path, local] : cases) EXPECT_EQ(is_on_local_drive(path), local) << path;

  test::TempDir dir;
  auto free = free_space(dir.str());
  ASSERT_TRUE(free) << free.error().text();
  EXPECT_GT(*free, 0u);
  // Unlike the check above, free space needs an existing folder. A caller with a folder yet to be
  // created must ask about a parent that exists.
  auto missing = free_space((dir.path() / "absent" / "deeper").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found) << missing.error().text();
}

TEST(ErrorsWin32, CarryTheSystemsCodeAndWords) {
  test::TempDir dir;
  auto file = read_file((dir.path() / "absent.txt").string());
  ASSERT_FALSE(file);
  // Windows tells a missing file (2) from a missing folder on the way to it (3). Both have to set
  // not_found, or callers would treat one of them as a real failure.
  EXPECT_EQ(file.error().code, static_cast<int>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(file.error().not_found);
  auto folder = read_file((dir.path() / "absent" / "file.txt").string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().code, static_cast<int>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(folder.error().not_found);
  EXPECT_FALSE(folder.error().message.empty());
  // System messages normally end in a line break, which would split a log line if it were kept.
  EXPECT_FALSE(folder.error().message.ends_with("\n"));
  EXPECT_TRUE(folder.error().text().starts_with("open " + (dir.path() / "absent").string()));
}

}  // namespace
}  // namespace corvane::platform
