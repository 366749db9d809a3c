// What every backend does with an answer, so that caps, the head check and the
// piece sink behave the same on each platform. A backend feeds it the final
// head and the body pieces; whenever `head` or `piece` answers false it stops
// the transfer and reports `stop_error()`.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "net/http.h"

namespace corvane::net {

class Receiver {
 public:
  explicit Receiver(const Request& request) : request_(request) {}

  bool head(Status status, std::vector<Header> headers);
  bool piece(std::string_view bytes);

  bool has_head() const { return has_head_; }
  std::uint64_t received() const { return received_; }
  // The length the head declared, once it is in.
  std::optional<std::uint64_t> declared_length() const { return response_.content_length; }

  // Why `head` or `piece` stopped the transfer.
  Error stop_error() const;
  // A failure of the transfer itself, with the status and count known so far.
  Error failure(ErrorKind kind, std::string text) const;
  // After a transfer that ended without error: the answer, or `truncated`
  // when fewer bytes came than declared.
  Result finish();

 private:
  bool stop(ErrorKind kind, std::string text);

  const Request& request_;
  Response response_;
  bool has_head_ = false;
  std::uint64_t received_ = 0;
  std::optional<Error> stopped_;
};

}  // namespace corvane::net
