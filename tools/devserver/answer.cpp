/*
 * Turns a body and the rule taken for the request's path into an HTTP response, byte ranges and
 * deliberate faults included. Bodies given as a string or a file are wrapped in a reader for
 * `answer_part`, which settles redirect, forced status and range before it asks for any bytes;
 * `answer_fixed` skips those steps. Both ways end in `send_body`, which hands an unspoiled body
 * straight to httplib and otherwise leaves it to a `Feeder` that the provider callback keeps
 * alive.
 */
#include "answer.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

namespace devserver {
namespace {

// Filled by `parse_range` only when it returns `span`; then `length` is at least 1 and `first +
// length` does not pass the body's size.
struct Span {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

// Succeeds only when the whole text is decimal digits that fit 64 bits: the end check turns down
// "12x", and a value too large sets `ec`.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "bytes=a-b", "bytes=a-" or "bytes=-n"; several ranges are not served.
enum class RangeAnswer { none, span, unsatisfiable };
RangeAnswer parse_range(const std::string& header, std::uint64_t size, Span& span) {
  if (header.empty()) return RangeAnswer::none;
  std::string_view text = header;
  if (!text.starts_with("bytes=") || text.find(',') != std::string_view::npos) {
    return RangeAnswer::unsatisfiable;
  }
  text.remove_prefix(6);
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) return RangeAnswer::unsatisfiable;
  const auto first = number(text.substr(0, dash));
  const auto last = number(text.substr(dash + 1));
  if (!first) {
    if (!last || *last == 0 || size == 0) return RangeAnswer::unsatisfiable;
    // With a size of 1000, "bytes=-200" gives {800, 200}. Capping at the size makes "bytes=-5000"
    // the whole body, where `size - n` would otherwise wrap.
    const auto n = std::min(*last, size);
    span = {size - n, n};
    return RangeAnswer::span;
  }
  // This also refuses every start in an empty body, so `size - 1` below cannot wrap.
  if (*first >= size) return RangeAnswer::unsatisfiable;
  // `number` returns nothing for empty text as well as for malformed text, so the open form "a-"
  // has to be recognised before a missing `last` is refused.
  if (text.substr(dash + 1).empty()) {
    span = {*first, size - *first};
    return RangeAnswer::span;
  }
  if (!last || *last < *first) return RangeAnswer::unsatisfiable;
  // Both ends are inclusive, hence the + 1: with a size of 1000, "bytes=900-1200" gives length 999
  // - 900 + 1 = 100.
  span = {*first, std::min(*last, size - 1) - *first + 1};
  return RangeAnswer::span;
}

// Feeds the body to httplib piece by piece, at the rule's pace, stopping where
// the rule cuts. Returning false from a provider makes httplib drop the connection.
struct Feeder {
  std::string body;
  Rule rule;
  // The offset httplib passes to the provider is ignored; this count alone decides where the next
  // piece starts.
  std::uint64_t sent = 0;
  std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();

  // Writes at most one piece per call and returns true to be called again; `sent` moves only after
  // a successful write.
  bool feed(httplib::DataSink& sink) {
    const std::uint64_t end =
        std::min<std::uint64_t>(body.size(), rule.cut_after.value_or(body.size()));
    if (sent >= end) {
      // A cut at or past the body's end counts as a whole body. For 100 bytes, a cut after 40
      // sends 40 and drops the connection on the next call, while a cut after 100 finishes
      // normally.
      if (sent == body.size()) return finish(sink);
      return false;  // cut: close the connection mid-body
    }
    std::uint64_t piece = 16 * 1024;
    if (rule.slow_bytes_per_second > 0) {
      // A twentieth of the rate makes about 20 writes a second. The minimum of 1 keeps rates below
      // 20 from producing empty pieces that never advance.
      piece = std::max<std::uint64_t>(1, rule.slow_bytes_per_second / 20);
      // The due time follows from all bytes sent since `began`, not from the last write, so delays
      // do not add up. At 1000 bytes a second, the piece after the first 150 bytes leaves 150 ms
      // after the start.
      const auto due =
          began +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(static_cast<double>(sent) /
                                            static_cast<double>(rule.slow_bytes_per_second)));
      std::this_thread::sleep_until(due);
    }
    piece = std::min(piece, end - sent);
    if (!sink.is_writable() || !sink.write(body.data() + sent, piece)) return false;
    sent += piece;
    return true;
  }

