/*
 * Makes, recognises and removes the link files that start a game's program. Creating and removing
 * both begin with shortcut_paths, which derives the link's name and places from the executable
 * alone, so no record of made shortcuts is needed; a change to the naming rules would leave
 * existing ones unfound. Whether a link is ours depends on its target, compared by same_program,
 * and not on its name. ensure_shortcut writes the link under a temporary name and then renames it,
 * so the final name never shows a half-written file.
 */
#include "library/shortcuts.h"

#include <cstdint>
#include <span>
#include <utility>

#include "common/mask.h"
#include "common/text.h"
#include "crypto/hash.h"
#include "crypto/random.h"
#include "guard/canonical_form.h"
#include "guard/guard_key.h"
#include "library/game_folder.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "platform/shortcuts.h"

namespace corvane {
namespace {

// Part of the start menu path for creating and removing alike: with another value here, links made
// earlier would no longer be found.
constexpr std::string_view kStudioFolder = "Ashgrove";
// The colon is not in the set because replace_forbidden handles it before asking is_forbidden.
constexpr std::string_view kForbidden = "\"*/<>?\\|";

bool is_forbidden(char32_t c) {
  if (c < 32 || (c >= 127 && c <= 159)) return true;
  // The range test must come before the cast, which would cut a wide character down to an ASCII
  // one: U+012A would become 0x2A, the asterisk, and be replaced.
  return c < 128 && kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// Anything else, undecodable bytes included, stays as it is.
std::string replace_forbidden(std::string_view stem) {
  std::string out;
  // Steps by decoded character, not by byte, so that UTF-8 continuation bytes are not taken for
  // the control codes 128 to 159. The loop ends only if character_at answers a length of at least
  // 1.
  for (std::size_t at = 0; at < stem.size();) {
    const Utf8Character c = character_at(stem, at);
    if (c.code == U':') {
      out += " -";
    } else if (is_forbidden(c.code)) {
      out += ' ';
    } else {
      out += stem.substr(at, c.length);
    }
    at += c.length;
  }
  return out;
}

// A gap is only remembered, and written as one space when the next visible character arrives.
// Spaces at the end therefore vanish, and the test for an empty `out` drops those at the start: "
// a   b " becomes "a b".
std::string single_spaced(std::string_view text) {
  std::string out;
  bool gap = false;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character c = character_at(text, at);
    if (is_unicode_space(c.code)) {
      gap = true;
    } else {
      if (gap && !out.empty()) out += ' ';
      gap = false;
      out += text.substr(at, c.length);
    }
    at += c.length;
  }
  return out;
}

std::string_view without_end_dots_and_spaces(std::string_view text) {
  const auto first = text.find_first_not_of(". ");
  // Text of nothing but dots and spaces ends here; substr would throw on the position npos.
  if (first == std::string_view::npos) return {};
  // For "..Game. " the first kept index is 2 and the last is 5, so 5 - 2 + 1 = 4 characters
  // remain: "Game".
  return text.substr(first, text.find_last_not_of(". ") - first + 1);
}

std::string program_stem(std::string_view executable) {
  std::string_view name = platform::file_name(executable);
  if (name.ends_with(".exe")) name.remove_suffix(4);
  return std::string(name);
}

// Spelt alike, or the same once links are resolved, as the running check compares.
bool same_program(const std::string& a, const std::string& b) {
  if (guard_key(a) == guard_key(b)) return true;
  const auto first = canonical_form(a);
  const auto second = canonical_form(b);
  // If either path cannot be resolved the answer is no, so a doubtful link counts as somebody
  // else's and is left alone.
  return first && second && guard_key(*first) == guard_key(*second);
}

// A file that is no readable shortcut has no target and so falls under LeftAlone.
ShortcutOutcome existing_outcome(const std::string& link, const std::string& executable) {
  const auto target = shortcut_target(link);
  return target && same_program(*target, executable) ? ShortcutOutcome::AlreadyThere
                                                     : ShortcutOutcome::LeftAlone;
}

// A hidden name beside the link that nothing else would pick.
std::expected<std::string, std::string> temporary_beside(const std::string& link) {
  auto random = crypto::random_bytes(8);
  if (!random) return std::unexpected(random.error());
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(random->data()), random->size());
  // The 8 random bytes become 16 hex digits between the link's file name and ".tmp".
  const std::string name =
      "." + std::string(platform::file_name(link)) + "." + crypto::to_hex(bytes) + ".tmp";
  // In the link's own folder, so that the final rename does not have to cross to another file
  // system.
  return platform::join_path(platform::parent_path(link), name);
}

}  // namespace

std::string shortcut_name(std::string_view stem) {
  std::string name(without_end_dots_and_spaces(single_spaced(replace_forbidden(stem))));
  return name.empty() ? "Game" : name;
}

