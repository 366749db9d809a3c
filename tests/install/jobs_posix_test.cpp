// Jobs while the player plays and clicks: the swap waits for the game, a
// second job is refused, cancel and pause act where they should and nowhere
// else. In process, against the development server and the demo releases,
// with the demo game really running.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <set>
#include <thread>

#include "auth/session.h"
#include "auth/sign_in.h"
#include "common/launcher_folders.h"
#include "desktop/shell.h"
#include "install/download_plan.h"
#include "install/install_offer.h"
#include "install/job_commands.h"
#include "log/log.h"
#include "platform/credentials.h"
#include "platform/process.h"
#include "support/demo_releases.h"
#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/secret_store.h"
#include "update/manifest_store.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kGame = "moonlit-harbor";

// Every event, and a hook the test may set to act on the work's thread.
class Events : public EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override {
    std::function<void(const Json&)> hook;
    {
      std::lock_guard hold(lock_);
      sent_.push_back(payload);
      times_.push_back(std::chrono::steady_clock::now());
      hook = on_progress;
    }
    if (name == event::job_progress && hook) hook(payload);
  }
  std::vector<Json> sent() {
    std::lock_guard hold(lock_);
    return sent_;
  }
  std::vector<std::chrono::steady_clock::time_point> times() {
    std::lock_guard hold(lock_);
    return times_;
  }
  std::vector<std::string> phases() {
    std::vector<std::string> seen;
    for (const auto& payload : sent()) {
      if (payload.is_object() && (seen.empty() || seen.back() != payload["phase"])) {
        seen.push_back(payload["phase"]);
      }
    }
    return seen;
  }
  std::function<void(const Json&)> on_progress;

 private:
  std::mutex lock_;
  std::vector<Json> sent_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

class JobsAtPlay : public test::DemoServerSuite {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends

  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "no dev server or no demo releases";
    server_->reset();
    test::offer_demo_release(*server_, "0.0.5.0b");
    env_.set("CORVANE_MEMBERS_BASE", server_->http_base());
    env_.set("CORVANE_OPEN_WITH", CORVANE_TEST_BROWSER);
    fs::create_directories(home_.log_file().parent_path());
    log::start({false, home_.log_file().string()});
    ASSERT_TRUE(platform::delete_credential(refresh_token_credential()));
    server_->account({{"approveAtOnce", true}});
    auto status = sign_in(auth_, shell_, {"", ""});
    ASSERT_TRUE(status && status->signed_in);
    auto prompt = prepare_install(auth_, jobs_, kGame, "base");
    ASSERT_TRUE(prompt) << prompt.error();
    dir_ = prompt->dir;
    auto installed = start_install(services_, kGame, {});
    ASSERT_TRUE(installed) << installed.error();
    test::offer_demo_release(*server_, "0.0.5.1b");
  }

  void TearDown() override {
    stop_game();
    log::start({false, ""});
    EXPECT_TRUE(platform::delete_credential(refresh_token_credential()));
  }

  void start_game() {
    const std::string exe = (fs::path(dir_) / "MoonlitHarbor.exe").string();
    auto started = platform::start_process(exe, {"3600"}, dir_);
    ASSERT_TRUE(started) << started.error().text();
    game_ = std::move(*started);
    for (int i = 0; i < 100 && running_state(exe) != Running::Yes; ++i) {
      std::this_thread::sleep_for(20ms);
    }
  }

  void stop_game() {
    if (game_.pid() == 0) return;
    ::kill(static_cast<pid_t>(game_.pid()), SIGKILL);
    (void)game_.wait();
    game_ = platform::Process();
  }

  std::future<std::expected<Json, std::string>> update_in_background() {
    return std::async(std::launch::async,
                      [this] { return start_update(services_, kGame, dir_, std::nullopt); });
  }

  void wait_for_phase(JobPhase phase) {
    for (int i = 0; i < 500; ++i) {
      if (auto now = current_job(jobs_); now && now->phase == phase) return;
      std::this_thread::sleep_for(20ms);
    }
    FAIL() << "the job never reached the phase";
  }

  // Without its two largest files the update fetches six ranges instead of
  // one: the download has a middle to act in.
  void lengthen_download() const {
    fs::remove(fs::path(dir_) / "data" / "world.pak");
    fs::remove(fs::path(dir_) / "data" / "music" / "night.ogg");
  }

  // The pack ranges the server was asked for, "bytes=a-b" each.
  std::vector<std::string> pack_ranges() const {
    std::vector<std::string> ranges;
    for (const auto& request : server_->requests()) {
      if (request["path"].get<std::string>().find("/packs/") != std::string::npos) {
        ranges.push_back(request["range"]);
      }
    }
    return ranges;
  }

  test::Tree tree(const std::string& label) const {
    return test::release_tree(*server_, kGame, label);
  }

  test::IsolatedHome home_;
  AuthState auth_;
  HeadlessShell shell_;
  Jobs jobs_;
  Guard guard_;
  Events events_;
  Throttle throttle_;
  JobServices services_{auth_, jobs_, guard_, events_, &throttle_};
  std::string dir_;
  platform::Process game_;
};

