// The session against the development members area and a real keyring:
// renewals, refusals, an unreachable members area and sign-out.
#include "auth/session.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <thread>

#include "auth/sign_in.h"
#include "common/pc_id.h"
#include "log/log.h"
#include "support/devserver.h"
#include "support/isolated_home.h"
#include "support/secret_store.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The auth functions run inside the test process here, so auth_ holds the session in memory while
// the keyring entry outlives it. Giving auth_.session an empty Session therefore forces a renewal
// with the refresh token still stored, and the server's request log shows which calls left the
// process.
class AccountSession : public ::testing::Test {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends
  static void SetUpTestSuite() {
    test::use_test_secret_store();
    // One server serves the whole suite. A null pointer means none could be started, and SetUp
    // then skips each test.
    server_ = test::start_suite_server();
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "no dev server: " << *test::DevServer::missing();
    // reset() empties the request log but keeps the account switches, so the switches of the test
    // before are cleared separately by the next line.
    server_->reset();
    server_->account(json::object());
    env_.set("CORVANE_MEMBERS_BASE", server_->http_base());
    env_.set("CORVANE_OPEN_WITH", CORVANE_TEST_BROWSER);
    // Each test logs to a file in its own folder, so the checks on the end of the log see no lines
    // from other tests.
    log::start({false, log_file()});
    // The keyring outlives a test. A token left in it would let this one start signed in.
    ASSERT_TRUE(platform::delete_credential(refresh_token_credential()));
  }
  // Runs before logs_ is destroyed, so the logger is given an empty path while the folder still
  // exists.
  void TearDown() override { log::start({false, ""}); }

  std::string log_file() const { return (logs_.path() / "launcher.log").string(); }
  std::string log_text() const { return test::read_text(log_file()); }

  // Signs in through the real flow with the given switches, which stay in force afterwards. The
  // request log is emptied at the end because the code exchange also posts to /api/launcher/token
  // and would otherwise be counted as a renewal.
  void sign_in_with(json switches) {
    // Called with {}, switches is a null json, which this assignment turns into an object.
    switches["approveAtOnce"] = true;
    server_->account(switches);
    auto status = sign_in(auth_, shell_, {"", ""});
    ASSERT_TRUE(status) << status.error();
    ASSERT_TRUE(status->signed_in);
    server_->reset();
  }

  // The outer result says whether the keyring could be read, the inner optional whether it held a
  // token. A failed read is recorded as a test failure and then answers nullopt like an empty
  // keyring.
  static std::optional<std::string> stored() {
    auto token = platform::read_credential(refresh_token_credential());
    EXPECT_TRUE(token) << token.error().text();
    return token ? *token : std::nullopt;
  }

  static std::vector<json> requests_to(const std::string& path) {
    std::vector<json> out;
    for (const auto& request : server_->requests()) {
      if (request["path"] == path) out.push_back(request);
    }
    return out;
  }

  // Waits until the sign-in has opened the browser and waits for it.
  void wait_for_sign_in_start() const {
    // Polls for up to 500 * 20 ms = 10 s. The log line is the signal because sign_in blocks on
    // another thread until it ends.
    for (int i = 0; i < 500 && log_text().find("sign-in started") == std::string::npos; ++i) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(log_text().find("sign-in started"), std::string::npos);
  }

  static inline std::unique_ptr<test::DevServer> server_;
  test::IsolatedHome home_;  // the session lock file lives in its local data folder
  test::TempDir logs_;
  AuthState auth_;
  HeadlessShell shell_;
};