  bool finish(httplib::DataSink& sink) {
    // With a declared length, httplib asks for more until it has that many
    // bytes; a body shorter than declared therefore ends the connection here.
    if (rule.declared && *rule.declared > body.size()) return false;
    // Calling an empty `std::function` throws, so `done` is tested first; for a chunked body this
    // call writes the end of the body.
    if (sink.done) sink.done();
    return true;
  }
};

void answer_with_feeder(httplib::Response& response, std::string body, const Rule& rule,
                        const std::string& type) {
  if (rule.declared && *rule.declared < body.size()) {
    // The bytes past the declaration would otherwise be read as the start of
    // the next answer on this connection.
    response.set_header("Connection", "close");
  }
  // The provider runs after this function has returned, so the callback shares ownership of the
  // feeder and its body.
  auto feeder = std::make_shared<Feeder>();
  feeder->rule = rule;
  feeder->body = std::move(body);
  if (rule.no_length) {
    response.set_chunked_content_provider(
        type, [feeder](std::size_t, httplib::DataSink& sink) { return feeder->feed(sink); });
    return;
  }
  // `body` has been moved from by now, so the real size is read from the feeder.
  const std::uint64_t declared = rule.declared.value_or(feeder->body.size());
  // A declared length of zero needs no provider. A rule declaring 0 for a body that has bytes also
  // ends here, and none of them are sent.
  if (declared == 0) {
    response.set_content("", type);
    return;
  }
  response.set_content_provider(
      static_cast<std::size_t>(declared), type,
      [feeder](std::size_t, std::size_t, httplib::DataSink& sink) { return feeder->feed(sink); });
}

// The body as it stands, or spoiled on its way as the rule says.
void send_body(httplib::Response& response, std::string body, const Rule& rule,
               const std::string& content_type) {
  // `declared` and `cut_after` count by being present, so a value of 0 still spoils the body; a
  // slow rate of 0 means full speed.
  const bool spoiled =
      rule.declared || rule.no_length || rule.slow_bytes_per_second || rule.cut_after;
  if (!spoiled) {
    response.set_content(body, content_type);
    return;
  }
  answer_with_feeder(response, std::move(body), rule, content_type);
}

}  // namespace

void answer_fixed(State& state, const httplib::Request& request, httplib::Response& response,
                  int status, std::string body, const std::string& content_type) {
  // Only the faults that `send_body` looks at take effect; a redirect, extra bytes or range
  // setting in the rule is ignored.
  const Rule rule = state.take_rule(request.path).value_or(Rule{});
  response.status = status;
  send_body(response, std::move(body), rule, content_type);
}

void answer_status(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text, "text/plain");
}

void answer(State& state, const httplib::Request& request, httplib::Response& response,
            std::string body, const std::string& content_type) {
  const std::uint64_t size = body.size();
  // Capturing `body` by reference works because `answer_part` calls the reader before it returns
  // and does not keep it.
  answer_part(state, request, response, size,
              [&body](std::uint64_t first, std::uint64_t length) { return body.substr(first, length); },
              content_type);
}

void answer_part(State& state, const httplib::Request& request, httplib::Response& response,
                 std::uint64_t size, const BodyPart& part, const std::string& content_type) {
  const Rule rule = state.take_rule(request.path).value_or(Rule{});
  // Tested before the plain status, so a rule with both redirects with that status, and with 302
  // when it has none.
  if (rule.location) {
    response.set_header("Location", *rule.location);
    answer_status(response, rule.status.value_or(302), "moved\n");
    return;
  }
  if (rule.status) {
    answer_status(response, *rule.status,
                  std::to_string(*rule.status) + " from the development server\n");
    return;
  }
  // Ranges are answered here, never by httplib, so that the rules apply to the
  // bytes actually sent.
  const_cast<httplib::Request&>(request).ranges.clear();
  Span span;
  const auto ranged = rule.ignore_range
                          ? RangeAnswer::none
                          : parse_range(request.get_header_value("Range"), size, span);
  if (ranged == RangeAnswer::unsatisfiable) {
    response.set_header("Content-Range", "bytes */" + std::to_string(size));
    answer_status(response, 416, "range not satisfiable\n");
    return;
  }
  response.status = 200;
  std::string body;
  if (ranged == RangeAnswer::span) {
    response.status = 206;
    // The end is inclusive: a span of {800, 200} in 1000 bytes reads "bytes 800-999/1000".
    response.set_header("Content-Range", "bytes " + std::to_string(span.first) + "-" +
                                             std::to_string(span.first + span.length - 1) + "/" +
                                             std::to_string(size));
    body = part(span.first, span.length);
  } else {
    body = part(0, size);
  }
  response.set_header("Accept-Ranges", "bytes");
  // Added after `Content-Range` is written, so the extra bytes make the body longer than that
  // header says.
  body.append(rule.extra_bytes, 'x');
  send_body(response, std::move(body), rule, content_type);
}

void answer_file(State& state, const httplib::Request& request, httplib::Response& response,
                 const std::filesystem::path& file, const std::string& content_type) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(file, ec);
  auto part = [&file](std::uint64_t first, std::uint64_t length) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(first));
    std::string bytes(static_cast<std::size_t>(length), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    // If the file shrank after its size was taken, this trims the buffer to what was read instead
    // of sending zero padding.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
  };
  answer_part(state, request, response, ec ? 0 : size, part, content_type);
}

}  // namespace devserver
