// Two launcher processes on one game folder: the real executable, one call
// held in the middle of an update while others start beside it, against the
// development server with releases of many files published here.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "auth/session.h"
#include "platform/credentials.h"
#include "support/demo_releases.h"
#include "support/isolated_home.h"
#include "support/run_program.h"
#include "update/file_ops.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kGame = "moonlit-harbor";
constexpr int kFiles = 1500;

// A release of the demo game whose every data file changes with the label.
void publish(const test::DevServer& server, const fs::path& work, const std::string& label) {
  const fs::path source = work / label;
  test::write_text(source / "MoonlitHarbor.exe", "not run here");
  test::write_text(source / "MoonlitHarbor_Data" / "StreamingAssets" / "Meta" / "build-metadata.json",
                   json({{"Variant", "MoonlitHarbor"},
                         {"NumericVersion", label.substr(0, label.size() - 1)},
                         {"DisplayLabel", label},
                         {"Channel", "base"},
                         {"BuildScope", "Complete"}})
                       .dump());
  for (int i = 0; i < kFiles; ++i) {
    std::string text;
    for (int line = 0; line < 20; ++line) text += label + " file " + std::to_string(i) + "\n";
    test::write_text(source / "data" / ("part" + std::to_string(i / 100)) /
                         ("f" + std::to_string(i) + ".bin"),
                     text);
  }
  const auto run = test::run_program(
      CORVANE_PUBLISH_EXE,
      {"release", "--secret", std::string(CORVANE_SOURCE_DIR) + "/tools/devkeys/dev-publisher.key",
       "--game", kGame, "--edition", "base", "--label", label, "--variant", "linux-x64", "--exe",
       "MoonlitHarbor.exe", source.string(), (server.data() / "games").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
}

class FolderLock : public test::DemoServerSuite {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends
  static constexpr const char* kOld = "0.0.6.0b";
  static constexpr const char* kNew = "0.0.6.1b";

  static void SetUpTestSuite() {
    DemoServerSuite::SetUpTestSuite();
    if (server_ == nullptr) return;
    sources_ = new test::TempDir();
    publish(*server_, sources_->path(), kOld);
    publish(*server_, sources_->path(), kNew);
  }

  static void TearDownTestSuite() {
    delete sources_;
    sources_ = nullptr;
    DemoServerSuite::TearDownTestSuite();
  }

  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "no dev server or no demo releases";
    server_->reset();
    server_->account({{"approveAtOnce", true}});
    test::offer_demo_release(*server_, kOld);
    env_.set("CORVANE_MEMBERS_BASE", server_->http_base());
    env_.set("CORVANE_OPEN_WITH", CORVANE_TEST_BROWSER);
    ASSERT_EQ(call({"sign_in", R"({"pages":{"done":"ok","cancelled":"no"}})"})[0]["signedIn"], true);
    auto installed = call({"prepare_install", R"({"game":"moonlit-harbor","edition":"base"})",
                           "start_install", R"({"game":"moonlit-harbor","shortcuts":{"desktop":false,"startMenu":false}})"});
    ASSERT_EQ(installed.size(), 2u);
    dir_ = installed[0]["dir"];
    ASSERT_EQ(installed[1]["label"], kOld);
    test::offer_demo_release(*server_, kNew);
  }

  void TearDown() override {
    EXPECT_TRUE(platform::delete_credential(refresh_token_credential()));
  }

  static std::vector<json> call(const std::vector<std::string>& words) {
    const auto ran = run(words);
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    std::vector<json> answers;
    std::istringstream lines(ran.out);
    for (std::string line; std::getline(lines, line);) answers.push_back(json::parse(line));
    return answers;
  }

  static test::ProgramRun run(const std::vector<std::string>& words) {
    std::vector<std::string> args{"call"};
    args.insert(args.end(), words.begin(), words.end());
    return test::run_corvane(args);
  }

  // A failed call's error is its last line on stderr; events come before it.
  static std::string failure_of(const test::ProgramRun& call) {
    std::istringstream lines(call.err);
    std::string line, last;
    while (std::getline(lines, line)) {
      if (!line.empty()) last = line;
    }
    return last;
  }

  std::string update_args() const {
    return json({{"game", kGame}, {"dir", dir_}, {"edition", nullptr}}).dump();
  }

  test::IsolatedHome home_;
  test::TempDir gates_;
  std::string dir_;
  static inline test::TempDir* sources_ = nullptr;
};

// An update in a process of its own, held before its k-th disk operation
// until `resume`; the gate is opened in any case before the object goes.
class HeldUpdate {
 public:
  HeldUpdate(const fs::path& gate, std::uint64_t k, std::vector<std::string> words)
      : gate_(gate) {
    test::set_variable(update::file_ops::kFaultVariable, "pause:" + std::to_string(k));
    test::set_variable(update::file_ops::kGateVariable, gate.string());
    run_ = std::async(std::launch::async, [words] {
      std::vector<std::string> args{"call"};
      args.insert(args.end(), words.begin(), words.end());
      return test::run_corvane(args);
    });
    for (int i = 0; i < 6000 && !fs::exists(gate_); ++i) {
      if (run_.wait_for(20ms) == std::future_status::ready) break;
    }
    test::unset_variable(update::file_ops::kFaultVariable);
    test::unset_variable(update::file_ops::kGateVariable);
  }
  ~HeldUpdate() { resume(); }

  bool held() const { return fs::exists(gate_); }

  test::ProgramRun resume() {
    std::error_code ignored;
    fs::remove(gate_, ignored);
    if (run_.valid()) result_ = run_.get();
    return result_;
  }

 private:
  fs::path gate_;
  std::future<test::ProgramRun> run_;
  test::ProgramRun result_;
};

TEST_F(FolderLock, AnotherProcessLeavesAFolderAloneWhileAJobHoldsIt) {
  struct Case {
    const char* when;
    std::uint64_t k;  // the held process's disk operation it waits before
    bool journal;     // whether the swap has begun there
  } cases[] = {
      {"while staging", 1, false},
      {"in the middle of the swap", kFiles, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    HeldUpdate update(gates_.path() / "gate", c.k, {"start_update", update_args()});
    ASSERT_TRUE(update.held()) << update.resume().err;
    ASSERT_EQ(fs::exists(fs::path(dir_ + ".backup") / "journal.json"), c.journal);

    // A start of its own finds the interrupted-looking change and leaves it.
    ASSERT_EQ(run({"get_settings"}).exit_code, 0);
    const auto restore = run({"restore_previous", json({{"dir", dir_}}).dump()});
    EXPECT_EQ(failure_of(restore), "error.install.busy");
    if (!c.journal) {
      // Mid-swap the folder's own description may be in the backup; before the
      // swap a second update must not stage beside the first, and the game
      // must not start from the folder that is about to change.
      EXPECT_EQ(failure_of(run({"start_update", update_args()})), "error.install.busy");
      EXPECT_EQ(failure_of(run({"play_game", json({{"dir", dir_}}).dump()})),
                "error.play.updating");
    }

    const auto done = update.resume();
    ASSERT_EQ(done.exit_code, 0) << done.err;
    EXPECT_EQ(json::parse(done.out)["label"], kNew);
    EXPECT_EQ(test::tree_of(dir_), test::release_tree(*server_, kGame, kNew))
        << "exactly the new release";
    const auto games = call({"scan_installs", R"({"steamAppIds":[]})"})[0]["games"];
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0]["recovery"], nullptr);
    EXPECT_EQ(games[0]["previous"], kOld);

    // Back to the old release for the next case.
    ASSERT_EQ(run({"restore_previous", json({{"dir", dir_}}).dump()}).exit_code, 0);
    ASSERT_EQ(test::tree_of(dir_), test::release_tree(*server_, kGame, kOld));
  }
  EXPECT_NE(test::read_text(home_.log_file()).find("another launcher process is working on "),
            std::string::npos);
}

