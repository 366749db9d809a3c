// Winsock on 127.0.0.1. The listener takes its port with SO_EXCLUSIVEADDRUSE:
// without it another process could bind the same port and read the sign-in
// redirect meant for the launcher. The listener is non-blocking, so that a
// connection reset between select and accept (WSAECONNRESET) cannot make the
// accept wait; the connections it hands out are made blocking again.
#include <winsock2.h>
// The headers below need the one above first.
#include <ws2tcpip.h>

#include <utility>

#include "platform/sockets.h"
#include "platform/win32/os_error_win32.h"

namespace corvane::platform {
namespace {

// INVALID_SOCKET has all bits set, so as a signed intptr_t it reads -1. It marks an object whose
// socket was moved away, and close_socket skips it.
constexpr std::intptr_t kNoSocket = static_cast<std::intptr_t>(INVALID_SOCKET);

// WSAGetLastError holds the calling thread's latest Winsock error, so this has to run right after
// the failed call, before another Winsock call can overwrite the code.
OsError socket_error(std::string op) {
  return win32::os_error(std::move(op), "127.0.0.1", static_cast<unsigned long>(WSAGetLastError()));
}

// The static initialiser runs WSAStartup once per process, even when several threads arrive
// together, and keeps its result. A failed start is therefore not retried: each later call reports
// the same code. WSAStartup returns that code itself, which is why WSAGetLastError is not asked
// here.
Result<void> winsock_ready() {
  static const int started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) {
    return std::unexpected(
        win32::os_error("start Winsock", "", static_cast<unsigned long>(started)));
  }
  return {};
}

// True when the socket becomes readable within `wait`.
Result<bool> wait_readable(std::intptr_t socket, std::chrono::milliseconds wait, const char* op) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(static_cast<SOCKET>(socket), &readable);
  // A negative wait counts as 0, which makes select look once and return at once.
  const auto ms = wait.count() < 0 ? 0 : wait.count();
  // timeval splits the wait into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
  timeval limit{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
  // Winsock ignores the first argument. A listener counts as readable when a connection is
  // pending, and a connection also does when its peer has closed, so readable does not promise
  // that bytes are there. A result of 0 means the time ran out.
  const int ready = select(0, &readable, nullptr, nullptr, &limit);
  if (ready == SOCKET_ERROR) return std::unexpected(socket_error(op));
  return ready > 0;
}

bool set_blocking(SOCKET socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  return ioctlsocket(socket, FIONBIO, &non_blocking) != SOCKET_ERROR;
}

void close_socket(std::intptr_t socket) {
  if (socket != kNoSocket) closesocket(static_cast<SOCKET>(socket));
}

}  // namespace

// The source is left with kNoSocket, so its destructor closes nothing and the socket keeps a
// single owner.
LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, kNoSocket)) {}

// The swap hands this object's former socket to `other`, whose destructor closes it later.
// Assigning an object to itself changes nothing.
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

// The timeout covers only the wait for something to read. recv then returns what has already
// arrived, up to max_bytes, so a message may need several calls. For a non-zero max_bytes, an
// empty string means the peer has finished sending.
Result<std::string> LoopbackConnection::read_some(std::size_t max_bytes,
                                                  std::chrono::milliseconds timeout) {
  auto ready = wait_readable(socket_, timeout, "read");
  if (!ready) return std::unexpected(ready.error());
  // Running out of time is an error here, while readable() reports the same case as false.
  if (!*ready) return std::unexpected(win32::os_error("read", "127.0.0.1", WSAETIMEDOUT));
  std::string bytes(max_bytes, '\0');
  const int n = recv(static_cast<SOCKET>(socket_), bytes.data(), static_cast<int>(max_bytes), 0);
  if (n == SOCKET_ERROR) return std::unexpected(socket_error("read"));
  bytes.resize(static_cast<std::size_t>(n));
  return bytes;
}

// send may take fewer bytes than it was given, so the loop drops the n bytes taken and goes on
// with the rest. Empty input sends nothing and succeeds.
Result<void> LoopbackConnection::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // send takes its length as an int, so one call is given at most 1 GiB; a view of 2.5 GiB needs
    // at least three calls.
    const int chunk = bytes.size() > (1u << 30) ? (1 << 30) : static_cast<int>(bytes.size());
    const int n = send(static_cast<SOCKET>(socket_), bytes.data(), chunk, 0);
    if (n == SOCKET_ERROR) return std::unexpected(socket_error("write"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<LoopbackListener> LoopbackListener::bind(std::uint16_t port) {
  if (auto ready = winsock_ready(); !ready) return std::unexpected(ready.error());
  // The handle is not inheritable, so a child process cannot keep the port occupied after the
  // launcher has closed it.
  const SOCKET raw = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (raw == INVALID_SOCKET) return std::unexpected(socket_error("open socket"));
  // The listener owns the socket from here on, so each early return below closes it. The error is
  // built before that destructor runs, so closing cannot change the reported code.
  LoopbackListener listener(static_cast<std::intptr_t>(raw), 0);
  const BOOL exclusive = TRUE;
  // The option takes effect only when set before bind.
  if (setsockopt(raw, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive) == SOCKET_ERROR) {
    return std::unexpected(socket_error("set SO_EXCLUSIVEADDRUSE"));
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(raw, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
    return std::unexpected(socket_error("bind port " + std::to_string(port)));
  }
  if (listen(raw, SOMAXCONN) == SOCKET_ERROR) return std::unexpected(socket_error("listen"));
  if (!set_blocking(raw, false))
    return std::unexpected(socket_error("make the listener non-blocking"));
  // Port 0 asks the system to pick a free port, so the number is read back from the socket instead
  // of copied from the argument.
  int length = sizeof address;
  if (getsockname(raw, reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR) {
    return std::unexpected(socket_error("read the bound port"));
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
  const SOCKET peer = ::accept(static_cast<SOCKET>(socket_), nullptr, nullptr);
  if (peer == INVALID_SOCKET) {
    const int code = WSAGetLastError();
    // Both codes mean that the pending connection vanished after select reported it. The caller
    // sees the same empty result as after a timeout and can simply call again.
    if (code == WSAEWOULDBLOCK || code == WSAECONNRESET) return std::nullopt;
    return std::unexpected(socket_error("accept"));
  }
  // Owned before the mode is changed, so that a failure there closes the connection.
  LoopbackConnection connection(static_cast<std::intptr_t>(peer));
  // An accepted socket takes over the listener's non-blocking mode. Left that way, send in
  // write_all could fail with WSAEWOULDBLOCK as soon as the send buffer is full.
  if (!set_blocking(peer, true))
    return std::unexpected(socket_error("make the connection blocking"));
  return std::optional<LoopbackConnection>(std::move(connection));
}

}  // namespace corvane::platform
