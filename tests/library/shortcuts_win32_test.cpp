// What a game's shell link holds besides its target, read back through the
// shell's own interface.
#include <windows.h>
// The headers below need the one above first.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <filesystem>

#include "library/shortcuts.h"
#include "support/isolated_home.h"
#include "support/test_games.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The fields start out as values that a proper link doesn't have, so one that couldn't be read
// fails its comparison; an index of 0 would look right by accident.
struct LinkFields {
  std::wstring working_dir;
  std::wstring description;
  std::wstring icon;
  int icon_index = -1;
};

// Loads the link through the shell's COM object and copies out the fields. Any step that fails
// ends the chain and leaves the rest at their defaults.
LinkFields read_link(const fs::path& link) {
  LinkFields fields;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* shell_link = nullptr;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&shell_link))) &&
      SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(link.wstring().c_str(), STGM_READ))) {
    // One buffer serves the three reads, so each text is copied into its field before the next
    // call overwrites it.
    wchar_t text[MAX_PATH] = {};
    if (SUCCEEDED(shell_link->GetWorkingDirectory(text, MAX_PATH))) fields.working_dir = text;
    if (SUCCEEDED(shell_link->GetDescription(text, MAX_PATH))) fields.description = text;
    if (SUCCEEDED(shell_link->GetIconLocation(text, MAX_PATH, &fields.icon_index))) {
      fields.icon = text;
    }
  }
  // Both pointers hold a reference to the object and are released before COM is closed.
  if (file != nullptr) file->Release();
  if (shell_link != nullptr) shell_link->Release();
  // Only a successful CoInitializeEx may be balanced; after a failed one this would undo someone
  // else's.
  if (SUCCEEDED(com)) CoUninitialize();
  return fields;
}

TEST(ShortcutsWin32, TheGamesLinkStartsItInItsFolderWithItsIcon) {
  test::IsolatedHome home;
  test::TempDir games;
  // The space in the folder's name shows that the paths come through whole.
  const fs::path folder = games.path() / "Sc Eta";
  test::install_game(folder, {.product = "ScEta", .variant = "V"});
  create_shortcuts(folder.string(), {.desktop = true, .start_menu = false});

  const LinkFields fields = read_link(home.desktop() / "ScEta.lnk");
  EXPECT_EQ(fields.working_dir, folder.wstring());
  EXPECT_EQ(fields.description, L"ScEta");
  EXPECT_EQ(fields.icon, (folder / "ScEta.exe").wstring());
  EXPECT_EQ(fields.icon_index, 0);
}

}  // namespace
}  // namespace corvane
