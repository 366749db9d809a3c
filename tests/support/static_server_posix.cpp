/*
 * Runs nginx in the foreground on a free loopback port, with its configuration and logs in a
 * temporary folder. The constructor picks the port, writes the configuration, starts the process
 * and polls until a connection succeeds; only then is base_ set. The destructor sends SIGTERM and
 * waits for the process to end.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/static_server.h"

namespace corvane::test {
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A port nothing listens on at this moment.
std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system choose a port when binding, and getsockname then reads the choice back
  // into address.
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// True once something listens on the port. The connection is closed without sending a byte.
bool accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(port);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

std::optional<std::string> StaticServer::missing() {
  // A file that is there but may not be executed counts as missing too.
  if (::access(kNginx, X_OK) != 0) return std::string(kNginx) + " is not installed";
  return std::nullopt;
}

StaticServer::StaticServer(const std::filesystem::path& root) {
  using namespace std::chrono_literals;
  const std::uint16_t port = free_port();
  const auto conf = dir_.path() / "nginx.conf";
  // One process in the foreground, as the test's user, logging into its own folder.
  write_text(conf, "daemon off;\nmaster_process off;\npid " + (dir_.path() / "nginx.pid").string() +
                       ";\nerror_log " + (dir_.path() / "error.log").string() +
                       ";\nevents {}\nhttp {\n  access_log off;\n  server {\n    listen 127.0.0.1:" +
                       std::to_string(port) + ";\n    root " + root.string() +
                       ";\n  }\n  client_body_temp_path " + dir_.path().string() + ";\n}\n");
  // -e names the log nginx uses before it has read the configuration, so early errors also reach
  // the file quoted in the timeout message below.
  auto started = platform::start_process(
      kNginx, {"-p", dir_.path().string(), "-c", conf.string(), "-e", (dir_.path() / "error.log").string()},
      "");
  if (!started) throw std::runtime_error("cannot start nginx: " + started.error().text());
  process_ = std::move(*started);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Tries every 20 ms, for about 20 seconds at most.
  while (!accepts(port)) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("nginx did not listen: " + read_text(dir_.path() / "error.log"));
    }
    std::this_thread::sleep_for(20ms);
  }
  base_ = "http://127.0.0.1:" + std::to_string(port);
}

StaticServer::~StaticServer() {
  ::kill(static_cast<pid_t>(process_.pid()), SIGTERM);
  (void)process_.wait();
}

}  // namespace corvane::test
