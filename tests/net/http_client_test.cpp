// The HTTP client against the real development server over loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>

#include "common/throttle.h"
#include "net/http.h"
#include "net/pace.h"
#include "support/devserver.h"
#include "support/isolated_home.h"
#include "support/scoped_environment.h"

namespace corvane::net {
namespace {

using namespace std::chrono_literals;
using test::DevServer;

// The letters repeat after 26 bytes, so a byte's value depends on its position: offset 10 holds
// "k". Pieces that are lost, swapped or cut at the wrong place then show in a comparison.
std::string bytes_of(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>('a' + i % 26);
  return out;
}

// One development server serves the whole suite and is reset before each test, so the files, rules
// and request log of one test don't reach the next. The client is new for each test and has
// neither an extra CA nor a proxy.
class HttpClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a server the pointer stays null, which SetUp turns into a skip.
    if (!DevServer::missing()) server_ = new DevServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so server() and http() don't touch the
    // null pointer.
    if (server_ == nullptr) GTEST_SKIP() << "no dev server: " << *DevServer::missing();
    server_->reset();
  }

  static const DevServer& server() { return *server_; }
  static std::string http(const std::string& path) { return server_->http_base() + path; }

  std::unique_ptr<Client> client_ = make_client({user_agent(), "", ""});

 private:
  static inline DevServer* server_ = nullptr;
};

TEST_F(HttpClient, GetsASmallBodyWithStatusAndUserAgent) {
  server().put("/notice/index.json", R"({"notices":[]})");
  auto answer = client_->send(get(http("/notice/index.json"), 10s));
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status.text(), "200 OK");
  EXPECT_EQ(answer->body, R"({"notices":[]})");
  // The body {"notices":[]} is 14 bytes long.
  EXPECT_EQ(answer->content_length, 14u);
  EXPECT_EQ(answer->header("content-type"), "application/json");

  const auto log = server().requests();
  // One send must reach the server as exactly one request.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["path"], "/notice/index.json");
  EXPECT_EQ(log[0]["headers"]["user-agent"], "Corvane/0.2.1");
}

TEST_F(HttpClient, StreamsPiecesToTheSinkAndStopsWhenItSaysSo) {
  const std::string body = bytes_of(300'000);
  server().put("/files/big", body);

  std::string streamed;
  int pieces = 0;
  auto request = get(http("/files/big"), 10s);
  request.on_piece = [&](std::string_view piece) {
    streamed.append(piece);
    ++pieces;
    return true;
  };
  auto answer = client_->send(request);
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(streamed, body);
  // With a sink the body goes there and isn't collected a second time in the answer.
  EXPECT_TRUE(answer->body.empty());
  EXPECT_GT(pieces, 1);

  int calls = 0;
  // The first call returns true and the second false. The count staying at 2 shows that no piece
  // is delivered after the refusal.
  request.on_piece = [&](std::string_view) { return ++calls < 2; };
  auto stopped = client_->send(request);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, ErrorKind::stopped);
  EXPECT_EQ(calls, 2);
  // The head had arrived before the stop, so the error still carries its status.
  ASSERT_TRUE(stopped.error().status);
  EXPECT_EQ(stopped.error().status->code, 200);
}

