// News and the release feed from the development server standing in for the
// studio web site.
#include <gtest/gtest.h>

#include "install/release_feed.h"
#include "news/news.h"
#include "support/devserver.h"
#include "support/isolated_home.h"

namespace corvane {
namespace {

// Each test gets its own home and server, both built before SetUp points the site address at the
// server. TearDown clears the variable while the server still exists, so a later test does not
// inherit a dead address.
class StudioSite : public ::testing::Test {
 protected:
  void SetUp() override { test::set_variable("CORVANE_SITE_BASE", server_.http_base()); }
  void TearDown() override { test::unset_variable("CORVANE_SITE_BASE"); }

  test::IsolatedHome home_;
  test::DevServer server_;
};

TEST_F(StudioSite, NewsComesFromTheSiteThenFromTheCacheWhenItIsDown) {
  EXPECT_EQ(news(), Json::array()) << "no site and no cache";
  // The second notice is wrapped in "data" and is still read. Its plain http link comes back
  // empty, while the relative image path of the first is completed with the site's base.
  server_.put("/notice/index.json", R"({"notices":[
      {"id":"1","headline":" One ","image_url":"/i.png","date":"2026-08-24T09:00:00Z"},
      {"data":{"id":"2","headline":"Two","url":"http://plain"}}]})");
  const Json fetched = news();
  ASSERT_EQ(fetched.size(), 2u);
  EXPECT_EQ(fetched[0]["headline"], "One");
  EXPECT_EQ(fetched[0]["imageUrl"], server_.http_base() + "/i.png");
  EXPECT_EQ(fetched[0]["date"], "2026-08-24");
  EXPECT_EQ(fetched[1]["url"], "");

  server_.misbehave({{"path", "/notice/index.json"}, {"status", 503}});
  EXPECT_EQ(news(), fetched);
  server_.reset();
  // A notice without a headline makes the whole index unreadable. Storing that outcome would cost
  // the player both items fetched earlier.
  server_.put("/notice/index.json", R"({"notices":[{"id":"3"}]})");
  EXPECT_EQ(news(), fetched) << "an unreadable index leaves the cache in use";
}

TEST_F(StudioSite, ReleaseFeedIsReadAndItsSchemaChecked) {
  server_.put("/releases/index.json",
              R"({"schema":1,"launcher":{"version":"0.2.2","url":"https://x/setup.exe"},
      "games":[{"game":"moonlit-harbor","edition":"base","label":"0.0.5.1b","releaseVersion":"0.5.1","extra":1}]})");
  auto feed = public_releases();
  ASSERT_TRUE(feed) << feed.error();
  EXPECT_EQ(
      feed->dump(),
      R"({"schema":1,"launcher":{"version":"0.2.2","url":"https://x/setup.exe"},"games":)"
      R"([{"game":"moonlit-harbor","edition":"base","label":"0.0.5.1b","releaseVersion":"0.5.1"}]})");

  // The first body is complete apart from its schema number, so the number alone gets it refused.
  // The third shows that an entry inside "games" is checked for its members just as the feed
  // around it is.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"schema":2,"launcher":null,"games":[]})", "unsupported release feed"},
      {R"({"schema":1,"launcher":null})", "missing member \"games\""},
      {R"({"schema":1,"launcher":null,"games":[{"game":"a"}]})", "missing member \"edition\""},
  };
  for (auto [body, error] : refused) {
    server_.put("/releases/index.json", body);
    EXPECT_EQ(public_releases().error(), error);
  }
  server_.misbehave({{"path", "/releases/index.json"}, {"status", 404}});
  EXPECT_EQ(public_releases().error(), server_.http_base() + "/releases/index.json: 404 Not Found");
}

}  // namespace
}  // namespace corvane