TEST_F(JobsAtPlay, TheSwapWaitsForTheGameAndGoesAheadWhenItExits) {
  start_game();
  auto update = update_in_background();
  wait_for_phase(JobPhase::Waiting);
  EXPECT_EQ(start_repair(services_, kGame, dir_).error(), "error.install.busy");
  pause_job(jobs_, events_, true);
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.0b")) << "nothing moves while the game runs";

  stop_game();
  auto result = update.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["result"], "done");
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.1b"));
  const auto phases = events_.phases();
  EXPECT_NE(std::find(phases.begin(), phases.end(), "waiting"), phases.end());
  EXPECT_EQ(phases.back(), "installing");
  EXPECT_EQ(events_.sent().back(), nullptr);
  EXPECT_FALSE(current_job(jobs_));
}

TEST_F(JobsAtPlay, CancelWhileWaitingLeavesTheFolderAndTheNextRunUsesWhatWasStaged) {
  start_game();
  auto update = update_in_background();
  wait_for_phase(JobPhase::Waiting);
  cancel_job(jobs_);
  auto cancelled = update.get();
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_EQ(*cancelled, json({{"result", "cancelled"}}));
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.0b"));
  EXPECT_TRUE(fs::exists(dir_ + ".update"));

  stop_game();
  auto again = start_update(services_, kGame, dir_, std::nullopt);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)["downloaded"], 0) << "everything was staged already";
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.1b"));
}

TEST_F(JobsAtPlay, ACancelOnceTheSwapMayGoAheadDoesNotStopIt) {
  events_.on_progress = [this](const Json& payload) {
    if (payload.is_object() && payload["phase"] == "installing") cancel_job(jobs_);
  };
  auto result = start_update(services_, kGame, dir_, std::nullopt);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["result"], "done");
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.1b"));
}

TEST_F(JobsAtPlay, CancelWhileDownloadingLeavesTheFolderAndResumes) {
  throttle_.bytes_per_second = 250'000;
  std::atomic<std::uint64_t> first_done{0};
  std::atomic<std::uint64_t> total{0};
  events_.on_progress = [&](const Json& payload) {
    if (payload.is_object() && payload["done"].get<std::uint64_t>() > 0) {
      first_done = payload["done"].get<std::uint64_t>();
      total = payload["total"].get<std::uint64_t>();
      cancel_job(jobs_);
    }
  };
  auto cancelled = start_update(services_, kGame, dir_, std::nullopt);
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_EQ((*cancelled)["result"], "cancelled");
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.0b"));

  events_.on_progress = nullptr;
  throttle_.bytes_per_second = 0;
  auto again = start_update(services_, kGame, dir_, std::nullopt);
  ASSERT_TRUE(again) << again.error();
  EXPECT_GT(first_done.load(), 0u);
  EXPECT_LE((*again)["downloaded"].get<std::uint64_t>(), total - first_done)
      << "what the first run fetched is not fetched again";
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.1b"));
}

// The server lets the links expire right behind the first range it serves,
// so the download always has ranges left to fetch through a new plan.
TEST_F(JobsAtPlay, LinksThatExpireMidDownloadBringANewPlanAndTheDownloadResumes) {
  lengthen_download();
  std::atomic<std::uint64_t> total{0};
  events_.on_progress = [&](const Json& payload) {
    std::uint64_t none = 0;
    if (payload.is_object()) total.compare_exchange_strong(none, payload["total"].get<std::uint64_t>());
  };
  server_->reset();
  server_->expire_links(1);
  auto result = start_update(services_, kGame, dir_, std::nullopt);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["result"], "done");
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.1b"));

  int plans = 0;
  for (const auto& request : server_->requests()) plans += request["path"] == "/api/launcher/plan";
  EXPECT_EQ(plans, 2) << "one new plan for the expired links";
  const auto ranges = pack_ranges();
  ASSERT_GE(ranges.size(), 2u);
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  ASSERT_EQ(std::sscanf(ranges.front().c_str(), "bytes=%lu-%lu", &first, &last), 2);
  ASSERT_GT(total.load(), 0u);
  EXPECT_LE((*result)["downloaded"].get<std::uint64_t>(), total - (last - first + 1))
      << "what came through the first links is not fetched again";
}

