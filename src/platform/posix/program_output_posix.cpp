/*
 * Runs a helper program with its standard output on a pipe and collects what it prints. After the
 * spawn the parent reads against a deadline, kills the child if reading did not finish, and then
 * collects its exit status. Text comes back only when the output ended in time, stayed within the
 * limit and the exit code was 0.
 */
#include "platform/posix/program_output_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/c_arguments.h"

extern char** environ;

namespace corvane::platform::posix {
namespace {

constexpr std::size_t kOutputLimit = 64 * 1024;

// Reads until the program closes its end, the limit passes or it prints too much.
bool read_until_closed(int fd, std::chrono::steady_clock::time_point deadline, std::string& out) {
  char buffer[4096];
  while (true) {
    // Recomputed on each pass, so neither signals nor a slow trickle of output extend the
    // deadline. Less than one millisecond left rounds down to 0 and counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    // Checked after the append: exactly 65536 bytes still pass, one more fails.
    if (out.size() > kOutputLimit) return false;
  }
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal has no exit code; -1 makes the caller reject it like any nonzero
  // code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<std::string> program_output(const std::string& program,
                                          const std::vector<std::string>& args,
                                          std::chrono::milliseconds limit) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  auto argv = c_arguments(program, args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Both original pipe ends close at exec; the copy on descriptor 1 stays open.
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's write end must also go before reading starts: while it stayed open, read would
  // never report the end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    return std::nullopt;
  }
  std::string out;
  const bool complete =
      read_until_closed(pipe_ends[0], std::chrono::steady_clock::now() + limit, out);
  ::close(pipe_ends[0]);
  // Killed before the wait, which would otherwise last until the program ended by itself.
  if (!complete) ::kill(pid, SIGKILL);
  const int code = wait_for(pid);
  if (!complete || code != 0) return std::nullopt;
  return out;
}

}  // namespace corvane::platform::posix
