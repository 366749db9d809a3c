/*
 * Plays the client in loopback tests with Winsock. Winsock has to be started before any socket
 * call and counts its starts, so each exchange pairs its own start with a cleanup, and a
 * SilentConnection holds one from its constructor until reset() or the destructor.
 */
#include <winsock2.h>
// The headers below need the one above first.
#include <ws2tcpip.h>

#include "support/loopback_client.h"

namespace corvane::test {

namespace {

std::string exchange(std::uint16_t port, const std::string& request, bool whole) {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
  const SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  std::string answer;
  // send takes and returns an int, so the length is converted once and used for both the call and
  // the check.
  const int size = static_cast<int>(request.size());
  if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      send(client, request.data(), size, 0) == size) {
    char buffer[256];
    for (int n; (n = recv(client, buffer, sizeof buffer, 0)) > 0;) {
      answer.append(buffer, static_cast<size_t>(n));
      // One read is enough unless the whole answer is wanted; otherwise reading goes on until the
      // server closes or an error comes back.
      if (!whole) break;
    }
  }
  closesocket(client);
  WSACleanup();
  return answer;
}

}  // namespace

SilentConnection::SilentConnection(std::uint16_t port) : socket_(-1) {
  WSADATA data{};
  // socket_ stays -1 when Winsock does not start, which tells the destructor and reset() that
  // there is nothing to undo.
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  const SOCKET raw = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  socket_ = static_cast<std::intptr_t>(raw);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  connected_ = connect(raw, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

SilentConnection::~SilentConnection() {
  if (socket_ == -1) return;
  closesocket(static_cast<SOCKET>(socket_));
  WSACleanup();
}

void SilentConnection::reset() {
  if (socket_ == -1) return;
  // The zero linger time must be set before the close, which then sends a reset.
  const linger now{1, 0};
  setsockopt(static_cast<SOCKET>(socket_), SOL_SOCKET, SO_LINGER,
             reinterpret_cast<const char*>(&now), sizeof now);
  closesocket(static_cast<SOCKET>(socket_));
  WSACleanup();
  // Keeps the destructor from closing the socket and cleaning up Winsock a second time.
  socket_ = -1;
}

std::string loopback_exchange(std::uint16_t port, const std::string& request) {
  return exchange(port, request, false);
}

std::string loopback_exchange_whole(std::uint16_t port, const std::string& request) {
  return exchange(port, request, true);
}

}  // namespace corvane::test
