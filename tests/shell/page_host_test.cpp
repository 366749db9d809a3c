/*
 * Drives a PageHost with a recording webview, a hand-run queue in place of the UI thread, and
 * tools that write down each call. A message enters through message_received, goes to the
 * dispatcher or a tool, and its answer comes back as work in the queue, so nothing reaches the
 * view until a test runs that queue. Delayed work runs at once, so reloads and remakes have
 * already happened when process_ended returns. The tests compare what the view was sent and what
 * the tools recorded, and the view must be attached before the host is used.
 */
#include "shell/page_host.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/setup.h"
#include "log/log.h"
#include "shell/page_policy.h"
#include "support/isolated_home.h"
#include "support/recording_events.h"

namespace corvane {
namespace {

// A webview that does nothing but keep what it was asked to do.
struct StandInView final : WebView {
  std::vector<std::string> posted;
  std::vector<std::string> navigated;
  int reloads = 0;
  void navigate(const std::string& uri) override { navigated.push_back(uri); }
  void reload() override { ++reloads; }
  void post_json(const std::string& json) override { posted.push_back(json); }
  void place(int, int, int, int) override {}
  void focus() override {}
  void close() override {}
};

// The UI thread is the test's own: work posted from any thread waits in a
// queue until the test runs it.
class UiQueue {
 public:
  void post(std::function<void()> work) {
    // The lock is needed because commands answered on the task pool post from their own threads
    // while the test may be waiting in run_one.
    std::lock_guard hold(lock_);
    queue_.push_back(std::move(work));
    ready_.notify_all();
  }
  // Blocks until there is work and has no time limit, so call it only when something is sure to be
  // posted; otherwise the test hangs here.
  void run_one() {
    std::unique_lock hold(lock_);
    ready_.wait(hold, [this] { return !queue_.empty(); });
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // The lock is released before the work runs, because that work may post more. The mutex is not
    // recursive, so posting while still holding it would deadlock.
    hold.unlock();
    work();
  }
  // Also runs what the work itself adds, and returns once the queue is empty. It does not wait for
  // other threads that have yet to post. Between the check and run_one the lock is free, which
  // holds only because no other thread takes work out.
  void run_all_queued() {
    for (;;) {
      std::unique_lock hold(lock_);
      if (queue_.empty()) return;
      hold.unlock();
      run_one();
    }
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

// find_file hands out this object's address, so it has to outlive every host; namespace scope
// gives it that.
const EmbeddedFile kIndex{"index.html", "<!doctype html>"};

class PageHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_logging(false);
    // The host is built without a view, so each test starts by giving it the recording one.
    host_.attach(view_);
  }
  void TearDown() override { log::start({false, {}}); }

  // Called while host_ is being initialized. The lambdas keep `this` and use the queue and the
  // recording members later, so those members are declared before host_.
  PageHostTools tools() {
    PageHostTools tools;
    tools.on_ui_thread = [this](std::function<void()> work) { ui_.post(std::move(work)); };
    // The pause is recorded and not waited for, which lets a test check the back-off without
    // taking seconds.
    tools.after = [this](std::chrono::milliseconds delay, std::function<void()> work) {
      delays_.push_back(delay);
      work();
    };
    tools.open_url = [this](const std::string& url) -> std::expected<void, std::string> {
      opened_.push_back(url);
      return {};
    };
    // Records the operation before judging it, so refused ones show up in operations_ too. Only
    // "minimize" succeeds.
    tools.window_operation = [this](std::string_view operation) {
      operations_.emplace_back(operation);
      return operation == "minimize";
    };
    tools.offer_reload = [this] { ++offers_; };
    // Only counts the request. A test that wants a working view afterwards attaches one itself.
    tools.remake_view = [this] { ++remakes_; };
    tools.find_file = [](std::string_view path) {
      return path == kIndex.path ? &kIndex : nullptr;
    };
    return tools;
  }

  // The one message the page got for what it sent.
  Json answer_to(std::string_view source, std::string_view text) {
    host_.message_received(source, text);
    ui_.run_all_queued();
    // A command on the task pool may not have posted its answer by the first drain. Nothing in the
    // view then means the answer is still on its way, and run_one waits for it.
    if (view_.posted.empty()) ui_.run_one();
    EXPECT_EQ(view_.posted.size(), 1u) << text;
    // The expectation above does not stop the function, and front() on an empty vector is
    // undefined.
    if (view_.posted.empty()) return nullptr;
    Json answer = Json::parse(view_.posted.front());
    // Emptied so that the next call in the same test again finds exactly one message.
    view_.posted.clear();
    return answer;
  }

