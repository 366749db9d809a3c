// TCP on 127.0.0.1 only, for the sign-in redirect. The listening port is bound
// exclusively: no other process may share it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace corvane::platform {

class LoopbackConnection {
 public:
  explicit LoopbackConnection(std::intptr_t socket) : socket_(socket) {}
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  ~LoopbackConnection();

  // True when a read would not wait: bytes are there, or the peer closed.
  Result<bool> readable(std::chrono::milliseconds wait);
  // One read of at most `max_bytes`; an empty answer means the peer closed.
  // Nothing arriving within `timeout` is a failure (ETIMEDOUT / WSAETIMEDOUT).
  Result<std::string> read_some(std::size_t max_bytes, std::chrono::milliseconds timeout);
  Result<void> write_all(std::string_view bytes);

 private:
  std::intptr_t socket_;
};

class LoopbackListener {
 public:
  // Port 0 lets the system choose.
  static Result<LoopbackListener> bind(std::uint16_t port);

  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  std::uint16_t port() const { return port_; }

  // Waits at most `wait` for a connection; none when the time passed, or when
  // the one that was waiting went away before it was taken (reset or aborted:
  // the peer's business, not a failure of the listener). Never blocks longer.
  Result<std::optional<LoopbackConnection>> accept(std::chrono::milliseconds wait);

 private:
  LoopbackListener(std::intptr_t socket, std::uint16_t port) : socket_(socket), port_(port) {}
  std::intptr_t socket_;
  std::uint16_t port_;
};

}  // namespace corvane::platform
