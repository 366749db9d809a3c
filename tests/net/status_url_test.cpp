/*
 * Runs tables of inputs through the HTTP status line parser and the URL helpers that decide which
 * addresses may be contacted and how they are written in a request. The tests share no state and
 * open no connection, so rows can be added or moved freely. The loopback and allowed-URL tables
 * rest on one rule: plain http is acceptable only towards this machine, judged by the whole host
 * and not by how the text begins.
 */
#include <gtest/gtest.h>

#include "net/status.h"
#include "net/url.h"

namespace corvane::net {
namespace {

// A blank phrase, as after "HTTP/2 404 ", is filled in from the code. 599 has no standard phrase,
// so its text is the number alone.
TEST(StatusLine, KeepsTheServersPhraseAndFallsBackToTheStandardOne) {
  struct Case {
    const char* line;
    const char* text;  // nullptr: not a status line
  };
  const Case cases[] = {
      {"HTTP/1.1 503 Service Unavailable\r\n", "503 Service Unavailable"},
      {"HTTP/1.1 503 Down for maintenance\r\n", "503 Down for maintenance"},
      {"HTTP/2 404 \r\n", "404 Not Found"},
      {"HTTP/2 200\r\n", "200 OK"},
      {"HTTP/1.1 599\r\n", "599"},
      {"HTTP/1.1 2000 OK\r\n", nullptr},
      {"HTTP/1.1 abc OK\r\n", nullptr},
      {"Content-Length: 5\r\n", nullptr},
      {"HTTP/1.1\r\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto status = parse_status_line(c.line);
    if (c.text == nullptr) {
      EXPECT_FALSE(status);
    } else {
      ASSERT_TRUE(status);
      EXPECT_EQ(status->text(), c.text);
    }
  }
}

TEST(LoopbackHttp, AcceptsOnlyPlainHttpToThisMachine) {
  struct Case {
    const char* url;
    bool loopback;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", true},
      {"http://127.0.0.1", true},
      {"HTTP://LOCALHOST:9/x", true},
      {"http://[::1]:80/", true},
      {"http://127.0.0.1:8080/launcher/content?x=1", true},
      {"https://127.0.0.1:8080", false},
      {"http://127.0.0.1.example.org/", false},
      {"http://127.0.0.1@example.org/", false},
      {"http://localhost.example.org", false},
      {"http://example.org/127.0.0.1", false},
      {"http://127.0.0.1:80x/", false},
      {"http://[::1", false},
      {"ftp://127.0.0.1/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_loopback_http(c.url), c.loopback) << c.url;
  }
}

TEST(AllowedUrl, ReleaseBuildsSendOnlyHttpsAndDevelopmentBuildsAlsoLoopbackHttp) {
  struct Case {
    const char* url;
    bool release;
    bool development;
  };
  const Case cases[] = {
      {"https://members.example/api/launcher/me", true, true},
      {"HTTPS://127.0.0.1:8443/", true, true},
      {"http://127.0.0.1:8080/launcher/content", false, true},
      {"http://members.example/", false, false},
      {"http://127.0.0.1@members.example/", false, false},
      {"ftp://127.0.0.1/", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_allowed_url(c.url, false), c.release) << c.url;
    EXPECT_EQ(is_allowed_url(c.url, true), c.development) << c.url;
  }
}

TEST(WireUrl, EscapesWhatCannotStandInAUrlOnce) {
  struct Case {
    const char* given;
    const char* sent;
  };
  // A % followed by two hex digits counts as already escaped and stays, so %2F is kept, while %4
  // lacks a digit and becomes %254. Bytes outside ASCII are escaped one by one, and the fragment
  // is dropped.
  const Case cases[] = {
      {"https://h/a/../b?x=1&y=%2F", "https://h/a/../b?x=1&y=%2F"},
      {"https://h/a b/\xC3\xA9\t?q=\"{x}\"", "https://h/a%20b/%C3%A9%09?q=%22%7Bx%7D%22"},
      {"https://h/50%/%4", "https://h/50%25/%254"},
      {"https://h/p#frag ment", "https://h/p"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wire_url(c.given), c.sent) << c.given;
    EXPECT_EQ(wire_url(wire_url(c.given)), c.sent) << "escaping twice changes nothing";
  }
}

}  // namespace
}  // namespace corvane::net
