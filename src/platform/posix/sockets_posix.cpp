// TCP on 127.0.0.1. SO_REUSEADDR stays off, so a port that another socket
// holds, even one still in TIME_WAIT, cannot be bound a second time. The
// listener is non-blocking: a connection that was ready when poll said so may
// be gone by the accept, which must then answer at once rather than wait.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/os_error_posix.h"
#include "platform/sockets.h"

namespace corvane::platform {
namespace {

using posix::os_error;

constexpr std::intptr_t kNoSocket = -1;

OsError socket_error(std::string op, int code) {
  return os_error(std::move(op), "127.0.0.1", code);
}

// True when the socket becomes readable within `wait`.
Result<bool> wait_readable(std::intptr_t socket, std::chrono::milliseconds wait, const char* op) {
  pollfd entry{static_cast<int>(socket), POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int ready = ::poll(&entry, 1, left.count() < 0 ? 0 : static_cast<int>(left.count()));
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return std::unexpected(socket_error(op, errno));
  }
}

// A connection that went away between arriving and being taken. Linux also
// hands pending network errors of the new connection to accept; they are the
// peer's, and the listener goes on.
bool peer_went_away(int code) {
  switch (code) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

void close_socket(std::intptr_t socket) {
  if (socket != kNoSocket) ::close(static_cast<int>(socket));
}

}  // namespace

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, kNoSocket)) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  std::swap(socket_, other.socket_);
  return *this;
}

LoopbackConnection::~LoopbackConnection() {
  close_socket(socket_);
}

Result<bool> LoopbackConnection::readable(std::chrono::milliseconds wait) {
  return wait_readable(socket_, wait, "read");
}

Result<std::string> LoopbackConnection::read_some(std::size_t max_bytes,
                                                  std::chrono::milliseconds timeout) {
  auto ready = wait_readable(socket_, timeout, "read");
  if (!ready) return std::unexpected(ready.error());
  if (!*ready) return std::unexpected(socket_error("read", ETIMEDOUT));
  std::string bytes(max_bytes, '\0');
  for (;;) {
    const ssize_t n = ::recv(static_cast<int>(socket_), bytes.data(), max_bytes, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(socket_error("read", errno));
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
  }
}

Result<void> LoopbackConnection::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // A peer that went away must fail the write, not end the process with SIGPIPE.
    const ssize_t n = ::send(static_cast<int>(socket_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(socket_error("write", errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<LoopbackListener> LoopbackListener::bind(std::uint16_t port) {
  const int raw = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (raw < 0) return std::unexpected(socket_error("open socket", errno));
  LoopbackListener listener(raw, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(raw, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(socket_error("bind port " + std::to_string(port), errno));
  }
  if (::listen(raw, SOMAXCONN) != 0) return std::unexpected(socket_error("listen", errno));
  socklen_t length = sizeof address;
  if (::getsockname(raw, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected(socket_error("read the bound port", errno));
  }
  listener.port_ = ntohs(address.sin_port);
  return listener;
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : socket_(std::exchange(other.socket_, kNoSocket)), port_(other.port_) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  std::swap(socket_, other.socket_);
  std::swap(port_, other.port_);
  return *this;
}

LoopbackListener::~LoopbackListener() {
  close_socket(socket_);
}

Result<std::optional<LoopbackConnection>> LoopbackListener::accept(std::chrono::milliseconds wait) {
  auto ready = wait_readable(socket_, wait, "accept");
  if (!ready) return std::unexpected(ready.error());
  if (!*ready) return std::nullopt;
  for (;;) {
    const int peer = ::accept4(static_cast<int>(socket_), nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0 && errno == EINTR) continue;
    if (peer < 0 && peer_went_away(errno)) return std::nullopt;
    if (peer < 0) return std::unexpected(socket_error("accept", errno));
    return std::optional<LoopbackConnection>(LoopbackConnection(peer));
  }
}

}  // namespace corvane::platform
