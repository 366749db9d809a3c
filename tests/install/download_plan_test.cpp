// Download plans from the development members area, for a signed-in account
// and releases made by the publishing tool.
#include "install/download_plan.h"

#include <gtest/gtest.h>

#include "auth/session.h"
#include "auth/sign_in.h"
#include "crypto/hash.h"
#include "log/log.h"
#include "install/manifest_fetch.h"
#include "publish/game_release.h"
#include "support/devserver.h"
#include "support/isolated_home.h"
#include "support/minisign_tool.h"
#include "support/secret_store.h"

namespace corvane {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Steers one development server, shared by the whole suite, and checks what request_plan and
// fetch_manifest make of its answers. A test calls sign_in_now when it needs an account and
// publish when it needs a real release, then shapes the answers through server_->plan. The
// manifest test goes on from the plan's link to the body behind it, checked with the key that
// publish left in public_key_. SetUp resets the server and deletes the stored refresh token, so
// neither steering nor a sign-in carries over between tests.
class DownloadPlan : public ::testing::Test {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends
  // The secret store is switched first, because SetUp already deletes a credential and would
  // otherwise reach the real store.
  static void SetUpTestSuite() {
    test::use_test_secret_store();
    server_ = test::start_suite_server();
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    // The skip returns from SetUp at once, so nothing below uses a null server_; TearDown still
    // runs and must not need one.
    if (server_ == nullptr) GTEST_SKIP() << "no dev server: " << *test::DevServer::missing();
    server_->reset();
    server_->plan(json::object());
    env_.set("CORVANE_MEMBERS_BASE", server_->http_base());
    env_.set("CORVANE_OPEN_WITH", CORVANE_TEST_BROWSER);
    log::start({false, (logs_.path() / "launcher.log").string()});
    // This must also succeed when nothing is stored, as after a test that never signed in.
    ASSERT_TRUE(platform::delete_credential(refresh_token_credential()));
  }
  // Runs before the members are destroyed, so the log no longer points into logs_ when that goes.
  void TearDown() override { log::start({false, ""}); }

  void sign_in_now() {
    server_->account({{"approveAtOnce", true}});
    auto status = sign_in(auth_, shell_, {"", ""});
    ASSERT_TRUE(status && status->signed_in);
  }

  // A release of "hollow" published into the server's games folder.
  void publish(const std::string& label) {
    const fs::path source = work_.path() / ("game-" + label);
    fs::create_directories(source);
    // The label is part of the program's bytes, so two releases in one test differ in content and
    // hash.
    test::write_text(source / "Game.exe", "program " + label);
    const auto keys = test::minisign_keys(work_.path(), "studio-" + label);
    auto key = publish::parse_secret_key(test::read_text(keys.secret_file));
    ASSERT_TRUE(key) << key.error();
    auto made = publish::build_game_release(source, server_->data() / "games",
                                            {"hollow", "base", label, "win64", "Game.exe"}, *key,
                                            "test");
    ASSERT_TRUE(made) << made.error();
    auto public_key = signature::parse_public_key(test::read_text(keys.public_file));
    ASSERT_TRUE(public_key) << public_key.error();
    // Each call makes a new key pair and overwrites this, so after two calls it only fits the
    // release published last.
    public_key_ = *public_key;
  }

  signature::PublicKey public_key_;