TEST_F(AccountSession, TheStatusComesFromTheMembersAreaAndTheTokenRequestCarriesThePcId) {
  // Ten characters more than the status keeps of a username: that one is cut to 40, while the
  // edition comes through at its full 50.
  const std::string fifty(50, 'n');
  sign_in_with({{"profile",
                 {{"edition", fifty},
                  {"username", fifty},
                  {"games", {{"hollow-tide", {{"editions", {"base"}}, {"tester", true}}}}}}}});
  auto status = account_status_json(account_status(auth_));
  EXPECT_EQ(status["signedIn"], true);
  EXPECT_EQ(status["edition"], fifty);
  EXPECT_EQ(status["username"], std::string(40, 'n'));
  EXPECT_EQ(status["membership"], nullptr);
  EXPECT_EQ(status["games"], Json::parse(R"({"hollow-tide":{"editions":["base"],"tester":true}})"));

  auth_.session = {};  // due for renewal
  (void)account_status(auth_);
  const auto tokens = requests_to("/api/launcher/token");
  // The sign-in's own token request was cleared from the log, so this one is the renewal forced
  // above.
  ASSERT_EQ(tokens.size(), 1u);
  ASSERT_TRUE(pc_id());
  EXPECT_EQ(tokens[0]["headers"]["x-ag-pc"], *pc_id());
  EXPECT_EQ(tokens[0]["headers"]["content-type"], "application/json");
  EXPECT_EQ(json::parse(tokens[0]["body"].get<std::string>())["grant_type"], "refresh_token");
  const auto me = requests_to("/api/launcher/me");
  ASSERT_FALSE(me.empty());
  EXPECT_TRUE(me[0]["headers"]["authorization"].get<std::string>().starts_with("Bearer at-"));
  // The account request is identified by its bearer token and leaves the PC id out.
  EXPECT_FALSE(me[0]["headers"].contains("x-ag-pc"));
}

TEST_F(AccountSession, AnAccessTokenIsKeptUntilAMinuteBeforeItExpires) {
  sign_in_with({{"expiresIn", 3600}});
  // The sign-in set the deadline to its own time plus 3600 - 60 = 3540 s. What is left can only be
  // less, and stays above 3539 s while under a second has passed since.
  const auto left = auth_.session.until - std::chrono::steady_clock::now();
  EXPECT_GT(left, 3539s);
  EXPECT_LE(left, 3540s);
  (void)account_status(auth_);
  (void)account_status(auth_);
  // Both calls were served with the access token already held.
  EXPECT_TRUE(requests_to("/api/launcher/token").empty());
}

