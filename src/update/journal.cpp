/*
 * Turns the record of a swap into JSON text and back, and stores it in the backup folder that
 * belongs to the game folder. write_journal serialises with journal_text and hands the result to
 * write_atomic; read_journal loads the file and passes it to parse_journal, where journal_from
 * checks the members in turn and check_paths the three lists together. The first broken rule ends
 * the parsing, so a caller gets a complete Journal or an error, not a partly filled one. Nothing
 * is remembered between calls.
 */
#include "update/journal.h"

#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "common/case_mapping.h"
#include "common/strict_json.h"
#include "platform/files.h"
#include "platform/path.h"
#include "update/file_ops.h"
#include "update/manifest.h"
#include "update/owner.h"

namespace corvane::update {
namespace {

// A journal lists at most two manifests' worth of paths.
constexpr std::uint64_t kJournalLimit = 256 * 1024 * 1024;

// These words are the stored form of the state and must match those in state_named; a new state
// needs an entry in both, or a journal written with it is refused when read back.
std::string_view state_name(JournalState state) {
  switch (state) {
    case JournalState::Swapping:
      return "swapping";
    case JournalState::Swapped:
      return "swapped";
    case JournalState::Restoring:
      return "restoring";
  }
  return "swapping";
}

// The comparison is exact, letter case included, and any other word gives nullopt, which
// journal_from reports as an unknown state.
std::optional<JournalState> state_named(std::string_view name) {
  if (name == "swapping") return JournalState::Swapping;
  if (name == "swapped") return JournalState::Swapped;
  if (name == "restoring") return JournalState::Restoring;
  return std::nullopt;
}

// Accepts 1 to 64 characters, each an ASCII letter, digit, dot or hyphen. "1.2.0-rc1" passes;
// "1.2/0" and "1.2 0" do not, so a version name holds no path separator or space.
bool is_version_name(std::string_view label) {
  if (label.empty() || label.size() > 64) return false;
  for (char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

using Json = nlohmann::json;

// Types are tested before get, which would throw on a mismatch. One entry that is not text fails
// the whole list, while an empty list is valid.
std::expected<std::vector<std::string>, std::string> string_list(const Json& value,
                                                                 std::string_view name) {
  if (!value.is_array()) return std::unexpected(std::string(name) + " is not a list");
  std::vector<std::string> list;
  list.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) return std::unexpected(std::string(name) + " holds a non-text entry");
    list.push_back(item.get<std::string>());
  }
  return list;
}

// Fold keys name one file each among the files moved in and among those
// removed. A removed file shares its key with an added one only where the file
// system tells letter case apart and kept the two as different entries, so
// only with other letters; never with a replaced one.
std::expected<void, std::string> check_paths(const Journal& journal) {
  std::unordered_map<std::string, const std::string*> added;  // by fold key; null: replaced
  std::unordered_set<std::string> removed;
  // `removed` has to come last, because its entries are compared with the finished `added` map.
  // The pointers in that map lead into journal.added, which must not change during the loop.
  for (const auto* list : {&journal.replaced, &journal.added, &journal.removed}) {
    for (const std::string& path : *list) {
      if (!is_game_path(path))
        return std::unexpected(path + " is not a path inside the game folder");
      const std::string key = fold_key(path);
      bool once = true;
      if (list != &journal.removed) {
        once = added.emplace(key, list == &journal.added ? &path : nullptr).second;
      } else {
        // Say "Data/a.pak" is to be removed. It passes if the other lists have no path with its
        // key, or if `added` holds "data/a.pak", which differs in letters. It is refused if
        // `added` holds the same spelling, or if the key came from `replaced` and so maps to null.
        // A second removed path with the same key fails at the insert.
        const auto in = added.find(key);
        once = removed.insert(key).second &&
               (in == added.end() || (in->second != nullptr && *in->second != path));
      }
      if (!once) return std::unexpected(path + " is listed twice");
    }
  }
  return {};
}

std::expected<Journal, std::string> journal_from(const Json& json) {
  if (!json.is_object()) return std::unexpected("not an object");
  Journal journal;
  // Checked up front because json.at throws for a missing member. "from" is not among them: absent
  // and null both mean that the earlier version is not known.
  for (const char* required : {"state", "to", "replaced", "added", "removed"}) {
    if (!json.contains(required)) return std::unexpected(std::string("no \"") + required + "\"");
  }
  const Json& state = json.at("state");
  if (!state.is_string()) return std::unexpected("unknown state");
  const auto named = state_named(state.get<std::string>());
  if (!named) return std::unexpected("unknown state");
  journal.state = *named;
  const Json& to = json.at("to");
  const auto from = json.find("from");
  if (!to.is_string() || (from != json.end() && !from->is_null() && !from->is_string())) {
    return std::unexpected("unexpected version names");
  }
  journal.to = to.get<std::string>();
  // A null or absent "from" leaves journal.from empty, and the name check below then skips it.
  if (from != json.end() && from->is_string()) journal.from = from->get<std::string>();
  if (!is_version_name(journal.to) || (journal.from && !is_version_name(*journal.from))) {
    return std::unexpected("unexpected version names");
  }
  auto replaced = string_list(json.at("replaced"), "replaced");
  if (!replaced) return std::unexpected(replaced.error());
  auto added = string_list(json.at("added"), "added");
  if (!added) return std::unexpected(added.error());
  auto removed = string_list(json.at("removed"), "removed");
  if (!removed) return std::unexpected(removed.error());
  journal.replaced = std::move(*replaced);
  journal.added = std::move(*added);
  journal.removed = std::move(*removed);
  // Runs after all three lists are in place, since a path can be valid in its own list and still
  // clash with another one.
  if (auto paths = check_paths(journal); !paths) return std::unexpected(paths.error());
  return journal;
}

}  // namespace

std::string journal_path(std::string_view game_folder) {
  return platform::join_path(sibling_folder(game_folder, Purpose::Backup), kJournalName);
}

// In the same folder as the journal but under another name. read_journal opens only journal_path,
// so a temporary file left behind is not taken for a journal.
std::string journal_temp_path(std::string_view game_folder) {
  return platform::join_path(sibling_folder(game_folder, Purpose::Backup), kJournalTempName);
}

std::string journal_text(const Journal& journal) {
  // ordered_json keeps the members in the order they are assigned below; the plain json type would
  // sort them by name.
  nlohmann::ordered_json json;
  json["state"] = state_name(journal.state);
  if (journal.from) {
    json["from"] = *journal.from;
  } else {
    json["from"] = nullptr;
  }
  json["to"] = journal.to;
  json["replaced"] = journal.replaced;
  json["added"] = journal.added;
  json["removed"] = journal.removed;
  // Paths come from validated manifests, but a text that is not UTF-8 must
  // still fail as a value, not as an exception.
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<Journal, std::string> parse_journal(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  return journal_from(*parsed);
}

std::expected<std::optional<Journal>, UpdateError> read_journal(std::string_view game_folder) {
  auto text = platform::read_file(journal_path(game_folder), kJournalLimit);
  // Only a missing file counts as "no journal", so this test comes before the general one. Any
  // other read failure is an error, because taking it for an absent journal would hide a swap that
  // may still have to be undone.
  if (!text && text.error().not_found) return std::nullopt;
  if (!text) return std::unexpected(disk_error("update journal: " + text.error().message));
  auto journal = parse_journal(*text);
  if (!journal) {
    return std::unexpected(disk_error("the update journal is unreadable (" + journal.error() +
                                      "); nothing was changed"));
  }
  return std::move(*journal);
}

std::expected<void, std::string> write_journal(std::string_view game_folder,
                                               const Journal& journal) {
  // The version and path rules are applied when parsing, not here, so the journal passed in must
  // already keep them to be readable later.
  auto written = file_ops::write_atomic(journal_path(game_folder), journal_temp_path(game_folder),
                                        journal_text(journal));
  if (!written) return std::unexpected(written.error().message);
  return {};
}

}  // namespace corvane::update
