// The update journal: which files a swap replaced, added and removed, kept in
// the backup folder from before the first file moves until the backup is
// discarded. It is enough to undo the swap from any point.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_error.h"

namespace corvane::update {

enum class JournalState { Swapping, Swapped, Restoring };

struct Journal {
  JournalState state = JournalState::Swapping;
  std::optional<std::string> from;  // none when the installed version was not known
  std::string to;
  std::vector<std::string> replaced;  // the old file is in the backup
  std::vector<std::string> added;     // nothing was at the path before
  std::vector<std::string> removed;   // taken out; in the backup
};

inline constexpr std::string_view kJournalName = "journal.json";
inline constexpr std::string_view kJournalTempName = "journal.json.tmp";

std::string journal_path(std::string_view game_folder);
std::string journal_temp_path(std::string_view game_folder);

// Pretty-printed with two spaces, members in their fixed order, no final line break.
std::string journal_text(const Journal& journal);

// The journal, or the reason it cannot be trusted (a parse error, or the
// first rule it breaks).
std::expected<Journal, std::string> parse_journal(std::string_view text);

// Nothing when there is no journal.
std::expected<std::optional<Journal>, UpdateError> read_journal(std::string_view game_folder);

// Replaces the journal atomically; the input/output error's text.
std::expected<void, std::string> write_journal(std::string_view game_folder,
                                               const Journal& journal);

}  // namespace corvane::update