// The two places are looked up independently: one that cannot be found stays unset and is skipped
// by the callers, while the other still works. Nothing is created here.
ShortcutPaths shortcut_paths(const std::string& executable) {
  ShortcutPaths paths;
  paths.name = shortcut_name(program_stem(executable));
  const std::string file = paths.name + std::string(platform::kShortcutExtension);
  if (auto desktop = platform::known_folder(platform::KnownFolder::Desktop)) {
    paths.desktop = platform::join_path(*desktop, file);
  }
  if (auto programs = platform::known_folder(platform::KnownFolder::Programs)) {
    paths.start_menu = platform::join_path(platform::join_path(*programs, kStudioFolder), file);
  }
  return paths;
}

std::string_view outcome_name(ShortcutOutcome outcome) {
  switch (outcome) {
    case ShortcutOutcome::Created:
      return "Created";
    case ShortcutOutcome::AlreadyThere:
      return "AlreadyThere";
    case ShortcutOutcome::LeftAlone:
      return "LeftAlone";
  }
  // Reached only by a value outside the enumeration. Having no default case lets compilers warn
  // when a new outcome is not handled.
  return "LeftAlone";
}

std::optional<std::string> shortcut_target(const std::string& link) {
  auto target = platform::shortcut_target(link);
  if (!target) return std::nullopt;
  return *target;
}

std::expected<ShortcutOutcome, std::string> ensure_shortcut(const std::string& link,
                                                            const std::string& executable,
                                                            const std::string& description) {
  // Checked before any folder is made, so an existing link, whoever made it, causes no change on
  // the disk.
  if (platform::metadata_no_follow(link)) return existing_outcome(link, executable);
  const std::string folder(platform::parent_path(link));
  if (auto made = platform::create_folders(folder); !made) {
    return std::unexpected(made.error().text());
  }
  // Written under a name of its own and then moved to the link's name only
  // while that is free, so a file another program makes meanwhile survives.
  auto temporary = temporary_beside(link);
  if (!temporary) return std::unexpected(temporary.error());
  const platform::Shortcut shortcut{.path = *temporary,
                                    .target = executable,
                                    .working_dir = std::string(platform::parent_path(executable)),
                                    .description = description,
                                    .icon = {}};
  if (auto written = platform::write_shortcut(shortcut); !written) {
    return std::unexpected(written.error().message);
  }
  auto moved = platform::rename_path(*temporary, link, platform::Replace::No);
  if (!moved) {
    (void)platform::remove_file(*temporary);
    // Something took the name after the check at the top; it is judged just as if it had been
    // there from the start.
    if (moved.error().already_exists) return existing_outcome(link, executable);
    return std::unexpected(moved.error().text());
  }
  return ShortcutOutcome::Created;
}

void create_shortcuts(const std::string& game_folder, const ShortcutChoice& choice) {
  if (!choice.desktop && !choice.start_menu) return;
  const Recognised found = recognise(game_folder, GameSource::Launcher);
  if (found.kind != Recognition::Game) return;
  const std::string& executable = found.game.executable;
  const ShortcutPaths paths = shortcut_paths(executable);
  // Points into `paths`, which must outlive the table. In the loop `*path` is the optional place
  // and `**path` the link itself.
  const std::pair<bool, const std::optional<std::string>*> wanted[] = {
      {choice.desktop, &paths.desktop}, {choice.start_menu, &paths.start_menu}};
  for (const auto& [chosen, path] : wanted) {
    if (!chosen || !*path) continue;
    const std::string& link = **path;
    auto outcome = ensure_shortcut(link, executable, paths.name);
    if (outcome) {
      log::info(log::target::install, mask_profile("install: shortcut " + link + ": " +
                                                   std::string(outcome_name(*outcome))));
    } else {
      log::warn(log::target::install,
                mask_profile("install: no shortcut at " + link + " (" + outcome.error() + ")"));
    }
  }
}

std::size_t remove_shortcuts(const std::string& executable) {
  const ShortcutPaths paths = shortcut_paths(executable);
  std::size_t removed = 0;
  // Both places are tried, since the player's choice at install time is not known here.
  for (const auto* path : {&paths.desktop, &paths.start_menu}) {
    if (!*path) continue;
    const auto target = shortcut_target(**path);
    if (!target || !same_program(*target, executable)) continue;
    if (auto gone = platform::remove_file(**path); !gone) {
      log::warn(log::target::shortcuts,
                mask_profile("a shortcut to the game stays (" + gone.error().text() + ")"));
      // A link that could not be deleted is not counted, and the other place still gets its turn.
      continue;
    }
    ++removed;
  }
  // Succeeds only once no game of the studio has a shortcut left in it.
  if (paths.start_menu) {
    (void)platform::remove_empty_folder(std::string(platform::parent_path(*paths.start_menu)));
  }
  return removed;
}

}  // namespace corvane