TEST_F(AccountSession, AnyExpiryIsKeptWithinTheClocksReach) {
  constexpr std::uint64_t kYear = 365ull * 24 * 60 * 60;
  struct Case {
    std::uint64_t expires_in;
    // How long after storing the token still counts as usable.
    std::chrono::seconds kept;
  };
  // The lifetime is capped at a year, then a minute is taken off, and the result never goes below
  // zero: 30 gives 0 s, not -30 s, and kYear + 1 gives 31536000 - 60 = 31535940 s. The last two
  // values would overflow a clock that counts nanoseconds in 64 bits, and the largest turns
  // negative when converted to signed seconds, so the cap must come before any conversion.
  const Case cases[] = {
      {3600, 3540s},
      {30, 0s},
      {kYear + 1, std::chrono::seconds(kYear - 60)},
      {std::uint64_t{1} << 62, std::chrono::seconds(kYear - 60)},
      {std::numeric_limits<std::uint64_t>::max(), std::chrono::seconds(kYear - 60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expires_in);
    Session session;
    // The clock is read on both sides of the call. store_tokens reads it somewhere in between, so
    // the deadline must lie between the two sums, with no tolerance to choose.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(store_tokens(session, {"at-1", "rt-1", c.expires_in}));
    const auto after = std::chrono::steady_clock::now();
    EXPECT_GE(session.until, before + c.kept);
    EXPECT_LE(session.until, after + c.kept);
  }
}

TEST_F(AccountSession, AShortLivedAccessTokenIsRenewedOnEveryCallWithTheRefreshTokenRotated) {
  // 30 s is less than the minute taken off, so each token is already due when it arrives. Renewals
  // answer with the same short lifetime, which keeps this true for the later calls.
  sign_in_with({{"expiresIn", 30}});
  auto previous = stored();
  for (int call = 1; call <= 3; ++call) {
    EXPECT_TRUE(account_status(auth_).signed_in);
    // The count grows by exactly one per call: 1, 2, 3.
    EXPECT_EQ(requests_to("/api/launcher/token").size(), static_cast<std::size_t>(call));
    const auto now = stored();
    EXPECT_NE(now, previous) << "each renewal stores the new refresh token";
    previous = now;
  }
}

TEST_F(AccountSession, ConcurrentCallersWaitForOneRenewal) {
  sign_in_with({});
  auth_.session = {};
  // Set after the sign-in so that only the renewal is slowed. The one-second hang keeps it open
  // long enough for the other callers to arrive while it runs.
  server_->account({{"answers", {{"/api/launcher/token", {{"hangSeconds", 1}}}}}});
  std::vector<std::future<AccessOutcome>> callers;
  for (int i = 0; i < 4; ++i) {
    callers.push_back(
        std::async(std::launch::async, [this] { return current_access_token(auth_); }));
  }
  std::set<std::string> tokens;
  for (auto& caller : callers) {
    auto outcome = caller.get();
    ASSERT_TRUE(std::holds_alternative<AccessToken>(outcome));
    tokens.insert(std::get<AccessToken>(outcome).token);
  }
  // The callers that waited must take the token the first one fetched. With strict rotation a
  // second renewal using the same refresh token would be refused.
  EXPECT_EQ(tokens.size(), 1u);
  EXPECT_EQ(requests_to("/api/launcher/token").size(), 1u);
}

TEST_F(AccountSession, ARefusedRenewalSignsOutAndTellsThePageOnce) {
  struct Case {
    json answer;
    // The text in brackets at the end of the sign-out log line.
    std::string why;
    // The message key handed to the page, or null when no reason could be read from the refusal.
    Json notice;
    json spoil = nullptr;  // a misbehaviour rule for the token path
  };
  const Case cases[] = {
      {{{"status", 400}, {"reason", "session_limit"}},
       "session_limit",
       "error.signin.sessionLimit"},
      {{{"status", 400}, {"reason", "other_pc"}}, "other_pc", "error.signin.otherPc"},
      {{{"status", 400}, {"body", "this is not JSON"}}, "no reason given", nullptr},
      // The status decides before the body: too large or cut, a 400 is a refusal.
      {{{"status", 400}, {"reason", "session_limit"}},
       "no reason given",
       nullptr,
       {{"declaredLength", 64 * 1024 * 1024}}},
      {{{"status", 400}, {"reason", "session_limit"}},
       "no reason given",
       nullptr,
       {{"cutAfter", 5}, {"declaredLength", 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why + " " + c.spoil.dump());
    // account() replaces all switches, so this also removes the refusal set by the previous case,
    // which would make the code exchange fail. The 30 s lifetime makes the next status call renew
    // at once.
    sign_in_with({{"expiresIn", 30}});
    server_->account({{"answers", {{"/api/launcher/token", c.answer}}}});
    if (!c.spoil.is_null()) {
      auto rule = c.spoil;
      rule["path"] = "/api/launcher/token";
      server_->misbehave(rule);
    }
    auto first = account_status_json(account_status(auth_));
    EXPECT_EQ(first["signedIn"], false);
    EXPECT_EQ(first["offline"], false);
    EXPECT_EQ(first["notice"], c.notice);
    EXPECT_EQ(stored(), std::nullopt);
    // The log grows across the cases, so only its last line belongs to this one.
    EXPECT_TRUE(log_text().ends_with("[corvane_lib::auth][INFO] sign-in expired or was revoked (" +
                                     c.why + "); signed out\n"))
        << log_text();
    // The first status call used the notice up. This one finds no stored token and answers plainly
    // signed out.
    EXPECT_EQ(account_status_json(account_status(auth_))["notice"], nullptr);
    // Without an access token neither call had anything to ask the account path with.
    EXPECT_TRUE(requests_to("/api/launcher/me").empty());
  }
}

TEST_F(AccountSession, ARefusalDeletesOnlyTheRefreshTokenItRefused) {
  sign_in_with({{"expiresIn", 30}});
  server_->account({{"answers",
                     {{"/api/launcher/token",
                       {{"status", 400}, {"reason", "invalid_grant"}, {"hangSeconds", 1}}}}}});
  auto renewing = std::async(std::launch::async, [this] { return current_access_token(auth_); });
  // While the refused renewal is on its way, a launcher that takes no session
  // lock stores a session of its own.
  for (int i = 0; i < 250 && requests_to("/api/launcher/token").empty(); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  // The refusal is held back for a second, so this overwrites the very token being renewed. The
  // deletion that follows has to compare the stored value with the refused one: "rt-newer" differs
  // and stays.
  ASSERT_TRUE(platform::store_credential(refresh_token_credential(), "rt-newer"));
  // The caller is still told it is signed out. The newer session is not picked up by the call
  // whose own renewal was refused.
  EXPECT_TRUE(std::holds_alternative<SignedOut>(renewing.get()));
  EXPECT_EQ(stored(), "rt-newer");
}

TEST_F(AccountSession, AnUnreachableMembersAreaKeepsTheRefreshToken) {
  // A 503 keeps its own text even when its body is cut or too large.
  for (const json& spoil : {json(nullptr), json{{"cutAfter", 3}, {"declaredLength", 100}},
                            json{{"declaredLength", 64 * 1024 * 1024}}}) {
    SCOPED_TRACE(spoil.dump());
    // A token that is due at once sends the status call through the token path, where the 503
    // waits.
    sign_in_with({{"expiresIn", 30}});
    const auto token = stored();
    server_->account({{"answers", {{"/api/launcher/token", {{"status", 503}}}}}});
    if (!spoil.is_null()) {
      auto rule = spoil;
      rule["path"] = "/api/launcher/token";
      server_->misbehave(rule);
    }
    auto status = account_status(auth_);
    EXPECT_EQ(account_status_json(status), account_status_json(offline_status()));
    EXPECT_EQ(stored(), token);
    // The warning is built from the status line alone, so it reads the same for all three bodies.
    EXPECT_TRUE(
        log_text().ends_with("[corvane_lib::auth][WARN] members area unreachable: members "
                             "area answered 503 Service Unavailable\n"))
        << log_text();
  }
}

TEST_F(AccountSession, TheAccountAnswerDecidesBetweenOfflineAndSignedOut) {
  sign_in_with({});
  // Taken after the sign-in, so that any line the failing status call added would show as a
  // difference.
  const auto before = log_text();
  // Limited to one answer, so the rule is gone before the 401 below is tested.
  server_->misbehave({{"path", "/api/launcher/me"}, {"status", 500}, {"times", 1}});
  EXPECT_EQ(account_status_json(account_status(auth_)), account_status_json(offline_status()));
  EXPECT_EQ(log_text(), before) << "no warning for a broken account answer";
  EXPECT_TRUE(stored());

  // A 401 on the account path ends the session just as a refused renewal does: both the stored
  // refresh token and the access token in memory must go.
  server_->account(
      {{"answers", {{"/api/launcher/me", {{"status", 401}, {"reason", "other_pc"}}}}}});
  auto status = account_status_json(account_status(auth_));
  EXPECT_EQ(status["signedIn"], false);
  EXPECT_EQ(status["notice"], "error.signin.otherPc");
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_FALSE(auth_.session.access_token);
  EXPECT_TRUE(log_text().ends_with("[INFO] signed out by the members area (other_pc)\n"));

  // A 401 whose body is too large to read still signs out, with no reason.
  sign_in_with({});
  // The sign-in just above replaced the switches, so the 401 has to be set again.
  server_->account(
      {{"answers", {{"/api/launcher/me", {{"status", 401}, {"reason", "other_pc"}}}}}});
  server_->misbehave({{"path", "/api/launcher/me"}, {"declaredLength", 64 * 1024 * 1024}});
  status = account_status_json(account_status(auth_));
  EXPECT_EQ(status["signedIn"], false);
  // The answer did carry other_pc, but in a body too large to read, so the page gets no notice and
  // the log no reason.
  EXPECT_EQ(status["notice"], nullptr);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_TRUE(log_text().ends_with("[INFO] signed out by the members area (no reason given)\n"));
}

TEST_F(AccountSession, SignOutEndsTheSessionAtTheMembersAreaAndHere) {
  sign_in_with({});
  // Copied first, because sign_out clears the session it comes from.
  const auto access = *auth_.session.access_token;
  EXPECT_EQ(account_status_json(sign_out(auth_)), account_status_json(signed_out_status()));
  const auto signouts = requests_to("/api/launcher/signout");
  ASSERT_EQ(signouts.size(), 1u);
  EXPECT_EQ(signouts[0]["headers"]["authorization"], "Bearer " + access);
  EXPECT_EQ(signouts[0]["body"], "{}");
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_FALSE(auth_.session.access_token);
  EXPECT_TRUE(log_text().ends_with("[corvane_lib::auth][INFO] signed out\n"));
}

TEST_F(AccountSession, SignOutWithoutTheMembersAreaStillForgetsTheToken) {
  sign_in_with({});
  // With no access token in memory, sign_out would first have to renew, and the address below
  // answers nothing. The keyring entry must be deleted regardless.
  auth_.session = {};
  env_.set("CORVANE_MEMBERS_BASE", "http://127.0.0.1:1");
  EXPECT_EQ(account_status_json(sign_out(auth_)), account_status_json(signed_out_status()));
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(AccountSession, CancelInTheLauncherAnswersTheCurrentStatus) {
  env_.set("CORVANE_OPEN_WITH", "/bin/true");  // a browser that never comes back
  auto waiting = std::async(std::launch::async, [this] {
    return sign_in(auth_, shell_, {"", ""});
  });
  // Makes sure the cancel meets a sign-in that is already waiting. One sent earlier takes the
  // other path, tested below.
  wait_for_sign_in_start();
  cancel_sign_in(auth_);
  ASSERT_EQ(waiting.wait_for(1s), std::future_status::ready);
  auto status = waiting.get();
  ASSERT_TRUE(status) << status.error();
  // A cancel is a normal result carrying the current status, not an error.
  EXPECT_FALSE(status->signed_in);
  EXPECT_TRUE(log_text().ends_with("[INFO] sign-in cancelled or timed out\n"));
}

TEST_F(AccountSession, ACancelThatArrivesJustBeforeTheSignInStartsSticks) {
  env_.set("CORVANE_OPEN_WITH", "/bin/true");  // a browser that never comes back
  // No sign-in is running yet, so the request has to be remembered in auth_ until one starts.
  cancel_sign_in(auth_);
  auto waiting = std::async(std::launch::async, [this] {
    return sign_in(auth_, shell_, {"", ""});
  });
  const bool ended = waiting.wait_for(5s) == std::future_status::ready;
  // The destructor of a future from std::async blocks until its thread ends, so returning early
  // would not help by itself.
  if (!ended) cancel_sign_in(auth_);  // so that a failure does not wait out the sign-in limit
  ASSERT_TRUE(ended) << "the early cancel was lost";
  auto status = waiting.get();
  ASSERT_TRUE(status) << status.error();
  EXPECT_FALSE(status->signed_in);

  // Spent by the sign-in it ended: the next one waits for the browser.
  auto next = std::async(std::launch::async, [this] { return sign_in(auth_, shell_, {"", ""}); });
  // Still waiting after half a second shows that the remembered cancel was consumed. Had it stayed
  // set, this sign-in would have ended at once like the first.
  EXPECT_EQ(next.wait_for(500ms), std::future_status::timeout);
  cancel_sign_in(auth_);
  ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace corvane
