/*
 * Stores one installer attempt as a small JSON file in the update folder and decides from it
 * whether an update may start without being asked for. Reading is strict, and whatever cannot be
 * read counts as no attempt, which leaves the update automatic.
 */
#include "selfupdate/attempt.h"

#include <nlohmann/json.hpp>

#include "common/strict_json.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/path.h"

namespace corvane::selfupdate {

std::string attempt_json(const Attempt& attempt) {
  nlohmann::ordered_json record;
  record["version"] = attempt.version;
  record["at"] = attempt.at;
  return record.dump();
}

std::optional<Attempt> parse_attempt(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto version = parsed->find("version");
  auto at = parsed->find("at");
  if (version == parsed->end() || !version->is_string()) return std::nullopt;
  // A negative, fractional or quoted time makes the whole record count as absent.
  if (at == parsed->end() || !at->is_number_unsigned()) return std::nullopt;
  return Attempt{version->get<std::string>(), at->get<std::uint64_t>()};
}

bool offer_is_automatic(const std::optional<Attempt>& attempt, std::string_view version,
                        std::uint64_t now) {
  if (!attempt || attempt->version != version) return true;
  // The smaller time is subtracted from the larger because an unsigned difference would wrap if
  // the clock was set back. With an attempt at 1000 and now at 400, the distance is 600.
  const std::uint64_t apart = now > attempt->at ? now - attempt->at : attempt->at - now;
  // A distance of exactly 86399 seconds still blocks the automatic start; 86400 allows it.
  return apart > kAttemptWindowSeconds;
}

std::optional<Attempt> read_attempt(const std::string& update_folder) {
  auto text = platform::read_file(platform::join_path(update_folder, std::string(kAttemptFile)));
  if (!text) return std::nullopt;
  return parse_attempt(*text);
}

std::expected<void, std::string> write_attempt(const std::string& update_folder,
                                               const Attempt& attempt) {
  auto written = platform::write_small_file(
      platform::join_path(update_folder, std::string(kAttemptFile)), attempt_json(attempt));
  if (!written) return std::unexpected(written.error().text());
  return {};
}

}  // namespace corvane::selfupdate
