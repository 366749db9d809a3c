// The loopback end of sign-in, spoken to over a real socket as a browser would.
#include "auth/callback.h"

#include <gtest/gtest.h>

#include <future>

#include "auth/sign_in.h"
#include "support/loopback_client.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr const char* kState = "s7aTe-0123456789abcdef";

// The target goes in as it is, so tests must write any percent escapes themselves.
std::string get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// The wait runs on a thread of its own while the test acts as the browser. cancel_ is shared
// between the two, which is why it is atomic, and each test reads the outcome from waiting_ at
// most once.
class Callback : public ::testing::Test {
 protected:
  void SetUp() override {
    auto listener = bind_loopback();
    ASSERT_TRUE(listener) << listener.error();
    // Read before the next statement moves the listener into the task.
    port_ = listener->port();
    waiting_ = std::async(std::launch::async, [this, l = std::move(*listener)]() mutable {
      return await_callback(std::move(l), kState, pages_, cancel_);
    });
  }
  void TearDown() override {
    cancel_ = true;
    // A test that has called get() leaves the future invalid, and waiting on that is undefined.
    // Otherwise the task must end here, because it uses members of this fixture.
    if (waiting_.valid()) waiting_.wait();
  }

  std::string send(const std::string& request) {
    return test::loopback_exchange_whole(port_, request);
  }
  // A wait of zero only polls. Call it before waiting_.get(), while the future is still valid.
  bool still_waiting() { return waiting_.wait_for(0ms) == std::future_status::timeout; }

  // The texts contain characters special to HTML, so missing escaping would show in the answers.
  CallbackPages pages_{"Done & <b>dusted</b>", "Cancelled \"here\""};
  std::atomic<bool> cancel_{false};
  std::uint16_t port_ = 0;
  std::future<std::expected<std::optional<std::string>, std::string>> waiting_;
};

TEST_F(Callback, RequestsThatAreNotTheCallbackGetTheNotFoundPageAndTheWaitGoesOn) {
  // The longest code accepted. The list below adds one character to make 101, which is refused,
  // and the closing request sends exactly 100.
  const std::string code100(100, 'c');
  // Each request misses in one respect: path, state, method, a trailing slash, the code's length
  // or its absence, or a request line cut short.
  const std::string not_ours[] = {
      get("/favicon.ico"),
      get(std::string("/callback?state=wrong&code=abc")),
      get(std::string("/callback?state=") + kState + "x&code=abc"),
      "POST /callback?state=" + std::string(kState) + "&code=abc HTTP/1.1\r\n\r\n",
      get(std::string("/callback/?state=") + kState + "&code=abc"),
      get(std::string("/callback?state=") + kState + "&code=" + code100 + "c"),
      get(std::string("/callback?state=") + kState + "&code="),
      get(std::string("/callback?state=") + kState),
      "GET\r\n\r\n",
      "",
  };
  const std::string expected = browser_tab_answer("404 Not Found", "Not found.", false);
  for (const auto& request : not_ours) {
    EXPECT_EQ(send(request), expected) << request;
    EXPECT_TRUE(still_waiting()) << request;
  }
  // Here the code comes before the state, so the order of the parameters must not matter.
  EXPECT_EQ(send(get(std::string("/callback?code=") + code100 + "&state=" + kState)),
            browser_tab_answer("200 OK", pages_.done, true));
  auto result = waiting_.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, code100);
}

TEST_F(Callback, TheDonePageIsEscapedAndExactToTheByte) {
  // In a form value %2B is a plus and a bare plus is a space, so a%2Bb+c arrives as "a+b c".
  const auto answer = send(get(std::string("/callback?state=") + kState + "&code=a%2Bb+c"));
  // Spelled out instead of built with browser_tab_answer, which the other tests use for their
  // expected answers; a change in that helper is noticed here.
  const std::string body =
      "<!doctype html><meta charset=utf-8><title>Corvane</title><body "
      "style=\"margin:0;min-height:100vh;display:grid;place-items:center;background:#111215;"
      "color:#EDEDEF;font:16px system-ui,sans-serif\"><p "
      "style=\"max-width:32ch;text-align:center;line-height:1.5\">Done &amp; "
      "&lt;b&gt;dusted&lt;/b&gt;</p></body>";
  EXPECT_EQ(answer,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(body.size()) +
                "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
  auto result = waiting_.get();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "a+b c") << "the code is read as a form value";
}

TEST_F(Callback, AnErrorEndsTheWaitAsCancelledEvenWithACode) {
  const auto answer = send(get(std::string("/callback?state=") + kState + "&code=abc&error=x"));
  // The expected text is written already escaped and passed with false, while the done page is
  // passed raw with true.
  EXPECT_EQ(answer, browser_tab_answer("200 OK", "Cancelled &quot;here&quot;", false));
  auto result = waiting_.get();
  ASSERT_TRUE(result);
  // Cancelling is a success that holds no code, distinct from the error string of a failed wait.
  EXPECT_EQ(*result, std::nullopt);
}

