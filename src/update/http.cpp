/*
 * Fetches byte ranges of packs over HTTP and turns them into decoded chunks, trying each request
 * up to kAttempts times. A planned request goes from download_request through run_request, attempt
 * and fetch_pack_range to fetch_url; the bytes come back the same way, their length checked in
 * fetch_pack_range and their content by decode_request in run_request. download_chunk joins that
 * path at run_request. Failures travel as text in std::expected, and the counters are plain
 * members without a lock, so an object belongs to one thread at a time.
 */
#include "update/http.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/pc_id.h"
#include "log/log.h"
#include "net/pace.h"

namespace corvane::update {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kTimeout{120};

// The status rules of a download, judged before any body is read.
std::optional<std::string> refused_head(const net::Response& head, bool ranged,
                                        std::uint64_t max_bytes) {
  // The order matters: 403 gets its own text before the general status test, and a 200 to a ranged
  // request is told apart from other wrong codes because it stands for the whole resource, not the
  // part asked for. An answer without a Content-Length passes here and is left to
  // request.max_bytes.
  const int code = head.status.code;
  if (code == 403) return std::string(kLinkExpired);
  if (ranged && code == 200) return std::string("the server ignored the byte range");
  if (code != (ranged ? 206 : 200)) return "HTTP " + head.status.text();
  if (head.content_length && *head.content_length > max_bytes) {
    return std::string("the answer is larger than expected");
  }
  return std::nullopt;
}

std::string pack_label(const std::string& pack_name) { return pack_name.substr(0, 12); }

// Start and length, not start and end: 1024 bytes from offset 4096 read as "4096+1024".
std::string span(const DownloadRequest& r) {
  return std::to_string(r.start) + "+" + std::to_string(r.length);
}

}  // namespace

std::expected<std::string, std::string> fetch_url(
    const std::string& url, std::optional<net::ByteRange> range, std::uint64_t max_bytes,
    const Throttle* throttle, const std::function<void(std::string_view)>& on_data) {
  net::Request request = net::get(url, kTimeout);
  if (const auto& pc = pc_id()) request.headers.push_back({"X-AG-PC", *pc});
  request.range = range;
  request.max_bytes = max_bytes;
  std::string body;
  // A range's answer is read into room made once, not regrown piece by piece.
  if (range) body.reserve(static_cast<std::size_t>(std::min(range->length, max_bytes)));
  std::optional<std::string> refusal;
  std::optional<net::Pacer> pacer;
  // Has to run before the first piece, since on_piece uses the pacer without testing that it is
  // there. Returning false turns the answer down, and the reason stays in `refusal`.
  request.on_head = [&](const net::Response& head) {
    refusal = refused_head(head, range.has_value(), max_bytes);
    pacer.emplace(throttle);
    return !refusal;
  };
  request.on_piece = [&](std::string_view piece) {
    body.append(piece);
    if (on_data) on_data(piece);
    // The pacer is given the total received so far, not the size of this piece.
    pacer->after(body.size());
    return true;
  };
  auto answer = net::send(request);
  // Looked at before `answer`, so that the reason found in the head wins over whatever net::send
  // reports for an exchange that on_head turned down.
  if (refusal) return std::unexpected(*refusal);
  if (!answer && answer.error().kind == net::ErrorKind::too_large) {
    return std::unexpected(std::string("the answer is larger than expected"));
  }
  // A range cut short is judged by the caller, who knows the length it asked
  // for; a whole body cut short is a failed download, never a wrong body.
  if (!answer && answer.error().kind == net::ErrorKind::truncated && range) return body;
  if (!answer) return std::unexpected(answer.error().text);
  return body;
}

// The manifest is held by reference and the throttle by pointer, so both must outlive this object;
// the base address and the pack paths are its own.
PackDownloads::PackDownloads(const GameManifest& manifest, std::string base,
                             std::map<std::string, std::string> packs, const Throttle* throttle,
                             DownloadControl control)
    : manifest_(manifest),
      base_(std::move(base)),
      packs_(std::move(packs)),
      throttle_(throttle),
      control_(std::move(control)) {}

