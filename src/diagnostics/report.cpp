/*
 * Builds one text from a fresh scan: a version line, the library lines, the end of the launcher's
 * log and the end of one game's log. Each log helper turns a log it can't read into a line of
 * text, so the rest of the report survives. The pieces carry raw paths and log lines, and masking
 * runs once over the assembled text, so a new section has to be added before that last step.
 */
#include "diagnostics/report.h"

#include <chrono>
#include <optional>

#include "common/identity.h"
#include "common/launcher_folders.h"
#include "common/mask.h"
#include "common/text.h"
#include "library/known_folders.h"
#include "library/scan.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "settings/settings.h"

namespace corvane {
namespace {

constexpr size_t kLauncherLogLines = 60;
constexpr size_t kGameLogLines = 40;
// In bytes, so 64 KiB: it bounds how much of a game's log is read, however long the file has
// grown. The line limit then applies to what was read.
constexpr std::uint64_t kGameLogTail = 65536;

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

std::string capitalised_source(const InstalledGame& game) {
  return game.source == GameSource::Steam ? "Steam" : "Launcher";
}

// Any value but Ok prints as ExeMissing, so a further health state would need its own branch here.
std::string capitalised_health(const InstalledGame& game) {
  return game.health == GameHealth::Ok ? "Ok" : "ExeMissing";
}

std::string library_lines(const Settings& settings, const ScanAnswer& scan) {
  // Whether the folder is the default is told by the setting, not by the resolved path, so
  // "unknown" can be followed by " (default)" too.
  const auto library = effective_library_dir(settings);
  std::string out = "Library folder: " + (library ? *library : std::string("unknown")) +
                    (settings.library_dir ? "" : " (default)") + "\n";
  out += "Added folders: " + std::to_string(settings.located_dirs.size()) + "\n";
  out += "Games found:\n";
  if (scan.games.empty()) out += "  none\n";
  for (const auto& game : scan.games) {
    out += "  " + game.variant + " " + game.label + " (" + game.channel + ", " + game.scope +
           ") [" + capitalised_source(game) + ", " + capitalised_health(game) +
           (game.running ? ", running" : "") + "] " + game.dir + "\n";
  }
  for (const auto& problem : scan.problems) {
    out += std::string("Problem: ") +
           (problem.kind == ProblemKind::Missing ? "Missing" : "NotAGame") + " " + problem.dir +
           "\n";
  }
  return out;
}

std::string launcher_log_lines() {
  auto folder = log_folder();
  // Without a log folder an error of the same type takes the place of the read, so both cases end
  // in the one placeholder below.
  auto text = folder ? platform::read_file(platform::join_path(*folder, "launcher.log"))
                     : std::unexpected(platform::OsError{});
  if (!text) return "(no log yet)\n";
  return joined(last_lines(utf8_lossy(*text), kLauncherLogLines));
}

// The file's last `size` bytes, from the first whole line on: a tail that
// starts mid-file starts mid-line, and that fragment (part of a path, say)
// could hold what masking would no longer recognise. None when the file
// cannot be opened or read.
std::optional<std::string> read_tail(const std::string& path, std::uint64_t size) {
  auto tail = platform::read_file_tail(path, size);
  if (!tail) return std::nullopt;
  // Offset 0 means the tail is the whole file, so its first line is complete and stays.
  if (tail->offset == 0) return std::move(tail->bytes);
  const auto first_break = tail->bytes.find('\n');
  // The whole tail is one fragment: the answer is empty text, not none, so the caller prints its
  // heading with no lines under it.
  if (first_break == std::string::npos) return std::string();
  // With a size of 8, the 10 bytes "abcd\nefgh\n" give the tail "cd\nefgh\n" and the answer
  // "efgh\n". A tail that happens to begin right at a line start loses that line as well, since
  // the byte before it isn't known.
  return tail->bytes.substr(first_break + 1);
}

struct GameLog {
  std::string save_folder;
  std::string path;
  std::int64_t modified = 0;
};

std::optional<GameLog> latest_game_log(const ScanAnswer& scan) {
  const auto root = save_root();
  if (!root) return std::nullopt;
  std::optional<GameLog> latest;
  for (const auto& game : scan.games) {
    if (!game.save_folder) continue;
    std::string path =
        platform::join_path(platform::join_path(*root, *game.save_folder), "Player.log");
    auto meta = platform::metadata_no_follow(path);
    if (!meta || meta->kind != platform::EntryKind::File) continue;
    // Strictly newer, so of two logs with the same time the one earlier in the scan stays.
    if (!latest || meta->modified > latest->modified) {
      latest = GameLog{*game.save_folder, std::move(path), meta->modified};
    }
  }
  return latest;
}

std::string game_log_lines(const ScanAnswer& scan) {
  const auto log = latest_game_log(scan);
  if (!log) return "Game log: (no game log)\n";
  auto tail = read_tail(log->path, kGameLogTail);
  if (!tail) return "Game log: " + log->save_folder + ": Player.log can't be read\n";
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // A file time ahead of the clock counts as age 0 instead of a negative one. The division below
  // drops the rest, so 119 seconds print as 1 minute.
  const std::int64_t age = now > log->modified ? now - log->modified : 0;
  return "Game log: " + log->save_folder + ", Player.log, changed " + std::to_string(age / 60) +
         " min ago:\n" + joined(last_lines(utf8_lossy(*tail), kGameLogLines));
}

}  // namespace

// Splits into views first and copies only the lines that are kept. "a\nb\r\n" with a count of 1
// loses its final line feed, splits into "a" and "b\r", and gives "b"; "\n" alone gives no lines.
std::vector<std::string> last_lines(std::string_view text, size_t count) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string_view> all;
  if (!text.empty()) {
    size_t start = 0;
    while (true) {
      const auto cut = text.find('\n', start);
      all.push_back(text.substr(start, cut == std::string_view::npos ? cut : cut - start));
      if (cut == std::string_view::npos) break;
      start = cut + 1;
    }
  }
  std::vector<std::string> lines;
  // The comparison keeps the unsigned subtraction from wrapping: 5 lines with a count of 3 start
  // at index 2, while 2 lines start at 0.
  for (size_t i = all.size() > count ? all.size() - count : 0; i < all.size(); ++i) {
    std::string_view line = all[i];
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
  }
  return lines;
}

std::string diagnostics_report(Guard& guard, std::span<const std::uint32_t> steam_app_ids) {
  const Settings settings = load_settings_lenient();
  const ScanAnswer scan = scan_installs(guard, steam_app_ids);
  std::string report =
      std::string(kProductName) + " " + kVersion + " (" + platform::os_name() + " " + kArch + ")\n";
  report += library_lines(settings, scan);
  report += "Recent log:\n" + launcher_log_lines();
  report += "\n" + game_log_lines(scan);
  return mask_profile(report);
}

}  // namespace corvane