// The next range is fetched while the last one is written, so a pause can
// find one on the wire: it finishes, no other starts, and after the resume
// nothing is asked for twice.
TEST_F(JobsAtPlay, APauseLetsTheRangeFetchedAheadFinishAndStartsNoOther) {
  lengthen_download();
  throttle_.bytes_per_second = 500'000;
  server_->reset();
  auto update = update_in_background();
  for (int i = 0; i < 500 && pack_ranges().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(pack_ranges().size(), 2u) << "the second range is on the wire";
  pause_job(jobs_, events_, true);

  std::uint64_t asked = 0;
  for (const std::string& range : pack_ranges()) {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    ASSERT_EQ(std::sscanf(range.c_str(), "bytes=%lu-%lu", &first, &last), 2) << range;
    asked += last - first + 1;
  }
  for (int i = 0; i < 500 && current_job(jobs_)->done < asked; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(current_job(jobs_)->done, asked) << "the range under way was received whole";
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(pack_ranges().size(), 2u) << "nothing starts while paused";
  EXPECT_EQ(current_job(jobs_)->phase, JobPhase::Downloading);

  throttle_.bytes_per_second = 0;
  pause_job(jobs_, events_, false);
  auto result = update.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["result"], "done");
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.1b"));
  const auto ranges = pack_ranges();
  EXPECT_EQ(ranges.size(), 6u);
  EXPECT_EQ(std::set<std::string>(ranges.begin(), ranges.end()).size(), ranges.size())
      << "no range asked for twice";
}

// A members area that names the wrong release is caught where the manifest
// arrives: a verify with no kept manifest whose plan names another label, and
// an update whose manifest is not the release its plan offers. Neither keeps
// the manifest or changes the folder.
TEST_F(JobsAtPlay, AManifestOfAnotherReleaseThanNamedIsRefused) {
  auto plan = request_plan(auth_, {kGame, "base", "0.0.5.0b", false, false});
  ASSERT_TRUE(plan) << plan.error();
  ASSERT_TRUE(plan->manifest && plan->installed);
  const auto link = [](const PlanLink& l) {
    return json{{"url", l.url}, {"sha256", l.sha256}, {"signature", l.signature}};
  };
  const json release = {{"edition", "base"}, {"label", "0.0.5.1b"}, {"status", "current"},
                        {"releaseVersion", "0.0.5.1"}};
  const json packs(plan->packs);
  const fs::path kept = fs::path(*update::manifests_dir()) / kGame;
  fs::remove_all(kept);

  // The folder holds 0.0.5.0b; the plan names 0.0.5.1b as installed.
  server_->plan({{"body", json{{"upToDate", false}, {"release", release},
                               {"manifest", link(*plan->manifest)},
                               {"installed", {{"label", "0.0.5.1b"},
                                              {"manifest", link(*plan->manifest)}}},
                               {"packs", packs}, {"notes", json::array()}}.dump()}});
  EXPECT_EQ(verify_game(services_, kGame, dir_).error(), "error.repair.unavailable");

  // The plan offers 0.0.5.1b; its manifest link gives 0.0.5.0b.
  server_->plan({{"body", json{{"upToDate", false}, {"release", release},
                               {"manifest", link(plan->installed->manifest)},
                               {"installed", nullptr}, {"packs", packs},
                               {"notes", json::array()}}.dump()}});
  EXPECT_EQ(start_update(services_, kGame, dir_, std::nullopt).error(),
            "error.update.manifest|the manifest isn't the release the plan offered");
  EXPECT_FALSE(fs::exists(kept / "0.0.5.0b.json"));
  EXPECT_FALSE(fs::exists(kept / "0.0.5.1b.json"));
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.0b"));
  EXPECT_FALSE(fs::exists(dir_ + ".update"));
}

TEST_F(JobsAtPlay, AFileTurnedIntoAFolderBeforeTheSwapIsAChangeAndNothingMoves) {
  start_game();
  auto update = update_in_background();
  wait_for_phase(JobPhase::Waiting);
  const fs::path title = fs::path(dir_) / "data" / "title.txt";
  const std::string kept = test::read_text(title);
  fs::remove(title);
  fs::create_directories(title);
  stop_game();
  auto result = update.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "error.update.changed|data/title.txt");
  fs::remove(title);
  test::write_text(title, kept);
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.0b"));
}

