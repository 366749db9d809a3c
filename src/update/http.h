// The download side of the engine: one GET routine shared by the manifest
// fetch and the pack ranges, and the attempts, counters and log lines of each
// request of an update plan. One request at a time, on the job's thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/throttle.h"
#include "net/http.h"
#include "update/decode.h"
#include "update/manifest.h"
#include "update/plan.h"

namespace corvane::update {

inline constexpr std::uint64_t kAttempts = 3;
inline constexpr std::string_view kCancelled = "cancelled";
inline constexpr std::string_view kLinkExpired =
    "the download link has expired; a new plan is needed";

// The body, or the error text. `range`: the bytes to ask for; `throttle`:
// null for no limit; `on_data`: each piece as it arrives.
std::expected<std::string, std::string> fetch_url(
    const std::string& url, std::optional<net::ByteRange> range, std::uint64_t max_bytes,
    const Throttle* throttle, const std::function<void(std::string_view)>& on_data = {});

// What the job lends the downloads: pause and cancel, looked at before each
// request, and two counts for its progress. `fetched` hears of each request of
// the plan once, with its length, when it has arrived whole and checked: a
// retried request and a chunk fetched alone (whose bytes the plan counted
// elsewhere or not at all) never count twice. `received` hears of every piece
// of pack body as it arrives, failed attempts included.
struct DownloadControl {
  std::function<bool()> paused;
  std::function<bool()> cancelled;
  std::function<void(std::uint64_t)> fetched;
  std::function<void(std::uint64_t)> received;
};

struct DownloadCounters {
  std::uint64_t downloaded = 0;  // bytes of answers of the expected length
  std::uint64_t requests = 0;    // every attempt
  std::uint64_t retries = 0;     // attempts after a request's first
};

class PackDownloads {
 public:
  // `base`: the members-area base address; `packs`: the plan's pack paths.
  PackDownloads(const GameManifest& manifest, std::string base,
                std::map<std::string, std::string> packs, const Throttle* throttle,
                DownloadControl control);

  // One range of one pack; "not in the plan" for an unknown pack.
  std::expected<std::string, std::string> fetch_pack_range(const std::string& pack_name,
                                                           std::uint64_t start,
                                                           std::uint64_t length);

  // The request's chunks, decoded and checked, after up to three attempts.
  std::expected<std::vector<DecodedChunk>, std::string> download_request(
      const DownloadRequest& request);

  // One chunk alone, as a request of its own.
  std::expected<std::string, std::string> download_chunk(std::uint32_t index);

  const DownloadCounters& counters() const { return counters_; }

 private:
  std::expected<std::string, std::string> attempt(const DownloadRequest& request);
  std::expected<std::vector<DecodedChunk>, std::string> run_request(
      const DownloadRequest& request);

  const GameManifest& manifest_;
  std::string base_;
  std::map<std::string, std::string> packs_;
  const Throttle* throttle_;
  DownloadControl control_;
  DownloadCounters counters_;
};

}  // namespace corvane::update
