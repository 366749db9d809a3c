/*
 * Collects one answer and judges it: `head` comes first, then `piece` for each part of the body,
 * then `finish`. When `head` or `piece` answers false, the reason is kept in `stopped_` for
 * `stop_error`; `failure` adds the status, if known, and the byte count to any error.
 */
#include "net/receiver.h"

#include <charconv>
#include <utility>

namespace corvane::net {
namespace {

std::optional<std::uint64_t> parse_length(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number that fits 64 bits: "12, 12" gives none. The answer then
  // counts as having no declared length, which leaves the cap to `piece` and skips the truncation
  // check in `finish`.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string too_large_text(std::uint64_t limit) {
  return "the answer is larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

bool Receiver::head(Status status, std::vector<Header> headers) {
  has_head_ = true;
  response_.status = std::move(status);
  response_.headers = std::move(headers);
  if (auto length = response_.header("Content-Length")) {
    response_.content_length = parse_length(*length);
  }
  // Asked before the cap is checked, so that the caller can judge the status even of an answer
  // whose declared length is too large.
  if (request_.on_head && !request_.on_head(response_)) {
    return stop(ErrorKind::stopped, "stopped by the receiver after the status");
  }
  const auto& cap = request_.max_bytes;
  if (cap && response_.content_length && *response_.content_length > *cap) {
    return stop(ErrorKind::too_large, too_large_text(*cap));
  }
  return true;
}

bool Receiver::piece(std::string_view bytes) {
  const auto& cap = request_.max_bytes;
  // The subtraction cannot wrap, since `received_` never passes the cap. With a cap of 100 and 90
  // received, 10 more bytes fit and 11 are refused uncounted.
  if (cap && bytes.size() > *cap - received_) {
    return stop(ErrorKind::too_large, too_large_text(*cap));
  }
  received_ += bytes.size();
  if (request_.on_piece && response_.status.success()) {
    if (!request_.on_piece(bytes)) return stop(ErrorKind::stopped, "stopped by the receiver");
    return true;
  }
  response_.body.append(bytes);
  return true;
}

bool Receiver::stop(ErrorKind kind, std::string text) {
  stopped_ = failure(kind, std::move(text));
  return false;
}

Error Receiver::stop_error() const {
  if (stopped_) return *stopped_;
  return failure(ErrorKind::transport, "the transfer stopped");
}

Error Receiver::failure(ErrorKind kind, std::string text) const {
  Error error{kind, std::move(text), std::nullopt, received_};
  if (has_head_) error.status = response_.status;
  return error;
}

Result Receiver::finish() {
  if (!has_head_) return std::unexpected(failure(ErrorKind::transport, "no answer"));
  // 204 and 304 answers carry no body whatever length they declare.
  const int code = response_.status.code;
  const bool bodiless = code == 204 || code == 304;
  const auto& declared = response_.content_length;
  if (!bodiless && declared && received_ < *declared) {
    return std::unexpected(failure(ErrorKind::truncated, "the connection closed after " +
                                                             std::to_string(received_) + " of " +
                                                             std::to_string(*declared) + " bytes"));
  }
  // Moves the response out, so this can be called only once per transfer.
  return std::move(response_);
}

}  // namespace corvane::net