TEST_F(HttpClient, HeadCheckSeesTheStatusBeforeAnyBody) {
  server().put("/files/big", bytes_of(100'000));
  server().misbehave({{"path", "/files/big"}, {"status", 403}});
  bool body_seen = false;
  auto request = get(http("/files/big"), 10s);
  // Returning false from the head check ends the request before the body is delivered.
  request.on_head = [](const Response& head) { return head.status.code != 403; };
  // The assignment yields true, so a piece that did arrive would be noted and wouldn't stop the
  // request by itself.
  request.on_piece = [&](std::string_view) { return body_seen = true; };
  auto answer = client_->send(request);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ErrorKind::stopped);
  EXPECT_EQ(answer.error().status->text(), "403 Forbidden");
  EXPECT_FALSE(body_seen);
}

TEST_F(HttpClient, HoldsBodiesToTheCap) {
  // Sets the real size of a body and the length the server declares against the cap, which is the
  // largest size still accepted. A declared length over the cap is refused from the head; an
  // undeclared one shows only while the body is read.
  struct Case {
    const char* name;
    std::size_t size;
    std::uint64_t cap;
    nlohmann::json rule;  // null: served as it is
    bool accepted;
    bool refused_before_body;
  };
  const Case cases[] = {
      {"exactly the cap", 4096, 4096, nullptr, true, false},
      {"declared one byte over", 4097, 4096, nullptr, false, true},
      {"undeclared and longer", 200'000, 50'000, {{"noLength", true}}, false, false},
      {"undeclared and within", 40'000, 50'000, {{"noLength", true}}, true, false},
      // Bytes past a declared length are no part of the answer: HTTP framing
      // ends the body where the declaration says.
      {"longer than declared", 4097, 4096, {{"declaredLength", 4096}}, true, false},
      {"declared within", 4096, 4096, {{"declaredLength", 4096}}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().reset();
    server().put("/capped", bytes_of(c.size));
    if (!c.rule.is_null()) {
      // The table is const, so the rule is copied before the path is added.
      auto rule = c.rule;
      rule["path"] = "/capped";
      server().misbehave(rule);
    }
    std::uint64_t delivered = 0;
    auto request = get(http("/capped"), 10s);
    request.max_bytes = c.cap;
    request.on_piece = [&](std::string_view piece) {
      delivered += piece.size();
      return true;
    };
    auto answer = client_->send(request);
    if (c.accepted) {
      ASSERT_TRUE(answer) << answer.error().text;
      // For a body longer than declared, 4097 bytes are on offer but 4096 are delivered, which
      // here is also the cap.
      EXPECT_EQ(delivered, std::min<std::uint64_t>(c.size, c.cap));
      continue;
    }
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, ErrorKind::too_large);
    // The sink may already have had pieces when the cap is passed, but not a byte beyond it, and
    // the error reports just what the sink was given.
    EXPECT_LE(delivered, c.cap);
    EXPECT_EQ(answer.error().received, delivered);
    if (c.refused_before_body) {
      EXPECT_EQ(delivered, 0u);
    }
  }
}

TEST_F(HttpClient, AsksForAByteRange) {
  const std::string body = bytes_of(1000);
  server().put("/packs/p1", body);
  auto request = get(http("/packs/p1"), 10s);
  // The range is an offset and a length, while the header names the last byte: 10 + 20 - 1 = 29.
  request.range = ByteRange{10, 20};
  auto answer = client_->send(request);
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status.text(), "206 Partial Content");
  EXPECT_EQ(answer->body, body.substr(10, 20));
  EXPECT_EQ(server().requests()[0]["range"], "bytes=10-29");

  // A server that ignores the range answers 200 with everything; telling the
  // two apart is the caller's business, so the client hands both over.
  server().misbehave({{"path", "/packs/p1"}, {"ignoreRange", true}});
  auto ignored = client_->send(request);
  ASSERT_TRUE(ignored) << ignored.error().text;
  EXPECT_EQ(ignored->status.code, 200);
  EXPECT_EQ(ignored->body, body);
}

TEST_F(HttpClient, ReportsTheStatusWithItsReasonPhrase) {
  server().put("/launcher/content/manifest.json", "{}");
  server().misbehave({{"path", "/launcher/content/manifest.json"}, {"status", 503}});
  std::string streamed;
  auto request = get(http("/launcher/content/manifest.json"), 10s);
  request.on_piece = [&](std::string_view piece) {
    streamed.append(piece);
    return true;
  };
  auto answer = client_->send(request);
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status.text(), "503 Service Unavailable");
  EXPECT_FALSE(answer->status.success());
  // A refusal's body is kept for the caller, never fed to the sink.
  EXPECT_TRUE(streamed.empty());
  EXPECT_FALSE(answer->body.empty());

  // An error status is still an answer, so send succeeds and the caller has to look at the status.
  auto missing = client_->send(get(http("/nothing/here"), 10s));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status.text(), "404 Not Found");
}

