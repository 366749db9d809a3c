/*
 * Plays the client in loopback tests with plain POSIX sockets. The two exchange functions share
 * one helper and differ only in when they stop reading, while SilentConnection keeps its socket
 * open until it is reset or destroyed.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_client.h"

namespace corvane::test {

namespace {

std::string exchange(std::uint16_t port, const std::string& request, bool whole) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  std::string answer;
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test program. A partial send counts as a failure and leaves the answer empty.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[256];
    // Zero means the server closed and a negative count means an error; both end the loop. Without
    // `whole` the answer is at most 256 bytes.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      answer.append(buffer, static_cast<size_t>(n));
      if (!whole) break;
    }
  }
  ::close(fd);
  return answer;
}

}  // namespace

SilentConnection::SilentConnection(std::uint16_t port)
    : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  connected_ = ::connect(static_cast<int>(socket_), reinterpret_cast<const sockaddr*>(&address),
                         sizeof address) == 0;
}

SilentConnection::~SilentConnection() {
  if (socket_ >= 0) ::close(static_cast<int>(socket_));
}

void SilentConnection::reset() {
  // Lingering switched on with a time of zero makes the close below send a reset.
  const linger now{1, 0};
  ::setsockopt(static_cast<int>(socket_), SOL_SOCKET, SO_LINGER, &now, sizeof now);
  ::close(static_cast<int>(socket_));
  // Marks the socket as closed, so the destructor does not close the same number again.
  socket_ = -1;
}

std::string loopback_exchange(std::uint16_t port, const std::string& request) {
  return exchange(port, request, false);
}

std::string loopback_exchange_whole(std::uint16_t port, const std::string& request) {
  return exchange(port, request, true);
}

}  // namespace corvane::test
