// The other end of a loopback test: a plain client socket.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::test {

// Connects to 127.0.0.1:`port`, sends `request`, answers what one read brings
// back (empty when the server closed), then closes. Empty on a failure.
std::string loopback_exchange(std::uint16_t port, const std::string& request);

// The same, reading until the server closes the connection.
std::string loopback_exchange_whole(std::uint16_t port, const std::string& request);

// A connection to 127.0.0.1:`port` that sends nothing, as a browser's
// speculative connection does; closed when the object goes.
class SilentConnection {
 public:
  explicit SilentConnection(std::uint16_t port);
  ~SilentConnection();
  SilentConnection(const SilentConnection&) = delete;
  SilentConnection& operator=(const SilentConnection&) = delete;

  bool connected() const { return connected_; }
  // Ends the connection with a reset (RST) instead of a close.
  void reset();

 private:
  std::intptr_t socket_;
  bool connected_ = false;
};

}  // namespace corvane::test
