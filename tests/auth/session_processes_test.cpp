// One session shared by several launcher processes at once, each renewing
// with the one stored refresh token: the real launcher, the development
// members area and a real keyring.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <nlohmann/json.hpp>
#include <thread>

#include "auth/session.h"
#include "platform/process.h"
#include "support/devserver.h"
#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/secret_store.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class SessionAcrossProcesses : public ::testing::Test {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends
  static void SetUpTestSuite() {
    test::use_test_secret_store();
    server_ = test::start_suite_server();
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "no dev server: " << *test::DevServer::missing();
    env_.set("CORVANE_MEMBERS_BASE", server_->http_base());
    env_.set("CORVANE_OPEN_WITH", CORVANE_TEST_BROWSER);
  }

  // A fresh session, signed in by a launcher process of its own.
  static void sign_in() {
    server_->account({{"approveAtOnce", true}});
    auto run = test::run_corvane({"call", "sign_in", R"({"pages":{"done":"","cancelled":""}})"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    server_->reset();
  }

  // The account status one headless call answers.
  static json account_status_call() {
    auto run = test::run_corvane({"call", "account_status"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return json::parse(run.out, nullptr, false);
  }

  // The refresh token each renewal asked the members area with.
  static std::vector<std::string> renewals() {
    std::vector<std::string> out;
    for (const auto& request : server_->requests()) {
      if (request["path"] != "/api/launcher/token") continue;
      out.push_back(json::parse(request["body"].get<std::string>())["refresh_token"]);
    }
    return out;
  }

  static std::size_t requests_to(const std::string& path) {
    std::size_t n = 0;
    for (const auto& request : server_->requests()) n += request["path"] == path;
    return n;
  }

  // Waits until the members area has seen a request to `path`.
  static void wait_for_request(const std::string& path) {
    for (int i = 0; i < 500 && requests_to(path) == 0; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_NE(requests_to(path), 0u) << "no request to " << path;
  }

  static std::optional<std::string> stored() {
    auto token = platform::read_credential(refresh_token_credential());
    EXPECT_TRUE(token) << token.error().text();
    return token ? *token : std::nullopt;
  }

  static inline std::unique_ptr<test::DevServer> server_;
  test::IsolatedHome home_;
};

TEST_F(SessionAcrossProcesses, ConcurrentRenewalsAgainstStrictRotationAllStaySignedIn) {
  sign_in();
  server_->account({{"rotation", "strict"}});
  std::vector<std::future<json>> calls;
  for (int i = 0; i < 20; ++i) calls.push_back(std::async(std::launch::async, account_status_call));
  for (auto& call : calls) {
    const auto status = call.get();
    EXPECT_EQ(status["signedIn"], true) << status;
    EXPECT_EQ(status["offline"], false) << status;
  }
  EXPECT_EQ(account_status_call()["signedIn"], true);

  // One at a time: each renewal spent the token the one before it stored.
  const auto spent = renewals();
  EXPECT_EQ(spent.size(), 21u);
  EXPECT_EQ(std::set<std::string>(spent.begin(), spent.end()).size(), spent.size());
}

TEST_F(SessionAcrossProcesses, ALauncherKilledRightAfterTheRenewalWasAnsweredComesBackOnlyWithGrace) {
  struct Case {
    const char* rotation;
    bool signed_in_after;
  };
  for (const auto& c : {Case{"grace", true}, Case{"strict", false}}) {
    SCOPED_TRACE(c.rotation);
    sign_in();
    server_->account({{"rotation", c.rotation},
                      {"answers", {{"/api/launcher/token", {{"holdSeconds", 10}}}}}});
    auto launcher = platform::start_process(CORVANE_EXE, {"call", "account_status"}, home_.home());
    ASSERT_TRUE(launcher) << launcher.error().text();
    // The token request shows in the log once the members area has renewed.
    for (int i = 0; i < 500 && renewals().empty(); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(renewals().size(), 1u) << "the launcher asked for a renewal";
    test::kill_program(*launcher);

    server_->account({{"rotation", c.rotation}});
    const auto status = account_status_call();
    EXPECT_EQ(status["signedIn"], c.signed_in_after) << status;
    const auto spent = renewals();
    ASSERT_EQ(spent.size(), 2u);
    EXPECT_EQ(spent[0], spent[1]) << "the next start renewed with the token it had stored";
    if (c.signed_in_after) {
      EXPECT_EQ(account_status_call()["signedIn"], true) << "and the successor it got works";
    }
  }
}

TEST_F(SessionAcrossProcesses, AnAccountRefusalLeavesASessionSignedInMeanwhileByAnotherLauncher) {
  sign_in();
  // The account answer keeps the first launcher waiting, then refuses it.
  server_->account(
      {{"answers",
        {{"/api/launcher/me", {{"status", 401}, {"reason", "other_pc"}, {"hangSeconds", 3}}}}}});
  auto refused = std::async(std::launch::async, [] {
    return test::run_corvane({"call", "account_status"});
  });
  ASSERT_NO_FATAL_FAILURE(wait_for_request("/api/launcher/me"));
  sign_in();  // the player, in another launcher, while the first one waits

  const auto run = refused.get();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto status = json::parse(run.out);
  EXPECT_EQ(status["signedIn"], false) << status;
  EXPECT_EQ(status["notice"], "error.signin.otherPc") << status;
  EXPECT_EQ(account_status_call()["signedIn"], true) << "the new session was not refused";
}

TEST_F(SessionAcrossProcesses, TheUninstallSignOutWaitsForARenewalAndEndsTheSessionItStored) {
  sign_in();
  // Strict, so that the token the launcher is renewing cannot be spent again.
  server_->account(
      {{"rotation", "strict"}, {"answers", {{"/api/launcher/token", {{"holdSeconds", 3}}}}}});
  auto renewing = std::async(std::launch::async, account_status_call);
  ASSERT_NO_FATAL_FAILURE(wait_for_request("/api/launcher/token"));
  server_->account({{"rotation", "strict"}});

  auto run = test::run_corvane({"--sign-out-on-uninstall"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  (void)renewing.get();
  const auto spent = renewals();
  ASSERT_EQ(spent.size(), 2u);
  EXPECT_NE(spent[1], spent[0]) << "the uninstaller renewed with the successor the launcher stored";
  EXPECT_EQ(requests_to("/api/launcher/signout"), 1u) << "and ended that session";
  EXPECT_EQ(stored(), std::nullopt);
}

}  // namespace
}  // namespace corvane