  static inline std::unique_ptr<test::DevServer> server_;
  test::TempDir logs_;
  test::TempDir work_;
  AuthState auth_;
  HeadlessShell shell_;
};

TEST_F(DownloadPlan, RefusalsBecomeTheirErrorKeys) {
  sign_in_now();
  struct Case {
    int status;
    const char* reason;
    const char* key;
  };
  // The status alone does not decide the key: 404 and 429 each appear with two reasons and two
  // results. Where the offline key is used, the status text follows it after a bar.
  const Case cases[] = {
      {401, "", "error.install.signIn"},
      {403, "no_access", "error.install.noAccess"},
      {404, "repair_unavailable", "error.repair.unavailable"},
      {404, "", "error.install.noRelease"},
      {426, "launcher_outdated", "error.install.launcherOutdated"},
      {429, "download_limit", "error.install.limit"},
      {429, "slow_down", "error.install.offline|the members area answered 429 Too Many Requests"},
      {503, "", "error.install.offline|the members area answered 503 Service Unavailable"},
  };
  for (const Case& c : cases) {
    server_->plan({{"refuse", {{"status", c.status}, {"error", c.reason}}}});
    auto plan = request_plan(auth_, {"hollow", "base", std::nullopt, false, true});
    ASSERT_FALSE(plan) << c.status;
    EXPECT_EQ(plan.error(), c.key) << c.status << " " << c.reason;
  }
  // The player's key drops the server's reason, so the log has to keep both the status and the
  // reason.
  EXPECT_NE(test::read_text(logs_.path() / "launcher.log")
                .find("download plan for hollow refused: 404 Not Found repair_unavailable"),
            std::string::npos);
  // Refusals leave the session alone.
  server_->plan(json::object());
  // This test publishes nothing, so a signed-in account gets noRelease; signIn here would mean
  // that the 401 in the loop had ended the session.
  EXPECT_EQ(request_plan(auth_, {"hollow", "base", std::nullopt, false, false}).error(),
            "error.install.noRelease");
}

TEST_F(DownloadPlan, APlanNamesTheReleaseAndLinksToItsManifestAndPacks) {
  publish("1.0.0b");
  publish("1.0.1b");
  sign_in_now();
  server_->reset();
  // The values are game, edition, installed label, repair and download, in the order of the body
  // checked below.
  auto plan = request_plan(auth_, {"hollow", "base", "1.0.0b", false, true});
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_FALSE(plan->up_to_date);
  ASSERT_TRUE(plan->release);
  EXPECT_EQ(plan->release->label, "1.0.1b");
  EXPECT_EQ(plan->release->release_version, "1.0.1");
  ASSERT_TRUE(plan->manifest && plan->installed);
  EXPECT_EQ(plan->installed->label, "1.0.0b");
  const fs::path served = server_->data() / "games" / "manifests" / "hollow" / "1.0.1b.json";
  // Hash and signature are compared with the files on the server's disk; the link carries the
  // signature's full text, not its address.
  EXPECT_EQ(plan->manifest->sha256, crypto::sha256_hex(test::read_text(served)));
  EXPECT_EQ(plan->manifest->signature, test::read_text(served.string() + ".minisig"));
  EXPECT_FALSE(plan->packs.empty());

  const json sent = server_->requests().back();
  EXPECT_EQ(sent["path"], "/api/launcher/plan");
  // Compared as text, so the order of the members counts too.
  EXPECT_EQ(sent["body"],
            R"({"game":"hollow","edition":"base","installed":"1.0.0b","repair":false,"download":true})");
  EXPECT_FALSE(sent["headers"].contains("x-ag-pc"));
  EXPECT_TRUE(sent["headers"]["authorization"].get<std::string>().starts_with("Bearer "));

  auto current = request_plan(auth_, {"hollow", "base", "1.0.1b", false, false});
  ASSERT_TRUE(current) << current.error();
  EXPECT_TRUE(current->up_to_date);
  auto repair = request_plan(auth_, {"hollow", "base", "1.0.0b", true, true});
  ASSERT_TRUE(repair && repair->release) << repair.error();
  EXPECT_EQ(repair->release->label, "1.0.0b") << "a repair puts back what is installed";
  // The account now owns only the deluxe edition, so asking for base is refused although the
  // release exists.
  server_->plan({{"entitled", {{"hollow", {"deluxe"}}}}});
  EXPECT_EQ(request_plan(auth_, {"hollow", "base", std::nullopt, false, false}).error(),
            "error.install.noAccess");
}

TEST_F(DownloadPlan, TheLinkedManifestIsCheckedByItsHashBeforeItsSignature) {
  publish("2.0.0b");
  sign_in_now();
  auto plan = request_plan(auth_, {"hollow", "base", std::nullopt, false, true});
  ASSERT_TRUE(plan && plan->manifest) << plan.error();
  const PlanLink link = *plan->manifest;
  auto fetched = fetch_manifest(server_->http_base(), link, public_key_);
  ASSERT_TRUE(fetched) << fetched.error().text();
  EXPECT_EQ(fetched->manifest.label, "2.0.0b");
  EXPECT_EQ(crypto::sha256_hex(fetched->body), link.sha256);
  EXPECT_EQ(fetched->signature, link.signature);

  struct Case {
    const char* name;
    PlanLink link;
    update::UpdateErrorKind kind;
    std::string starts;
  };
  PlanLink other_hash = link;
  // Swaps the first digit for one that surely differs, '0' for '1' and anything else for '0', so
  // the hash stays well formed but matches no longer.
  other_hash.sha256[0] = other_hash.sha256[0] == '0' ? '1' : '0';
  other_hash.signature = "not a signature";  // never looked at
  PlanLink other_signature = link;
  // The hash is still right here, so the check gets as far as the signature and fails there.
  other_signature.signature = link.signature.substr(0, link.signature.size() / 2);
  PlanLink missing = link;
  missing.url += "-gone";
  const Case cases[] = {
      {"another body", other_hash, update::UpdateErrorKind::Manifest,
       "not the one the members area registered"},
      {"a damaged signature", other_signature, update::UpdateErrorKind::Manifest, "bad signature file: "},
      {"no manifest", missing, update::UpdateErrorKind::Download, "HTTP 404"},
  };
  for (const Case& c : cases) {
    auto refused = fetch_manifest(server_->http_base(), c.link, public_key_);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().kind, c.kind) << c.name;
    EXPECT_TRUE(refused.error().message.starts_with(c.starts)) << c.name << ": " << refused.error().message;
  }
  // A body cut short is a failed download, not a manifest that is wrong.
  server_->misbehave({{"path", link.url}, {"cutAfter", 10}});
  // Ten bytes would not match the hash either, so the broken transfer has to be noticed before the
  // body is hashed.
  auto cut = fetch_manifest(server_->http_base(), link, public_key_);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, update::UpdateErrorKind::Download) << cut.error().message;
}

