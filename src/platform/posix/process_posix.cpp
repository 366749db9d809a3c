// /proc stands in for the Toolhelp snapshot: every numeric entry is a process,
// and its "exe" link names the executable image.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/c_arguments.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/posix/os_error_posix.h"
#include "platform/process.h"

extern char** environ;

namespace corvane::platform {
namespace {

using posix::os_error;

std::optional<std::uint32_t> parse_pid(const char* name) {
  std::uint32_t pid = 0;
  const char* end = name + std::char_traits<char>::length(name);
  const auto [ptr, ec] = std::from_chars(name, end, pid);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return pid;
}

// The kernel's short name (at most 15 bytes), for processes whose image may not be read.
std::string short_name(std::uint32_t pid) {
  auto comm = read_file_following_links("/proc/" + std::to_string(pid) + "/comm");
  if (!comm) return {};
  if (!comm->empty() && comm->back() == '\n') comm->pop_back();
  return *comm;
}

}  // namespace

Result<std::vector<ProcessEntry>> process_snapshot() {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return std::unexpected(os_error("list processes", "/proc", errno));
  std::vector<ProcessEntry> entries;
  while (const dirent* entry = ::readdir(proc)) {
    const auto pid = parse_pid(entry->d_name);
    if (!pid) continue;
    auto image = process_image_path(*pid);
    std::string name = image ? std::string(file_name(*image)) : short_name(*pid);
    if (!name.empty()) entries.push_back({*pid, std::move(name)});
  }
  ::closedir(proc);
  return entries;
}

Result<std::string> process_image_path(std::uint32_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(1024, '\0');
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  if (n < 0) return std::unexpected(os_error("query process image", link, errno));
  if (static_cast<size_t>(n) == target.size()) {
    return std::unexpected(os_error("query process image", link, ENAMETOOLONG));
  }
  target.resize(static_cast<size_t>(n));
  return target;
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), handle_(std::exchange(other.handle_, -1)) {}

Process& Process::operator=(Process&& other) noexcept {
  pid_ = std::exchange(other.pid_, 0);
  handle_ = std::exchange(other.handle_, -1);
  return *this;
}

Process::~Process() = default;

Result<int> Process::wait() {
  const auto pid = static_cast<pid_t>(pid_);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return std::unexpected(os_error("wait for process", std::to_string(pid_), errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

Result<Process> start_process(const std::string& exe, const std::vector<std::string>& args,
                              const std::string& workdir) {
  auto argv = c_arguments(exe, args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(os_error("start", exe, rc));
  return Process(static_cast<std::uint32_t>(pid), -1);
}

Result<void> start_detached(const std::string& exe, const std::vector<std::string>& args) {
  auto started = start_process(exe, args, "");
  if (!started) return std::unexpected(started.error());
  // An ended child stays a zombie until its parent waits for it; a thread of
  // its own waits, as the launcher may run for days of opened folders.
  const auto pid = static_cast<pid_t>(started->pid());
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error& e) {
    // Without a thread the child still runs; it is only left unreaped.
    return std::unexpected(os_error("wait for process", exe, e.code().value()));
  }
  return {};
}

}  // namespace corvane::platform