TEST_F(JobsAtPlay, ProgressIsPacedStaysWithinItsTotalAndShowsTheRequestOnTheWire) {
  throttle_.bytes_per_second = 500'000;  // the lowest limit the page offers
  const std::size_t install_events = events_.sent().size();
  auto result = start_update(services_, kGame, dir_, std::nullopt);
  ASSERT_TRUE(result) << result.error();
  const auto sent = events_.sent();
  const auto times = events_.times();
  std::vector<std::chrono::steady_clock::time_point> downloading;
  std::uint64_t received = 0;
  bool ahead_of_done = false;
  for (std::size_t i = install_events; i < sent.size(); ++i) {
    if (!sent[i].is_object()) continue;
    const Json& p = sent[i];
    EXPECT_LE(p["done"].get<std::uint64_t>(), p["total"].get<std::uint64_t>()) << p;
    ASSERT_TRUE(p.contains("received")) << p;
    EXPECT_GE(p["received"].get<std::uint64_t>(), received) << p;
    received = p["received"];
    if (p["phase"] != "downloading") continue;
    downloading.push_back(times[i]);
    if (received > p["done"].get<std::uint64_t>()) ahead_of_done = true;
  }
  EXPECT_TRUE(ahead_of_done) << "the bytes of a request under way show before it ends";
  EXPECT_GE(received, (*result)["downloaded"].get<std::uint64_t>());
  ASSERT_GE(downloading.size(), 4u);
  // The first is the phase's own event; the download's reports follow it, paced.
  for (std::size_t i = 2; i < downloading.size(); ++i) {
    EXPECT_GE(downloading[i] - downloading[i - 1], 140ms) << "event " << i;
  }
}

TEST_F(JobsAtPlay, TheManifestIsNeverHeldToTheDownloadLimit) {
  const auto kept = update::manifests_dir();
  ASSERT_TRUE(kept);
  fs::remove_all(*kept);  // so that verify fetches it from the members area
  const auto size =
      fs::file_size(server_->data() / "games" / "manifests" / kGame / "0.0.5.0b.json");
  throttle_.bytes_per_second = size / 8;  // eight seconds, were the limit applied
  const auto began = std::chrono::steady_clock::now();
  auto checked = verify_game(services_, kGame, dir_);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 4s);
}

// Another launcher process updates the folder after the page asked for a
// repair and just before the repair takes the folder's lock (the lock folder
// is asked for first, and the other process runs to its end right then). The
// repair must start from what is installed once no one else can change it:
// the new release, whole, not the old one's files put over it.
TEST_F(JobsAtPlay, ARepairStartsFromWhatIsInstalledOnceItHoldsTheFolder) {
  bool updated_meanwhile = false;
  std::string other_error;
  Guard locking([&]() -> std::expected<std::string, std::string> {
    if (!updated_meanwhile) {
      updated_meanwhile = true;
      const auto other = test::run_corvane(
          {"call", "start_update", json({{"game", kGame}, {"dir", dir_}, {"edition", nullptr}}).dump()});
      if (other.exit_code != 0) other_error = other.err;
    }
    return made_local_folder({"locks"});
  });
  JobServices services{auth_, jobs_, locking, events_, &throttle_};
  auto repaired = start_repair(services, kGame, dir_);
  ASSERT_TRUE(updated_meanwhile);
  ASSERT_EQ(other_error, "");
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_EQ((*repaired)["label"], "0.0.5.1b");
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.1b"));
}

TEST_F(JobsAtPlay, ARepairOfferingAnotherReleaseIsRefusedBeforeAnyDownload) {
  server_->plan({{"current", {{"moonlit-harbor/base", "0.0.5.1b"}}}, {"repairOffersCurrent", true}});
  server_->reset();
  auto repaired = start_repair(services_, kGame, dir_);
  ASSERT_FALSE(repaired);
  EXPECT_EQ(repaired.error(), "error.repair.unavailable");
  for (const auto& request : server_->requests()) {
    EXPECT_FALSE(request["path"].get<std::string>().starts_with("/dl/")) << request["path"];
  }
  EXPECT_EQ(test::tree_of(dir_), tree("0.0.5.0b"));
  EXPECT_FALSE(fs::exists(dir_ + ".update"));
  EXPECT_FALSE(fs::exists(dir_ + ".backup"));
}

}  // namespace
}  // namespace corvane
