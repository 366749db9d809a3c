// The POSIX backend where Linux has things Windows does not: FIFOs, device
// files, file modes and children that stay behind as zombies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "support/isolated_home.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs `call` and expects an answer within a few seconds. Should it hang on
// the FIFO at `fifo`, the FIFO gets a writer and a reader for a moment, so
// that the call (and the test binary) can end.
template <class T>
T answers_promptly(const fs::path& fifo, std::function<T()> call) {
  auto answer = std::async(std::launch::async, std::move(call));
  if (answer.wait_for(3s) == std::future_status::timeout) {
    ADD_FAILURE() << "no answer within 3 s: blocked on " << fifo;
    const int both = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (both >= 0) ::close(both);
  }
  return answer.get();
}

TEST(ReadFilePosix, RefusesFifosDevicesAndLinksAtOnce) {
  test::TempDir dir;
  const fs::path fifo = dir.path() / "settings.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "zero");
  fs::create_symlink(fifo, dir.path() / "fifo-link");

  struct Case {
    const char* what;
    fs::path path;
    bool follow;
  } cases[] = {
      {"a FIFO", fifo, false},
      {"a FIFO through a followed link", dir.path() / "fifo-link", true},
      {"a device", "/dev/zero", false},
      {"a link to a device", dir.path() / "zero", false},
      // Read whole, /dev/zero would grow the memory until the process dies.
      {"a followed link to a device", dir.path() / "zero", true},
      {"a folder", dir.path(), false},
  };
  for (const auto& c : cases) {
    auto read = answers_promptly<Result<std::string>>(c.path, [&] {
      return c.follow ? read_file_following_links(c.path.string()) : read_file(c.path.string());
    });
    ASSERT_FALSE(read) << c.what;
    EXPECT_FALSE(read.error().not_found) << c.what;
    EXPECT_NE(read.error().text().find(c.path.string()), std::string::npos) << c.what;
  }
  EXPECT_FALSE(read_file_tail(fifo.string(), 10)) << "the tail reader opens the same way";
  EXPECT_FALSE(read_file((dir.path() / "zero").string()).error().message.empty());
}

TEST(ReadFilePosix, FollowsALinkToARegularFileOnlyWhenAskedTo) {
  test::TempDir dir;
  test::write_text(dir.path() / "real.vdf", "\"path\" \"x\"");
  fs::create_symlink(dir.path() / "real.vdf", dir.path() / "link.vdf");
  EXPECT_FALSE(read_file((dir.path() / "link.vdf").string()));
  EXPECT_EQ(read_file_following_links((dir.path() / "link.vdf").string()).value_or("?"),
            "\"path\" \"x\"");
}

TEST(AppendCappedPosix, WritesNeitherThroughALinkNorIntoAFifo) {
  test::TempDir dir;
  test::write_text(dir.path() / "players-notes.txt", "mine");
  fs::create_symlink(dir.path() / "players-notes.txt", dir.path() / "launcher.log");
  // A limit below the note's size: followed, the link would empty the note.
  EXPECT_FALSE(append_capped((dir.path() / "launcher.log").string(), "line\n", 3));
  EXPECT_EQ(test::read_text(dir.path() / "players-notes.txt"), "mine");

  const fs::path fifo = dir.path() / "fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto written = answers_promptly<Result<std::uint64_t>>(
      fifo, [&] { return append_capped(fifo.string(), "line\n", 1000); });
  EXPECT_FALSE(written);
}

// A temporary file planted beforehand (world-readable, with a second name
// its planter keeps) must not receive the secret: the private file is made anew.
TEST(WriteFileAtomicPosix, OwnerOnlyFilesAreMadeAnewAndPrivate) {
  test::TempDir dir;
  const fs::path target = dir.path() / "secret.key";
  const fs::path temp = dir.path() / "secret.key.tmp";
  test::write_text(temp, "");
  fs::permissions(temp, fs::perms::all);
  fs::create_hard_link(temp, dir.path() / "spy");
  const mode_t old_mask = ::umask(0);

  auto written = write_file_atomic(target.string(), temp.string(), "secret", Access::OwnerOnly);
  ::umask(old_mask);
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(test::read_text(target), "secret");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(test::read_text(dir.path() / "spy"), "");
  EXPECT_FALSE(fs::exists(temp));
}

std::vector<pid_t> children() {
  std::vector<pid_t> found;
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = test::read_text(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // "pid (comm) state ppid ..."
    const std::string rest = stat.substr(close + 2);
    const auto ppid_start = rest.find(' ') + 1;
    if (rest.substr(ppid_start, rest.find(' ', ppid_start) - ppid_start) == self)
      found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

TEST(StartDetachedPosix, AnEndedChildIsReaped) {
  const auto before = children();
  ASSERT_TRUE(start_detached("/bin/true", {}));
  // Until it is waited for, an ended child stays listed (as a zombie).
  std::vector<pid_t> started;
  for (int i = 0; i < 150; ++i) {
    started.clear();
    for (pid_t pid : children()) {
      if (std::find(before.begin(), before.end(), pid) == before.end()) started.push_back(pid);
    }
    if (started.empty()) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(started.empty()) << "the opener stayed behind as a zombie";
  EXPECT_FALSE(start_detached("/no/such/program", {}));
}

}  // namespace
}  // namespace corvane::platform
