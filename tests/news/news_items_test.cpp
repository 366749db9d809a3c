/*
 * Follows the news from index text to cache file without a server. parse_notice_index turns the
 * text into notices, news_items picks and cleans the few worth showing, and the cache functions
 * store those cleaned items and read them back. Parsing is strict and fails as a whole, whereas
 * selection drops or blanks what it cannot use and carries on. Only the cache test touches the
 * disk, inside an isolated home.
 */
#include <gtest/gtest.h>

#include "common/launcher_folders.h"
#include "news/news.h"
#include "support/isolated_home.h"

namespace corvane {
namespace {

constexpr std::string_view kSite = "https://www.ashgrove.example";

FeedNotice notice(std::string id, std::string headline = "Headline") {
  FeedNotice n;
  n.id = std::move(id);
  n.headline = std::move(headline);
  return n;
}

TEST(NoticeIndex, ReadsPlainAndWrappedNoticesAndRefusesOneBadElement) {
  auto index = parse_notice_index(R"({"notices": [
      {"id": "a", "headline": "A", "exclude_from_game": true, "extra": 1},
      {"data": {"id": "b", "headline": "B", "url": "https://x", "date": "2026-08-24"}}]})");
  ASSERT_TRUE(index) << index.error();
  ASSERT_EQ(index->size(), 2u);
  EXPECT_TRUE((*index)[0].exclude_from_game);
  EXPECT_EQ((*index)[1].id, "b");
  EXPECT_EQ((*index)[1].date, "2026-08-24");

  // Each text breaks one expectation: a required member is absent, a member or element has the
  // wrong type, or the text is not a complete JSON document. In the first, the good notice "a"
  // does not rescue the index.
  for (const char* text : {R"({"notices": [{"id": "a", "headline": "A"}, {"id": "b"}]})",
                           R"({"notices": [{"id": "a", "headline": "A", "description": 5}]})",
                           R"({"notices": [{"headline": "A"}]})", R"({"notices": [3]})",
                           R"({"notices": {}})", R"([])", "", "{"}) {
    EXPECT_FALSE(parse_notice_index(text)) << text;
  }
}

TEST(NewsItems, FirstThreeUsableNoticesTrimmedAndCut) {
  // The blank headline and the excluded "2" do not use up places, so the three items are 1, 3 and
  // 4, and 5 falls beyond the limit.
  std::vector<FeedNotice> notices = {
      notice("1"), notice("skip", "   \n"), notice("2"), notice("3"), notice("4"), notice("5")};
  notices[2].exclude_from_game = true;
  notices[3].headline = "  " + std::string(130, 'h') + "  ";
  // The limit counts characters, not bytes: 398 plus three two-byte letters make 401 characters,
  // and the cut to 400 leaves two whole letters, 402 bytes in all.
  notices[3].description = std::string(398, 'd') + "\xc3\xa9\xc3\xa9\xc3\xa9";
  notices[3].date = "2026-08-24T10:00:00Z";

  const auto items = news_items(notices, kSite);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "1");
  EXPECT_EQ(items[1].id, "3");
  EXPECT_EQ(items[2].id, "4");
  EXPECT_EQ(items[1].headline, std::string(120, 'h'));
  EXPECT_EQ(items[1].description, std::string(398, 'd') + "\xc3\xa9\xc3\xa9");
  EXPECT_EQ(items[1].date, "2026-08-24");
}

TEST(NewsItems, OnlyHttpsLinksAndImagesFromTheSiteItself) {
  // A bad link or image is blanked and the item stays. Links may lead to other hosts but need
  // https; images must come from the site, given by path or in full. A utm_source naming the
  // site's host becomes "launcher", any other value is left alone.
  struct Case {
    const char* url;
    const char* image;
    const char* clean_url;
    const char* clean_image;
  } cases[] = {
      {"https://www.ashgrove.example/n?utm_source=www.ashgrove.example&x=1", "/img/a.webp",
       "https://www.ashgrove.example/n?utm_source=launcher&x=1",
       "https://www.ashgrove.example/img/a.webp"},
      {"http://www.ashgrove.example/n", "//evil.example/a.png", "", ""},
      {"/relative", "https://other.example/a.png", "", ""},
      {"javascript:alert(1)", "https://www.ashgrove.example/a.png", "",
       "https://www.ashgrove.example/a.png"},
      {"https://elsewhere.example/?utm_source=other", "https://www.ashgrove.example.evil/a.png",
       "https://elsewhere.example/?utm_source=other", ""},
  };
  for (const auto& c : cases) {
    FeedNotice n = notice("x");
    n.url = c.url;
    n.image_url = c.image;
    const auto items = news_items({n}, kSite);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].url, c.clean_url) << c.url;
    EXPECT_EQ(items[0].image_url, c.clean_image) << c.image;
  }
}

TEST(NewsCache, RoundTripsAndAnswersEmptyWhenMissingOrDamaged) {
  test::IsolatedHome home;
  EXPECT_TRUE(read_news_cache().empty());
  const std::vector<NewsItem> items = {{"1", "H", "D", "https://u", "2026-01-02", ""}};
  write_news_cache(items);
  EXPECT_EQ(read_news_cache(), items);
  EXPECT_EQ(
      news_json(items).dump(),
      R"([{"id":"1","headline":"H","description":"D","url":"https://u","date":"2026-01-02","imageUrl":""}])");

  // This is valid JSON, but its entry lacks the other members, so the cache counts as damaged and
  // reads as empty.
  test::write_text(std::filesystem::path(*local_data_folder()) / "news.json", R"([{"id": "1"}])");
  EXPECT_TRUE(read_news_cache().empty());
}

}  // namespace
}  // namespace corvane
