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

namespace corvane::win32 {
namespace {

TEST(WebView2Loader, TakesARuntimeFromTheMinimumOn) {
  struct Case {
    const char* version;
    bool enough;
  };
  for (const auto& [version, enough] : std::initializer_list<Case>{
           {"110.0.1587.40", true},
           {"110.0.1587.41", true},
           {"131.0.2903.40 beta", true},
           {"110.0.1587", false},
           {"110.0.1586.99", false},
           {"109.0.1518.140", false},
           {"", false},
           {"unknown", false},
       }) {
    EXPECT_EQ(runtime_at_least(version, kMinimumRuntime), enough) << version;
  }
}

}  // namespace
}  // namespace corvane::win32
