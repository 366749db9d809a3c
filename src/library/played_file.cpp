// The JSON shape of "played.json", apart from where the file lives.
#include <nlohmann/json.hpp>

#include "common/strict_json.h"
#include "library/played.h"

namespace corvane {
namespace {

using nlohmann::json;

// Absent members count as 0; anything but an unsigned integer makes the entry unusable.
bool read_count(const json& entry, const char* name, std::uint64_t& out) {
  const auto it = entry.find(name);
  if (it == entry.end()) return true;
  if (!it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}

}  // namespace

std::expected<ReadPlayed, std::string> parse_played(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object()) return std::unexpected(std::string("the file is not a JSON object"));
  ReadPlayed read;
  const auto games = parsed->find("games");
  if (games == parsed->end()) return read;
  if (!games->is_object()) return std::unexpected(std::string("member \"games\" is not an object"));
  for (const auto& [variant, entry] : games->items()) {
    PlayedTime time;
    const bool usable = !variant.empty() && entry.is_object() &&
                        read_count(entry, "playedMs", time.played_ms) &&
                        read_count(entry, "lastPlayed", time.last_played);
    if (usable) {
      read.times.emplace(variant, time);
    } else {
      read.skipped.push_back(variant);
    }
  }
  return read;
}

std::string serialize_played(const PlayedTimes& times) {
  nlohmann::ordered_json games = nlohmann::ordered_json::object();
  for (const auto& [variant, time] : times) {
    games[variant] = {{"playedMs", time.played_ms}, {"lastPlayed", time.last_played}};
  }
  nlohmann::ordered_json document;
  document["games"] = std::move(games);
  // Variants come from files on the disk: invalid UTF-8 is replaced rather
  // than failing the whole record.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

Json played_json(const PlayedTimes& times) {
  Json out = Json::array();
  for (const auto& [variant, time] : times) {
    out.push_back(
        {{"variant", variant}, {"playedMs", time.played_ms}, {"lastPlayed", time.last_played}});
  }
  return out;
}

}  // namespace corvane