TEST_F(HttpClient, AnswersARedirectAsItIsAndNeverFollowsIt) {
  server().put("/moved", "old");
  server().put("/elsewhere", "new");
  server().misbehave({{"path", "/moved"}, {"location", http("/elsewhere")}});
  // The first rule names no status and the server answers 302. The POST gets a 307, which asks for
  // the same method and body at the new place, so following it would send the body there.
  server().misbehave({{"path", "/__dev/echo"}, {"location", http("/elsewhere")}, {"status", 307}});
  for (const auto& request :
       {get(http("/moved"), 10s), post_json(http("/__dev/echo"), "{}", 10s)}) {
    SCOPED_TRACE(request.url);
    auto answer = client_->send(request);
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->status.code, request.method == Method::get ? 302 : 307);
    EXPECT_EQ(answer->header("location"), http("/elsewhere"));
  }
  // The server's own record shows that the target wasn't asked for, which the answers alone
  // couldn't prove.
  for (const auto& seen : server().requests()) EXPECT_NE(seen["path"], "/elsewhere");
}

TEST_F(HttpClient, SendsTheRequestTargetEscapedOnceAndOtherwiseAsGiven) {
  struct Case {
    std::string path;  // after "/__dev/echo"
    std::string sent;
  };
  // Dot segments and existing escapes go out as they stand, down to the case of their digits.
  // Spaces, quotes, angle brackets and bytes outside ASCII are escaped. A "%" without two hex
  // digits after it becomes "%25", so "%zz" turns into "%25zz", and the fragment isn't sent.
  const Case cases[] = {
      {"/a/../b/./c", "/a/../b/./c"},
      {"/%7e/%2F?q=%41%2f", "/%7e/%2F?q=%41%2f"},
      {"/a b/\xC3\xA9?q=x y&r=\"<>\"", "/a%20b/%C3%A9?q=x%20y&r=%22%3C%3E%22"},
      {"/100%/x?p=%zz", "/100%25/x?p=%25zz"},
      {"/x?y=1#fragment", "/x?y=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto answer = client_->send(get(http("/__dev/echo" + c.path), 10s));
    ASSERT_TRUE(answer) << answer.error().text;
    ASSERT_EQ(answer->status.code, 200) << answer->body;
    EXPECT_EQ(nlohmann::json::parse(answer->body)["target"], "/__dev/echo" + c.sent);
  }
}

TEST_F(HttpClient, ReadsTheServersAnswerThroughAConnectProxy) {
#ifdef _WIN32
  // Open: under Wine the tunnel through the dev server's proxy times out
  // (WinHTTP, named proxy); not yet known whether Wine or the set-up is at fault.
  GTEST_SKIP() << "WinHTTP through the dev server's CONNECT proxy times out under Wine";
#endif
  server().put("/notice/index.json", R"({"notices":[]})");
  // This test needs a client of its own: the proxy carries https, and the server's certificate is
  // accepted only with its CA file.
  auto client = make_client({user_agent(), server().ca_file(), server().proxy()});
  const std::string base = server().https_base();

  auto found = client->send(get(base + "/notice/index.json", 10s));
  ASSERT_TRUE(found) << found.error().text;
  EXPECT_EQ(found->status.text(), "200 OK");
  EXPECT_EQ(found->content_length, 14u);
  EXPECT_EQ(found->body, R"({"notices":[]})");
  EXPECT_FALSE(found->header("Proxy-Agent")) << "the proxy's own answer is no part of it";

  // A refusal by the server inside the tunnel must come back as its 404, not as a failure of the
  // proxy.
  auto refused = client->send(get(base + "/nothing/here", 10s));
  ASSERT_TRUE(refused) << refused.error().text;
  EXPECT_EQ(refused->status.text(), "404 Not Found");
  EXPECT_EQ(refused->body, "not found\n");

  // A CONNECT request names host and port without a scheme, so the scheme is cut off to compare
  // with the logged path.
  const std::string tunnel = base.substr(std::string("https://").size());
  int tunnels = 0;
  for (const auto& seen : server().requests()) {
    if (seen["method"] == "CONNECT") tunnels += seen["path"] == tunnel;
  }
  // One is enough, since the second request may reuse the first one's connection and tunnel.
  EXPECT_GE(tunnels, 1) << "the requests went through the proxy";
}

TEST_F(HttpClient, DevServerRulesCanApplyToANumberOfAnswers) {
  server().put("/flaky", "fine");
  // The rule wears out after two answers. The three codes also show that the client doesn't retry
  // on a 500, as a hidden retry would use up the rule sooner.
  server().misbehave({{"path", "/flaky"}, {"status", 500}, {"times", 2}});
  std::vector<int> codes;
  for (int i = 0; i < 3; ++i) {
    auto answer = client_->send(get(http("/flaky"), 10s));
    ASSERT_TRUE(answer) << answer.error().text;
    codes.push_back(answer->status.code);
  }
  EXPECT_EQ(codes, (std::vector<int>{500, 500, 200}));
}

TEST_F(HttpClient, TimesOutOnASlowBody) {
  server().put("/slow", bytes_of(50'000));
  // At this rate the body would take ten seconds. Bytes keep arriving throughout, so the limit of
  // 700 ms has to cover the whole request and not just a silence between pieces.
  server().misbehave({{"path", "/slow"}, {"slowBytesPerSecond", 5'000}});
  const auto began = std::chrono::steady_clock::now();
  auto answer = client_->send(get(http("/slow"), 700ms));
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ErrorKind::timeout) << answer.error().text;
  // Slightly under 700 ms, to allow for clocks and timers that don't agree exactly.
  EXPECT_GE(took, 650ms);
  EXPECT_LT(took, 5s);
  EXPECT_GT(answer.error().received, 0u);
}

TEST_F(HttpClient, ReportsAConnectionCutMidBody) {
  server().put("/cut", bytes_of(5000));
  server().misbehave({{"path", "/cut"}, {"cutAfter", 1000}});
  auto answer = client_->send(get(http("/cut"), 10s));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ErrorKind::truncated) << answer.error().text;
  // The status was fine and 1000 of the 5000 bytes came, so the error must report both instead of
  // passing a short body off as whole.
  EXPECT_EQ(answer.error().received, 1000u);
  EXPECT_EQ(answer.error().status->code, 200);
}

TEST_F(HttpClient, PostsJsonWithBearerAndCustomHeader) {
  auto request = post_json(http("/__dev/echo"), R"({"grant_type":"refresh_token"})", 10s);
  request.bearer = "access-123";
  request.headers.push_back({"X-AG-PC", "pc-42"});
  auto answer = client_->send(request);
  ASSERT_TRUE(answer) << answer.error().text;
  const auto seen = nlohmann::json::parse(answer->body);
  EXPECT_EQ(seen["method"], "POST");
  EXPECT_EQ(seen["body"], R"({"grant_type":"refresh_token"})");
  // The bearer field holds the bare token; the client adds the scheme in front of it.
  EXPECT_EQ(seen["headers"]["authorization"], "Bearer access-123");
  EXPECT_EQ(seen["headers"]["x-ag-pc"], "pc-42");
  EXPECT_EQ(seen["headers"]["content-type"], "application/json");

  // An empty POST body still goes out as a POST.
  Request empty = post_json(http("/__dev/echo"), "", 10s);
  // This takes the body away altogether, which differs from an empty string in an optional field.
  empty.body.reset();
  auto bare = client_->send(empty);
  ASSERT_TRUE(bare) << bare.error().text;
  EXPECT_EQ(nlohmann::json::parse(bare->body)["method"], "POST");
}

TEST_F(HttpClient, TrustsTheDevelopmentCaOnlyWhenGivenIt) {
  server().put("/releases/index.json", R"({"schema":1})");
  const std::string url = server().https_base() + "/releases/index.json";

  auto with_ca = make_client({user_agent(), server().ca_file(), ""});
  auto answer = with_ca->send(get(url, 10s));
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->body, R"({"schema":1})");
  EXPECT_EQ(server().requests()[0]["scheme"], "https");

  // The same address through the fixture's client, which wasn't given the CA file, must fail.
  auto refused = client_->send(get(url, 10s));
  ASSERT_FALSE(refused);
  // A rejected certificate counts as a transport error, as no HTTP answer came about.
  EXPECT_EQ(refused.error().kind, ErrorKind::transport);
  EXPECT_NE(refused.error().text.find("certificate"), std::string::npos) << refused.error().text;
}

// A CA that signed nothing the dev server shows (its key is long gone).
constexpr const char* kOtherCa = R"(-----BEGIN CERTIFICATE-----
MIIBszCCAVmgAwIBAgIUb+0K4keucpPwylHDqa6uTCAGTtswCgYIKoZIzj0EAwIw
LjEsMCoGA1UEAwwjQ29ydmFuZSB0ZXN0IENBIHRoYXQgc2lnbmVkIG5vdGhpbmcw
IBcNMjYxMjE1MDMxMjI3WhgPMjEyNjExMjEwMzEyMjdaMC4xLDAqBgNVBAMMI0Nv
cnZhbmUgdGVzdCBDQSB0aGF0IHNpZ25lZCBub3RoaW5nMFkwEwYHKoZIzj0CAQYI
KoZIzj0DAQcDQgAEq9YdiZ59Ipq2pf6EkZO1IGiCw3uJzNK7wqLd56YxN5ykKTTJ
aDkkF0L10JjicywNjZAGODxtvB+f/6K+3LFioKNTMFEwHQYDVR0OBBYEFCQPqEHe
BwYn8Mt8tNLzyboiRLq1MB8GA1UdIwQYMBaAFCQPqEHeBwYn8Mt8tNLzyboiRLq1
MA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIgYmTBwfu32tfyptRF
0Rcuc7lkoyumGuMTbH+0F8BlSLACIQDUyc8jynQC0OgFoH1jO5ThkkFHNnk45H5M
nSYINsE1kA==
-----END CERTIFICATE-----
)";

// The CA file here can be read, so the client is built; the request then fails because the
// server's certificate has a different signer.
TEST_F(HttpClient, AnExtraCaTrustsOnlyWhatItSigned) {
  server().put("/releases/index.json", "{}");
  test::TempDir dir;
  const auto other = dir.path() / "other-ca.pem";
  test::write_text(other, kOtherCa);
  auto client = make_client({user_agent(), other.string(), ""});
  auto answer = client->send(get(server().https_base() + "/releases/index.json", 10s));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ErrorKind::transport);
  EXPECT_NE(answer.error().text.find("certificate"), std::string::npos) << answer.error().text;
  EXPECT_FALSE(answer.error().status) << "no answer of that server is read";
}

TEST_F(HttpClient, ServesSeveralThreadsAtOnce) {
  server().put("/shared", bytes_of(20'000));
  // Four threads add to the count, so it is atomic. They count successes, and the one check after
  // the joins expects 4 * 10 = 40.
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The threads hold references to locals and share one client, so they must be joined before
    // the test ends.
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        auto answer = client_->send(get(http("/shared"), 10s));
        if (answer && answer->body.size() == 20'000) ++good;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good, 40);
}

TEST_F(HttpClient, PacerHoldsTheBodyToTheLimit) {
  server().put("/paced", bytes_of(100'000));
  Throttle throttle;
  throttle.bytes_per_second = 200'000;
  // Filled in the head check, so the pace is measured from the start of the body and not from the
  // connection.
  std::optional<Pacer> pacer;
  std::uint64_t received = 0;
  auto request = get(http("/paced"), 10s);
  request.on_head = [&](const Response&) {
    pacer.emplace(&throttle);
    return true;
  };
  request.on_piece = [&](std::string_view piece) {
    received += piece.size();
    // The pacer is given the total so far, not the size of the piece. It holds up the sink, and
    // through it the reading of the body.
    pacer->after(received);
    return true;
  };
  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(client_->send(request));
  // 100,000 bytes at 200,000 per second take half a second; 450 ms leaves a little slack.
  EXPECT_GE(std::chrono::steady_clock::now() - began, 450ms);
}

TEST_F(HttpClient, ReportsAServerThatIsNotThere) {
  // Nothing listens on port 1 of the loopback.
  auto answer = client_->send(get("http://127.0.0.1:1/", 5s));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ErrorKind::transport);
  EXPECT_FALSE(answer.error().text.empty());
  // No answer began, so there is no status to read.
  EXPECT_FALSE(answer.error().status);
}

// A missing CA file doesn't show when the client is made. It comes out at each send as a build
// error, the second time as well as the first.
TEST(HttpClientBuild, AClientThatCannotBeBuiltFailsEveryRequestWithTheBuildersText) {
  auto client = make_client({user_agent(), "/nonexistent/ca.pem", ""});
  for (int i = 0; i < 2; ++i) {
    auto answer = client->send(get("http://127.0.0.1:1/", 1s));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, ErrorKind::build);
    // The system's own words for the missing file follow.
    EXPECT_TRUE(answer.error().text.starts_with("HTTP client: CA file /nonexistent/ca.pem: "))
        << answer.error().text;
    // The fixed beginning is 42 characters long, so a longer text must have a reason after it.
    EXPECT_GT(answer.error().text.size(), 42u) << answer.error().text;
  }
}

// Nothing listens on the loopback port used here, so a request that was tried would end as a
// transport error. The request kind shows that it was turned down beforehand.
TEST(HttpClientRequest, RefusesRequestsItCannotSend) {
  auto client = make_client({user_agent(), "", ""});
  Request no_timeout = get("http://127.0.0.1:1/", 0ms);
  Request empty_range = get("http://127.0.0.1:1/", 1s);
  // A length of 0 has no last byte to name: 5 + 0 - 1 would come before the start.
  empty_range.range = ByteRange{5, 0};
  Request wrapping_range = get("http://127.0.0.1:1/", 1s);
  // The last byte would be the maximum - 1 + 3 - 1, one past what 64 bits hold, and would wrap
  // round to 0.
  wrapping_range.range = ByteRange{std::numeric_limits<std::uint64_t>::max() - 1, 3};
  Request other_scheme = get("file:///etc/passwd", 1s);
  // Plain http leaves this machine in no build; release builds refuse it
  // everywhere (see the LoopbackHttp tests).
  Request plain_http = get("http://example.org/", 1s);
  Request injected_value = get("http://127.0.0.1:1/", 1s);
  // A line break in a value would end the header and turn the rest into another one. The next two
  // put the break in a header's name and, as a bare "\n", in the token.
  injected_value.headers.push_back({"X-AG-PC", "pc\r\nX-Injected: 1"});
  Request injected_name = get("http://127.0.0.1:1/", 1s);
  injected_name.headers.push_back({"X-Injected: 1\r\nX-AG-PC", "pc"});
  Request injected_token = get("http://127.0.0.1:1/", 1s);
  injected_token.bearer = "at-1\nX-Injected: 1";
  for (const auto* request : {&no_timeout, &empty_range, &wrapping_range, &other_scheme,
                              &plain_http, &injected_value, &injected_name, &injected_token}) {
    auto answer = client->send(*request);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, ErrorKind::request) << answer.error().text;
    // The error text must not repeat the refused value, since it may end up in a log.
    EXPECT_EQ(answer.error().text.find("X-Injected"), std::string::npos) << answer.error().text;
  }
}

#ifdef CORVANE_DEV
TEST_F(HttpClient, DevelopmentBuildsTakeTheExtraCaFromTheEnvironment) {
  server().put("/notice/index.json", "{}");
  // Must stay in scope while process_options() runs, as the options are taken from the environment
  // there.
  test::ScopedVariable ca("CORVANE_CA_FILE", server().ca_file());
  const auto options = process_options();
  EXPECT_EQ(options.user_agent, "Corvane/0.2.1");
  EXPECT_EQ(options.extra_ca_file, server().ca_file());
  // The client is a temporary that is gone after this line, while the answer is used further on.
  auto answer = make_client(options)->send(get(server().https_base() + "/notice/index.json", 10s));
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status.code, 200);
}
#endif

TEST(HttpClientShared, IsOneClientWithTheLaunchersUserAgent) {
  EXPECT_EQ(user_agent(), "Corvane/0.2.1");
  // Two calls must give the same object, so the addresses are compared.
  EXPECT_EQ(&shared_client(), &shared_client());
}

}  // namespace
}  // namespace corvane::net
