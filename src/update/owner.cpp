/*
 * Decides whether the staging and backup folders beside a game belong to the launcher, and whether
 * a path stays inside its root. The path and marker helpers feed marker_is_valid, which derives
 * both the folder and the expected game name from the game folder's path. claim_folder builds on
 * it: it creates a missing folder, accepts a marked one, or adopts an unmarked one whose contents
 * pass adoptable. Folder contents are read with metadata that does not follow links. All state
 * lives on disk, so each call looks again.
 */
#include "update/owner.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/case_mapping.h"
#include "common/strict_json.h"
#include "common/text.h"
#include "log/log.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/path.h"
#include "update/file_ops.h"
#include "update/folder_tree.h"

namespace corvane::update {
namespace {

constexpr std::size_t kMarkerLimit = 64 * 1024;  // a marker is under 300 bytes

std::string_view purpose_name(Purpose purpose) {
  return purpose == Purpose::Staging ? "staging" : "backup";
}

// Differs from purpose_name for staging: the marker says "staging" while the folder name ends in
// ".update". The two strings are not interchangeable.
std::string_view suffix(Purpose purpose) {
  return purpose == Purpose::Staging ? "update" : "backup";
}

bool is_separator(char c) {
  return c == '/' || c == platform::kPathSeparator;
}

// Keeps at least one character, so "/" stays "/" while "games/abc//" becomes "games/abc".
std::string_view without_trailing_separators(std::string_view path) {
  while (path.size() > 1 && is_separator(path.back())) path.remove_suffix(1);
  return path;
}

std::optional<std::string> read_marker(const std::string& path) {
  auto text = platform::read_file(path, kMarkerLimit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Appends to `files` while descending, so after a false return the list is incomplete and must be
// dropped, as list_files does. Folders are walked but not listed, so a tree of empty folders
// yields an empty list.
bool list_into(const std::string& root, const std::string& prefix,
               std::vector<std::string>& files) {
  auto names = platform::list_folder_below(root, prefix);
  if (!names) return false;
  for (const std::string& name : *names) {
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    auto meta = platform::metadata_no_follow(platform::join_path(root, relative));
    if (!meta || meta->is_link) return false;
    if (meta->kind == platform::EntryKind::Folder) {
      if (!list_into(root, relative, files)) return false;
    } else {
      files.push_back(relative);
    }
  }
  return true;
}

// What a power cut can leave of the marker this folder was getting: its text
// cut short, followed by nothing or by zeros where the data never reached
// the disk. Nobody else writes that.
bool torn_marker(std::string_view text, std::string_view whole) {
  // Without a zero byte, find gives npos and the minimum is the whole text. For an 80-byte marker,
  // 30 correct bytes followed by 50 zeros give written = 30 and pass; an empty file passes too,
  // and one byte over 80 fails.
  const std::size_t written = std::min(text.find('\0'), text.size());
  return text.size() <= whole.size() && whole.starts_with(text.substr(0, written)) &&
         text.find_first_not_of('\0', written) == std::string_view::npos;
}

std::string not_ours(const std::string& name) {
  return "the folder " + name + " next to the game isn't the launcher's";
}

// An unmarked folder from before markers existed is taken over only when it
// holds nothing the player could have put there.
bool adoptable(const std::vector<std::string>& files, Purpose purpose,
               const std::unordered_set<std::string>& allowed) {
  if (files.empty()) return true;
  if (purpose == Purpose::Backup) {
    return std::find(files.begin(), files.end(), "journal.json") != files.end();
  }
  // Each path must be "files/" or "partial/" plus an allowed path: "files/data/a.pak" is split at
  // its first slash and "data/a.pak" is looked up by fold key. A file directly in the folder has
  // no slash and fails, and one stray file refuses the whole folder.
  for (const std::string& file : files) {
    const std::size_t slash = file.find('/');
    if (slash == std::string::npos) return false;
    const std::string_view first = std::string_view(file).substr(0, slash);
    if (first != "files" && first != "partial") return false;
    if (!allowed.contains(fold_key(std::string_view(file).substr(slash + 1)))) return false;
  }
  return true;
}

// Path components, with a leading separator kept as a component of its own so
// that an absolute path never matches a relative root.
std::vector<std::string_view> components(std::string_view path) {
  // The parts are views into `path`, which must outlive them. Repeated separators add nothing:
  // "/games//abc" gives "/", "games", "abc".
  std::vector<std::string_view> parts;
  if (!path.empty() && is_separator(path.front())) parts.push_back(path.substr(0, 1));
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string last_component(std::string_view path) {
  return utf8_lossy(platform::file_name(without_trailing_separators(path)));
}

// For "games/abc/" and staging the result is "games/abc.update": the part before the name is
// copied unchanged. A path without a last name gets the sibling inside it instead, as there is
// nothing to replace.
std::string sibling_folder(std::string_view game_folder, Purpose purpose) {
  const std::string_view folder = without_trailing_separators(game_folder);
  const std::string_view name = platform::file_name(folder);
  const std::string sibling_name =
      utf8_lossy(name) + "." + std::string(suffix(purpose));
  if (name.empty()) return platform::join_path(folder, sibling_name);
  return std::string(folder.substr(0, folder.size() - name.size())) + sibling_name;
}

bool is_plain_folder(const std::string& path) {
  auto meta = platform::metadata_no_follow(path);
  return meta && !meta->is_link && meta->kind == platform::EntryKind::Folder;
}

bool is_link(const std::string& path) {
  auto meta = platform::metadata_no_follow(path);
  return meta && meta->is_link;
}

// torn_marker compares a file with this text byte for byte, so the member order, kept by
// ordered_json, and the indentation matter. The name must be valid UTF-8 because dump throws
// otherwise; last_component passes it through utf8_lossy.
std::string marker_text(std::string_view game_name, Purpose purpose) {
  nlohmann::ordered_json marker;
  marker["format"] = 1;
  marker["purpose"] = purpose_name(purpose);
  marker["game"] = game_name;
  return marker.dump(2);
}

// Compares values, not layout, so spacing and extra members do not matter. Types are tested before
// get is called, since a mismatch there would throw; a format of 1.0 or "1" is refused.
bool marker_matches(std::string_view text, std::string_view game, Purpose purpose) {
  auto parsed = parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return false;
  const auto format = parsed->find("format");
  const auto written_purpose = parsed->find("purpose");
  const auto written_game = parsed->find("game");
  if (format == parsed->end() || written_purpose == parsed->end() ||
      written_game == parsed->end()) {
    return false;
  }
  return format->is_number_unsigned() && format->get<std::uint64_t>() == 1 &&
         written_purpose->is_string() && *written_purpose == purpose_name(purpose) &&
         written_game->is_string() && written_game->get<std::string>() == game;
}

bool marker_is_valid(std::string_view game_folder, Purpose purpose) {
  const std::string folder = sibling_folder(game_folder, purpose);
  // Checked before the marker is read, so a marker reached through a linked folder does not count.
  if (!is_plain_folder(folder)) return false;
  const auto text = read_marker(platform::join_path(folder, kMarkerName));
  return text && marker_matches(*text, last_component(game_folder), purpose);
}

std::expected<void, std::string> write_marker(std::string_view game_folder, Purpose purpose) {
  const std::string path = platform::join_path(sibling_folder(game_folder, purpose), kMarkerName);
  auto written =
      file_ops::write_small(path, marker_text(last_component(game_folder), purpose));
  if (!written) return std::unexpected(written.error().message);
  return {};
}

std::expected<void, UpdateError> check_no_links(std::string_view game_folder) {
  const std::string paths[] = {std::string(game_folder),
                               sibling_folder(game_folder, Purpose::Staging),
                               sibling_folder(game_folder, Purpose::Backup)};
  for (const std::string& path : paths) {
    if (is_link(path)) {
      return std::unexpected(in_the_way(last_component(path) +
                                        " is a link or junction; updates work only in plain folders"));
    }
  }
  return {};
}

std::optional<std::vector<std::string>> list_files(const std::string& root) {
  std::vector<std::string> files;
  if (!list_into(root, "", files)) return std::nullopt;
  return files;
}

// The prefix grows with the depth: with prefix "data", the file "maps/a.pak" is looked up as the
// fold key of "data/maps/a.pak".
bool holds_only(const std::string& folder, std::string_view prefix,
                const std::unordered_set<std::string>& keys) {
  auto names = platform::list_folder_below(folder, "");
  if (!names || names->empty()) return false;
  for (const std::string& name : *names) {
    const std::string below = platform::join_path(folder, name);
    const std::string relative = std::string(prefix) + "/" + name;
    auto meta = platform::metadata_no_follow(below);
    if (!meta || meta->is_link) return false;
    if (meta->kind == platform::EntryKind::Folder) {
      if (!holds_only(below, relative, keys)) return false;
    } else if (meta->kind != platform::EntryKind::File || !keys.contains(fold_key(relative))) {
      return false;
    }
  }
  return true;
}

std::expected<void, UpdateError> claim_folder(std::string_view game_folder, Purpose purpose,
                                              const std::unordered_set<std::string>& allowed) {
  const std::string folder = sibling_folder(game_folder, purpose);
  const std::string name = last_component(folder);
  auto meta = platform::metadata_no_follow(folder);
  // Only a path reported as not found leads to creation. Any other metadata error may hide an
  // existing folder and is returned as a disk error.
  if (!meta && meta.error().not_found) {
    if (auto made = file_ops::create_folders(std::string(platform::parent_path(folder)), folder);
        !made) {
      return std::unexpected(disk_error(name + ": " + made.error().message));
    }
    // If this fails, the new folder stays behind; a later call can still adopt it, because an
    // empty list or a torn marker is accepted.
    if (auto marked = write_marker(game_folder, purpose); !marked) {
      return std::unexpected(disk_error(name + ": " + marked.error()));
    }
    return {};
  }
  if (!meta) return std::unexpected(disk_error(name + ": " + meta.error().message));
  if (meta->is_link || meta->kind != platform::EntryKind::Folder) {
    return std::unexpected(in_the_way(not_ours(name)));
  }
  if (marker_is_valid(game_folder, purpose)) return {};
  auto files = list_files(folder);
  const auto marker = read_marker(platform::join_path(folder, kMarkerName));
  // A torn marker has no slash in its path, so adoptable would refuse a staging folder because of
  // it. With it erased, only the other files are judged.
  if (files && marker && torn_marker(*marker, marker_text(last_component(game_folder), purpose))) {
    std::erase(*files, std::string(kMarkerName));  // written over below
  }
  if (!files || !adoptable(*files, purpose, allowed)) {
    return std::unexpected(in_the_way(not_ours(name)));
  }
  log::info(log::target::update_owner, "update: " + name +
                                           " predates the ownership marker; adopted (" +
                                           std::to_string(files->size()) + " files)");
  if (auto marked = write_marker(game_folder, purpose); !marked) {
    return std::unexpected(disk_error(name + ": " + marked.error()));
  }
  return {};
}

std::expected<void, UpdateError> claim_backup(std::string_view game_folder) {
  if (auto links = check_no_links(game_folder); !links) return links;
  if (marker_is_valid(game_folder, Purpose::Backup)) return {};
  // The empty set is enough, as adoptable looks only for the journal when the purpose is backup.
  return claim_folder(game_folder, Purpose::Backup, {});
}

// Compares whole components of the text, case included, without touching the disk. With root
// "/g/abc", "/g/abc/data/x" gives "data/x", "/g/abcd" is outside, and the root itself gives an
// empty string.
std::expected<std::string, std::string> relative_below(const std::string& root,
                                                       const std::string& path) {
  const auto root_parts = components(root);
  const auto path_parts = components(path);
  if (path_parts.size() < root_parts.size() ||
      !std::equal(root_parts.begin(), root_parts.end(), path_parts.begin())) {
    return std::unexpected(path + " is outside " + root);
  }
  std::string relative;
  for (std::size_t i = root_parts.size(); i < path_parts.size(); ++i) {
    const std::string_view part = path_parts[i];
    const bool drive = part.size() == 2 && part[1] == ':';
    if (part == ".." || part == "." || drive) return std::unexpected(path + " leaves its folder");
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  return relative;
}

std::expected<void, std::string> inside_without_links(const std::string& root,
                                                      const std::string& path) {
  auto relative = relative_below(root, path);
  if (!relative) return std::unexpected(relative.error());
  // The tree receives only a relative path already free of "." and "..", and a new one is built
  // per call, so no earlier look is reused.
  FolderTree tree(root);
  auto look = tree.look(*relative);
  if (!look) return std::unexpected(look.error());
  return {};
}

void discard_if_only_marker(std::string_view game_folder, Purpose purpose) {
  if (!marker_is_valid(game_folder, purpose)) return;
  const std::string folder = sibling_folder(game_folder, purpose);
  auto names = platform::list_folder(folder);
  if (!names) return;
  for (const std::string& name : *names) {
    // Even an empty subfolder keeps the whole folder, marker included. The marker is removed only
    // after this loop, because the folder must be empty to go; if that last removal fails,
    // claim_folder can adopt the empty folder later.
    if (name != kMarkerName) return;
  }
  // Errors are left for a later run: the folder is only tidied, never needed.
  (void)file_ops::remove_file(platform::join_path(folder, kMarkerName));
  (void)file_ops::remove_empty_folder(folder);
}

}  // namespace corvane::update
