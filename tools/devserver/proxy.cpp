/*
 * Accepts CONNECT requests on a loopback port and turns each one it grants into a two-way byte
 * tunnel to another loopback port. An accept thread hands each client socket to a thread of its
 * own, which reads the head, checks method and target, records the target in State, dials the port
 * and then relays. A refused request gets a bare status answer before its socket is closed. The
 * threads are detached and keep a reference to State, so State has to outlive them.
 */
#include "proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <thread>

namespace devserver {
namespace {

// Tested before each read, so a head can pass this by up to one 2048-byte buffer: at 8000 bytes
// another read is still made and may bring it to 10048.
constexpr std::size_t kMaxHead = 8192;
constexpr int kHeadWaitMs = 10'000;

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, so the sent part is cut off and the rest tried again.
    // MSG_NOSIGNAL turns a closed peer into a false return instead of a SIGPIPE, which would end
    // the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void refuse(int fd, std::string_view status) {
  send_all(
      fd, "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// The request head up to its blank line, and whatever came after it; false
// when the client went quiet or sent too much.
bool read_head(int fd, std::string& head, std::string& rest) {
  std::string bytes;
  std::array<char, 2048> buffer{};
  while (bytes.find("\r\n\r\n") == std::string::npos) {
    if (bytes.size() > kMaxHead) return false;
    pollfd entry{fd, POLLIN, 0};
    // The wait starts afresh for each read, so it limits silence, not the total time a head may
    // take.
    if (::poll(&entry, 1, kHeadWaitMs) <= 0) return false;
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) return false;
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
  // The four bytes of the blank line stay with the head; tunnel bytes the client sent along with
  // it land in `rest`.
  const auto end = bytes.find("\r\n\r\n") + 4;
  head = bytes.substr(0, end);
  rest = bytes.substr(end);
  return true;
}

// The port of "127.0.0.1:N" or "localhost:N"; 0 for anything else.
int loopback_port(std::string_view target) {
  const auto colon = target.rfind(':');
  if (colon == std::string_view::npos) return 0;
  const auto host = target.substr(0, colon);
  if (host != "127.0.0.1" && host != "localhost") return 0;
  const auto digits = target.substr(colon + 1);
  int port = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // from_chars stops at the first character it cannot use, so the end is checked too: "80x" reads
  // as 80 but is refused here. "70000" reads whole and fails the range test below.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return port > 0 && port < 65536 ? port : 0;
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Copies both ways until both sides have finished sending.
void relay(int a, int b) {
  std::array<char, 16 * 1024> buffer{};
  bool a_open = true;
  bool b_open = true;
  while (a_open || b_open) {
    pollfd entries[2] = {{a, static_cast<short>(a_open ? POLLIN : 0), 0},
                         {b, static_cast<short>(b_open ? POLLIN : 0), 0}};
    if (::poll(entries, 2, -1) < 0) return;
    for (int i = 0; i < 2; ++i) {
      if (entries[i].revents == 0) continue;
      const int from = i == 0 ? a : b;
      const int to = i == 0 ? b : a;
      const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
      if (n < 0) return;
      // End of input, or a receiver that takes no more bytes, closes this direction alone:
      // shutdown passes the end on, while the other direction can still carry an answer back.
      if (n == 0 || !send_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
        ::shutdown(to, SHUT_WR);
        (i == 0 ? a_open : b_open) = false;
      }
    }
  }
}

void serve(int client, State& state) {
  std::string head;
  std::string rest;
  if (!read_head(client, head, rest)) {
    ::close(client);
    return;
  }
  const std::string_view line(head.data(), head.find("\r\n"));
  const auto space = line.find(' ');
  const auto second = line.find(' ', space + 1);
  if (space == std::string_view::npos || second == std::string_view::npos ||
      line.substr(0, space) != "CONNECT") {
    refuse(client, "405 Method Not Allowed");
    ::close(client);
    return;
  }
  const std::string target(line.substr(space + 1, second - space - 1));
  const int port = loopback_port(target);
  if (port == 0) {
    refuse(client, "403 Forbidden");
    ::close(client);
    return;
  }
  // Recorded before connecting, so a tunnel that ends in a 502 is in the log as well.
  state.log_tunnel(target);
  const int server = connect_loopback(port);
  if (server < 0) {
    refuse(client, "502 Bad Gateway");
    ::close(client);
    return;
  }
  // A header after the status, as real proxies send, so that a client which
  // takes this answer for the server's shows it.
  if (send_all(client,
               "HTTP/1.1 200 Connection established\r\nProxy-Agent: corvane-devserver\r\n\r\n") &&
      send_all(server, rest)) {
    relay(client, server);
  }
  ::close(server);
  ::close(client);
}

}  // namespace

int start_connect_proxy(int port, State& state) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = loopback(port);
  socklen_t length = sizeof address;
  // getsockname writes the bound port back into `address`, which is how a request for port 0
  // returns the number the system chose.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  std::thread([fd, &state] {
    for (;;) {
      const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::thread(serve, client, std::ref(state)).detach();
    }
  }).detach();
  return ntohs(address.sin_port);
}

}  // namespace devserver
