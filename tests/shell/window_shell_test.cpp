/*
 * Checks the shell's decisions that can be made without a window: reading and saving the window's
 * state, which addresses are the page's or may open in the browser, when a stopped page is loaded
 * again, and which renderer names mean software drawing. Most are tables of inputs run through one
 * function. Those that may touch files work in an isolated home, and the reload budget is handed
 * its times, so nothing waits.
 */
#include <gtest/gtest.h>

#include "shell/gl_renderer.h"
#include "shell/page_policy.h"
#include "shell/reload_budget.h"
#include "shell/window_state.h"
#include "support/isolated_home.h"

namespace corvane {
namespace {

TEST(WindowState, ReadsWhatItWritesAndRefusesDamagedFiles) {
  WindowState moved;
  moved.width = 1100;
  moved.height = 700;
  // A negative position is valid, as on a screen left of the main one, and has to survive the
  // round trip.
  moved.x = -40;
  moved.y = 80;
  moved.maximized = true;
  auto read = parse_window_state(window_state_text(moved));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(std::tie(read->width, read->height, read->x, read->y, read->maximized),
            std::tie(moved.width, moved.height, moved.x, moved.y, moved.maximized));

  // `placed` tells whether a position came out; for refused texts `width` and `placed` are not
  // read. A small width is raised, 800 to 1024, while 0, a fraction or a number too large for an
  // int refuses the whole text. A position needs both x and y: x alone is dropped and the size
  // kept. A key given twice is refused, since either value could be meant.
  const struct {
    const char* text;
    bool usable;
    int width;
    bool placed;
  } cases[] = {
      {R"({"width":800,"height":600,"maximized":false})", true, 1024, false},
      {R"({"width":1300,"height":800,"x":5,"maximized":false})", true, 1300, false},
      {R"({"width":1300,"height":800,"x":5,"y":9,"maximized":false})", true, 1300, true},
      {R"({"width":0,"height":800,"maximized":false})", false, 0, false},
      {R"({"width":1300,"height":800})", false, 0, false},
      {R"({"width":1300.5,"height":800,"maximized":false})", false, 0, false},
      {R"({"width":99999999999,"height":800,"maximized":false})", false, 0, false},
      // A number past the signed range is damage, not a position at -1.
      {R"({"width":1300,"height":800,"x":18446744073709551615,"y":9,"maximized":false})", true,
       1300, false},
      {R"({"width":1300,"height":800,"maximized":"yes"})", false, 0, false},
      {R"({"width":1300,"width":900,"height":800,"maximized":false})", false, 0, false},
      {R"([1300,800])", false, 0, false},
      {"{\"width\":13", false, 0, false},
  };
  for (const auto& c : cases) {
    auto state = parse_window_state(c.text);
    ASSERT_EQ(state.has_value(), c.usable) << c.text;
    // A refused text has no state to look into.
    if (!state) continue;
    EXPECT_EQ(state->width, c.width) << c.text;
    EXPECT_EQ(state->x.has_value(), c.placed) << c.text;
  }
}

TEST(WindowState, ADamagedFileGivesTheFirstStartAndIsReplacedWhole) {
  test::IsolatedHome home;
  // This has to be the very path load_window_state reads; elsewhere the damaged text would go
  // unnoticed and the defaults below would prove nothing.
  const auto file = home.settings_file().parent_path() / "window-state.json";
  std::filesystem::create_directories(file.parent_path());
  // Text cut off in the middle, as an interrupted write would leave it.
  test::write_text(file, "{\"width\":");
  const WindowState first = load_window_state();
  EXPECT_EQ(std::tie(first.width, first.height, first.maximized),
            std::make_tuple(1280, 760, false));
  // No position is made up for a first start.
  EXPECT_FALSE(first.x);

  WindowState moved = first;
  moved.x = 100;
  moved.y = 80;
  ASSERT_TRUE(save_window_state(moved));
  EXPECT_EQ(load_window_state().x, 100);
  // The temporary name beside the file must be gone once saving has succeeded.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

TEST(PagePolicy, ThePageIsItsOwnOriginAndOnlyTheStudiosPlacesOpenInTheBrowser) {
  test::IsolatedHome home;
  EXPECT_TRUE(is_page_uri("corvane://app/index.html"));
  // This host and the next begin with "app", so the comparison must not stop at those letters.
  EXPECT_FALSE(is_page_uri("corvane://app.example/index.html"));
  EXPECT_FALSE(is_page_uri("corvane://application/index.html"));
  EXPECT_FALSE(is_page_uri("http://app/index.html"));

  const auto prefixes = browser_link_prefixes();
  ASSERT_EQ(prefixes.size(), 7u);
  for (const auto& prefix : prefixes) EXPECT_TRUE(prefix.ends_with('/')) << prefix;
  EXPECT_TRUE(is_browser_link(prefixes[0] + "games/moonlit-harbor"));
  // Every service the content's link icons stand for opens.
  for (const char* link : {"https://discord.gg/ashgrove", "https://www.patreon.com/ashgrove",
                           "https://store.steampowered.com/app/10", "https://x.com/ashgrove",
                           "https://www.youtube.com/@ashgrove"}) {
    EXPECT_TRUE(is_browser_link(link)) << link;
  }
  EXPECT_FALSE(is_browser_link("https://x.com.example.net/ashgrove"));
  EXPECT_FALSE(is_browser_link("https://discord.gg.example.net/ashgrove"));
  // The right host, yet refused: without a slash it does not contain the whole prefix.
  EXPECT_FALSE(is_browser_link("https://discord.gg"));
  EXPECT_FALSE(is_browser_link("file:///etc/passwd"));
  EXPECT_FALSE(is_browser_link("javascript:alert(1)"));

  const std::string policy = content_security_policy();
  EXPECT_TRUE(policy.starts_with("default-src 'self'; script-src 'self'; ")) << policy;
  EXPECT_NE(policy.find("frame-src 'none'; child-src 'none'; frame-ancestors 'none'; "
                        "base-uri 'none'; form-action 'none'"),
            std::string::npos);
  // The image source is the first prefix without its closing slash. The semicolon is part of the
  // search, so no further image source can follow it unnoticed. Reordering the prefixes changes
  // what this line expects.
  EXPECT_NE(
      policy.find("img-src 'self' data: " + prefixes[0].substr(0, prefixes[0].size() - 1) + ";"),
      std::string::npos)
      << policy;
}

// A page whose process keeps dying is loaded again after growing pauses, at
// most three times in any minute; the player's Reload starts the count afresh.
TEST(ReloadBudget, BacksOffAndStopsAfterThreeInAMinute) {
  using namespace std::chrono_literals;
  // An hour past the clock's zero, so that looking back a minute stays after it.
  const auto start = ReloadBudget::Clock::time_point{} + 1h;
  // `at` counts from the start and the rows share one budget, so their order matters. Refused ends
  // count as well: at 61s the reloads at 1s and 3s alone would leave room for another, and it is
  // the ends at 8s and 20s that keep the cap. After the quiet spell the delay is back at 250 ms.
  const struct {
    std::chrono::milliseconds at;
    bool reload;
    std::chrono::milliseconds delay;
  } ends[] = {
      {0ms, true, 250ms},  {1s, true, 1000ms}, {3s, true, 4000ms},
      {8s, false, 0ms},    {20s, false, 0ms},  // the cap holds
      {61s, false, 0ms},                       // the first end has left the minute, four remain
      {200s, true, 250ms},                     // a quiet spell: all of them have left it
  };
  ReloadBudget budget;
  for (const auto& end : ends) {
    const auto decision = budget.process_ended(start + end.at);
    EXPECT_EQ(decision.reload, end.reload) << end.at.count();
    // The delay means something only when a reload is granted.
    if (end.reload) {
      EXPECT_EQ(decision.delay, end.delay) << end.at.count();
    }
  }
  budget.reset();
  EXPECT_TRUE(budget.process_ended(start + 201s).reload);
}

TEST(GlRenderer, OnlyProcessorRasterizersCountAsSoftware) {
  // "LLVM" cannot be the sign of software drawing: the AMD and SVGA3D names carry it too, as does
  // llvmpipe, which is software. The name of the rasterizer itself has to decide.
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      // A virtual machine's card passes drawing to the host's.
      {"virgl (NVIDIA GeForce RTX 3070)", false},
      {"SVGA3D; build: RELEASE;  LLVM;", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
  }
}

}  // namespace
}  // namespace corvane