std::expected<std::string, std::string> PackDownloads::fetch_pack_range(
    const std::string& pack_name, std::uint64_t start, std::uint64_t length) {
  const auto path = packs_.find(pack_name);
  if (path == packs_.end()) return std::unexpected(std::string("not in the plan"));
  // An HTTP byte range names its first and last byte, so an empty one cannot be asked for.
  if (length == 0) return std::string();
  // A player's pause lets the request under way finish; none starts meanwhile.
  while (control_.paused && control_.paused() && !(control_.cancelled && control_.cancelled())) {
    std::this_thread::sleep_for(100ms);
  }
  // The loop above ends on a resume as well as on a cancel, so cancel is asked once more before
  // the request starts.
  if (control_.cancelled && control_.cancelled()) return std::unexpected(std::string(kCancelled));
  const auto on_data = [this](std::string_view piece) {
    if (control_.received) control_.received(piece.size());
  };
  auto body = fetch_url(base_ + path->second, net::ByteRange{start, length}, length, throttle_,
                        on_data);
  if (!body) return body;
  // Catches the short body that fetch_url hands back for a truncated range: 600 bytes of 1000
  // become "600 bytes instead of 1000".
  if (body->size() != length) {
    return std::unexpected(std::to_string(body->size()) + " bytes instead of " +
                           std::to_string(length));
  }
  return body;
}

// The bytes are counted before they are decoded, so an answer of the right length whose chunks
// then fail to decode is in `downloaded`, and so is its repeat.
std::expected<std::string, std::string> PackDownloads::attempt(const DownloadRequest& request) {
  auto bytes = fetch_pack_range(manifest_.packs[request.pack], request.start, request.length);
  if (!bytes) return bytes;
  // fetch_pack_range has refused an answer of any other length.
  counters_.downloaded += bytes->size();
  return bytes;
}

std::expected<std::vector<DecodedChunk>, std::string> PackDownloads::download_request(
    const DownloadRequest& request) {
  auto chunks = run_request(request);
  if (chunks && control_.fetched) control_.fetched(request.length);
  return chunks;
}

std::expected<std::vector<DecodedChunk>, std::string> PackDownloads::run_request(
    const DownloadRequest& request) {
  const std::string pack = pack_label(manifest_.packs[request.pack]);
  std::string error;
  // A decoding failure uses up an attempt just as a failed transfer does, and the whole range is
  // fetched again. Three failures add 3 to `requests` and 2 to `retries`, and the caller gets the
  // error of the last one.
  for (std::uint64_t i = 1; i <= kAttempts; ++i) {
    if (i > 1) ++counters_.retries;
    ++counters_.requests;
    // Taken anew for each attempt: the logged time leaves out earlier failures but includes a
    // pause waited out in fetch_pack_range, and the decoding.
    const auto began = std::chrono::steady_clock::now();
    auto bytes = attempt(request);
    auto chunks = bytes ? decode_request(manifest_, request, *bytes)
                        : std::expected<std::vector<DecodedChunk>, std::string>(
                              std::unexpected(bytes.error()));
    if (chunks) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - began)
                          .count();
      log::info(log::target::update_stage, "update: pack " + pack + " bytes " + span(request) +
                                               " (" + std::to_string(chunks->size()) +
                                               " chunks) in " + std::to_string(ms) + " ms");
      return chunks;
    }
    error = chunks.error();
    log::warn(log::target::update_stage, "update: pack " + pack + " bytes " + span(request) +
                                             ", attempt " + std::to_string(i) + " of " +
                                             std::to_string(kAttempts) + ": " + error);
  }
  return std::unexpected("pack " + pack + " at " + std::to_string(request.start) + ": " + error);
}

std::expected<std::string, std::string> PackDownloads::download_chunk(std::uint32_t index) {
  const Chunk& chunk = manifest_.chunks[index];
  const DownloadRequest alone{chunk.pack, chunk.offset, chunk.length, chunk.size, {index}};
  // Calls run_request and not download_request, which would report the length to control_.fetched.
  auto chunks = run_request(alone);
  if (!chunks) return std::unexpected(chunks.error());
  return std::move(chunks->front().bytes);
}

}  // namespace corvane::update