TEST_F(Callback, CancelEndsTheWaitWithinAboutATenthOfASecond) {
  // A connection that never speaks is being read when the cancel comes.
  test::SilentConnection silent(port_);
  ASSERT_TRUE(silent.connected());
  // Gives the listener time to accept the silent connection and start reading from it.
  std::this_thread::sleep_for(150ms);
  const auto raised = std::chrono::steady_clock::now();
  cancel_ = true;
  ASSERT_EQ(waiting_.wait_for(2s), std::future_status::ready);
  // A tenth of a second when the machine is idle; the room is for a loaded one,
  // still far below the read timeout a missed cancel would wait out.
  EXPECT_LT(std::chrono::steady_clock::now() - raised, 1s);
  auto result = waiting_.get();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(send(get("/callback")), "") << "the listener is closed";
}

TEST_F(Callback, NeitherSilentNorResetNorOverlongConnectionsHoldUpTheCallback) {
  test::SilentConnection silent(port_);
  ASSERT_TRUE(silent.connected());
  test::SilentConnection reset(port_);
  ASSERT_TRUE(reset.connected());
  reset.reset();  // most likely before the listener takes it
  std::this_thread::sleep_for(250ms);

  // A request line longer than one read, cut inside the code: judging the
  // cut line would take "ccccc" for the code.
  const std::string head = std::string("GET /callback?state=") + kState + "&pad=";
  const std::string tail = "&code=";
  // With a head of 47 bytes and a tail of 6, the padding is 4,038, so byte 4,096 is the fifth "c".
  // The other fifteen and the HTTP version lie beyond the cut.
  const std::string overlong = head + std::string(4096 - head.size() - tail.size() - 5, 'p') +
                               tail + std::string(20, 'c') + " HTTP/1.1\r\n\r\n";
  // Returns once the listener has answered or reset it: judged by then.
  (void)test::loopback_exchange(port_, overlong);  // answered, or reset for the unread rest
  EXPECT_TRUE(still_waiting()) << "a line cut at 4,096 bytes is no callback";

  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(send(get(std::string("/callback?state=") + kState + "&code=abc")),
            browser_tab_answer("200 OK", pages_.done, true));
  // Held up by the silent one, it would take the whole read timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s) << "not held up by the silent one";
  auto result = waiting_.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "abc");
}

TEST(SignInPages, UnusableTextsGiveWayToTheBuiltInOnes) {
  const std::string limit(200, 'x');
  EXPECT_EQ(page_text(limit, "built-in"), limit);
  EXPECT_EQ(page_text(limit + "x", "built-in"), "built-in");
  EXPECT_EQ(page_text(std::string(100, 'e') + "\xC3\xA9", "built-in").size(), 102u)
      << "counted in characters";
  EXPECT_EQ(page_text("   \t ", "built-in"), "built-in");
  EXPECT_EQ(page_text("", "built-in"), "built-in");
  // Blank texts are replaced, but a usable one keeps its outer spaces.
  EXPECT_EQ(page_text(" ok ", "built-in"), " ok ");
}

TEST(BindLoopback, APortBrowsersRefuseIsSkipped) {
  // Stand in for a system that hands out a refused port first.
  std::optional<std::uint16_t> refused;
  int binds = 0;
  auto listener = bind_loopback([&]() -> platform::Result<platform::LoopbackListener> {
    if (++binds == 1) {
      // Several candidates, because some may be in use on the machine; the first that binds is
      // handed out as the system's choice.
      for (const int port : {6666, 6667, 6668, 6669, 6697, 10080}) {
        auto bound = platform::LoopbackListener::bind(static_cast<std::uint16_t>(port));
        if (!bound) continue;
        refused = static_cast<std::uint16_t>(port);
        return bound;
      }
    }
    // Port 0 lets the system pick. This serves the second call, and also the first if no candidate
    // could be bound.
    return platform::LoopbackListener::bind(0);
  });
  ASSERT_TRUE(listener) << listener.error();
  ASSERT_TRUE(refused) << "no refused port was free to bind";
  // One bind for the refused port and one for its replacement, so the search stops at the first
  // usable port.
  EXPECT_EQ(binds, 2);
  EXPECT_NE(listener->port(), *refused);
  EXPECT_FALSE(is_refused_port(listener->port()));
  // Binding the same port again works only once the first listener has let go of it.
  EXPECT_TRUE(platform::LoopbackListener::bind(*refused)) << "the refused listener was closed";
}

TEST(SignInAddress, TheAuthorizationRequestCarriesItsKeysInOrder) {
  // Compared as one string, so order and encoding both count: in the redirect address ":" becomes
  // %3A and "/" becomes %2F, and the device's space is %20, not a plus.
  EXPECT_EQ(
      authorization_url("https://members.example", "ch_-x", "st", "http://127.0.0.1:5123/callback"),
      "https://members.example/launcher/authorize?client_id=ag-launcher&response_type=code"
      "&code_challenge=ch_-x&code_challenge_method=S256&state=st"
      "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5123%2Fcallback&device=Windows%20PC");
}

}  // namespace
}  // namespace corvane