// The process that installs into a folder outside the library stops in the
// middle of the swap; only the settings' note of the install leads the next
// start to it, which must leave one whole state behind, and the install then
// goes through.
TEST_F(FolderLock, AFirstInstallOutsideTheLibraryStoppedMidSwapIsSettledAtTheNextStart) {
  const fs::path elsewhere = gates_.path() / "Elsewhere";
  fs::create_directories(elsewhere);
  test::set_variable("CORVANE_PICK_FOLDER", elsewhere.string());
  const std::vector<std::string> install{
      "prepare_install", R"({"game":"moonlit-harbor","edition":"base"})",
      "choose_install_dir", R"({"title":"Install to"})",
      "start_install", R"({"game":"moonlit-harbor","shortcuts":{"desktop":false,"startMenu":false}})"};
  const fs::path target = elsewhere / fs::path(dir_).filename();

  test::set_variable(update::file_ops::kFaultVariable, "stop:" + std::to_string(kFiles));
  const auto stopped = run(install);
  test::unset_variable(update::file_ops::kFaultVariable);
  ASSERT_EQ(stopped.exit_code, update::file_ops::kStopExitCode) << stopped.err;
  ASSERT_TRUE(fs::exists(fs::path(target.string() + ".backup") / "journal.json"))
      << "stopped in the middle of the swap";
  const json noted = json::parse(test::read_text(home_.settings_file()));
  ASSERT_EQ(noted["pendingInstalls"], json::array({target.string()}));

  ASSERT_EQ(run({"get_settings"}).exit_code, 0);
  EXPECT_NE(test::read_text(home_.log_file()).find("start-up: 1 folder(s) to recover"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(target.string() + ".backup") / "journal.json"));
  const auto settled = test::tree_of(target.string());
  EXPECT_TRUE(settled.empty() || settled == test::release_tree(*server_, kGame, kNew))
      << "nothing of the game, or all of it";

  const auto again = call(install);
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[2]["label"], kNew);
  EXPECT_EQ(test::tree_of(target.string()), test::release_tree(*server_, kGame, kNew));
  const json remembered = json::parse(test::read_text(home_.settings_file()));
  EXPECT_EQ(remembered["pendingInstalls"], json::array());
  EXPECT_EQ(remembered["locatedDirs"], json::array({target.string()}));
}

}  // namespace
}  // namespace corvane
