// Desktop entry launchers: their Exec quoting, what counts as one, and where
// the desktop folder is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "library/shortcuts.h"
#include "platform/folders.h"
#include "platform/shortcuts.h"
#include "support/isolated_home.h"
#include "support/run_program.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Writes an entry for each path, reads the program back and expects the same bytes. The last part
// pins the exact text of one entry and shows that a second write to the same name is refused.
TEST(DesktopEntryPosix, AnyProgramPathRoundTripsThroughTheExecLine) {
  // The paths hold characters that mean something at one of the levels they pass through: quotes,
  // backslashes, "$" and backticks in a quoted argument, "%" as a field code, and line breaks or
  // text such as "\s" in an entry's value.
  const char* programs[] = {
      "/games/Space Game/Game.exe",
      "/games/Quote\"d 'n' `tick`/G.exe",
      "/games/100%/%%U %f/G.exe",
      "/games/$HOME ${X}/G.exe",
      "/games/back\\slash\\\\/G.exe",
      "/games/new\nline\ttab\r/G.exe",
      "/games/ends in space /G.exe",
      "/games/semi;amp&pipe|<>*?#()~/G.exe",
      "/games/\\s\\n \\$/G.exe",
      "/games/\xc3\xa9t\xc3\xa9/G.exe",
      " leading space",
  };
  test::TempDir dir;
  const std::string link = (dir.path() / "Game.desktop").string();
  for (const std::string program : programs) {
    auto written = platform::write_shortcut({link, program, "/games", "Game", ""});
    ASSERT_TRUE(written) << written.error().text();
    auto target = platform::shortcut_target(link);
    ASSERT_TRUE(target) << program << ": " << target.error().text();
    EXPECT_EQ(*target, program);
    // The desktop entry checker is an independent reader of the same rules.
    const auto checked = test::run_program("desktop-file-validate", {link});
    EXPECT_EQ(checked.exit_code, 0) << program << ": " << checked.out << checked.err;
    struct stat info {};
    ASSERT_EQ(::stat(link.c_str(), &info), 0);
    // The owner's bit alone is checked, as the bits for group and others can depend on the umask.
    EXPECT_TRUE(info.st_mode & S_IXUSR) << program;
    // The same name serves the next path, and a write to an existing entry is refused.
    fs::remove(link);
  }

  // The desktop entry rules' unambiguous "\\$" for "$", "\\\\" for "\" and "%%" for "%".
  ASSERT_TRUE(platform::write_shortcut({link, "/g/a $ \\ % \"/G.exe", "/g g", "G", ""}));
  // Two layers of escaping add up. Quoting the argument turns "$" into "\$" and "\" into "\\";
  // storing that as an entry value doubles each backslash, giving "\\$" and "\\\\". "%" is just
  // doubled, and Path is written without quotes.
  EXPECT_EQ(test::read_text(link),
            "[Desktop Entry]\nType=Application\nName=G\n"
            "Exec=\"/g/a \\\\$ \\\\\\\\ %% \\\\\"/G.exe\"\nPath=/g g\nTerminal=false\n");
  // An existing entry is never written over.
  EXPECT_FALSE(platform::write_shortcut({link, "/other", "/", "Other", ""}));
  EXPECT_EQ(platform::shortcut_target(link), "/g/a $ \\ % \"/G.exe");
}

