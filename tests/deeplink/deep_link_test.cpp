/*
 * Follows a game link from raw text to the page. game_of_link extracts the id under strict rules,
 * links_in_arguments picks link arguments out of a command line, and handle_links stores the first
 * valid id in pending_game, emits an event and focuses the window. run_setup feeds the start link
 * into the same pending_game. The fixture records events and counts focus calls, so a test can
 * also prove that nothing happened.
 */
#include "deeplink/deep_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/managed_state.h"
#include "app/setup.h"
#include "log/log.h"
#include "support/isolated_home.h"
#include "support/recording_events.h"
#include "update/recovery.h"

namespace corvane {
namespace {

TEST(GameOfLink, AcceptsOnlyOneGameSegmentOnTheGameHost) {
  // 64 characters is the longest id accepted; the table also tries 65.
  const std::string id64(64, 'a');
  const struct {
    std::string url;
    std::optional<std::string> game;
  } cases[] = {
      {"ashgrove://game/moonlit-harbor", "moonlit-harbor"},
      {"ashgrove://game/moonlit-harbor/", "moonlit-harbor"},
      {"ashgrove://game//moonlit-harbor//?from=site#top", "moonlit-harbor"},
      {"ashgrove://game/" + id64, id64},
      {"ashgrove://game/" + id64 + "a", std::nullopt},
      {"ashgrove://game/Moonlit-harbor", std::nullopt},
      {"ashgrove://game/moonlit_harbor", std::nullopt},
      {"ashgrove://game/moonlit%2Dharbor", std::nullopt},
      {"ashgrove://game/moonlit-harbor/news", std::nullopt},
      {"ashgrove://game", std::nullopt},
      {"ashgrove://game/", std::nullopt},
      {"ashgrove://game?x=/moonlit-harbor", std::nullopt},
      {"ashgrove://games/moonlit-harbor", std::nullopt},
      {"ashgrove://Game/moonlit-harbor", std::nullopt},
      {"ashgrove://user@game/moonlit-harbor", std::nullopt},
      {"ashgrove://game:80/moonlit-harbor", std::nullopt},
      {"ashgrove:game/moonlit-harbor", std::nullopt},
      {"Ashgrove://game/moonlit-harbor", std::nullopt},
      {"https://game/moonlit-harbor", std::nullopt},
      {"", std::nullopt},
  };
  // The url is printed on failure because the cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(game_of_link(c.url), c.game) << c.url;
}

TEST(LinksInArguments, KeepsLinkArgumentsAndRefusesOnesThatAreNotText) {
  // The oddly cased scheme is kept here although game_of_link refuses it: this step only sorts
  // links from other arguments, and validity is judged later.
  const std::vector<std::string> args = {"--automation", "AshGrove://game/x",
                                         "ashgrove://game/moonlit-harbor", "game/ember-tide"};
  EXPECT_EQ(links_in_arguments(args),
            (std::vector<std::string>{"AshGrove://game/x", "ashgrove://game/moonlit-harbor"}));
  // The byte 0xff never occurs in UTF-8, and one such link fails the whole call instead of being
  // dropped.
  const std::vector<std::string> broken = {"ashgrove://game/\xff"};
  EXPECT_FALSE(links_in_arguments(broken));
  // The same byte in an argument that is no link does no harm, so unrelated arguments cannot block
  // a start.
  const std::vector<std::string> not_links = {"\xff", "ashgrove"};
  EXPECT_EQ(links_in_arguments(not_links), std::vector<std::string>{});
}

class CountingShell final : public HeadlessShell {
 public:
  void focus_main_window() override { ++focused; }
  int focused = 0;
};

class HandleLinks : public ::testing::Test {
 protected:
  // app_ is built from events_ and shell_, so both are declared before it; members are constructed
  // in this order and destroyed in reverse.
  test::RecordingEvents events_;
  CountingShell shell_;
  App app_{{}, events_, shell_};
};

TEST_F(HandleLinks, TheFirstValidLinkOfAHandOverCounts) {
  // The first two entries name no valid game and are passed over, ember-tide is taken, and the
  // valid link after it is ignored, hence one event and one focus call.
  const std::vector<std::string> urls = {"--automation", "ashgrove://game/Upper",
                                         "ashgrove://game/ember-tide",
                                         "ashgrove://game/moonlit-harbor"};
  handle_links(app_.state.pending_game, events_, shell_, urls);
  EXPECT_EQ(app_.state.pending_game.game, "ember-tide");
  const auto events = events_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "open-game");
  // The payload is a JSON string, so its dump includes the quotes.
  EXPECT_EQ(events[0].second.dump(), "\"ember-tide\"");
  EXPECT_EQ(shell_.focused, 1);

  // A later link replaces a game the page has not taken yet.
  handle_links(app_.state.pending_game, events_, shell_,
               std::vector<std::string>{"ashgrove://game/moonlit-harbor"});
  EXPECT_EQ(app_.state.pending_game.game, "moonlit-harbor");
}

TEST_F(HandleLinks, LinksThatNameNothingChangeNothing) {
  // Starts with a game waiting, so the test can tell "left alone" from "cleared".
  app_.state.pending_game.game = "ember-tide";
  handle_links(app_.state.pending_game, events_, shell_,
               std::vector<std::string>{"ashgrove://game/a/b", "ashgrove://news/x"});
  EXPECT_EQ(app_.state.pending_game.game, "ember-tide");
  EXPECT_TRUE(events_.events().empty());
  EXPECT_EQ(shell_.focused, 0);
}

TEST_F(HandleLinks, SetUpTakesTheStartLinkOrFailsWhenItCannotBeTold) {
  test::IsolatedHome home;
  log::start({false, {}});
  ASSERT_TRUE(run_setup(app_, std::vector<std::string>{"ashgrove://game/moonlit-harbor"}));
  EXPECT_EQ(app_.state.pending_game.game, "moonlit-harbor");

  // Without this reset, the game from the first set-up would still be there and the last check
  // could not show that a failed set-up stores none.
  app_.state.pending_game.game.reset();
  auto failed = run_setup(app_, std::unexpected(std::string("not UTF-8")));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "not UTF-8");
  EXPECT_FALSE(app_.state.pending_game.game);
  // Comes last but inside the test body, while the isolated home still exists.
  update::wait_for_recovery_at_start();
}

}  // namespace
}  // namespace corvane
