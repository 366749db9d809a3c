// Sign-in and the uninstall sign-out as the player and the uninstaller meet
// them: the real launcher, the stand-in browser, the development members area
// and a real keyring.
#include "auth/sign_in.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "auth/session.h"
#include "net/http.h"
#include "support/devserver.h"
#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/secret_store.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// The texts for the page the browser lands on. They are short and distinct so that the browser's
// record shows which of the two was served.
constexpr const char* kPages = R"({"pages":{"done":"ok","cancelled":"no"}})";

// True when some file under `folder` holds `text`.
bool found_under(const fs::path& folder, const std::string& text) {
  // Compares raw bytes in every regular file, subfolders included, so it finds only text stored
  // unencoded and in one piece.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && test::read_text(entry.path()).find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Each launcher runs as a process of its own and gets its settings through the environment.
// Nothing in its memory can be inspected, so the tests judge it by exit code, output, log,
// keyring, the browser's record and the requests the server saw.
class SignIn : public ::testing::Test {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends
  static void SetUpTestSuite() {
    // Keeps the address of the store's folder, so that a test can search the keyring's own files.
    keyring_ = &test::use_test_secret_store();
    server_ = test::start_suite_server();
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "no dev server: " << *test::DevServer::missing();
    server_->reset();
    // The default for these tests is a sign-in approved without a decision page. account()
    // replaces all switches, so a test that sets others has to repeat this one to keep it.
    server_->account({{"approveAtOnce", true}});
    env_.set("CORVANE_MEMBERS_BASE", server_->http_base());
    env_.set("CORVANE_OPEN_WITH", CORVANE_TEST_BROWSER);
    env_.set("CORVANE_TEST_BROWSER_RECORD", record_.string());
    ASSERT_TRUE(platform::delete_credential(refresh_token_credential()));
  }

  static std::optional<std::string> stored() {
    // An unreadable keyring fails the test here. The nullopt that follows would otherwise pass for
    // a deleted token.
    auto token = platform::read_credential(refresh_token_credential());
    EXPECT_TRUE(token) << token.error().text();
    return token ? *token : std::nullopt;
  }

  // No record file means the browser has not written one yet, which reads as empty text.
  std::string browser_saw() const { return fs::exists(record_) ? test::read_text(record_) : ""; }

  static std::size_t count(const std::string& path) {
    std::size_t n = 0;
    for (const auto& request : server_->requests()) n += request["path"] == path;
    return n;
  }

  static inline const fs::path* keyring_ = nullptr;
  static inline std::unique_ptr<test::DevServer> server_;
  test::IsolatedHome home_;
  test::TempDir browser_;
  // Built from browser_, so it must stay declared after it: members are initialised in order of
  // declaration.
  fs::path record_ = browser_.path() / "record.txt";
};

TEST_F(SignIn, TheBrowserRoundTripSignsInAndTheRefreshTokenIsOnlyInTheKeyring) {
  // Both calls run in one launcher, and each prints its answer on a line of its own. The first
  // line is the sign-in's.
  auto run = test::run_corvane({"call", "sign_in", kPages, "account_status"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto first_line = run.out.substr(0, run.out.find('\n'));
  EXPECT_EQ(json::parse(first_line),
            json::parse(R"({"signedIn":true,"edition":"deluxe","membership":"Patron",)"
                        R"("username":"dev-player","offline":false,)"
                        R"("games":{"hollow-tide":{"editions":["base","deluxe"],"tester":false}},)"
                        R"("notice":null})"));
  // The browser followed the redirect back to the launcher and was served the page with the "done"
  // text.
  EXPECT_TRUE(browser_saw().starts_with("200 OK\n")) << browser_saw();
  EXPECT_NE(browser_saw().find(">ok</p>"), std::string::npos) << browser_saw();

  const auto token = stored();
  ASSERT_TRUE(token);
  EXPECT_TRUE(token->starts_with("rt-"));
  EXPECT_FALSE(found_under(home_.home(), *token)) << "settings, logs and caches";
  EXPECT_FALSE(found_under(*keyring_, *token)) << "the keyring's files are encrypted";
  // Neither stream may show the token, whatever the calls print.
  EXPECT_EQ((run.out + run.err).find(*token), std::string::npos);
  const auto log = test::read_text(home_.log_file());
  EXPECT_NE(log.find("[corvane_lib::auth][INFO] sign-in started\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[corvane_lib::auth][INFO] signed in\n"), std::string::npos) << log;
  // Access tokens from the development server begin with "at-", so the prefix stands for all of
  // them. A log message with those three characters inside another word would fail here too.
  EXPECT_EQ(log.find("at-"), std::string::npos) << "no access token in the log";

  const auto exchange = server_->requests();
  const auto token_request = std::find_if(exchange.begin(), exchange.end(), [](const json& r) {
    return r["path"] == "/api/launcher/token";
  });
  ASSERT_NE(token_request, exchange.end());
  const auto grant = json::parse((*token_request)["body"].get<std::string>());
  EXPECT_EQ(grant["grant_type"], "authorization_code");
  // The shortest verifier PKCE accepts, and the length of 32 bytes in base64url without padding:
  // 256 bits / 6, rounded up, is 43.
  EXPECT_EQ(grant["code_verifier"].get<std::string>().size(), 43u);
  // The port differs from run to run, so only the part before it is fixed.
  EXPECT_TRUE(grant["redirect_uri"].get<std::string>().starts_with("http://127.0.0.1:"));
}

TEST_F(SignIn, TheDecisionPageCanBeAnsweredEitherWay) {
  // Without approveAtOnce the server shows its decision page, and the browser approves unless told
  // otherwise.
  server_->account(json::object());
  auto run = test::run_corvane({"call", "sign_in", kPages});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(json::parse(run.out)["signedIn"], true);

  // A cancelled sign-in answers the current status, so a token left from the first run would make
  // the second one report signed in.
  ASSERT_TRUE(platform::delete_credential(refresh_token_credential()));
  env_.set("CORVANE_TEST_BROWSER_CHOICE", "cancel");
  run = test::run_corvane({"call", "sign_in", kPages});
  env_.unset("CORVANE_TEST_BROWSER_CHOICE");
  // Cancelling is not a failure: the launcher exits with 0 and answers signed out.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(json::parse(run.out)["signedIn"], false);
  EXPECT_NE(browser_saw().find(">no</p>"), std::string::npos) << browser_saw();
  EXPECT_NE(test::read_text(home_.log_file()).find("sign-in cancelled or timed out"),
            std::string::npos);
  EXPECT_EQ(count("/api/launcher/token"), 1u) << "only the first sign-in exchanged a code";
}

TEST_F(SignIn, ExchangeFailuresAnswerTheirKeysAndStoreNothing) {
  struct Case {
    json answer;
    // The whole of stderr without its newline: a message key, followed for some errors by a bar
    // and the detail.
    std::string error;
    json spoil = nullptr;  // a misbehaviour rule for the token path
  };
  // Announces a 64 MiB body, more than the launcher is willing to read.
  const json too_large = {{"declaredLength", 64 * 1024 * 1024}};
  // Promises 100 bytes but ends after 4.
  const json cut = {{"cutAfter", 4}, {"declaredLength", 100}};
  // The status decides first. A 400 means the code has expired, whatever its body looks like, and
  // a 503 means offline with the status as detail. A 200 still counts as offline when the answer
  // lacks a refresh token.
  const Case cases[] = {
      {{{"status", 400}, {"reason", "invalid_grant"}}, "error.signin.expired"},
      {{{"status", 400}, {"body", "nope"}}, "error.signin.expired"},
      {{{"status", 400}, {"reason", "invalid_grant"}}, "error.signin.expired", too_large},
      {{{"status", 400}, {"reason", "invalid_grant"}}, "error.signin.expired", cut},
      {{{"status", 503}}, "error.signin.offline|members area answered 503 Service Unavailable"},
      {{{"status", 503}},
       "error.signin.offline|members area answered 503 Service Unavailable",
       too_large},
      {{{"status", 200}, {"body", R"({"access_token":"a"})"}},
       "error.signin.offline|the token answer has no text \"refresh_token\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.dump() + " " + c.spoil.dump());
    server_->reset();
    server_->account({{"approveAtOnce", true}, {"answers", {{"/api/launcher/token", c.answer}}}});
    if (!c.spoil.is_null()) {
      auto rule = c.spoil;
      rule["path"] = "/api/launcher/token";
      server_->misbehave(rule);
    }
    auto run = test::run_corvane({"call", "sign_in", kPages});
    EXPECT_EQ(run.exit_code, 1) << c.error;
    EXPECT_EQ(run.err, c.error + "\n");
    // Matters most for the last case, where an access token did arrive: half an answer must not
    // leave a session behind.
    EXPECT_EQ(stored(), std::nullopt);
  }
}

TEST_F(SignIn, TheMembersAreaSendsCodesOnlyToTheLoopbackCallback) {
  // The development members area documents what the real one must check.
  const auto client = net::make_client({net::user_agent(), "", ""});
  const auto authorize = [&](const std::string& redirect_uri) {
    // The redirect has to come back as the answer itself, since its status and location are
    // checked below. Nothing listens at the callback addresses to follow it to.
    return client->send(net::get(
        authorization_url(server_->http_base(), std::string(43, 'c'), "st", redirect_uri), 10s));
  };
  struct Case {
    std::string redirect_uri;
    bool accepted;
  };
  // Several refused entries begin with the right host and end in /callback, so comparing the start
  // and end of the text is not enough. In the one with 1@, everything before the @ is user info
  // and the real host comes after it. 65535 is the highest port and 65536 one too many; an empty
  // port and a hexadecimal one are refused as well.
  const Case cases[] = {
      {"http://127.0.0.1:5123/callback", true},
      {"http://127.0.0.1:65535/callback", true},
      {"http://127.0.0.1:1@evil.example/callback", false},
      {"http://user@127.0.0.1:5123/callback", false},
      {"http://127.0.0.1:5123/evil/callback", false},
      {"http://127.0.0.1:5123/callback?next=/callback", false},
      {"http://127.0.0.1:5123/callback/callback", false},
      {"http://127.0.0.1:65536/callback", false},
      {"http://127.0.0.1:/callback", false},
      {"http://127.0.0.1:0x50/callback", false},
      {"http://127.0.0.1.evil.example:80/callback", false},
      {"https://127.0.0.1:5123/callback", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirect_uri);
    auto answer = authorize(c.redirect_uri);
    ASSERT_TRUE(answer) << answer.error().text;
    // A refusal must be a plain 400. A redirect carrying an error would still send the browser to
    // the unwanted address.
    if (!c.accepted) {
      EXPECT_EQ(answer->status.code, 400) << answer->body;
      continue;
    }
    EXPECT_EQ(answer->status.code, 302) << answer->body;
    EXPECT_TRUE(answer->header("location").value_or("").starts_with(c.redirect_uri + "?state=st"));
  }
}

TEST_F(SignIn, WithoutASecretStoreSignInFailsAndNothingIsWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "the Credential Manager cannot be taken away from a Windows test run";
#endif
  const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Points at a socket that does not exist, so the launcher finds no session bus and thus no
  // secret store.
  env_.set("DBUS_SESSION_BUS_ADDRESS",
                     "unix:path=" + (browser_.path() / "no-bus").string());
  auto run = test::run_corvane({"call", "sign_in", kPages});
  // Put back before stored() is called, because that reads the keyring from this process and needs
  // the working bus.
  env_.set("DBUS_SESSION_BUS_ADDRESS", bus);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "error.signin.credentialManager\n");
  EXPECT_EQ(stored(), std::nullopt);
  // The log, and the empty file other launcher processes lock the session by.
  for (const auto& entry : fs::recursive_directory_iterator(home_.home())) {
    const auto name = entry.path().filename();
    EXPECT_FALSE(entry.is_regular_file() && name != "launcher.log" && name != "session.lock")
        << entry.path();
  }
}

TEST_F(SignIn, TheUninstallSignOutEndsTheSessionAndDeletesTheToken) {
  ASSERT_EQ(test::run_corvane({"call", "sign_in", kPages}).exit_code, 0);
  ASSERT_TRUE(stored());
  // Clears the sign-in's own token request, so the counts below belong to the uninstall run alone.
  server_->reset();
  auto run = test::run_corvane({"--sign-out-on-uninstall"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Access tokens live only in memory, so this new process has to renew once before it can end the
  // session at the members area.
  EXPECT_EQ(count("/api/launcher/token"), 1u);
  EXPECT_EQ(count("/api/launcher/signout"), 1u);
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SignIn, TheUninstallSignOutGivesUpOnAMembersAreaThatHangs) {
  ASSERT_EQ(test::run_corvane({"call", "sign_in", kPages}).exit_code, 0);
  // Set after the sign-in, whose code exchange goes to the same path and would hang as well.
  server_->account({{"answers", {{"/api/launcher/token", {{"hangSeconds", 30}}}}}});
  // The release budget is 10 s; a development build may be given less.
  env_.set("CORVANE_UNINSTALL_WAIT_MS", "1000");
  const auto began = std::chrono::steady_clock::now();
  auto run = test::run_corvane({"--sign-out-on-uninstall"});
  const auto took = std::chrono::steady_clock::now() - began;
  // Giving up on the members area is not reported as a failure.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The clock started before the process did, so the full 1000 ms wait lies inside the measured
  // time. A launcher that skipped the request would finish sooner; the 50 ms allow for timer
  // inaccuracy.
  EXPECT_GE(took, 950ms);
  // Room for starting a development launcher on a loaded machine (seconds
  // alone), still short of the members area's 30 s hang.
  EXPECT_LT(took, 25s);
  // The renewal never got an answer, yet the token is gone from this PC.
  EXPECT_EQ(stored(), std::nullopt);
}

}  // namespace
}  // namespace corvane