TEST(DesktopEntryPosix, OnlyAnApplicationEntryNamesAProgram) {
  // Each text is paired with the program it names, or nullopt where it must be refused. The
  // accepted ones show that field codes and arguments are dropped, that CRLF and spaces around "="
  // are allowed, and that a later group's Exec is ignored. Among the refused are a group before
  // the main one, a repeated key, a field code inside quotes and an unquoted "$". The last literal
  // is split because "E" would otherwise be read as part of the hex escape.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=/opt/game/run %U\n", "/opt/game/run"},
      {"# made by hand\n\n[Desktop Entry]\r\nName=G\r\nType = Application\r\nExec = \"/a b/G\" "
       "--x\r\n[Desktop Action New]\nExec=/else\n",
       "/a b/G"},
      {"[Desktop Entry]\nType=Application\nExec=/opt/g%%/run\n", "/opt/g%/run"},
      {"[Desktop Entry]\nType=Link\nExec=/opt/game/run\n", std::nullopt},
      {"[Desktop Entry]\nExec=/opt/game/run\n", std::nullopt},
      {"[Desktop Entry]\nType=Application\nName=G\n", std::nullopt},
      {"[Other]\n[Desktop Entry]\nType=Application\nExec=/g\n", std::nullopt},
      {"Type=Application\nExec=/g\n", std::nullopt},
      {"[Desktop Entry]\nType=Application\nExec=/g\nExec=/h\n", std::nullopt},
      {"[Desktop Entry]\nType=Application\nExec=%U\n", std::nullopt},
      {"[Desktop Entry]\nType=Application\nExec=\"/g %f\"\n", std::nullopt},
      {"[Desktop Entry]\nType=Application\nExec=\"/g\\a\"\n", std::nullopt},
      {"[Desktop Entry]\nType=Application\nExec=\"/g\n", std::nullopt},
      {"[Desktop Entry]\nType=Application\nExec=\"/g\"x\n", std::nullopt},
      {"[Desktop Entry]\nType=Application\nExec=\"\"\n", std::nullopt},
      {"[Desktop Entry]\nType=Application\nExec=/g$HOME\n", std::nullopt},
      {"[Desktop Entry]\nType=Application\nExec=\n", std::nullopt},
      {"[Desktop Entry]\nType=Application\nbroken line\nExec=/g\n", std::nullopt},
      {"\x7f"
       "ELF\x02\x01\x01",
       std::nullopt},
  };
  test::TempDir dir;
  const auto link = dir.path() / "Entry.desktop";
  for (const auto& [text, program] : cases) {
    test::write_text(link, text);
    auto target = platform::shortcut_target(link.string());
    // An error of any kind becomes nullopt, so the table tells refused from accepted but not the
    // reason.
    EXPECT_EQ(target ? std::optional(*target) : std::nullopt, program) << text;
  }
}

TEST(DesktopEntryPosix, ALinkAtTheNameIsLeftAlone) {
  test::TempDir dir;
  const auto ours = dir.path() / "real.desktop";
  const auto link = dir.path() / "Game.desktop";
  ASSERT_TRUE(platform::write_shortcut({ours.string(), "/games/G.exe", "/games", "G", ""}));
  fs::create_symlink(ours, link);
  // The link leads to an entry for this very program, so judging by what it points to would find a
  // match. LeftAlone shows that the name itself counts.
  EXPECT_EQ(ensure_shortcut(link.string(), "/games/G.exe", "G"), ShortcutOutcome::LeftAlone);
  EXPECT_TRUE(fs::is_symlink(link));
}

// Prepares a home whose user-dirs.dirs names a desktop folder, and lets a test put its own
// xdg-user-dir ahead of the system's. PATH belongs to the whole process, so it is saved and put
// back for the tests that follow.
class DesktopFolderPosix : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* path = std::getenv("PATH")) path_ = path;
    test::write_text(home_.home() + "/.config/user-dirs.dirs",
                     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  }
  // Runs before the members are destroyed, so PATH no longer names bin_ when that folder goes.
  void TearDown() override { test::set_variable("PATH", path_); }

  // A stand-in xdg-user-dir running `script`, first in PATH.
  void stand_in(const std::string& script) {
    const auto program = bin_.path() / "xdg-user-dir";
    test::write_text(program, "#!/bin/sh\n" + script + "\n");
    // A file just written has no execute bit, and the search through PATH would pass it over.
    fs::permissions(program, fs::perms::owner_all);
    test::set_variable("PATH", bin_.str() + ":" + path_);
  }

  test::IsolatedHome home_;
  test::TempDir bin_;
  std::string path_;
};

TEST_F(DesktopFolderPosix, XdgUserDirIsAskedAndItsFileReadWhenItCannotAnswer) {
  const std::string from_file = home_.home() + "/Schreibtisch";
  // This runs with the machine's own PATH, so the answer must be the same whether or not a real
  // xdg-user-dir is installed.
  EXPECT_EQ(platform::known_folder(platform::KnownFolder::Desktop), from_file);

  stand_in("echo /elsewhere/Desk");
  EXPECT_EQ(platform::known_folder(platform::KnownFolder::Desktop), "/elsewhere/Desk");
  // Three answers that can't be used: a failing exit code, a path that isn't absolute, and an
  // empty line. Each falls back to the folder in the file.
  for (const char* failing : {"exit 1", "echo relative/Desk", "echo"}) {
    stand_in(failing);
    EXPECT_EQ(platform::known_folder(platform::KnownFolder::Desktop), from_file) << failing;
  }
  // With one folder that doesn't exist as the whole PATH, the system's own program can't be found
  // either.
  test::set_variable("PATH", bin_.str() + "/missing");
  EXPECT_EQ(platform::known_folder(platform::KnownFolder::Desktop), from_file);
}

}  // namespace
}  // namespace corvane
