#include <gtest/gtest.h>

#include "shell/win32/webview2_loader.h"

namespace corvane::win32 {
namespace {

// The loader shipped beside the program is the real one; with no runtime
// installed (as under Wine) it says so rather than failing to load.
TEST(WebView2Loader, LoadsFromTheProgramsFolderAndReportsAMissingRuntime) {
  auto loader = load_webview2_loader();
  ASSERT_TRUE(loader) << loader.error();
  auto version = webview2_runtime_version(*loader);
  if (version) GTEST_SKIP() << "a WebView2 runtime is installed: " << *version;
  EXPECT_NE(version.error().find("the WebView2 runtime is not installed"), std::string::npos)
      << version.error();
}

}  // namespace
}  // namespace corvane::win32
