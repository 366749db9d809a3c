// Paths past MAX_PATH in the Win32 backend: the form its file calls pass on,
// and the program's own declaration that it takes such paths.
#include "platform/win32/long_path_win32.h"

#include <gtest/gtest.h>

#include <string>

#include "support/isolated_home.h"

namespace corvane::platform::win32 {
namespace {

TEST(LongPathForm, OnlyLongDriveAndNetworkPathsTakeTheLongForm) {
  const std::string tail(260, 'x');
  const std::string deep = "Games\\Ashgrove\\Hollow.update\\partial\\" + tail;
  const struct {
    std::string path;
    std::string form;
  } cases[] = {
      {"C:\\Games\\Hollow\\Hollow.exe", "C:\\Games\\Hollow\\Hollow.exe"},
      {"C:\\" + deep, "\\\\?\\C:\\" + deep},
      {"c:/" + std::string(260, 'y') + "/a.bin", "\\\\?\\c:\\" + std::string(260, 'y') + "\\a.bin"},
      {"C:\\Games\\\\.\\Other\\..\\" + deep, "\\\\?\\C:\\Games\\" + deep},
      {"\\\\server\\share\\" + deep, "\\\\?\\UNC\\server\\share\\" + deep},
      {"\\\\?\\C:\\" + deep, "\\\\?\\C:\\" + deep},
      {"\\\\.\\pipe\\" + tail, "\\\\.\\pipe\\" + tail},
      {"relative\\" + tail, "relative\\" + tail},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(long_path_form(c.path), c.form) << c.path.substr(0, 40);
  }
}

TEST(LongPathForm, CountsUtf16UnitsNotBytes) {
  // 124 letters that take three bytes in UTF-8 and one unit in UTF-16.
  std::string path = "C:\\";
  while (path.size() < 3 + 124 * 3) path += "\xE3\x81\x82";
  EXPECT_EQ(long_path_form(path), path) << "127 units stay as they are";
  std::string longer = "C:\\";
  for (std::size_t i = 3; i < kLongPathFrom; ++i) longer += 'a';
  EXPECT_EQ(long_path_form(longer), "\\\\?\\" + longer);
  longer.pop_back();
  EXPECT_EQ(long_path_form(longer), longer);
}

TEST(LongPathAware, TheProgramDeclaresItInItsManifest) {
  const std::string program = test::read_text(CORVANE_EXE);
  EXPECT_NE(program.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos);
}

}  // namespace
}  // namespace corvane::platform::win32
