#include <chrono>

#include "common/build_settings.h"
#include "common/text.h"
#include "net/http.h"
#include "news/news.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr auto kRequestTimeout = 10s;
// The index is a short list of notices; a bigger answer is no notice index.
constexpr std::uint64_t kMaxIndexBytes = 4 * 1024 * 1024;

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The body as text by the charset the answer declares: UTF-8 unless it names
// a Latin-1 family charset, whose bytes map one to one onto code points.
std::string decode_body(const net::Response& response) {
  const std::string type = lower_ascii(response.header("Content-Type").value_or(""));
  const auto at = type.find("charset=");
  std::string charset = at == std::string::npos ? "utf-8" : type.substr(at + 8);
  charset = charset.substr(0, charset.find_first_of("; "));
  if (charset == "\"utf-8\"") charset = "utf-8";
  if (charset != "iso-8859-1" && charset != "latin1" && charset != "us-ascii") {
    return utf8_lossy(response.body);
  }
  std::string text;
  for (unsigned char c : response.body) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

std::optional<std::vector<NewsItem>> fetch_items() {
  auto site = site_base();
  if (!site) return std::nullopt;
  net::Request request = net::get(*site + "/notice/index.json", kRequestTimeout);
  request.max_bytes = kMaxIndexBytes;
  auto response = net::send(request);
  if (!response || !response->status.success()) return std::nullopt;
  auto notices = parse_notice_index(decode_body(*response));
  if (!notices) return std::nullopt;
  return news_items(*notices, *site);
}

}  // namespace

Json news() {
  auto items = fetch_items();
  if (!items) return news_json(read_news_cache());
  write_news_cache(*items);
  return news_json(*items);
}

}  // namespace corvane