  const std::string page_ = std::string(kPageOrigin) + "/index.html";
  test::IsolatedHome home_;
  test::RecordingEvents events_;
  HeadlessShell shell_;
  App app_{{}, events_, shell_};
  Dispatcher dispatcher_{app_, 2};
  UiQueue ui_;
  StandInView view_;
  std::vector<std::chrono::milliseconds> delays_;
  std::vector<std::string> opened_;
  std::vector<std::string> operations_;
  int offers_ = 0;
  int remakes_ = 0;
  // Last on purpose: members are built in the order declared, and this one needs dispatcher_ and
  // everything the tools touch.
  PageHost host_{dispatcher_, tools()};
};

TEST_F(PageHostTest, AnswersThePagesCallsWithTheirIds) {
  // A cheap command, one answered on the task pool, and refusals.
  EXPECT_EQ(answer_to(page_, R"({"id":7,"command":"current_job"})"),
            Json::parse(R"({"id":7,"ok":null})"));
  // The settings' content is not this test's concern, so only the id and the shape of the answer
  // are checked.
  const Json settings = answer_to(page_, R"({"id":8,"command":"get_settings","args":{}})");
  EXPECT_EQ(settings["id"], 8);
  EXPECT_TRUE(settings["ok"].is_object()) << settings.dump();
  EXPECT_EQ(answer_to(page_, R"({"id":9,"command":"no_such_command"})"),
            Json::parse(R"({"id":9,"error":"command no_such_command not found"})"));
  EXPECT_EQ(answer_to(page_, R"({"id":10,"window":"minimize"})"),
            Json::parse(R"({"id":10,"ok":null})"));
  EXPECT_EQ(answer_to(page_, R"({"id":11,"window":"explode"})")["error"],
            "refused: unknown window operation");
  // The host keeps no list of its own for "explode": it asks the tool, and the tool's false
  // becomes the refusal above.
  EXPECT_EQ(operations_, (std::vector<std::string>{"minimize", "explode"}));
  EXPECT_EQ(answer_to(page_, R"({"id":12,"open":"https://example.com/"})")["error"],
            "refused: not an address the page may open");
  EXPECT_EQ(answer_to(page_, R"({"id":13})")["error"], "refused: unknown message");
  // The refused address was turned down before the open_url tool was reached.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(PageHostTest, IgnoresMessagesFromAnotherSourceOrWithoutAnId) {
  // These get silence, not a refusal. The ".evil" source starts with the page's origin text, so a
  // bare prefix comparison would let it in. An id has to be a number and not negative: -1 and "1"
  // both count as having none.
  const struct {
    std::string source;
    std::string text;
  } cases[] = {
      {"https://example.com/index.html", R"({"id":1,"command":"current_job"})"},
      {std::string(kPageOrigin) + ".evil/x", R"({"id":1,"command":"current_job"})"},
      {"", R"({"id":1,"command":"current_job"})"},
      {page_, R"({"command":"current_job"})"},
      {page_, R"({"id":-1,"command":"current_job"})"},
      {page_, R"({"id":"1","command":"current_job"})"},
      {page_, "not json"},
  };
  for (const auto& c : cases) {
    host_.message_received(c.source, c.text);
    ui_.run_all_queued();
    EXPECT_TRUE(view_.posted.empty()) << c.source << " " << c.text;
  }
}

TEST_F(PageHostTest, KeepsThePageInItsViewAndSendsOnlyAllowedLinksOut) {
  // Taken from the policy's own list, so the test follows when the list changes.
  const std::string allowed = browser_link_prefixes().front() + "news";
  // `shown` is what navigation_starting must return and is not looked at for new windows; `opened`
  // says whether the address goes to open_url. The last row is an allowed link that asks for a
  // window without the user's action, and it goes nowhere.
  const struct {
    std::string uri;
    bool new_window;
    bool user;
    bool shown;
    bool opened;
  } cases[] = {
      {page_, false, false, true, false},
      {page_, true, true, false, false},
      {"https://example.com/", false, true, false, false},
      {"https://example.com/", true, true, false, false},
      {"file:///C:/Windows/win.ini", false, true, false, false},
      {allowed, false, true, false, true},
      {allowed, true, true, false, true},
      {allowed, true, false, false, false},
  };
  for (const auto& c : cases) {
    opened_.clear();
    if (c.new_window) {
      host_.new_window_requested(c.uri, c.user);
    } else {
      EXPECT_EQ(host_.navigation_starting(c.uri, c.user), c.shown) << c.uri;
    }
    EXPECT_EQ(opened_, c.opened ? std::vector<std::string>{c.uri} : std::vector<std::string>{})
        << c.uri;
  }
  // Even the page's own origin is refused both permissions.
  EXPECT_FALSE(host_.permission_requested(kPageOrigin, "camera"));
  EXPECT_FALSE(host_.permission_requested(kPageOrigin, "notifications"));
}

TEST_F(PageHostTest, ServesOnlyThePagesFilesWithThePolicy) {
  // The query is not part of the file's name: "/index.html?v=1" has to find "index.html".
  auto index = host_.page_file_requested(page_ + "?v=1");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->body, kIndex.bytes);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Content-Type", "text/html; charset=utf-8"},
      {"Content-Security-Policy", content_security_policy()},
      {"X-Content-Type-Options", "nosniff"}};
  // Compared as a whole list, so an extra header or another order fails as well.
  EXPECT_EQ(index->headers, expected);
  EXPECT_FALSE(host_.page_file_requested(std::string(kPageOrigin) + "/missing.js"));
  EXPECT_FALSE(host_.page_file_requested("https://example.com/index.html"));
  // Without the slash the file name runs on from the origin's text, which makes it a different
  // address.
  EXPECT_FALSE(host_.page_file_requested(std::string(kPageOrigin) + "index.html"));
}

TEST_F(PageHostTest, ReloadsAStoppedPageWithinTheBudgetThenAsksThePlayer) {
  // One end more than the budget allows: the first three reload after 250, 1000 and 4000 ms, and
  // the fourth makes the offer.
  for (int i = 0; i < ReloadBudget::kMaxReloads + 1; ++i) {
    host_.process_ended("crashed", ProcessEnd::Page);
  }
  using std::chrono::milliseconds;
  EXPECT_EQ(delays_, (std::vector<milliseconds>{milliseconds(250), milliseconds(1000),
                                                 milliseconds(4000)}));
  EXPECT_EQ(view_.reloads, ReloadBudget::kMaxReloads);
  EXPECT_EQ(offers_, 1);
  host_.reload_now();
  host_.process_ended("crashed", ProcessEnd::Page);
  // reload_now loads the page once itself and starts the budget afresh, so the end after it
  // reloads too: 3 + 1 + 1 = 5, with no second offer.
  EXPECT_EQ(view_.reloads, ReloadBudget::kMaxReloads + 2);
  EXPECT_EQ(offers_, 1);
  EXPECT_EQ(remakes_, 0);
}

// A webview whose browser ended cannot load anything: a new one is made
// instead, under the same budget as the page's own process ending, and
// nothing is sent to the dead one meanwhile.
TEST_F(PageHostTest, MakesANewWebviewWhenTheBrowserEndedUnderTheSameBudget) {
  host_.process_ended("crashed", ProcessEnd::Page);
  host_.process_ended("ended (the browser process)", ProcessEnd::Browser);
  // Each end has its own remedy, but both draw on one budget, so two of its three tries are now
  // spent.
  EXPECT_EQ(view_.reloads, 1);
  EXPECT_EQ(remakes_, 1);
  host_.emit("job-progress", Json{{"done", 1}});
  ui_.run_all_queued();
  EXPECT_TRUE(view_.posted.empty());

  StandInView remade;
  host_.attach(remade);
  host_.emit("job-progress", Json{{"done", 2}});
  ui_.run_all_queued();
  // One message, not two: the event sent while there was no live browser was dropped and is not
  // repeated to the new view.
  EXPECT_EQ(remade.posted.size(), 1u);

  // The budget's last reload, then the player is asked; their "again" makes
  // a new webview when the browser is what ended.
  host_.process_ended("ended (the browser process)", ProcessEnd::Browser);
  host_.process_ended("ended (the browser process)", ProcessEnd::Browser);
  // The first of these two ends took the third and last try, giving two remakes beside the one
  // reload. The second found the budget empty and made the offer.
  EXPECT_EQ(remakes_, ReloadBudget::kMaxReloads - 1);
  EXPECT_EQ(offers_, 1);
  host_.reload_now();
  EXPECT_EQ(remakes_, ReloadBudget::kMaxReloads);
  EXPECT_EQ(remade.reloads, 0);
}

TEST_F(PageHostTest, PushesEventsByName) {
  host_.load_page();
  // Navigation does not pass through the queue, so it is visible before anything is run.
  EXPECT_EQ(view_.navigated, std::vector<std::string>{page_});
  host_.emit("job-progress", Json{{"done", 3}});
  host_.page_loaded();
  ui_.run_all_queued();
  // Stops here if a message is lacking, since the next lines index both. They must arrive in the
  // order they were sent.
  ASSERT_EQ(view_.posted.size(), 2u);
  EXPECT_EQ(Json::parse(view_.posted[0]), Json::parse(R"({"event":"job-progress","payload":{"done":3}})"));
  EXPECT_EQ(Json::parse(view_.posted[1]), Json::parse(R"({"event":"painting","payload":"composited"})"));
}

}  // namespace
}  // namespace corvane