TEST_F(DownloadPlan, AnswersAreReadStrictly) {
  sign_in_now();
  server_->plan({{"body", R"({"upToDate":true})"}});
  auto bare = request_plan(auth_, {"hollow", "base", "1.0.0b", false, false});
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_TRUE(bare->up_to_date);
  EXPECT_FALSE(bare->release);

  // Each body fails differently: a release without its version, a manifest link without a
  // signature, a string for a boolean, a member given twice, and text that is no JSON.
  const char* unreadable[] = {
      R"({"release":{"edition":"base","label":"1.0.0b","status":"current"}})",
      R"({"manifest":{"url":"/m","sha256":"x"}})",
      R"({"upToDate":"yes"})",
      R"({"upToDate":true,"upToDate":false})",
      "not json",
  };
  for (const char* body : unreadable) {
    server_->plan({{"body", body}});
    auto plan = request_plan(auth_, {"hollow", "base", std::nullopt, false, false});
    ASSERT_FALSE(plan) << body;
    EXPECT_TRUE(plan.error().starts_with("error.install.offline|")) << body << ": " << plan.error();
  }
  // Calls the reader directly to see the bare reason, without the offline key in front.
  EXPECT_EQ(read_plan_answer(unreadable[0]).error(), "missing member \"releaseVersion\"");
}

// auth_ is new and SetUp deleted the token, so the key a 401 gives must come without any sign-in.
TEST_F(DownloadPlan, WithoutASessionThePlayerIsAskedToSignIn) {
  EXPECT_EQ(request_plan(auth_, {"hollow", "base", std::nullopt, false, false}).error(),
            "error.install.signIn");
}

}  // namespace
}  // namespace corvane
