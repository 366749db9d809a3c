/*
 * Turns the settings and a listing of the library folder into full paths, and tells whether a
 * given folder is among the known ones. Listing joins each name to the library path; the candidate
 * list merges such entries with the folders held in the settings, while the lookup of one folder
 * lists the library afresh. Pending installs count as candidates but are not matched by the
 * lookup.
 */
#include "library/known_folders.h"

#include "guard/guard_key.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "settings/settings.h"

namespace corvane {

std::vector<std::string> library_entries(const Settings& settings) {
  const auto library = effective_library_dir(settings);
  if (!library) return {};
  auto names = platform::list_folder(*library);
  if (!names) return {};
  std::vector<std::string> entries;
  entries.reserve(names->size());
  for (const auto& name : *names) entries.push_back(platform::join_path(*library, name));
  return entries;
}

std::vector<std::string> candidate_folders(const Settings& settings,
                                           const std::vector<std::string>& entries) {
  std::vector<std::string> candidates;
  FolderSet seen;
  // The order decides which spelling survives: a folder both in the library and added keeps its
  // library spelling.
  for (const auto* list : {&entries, &settings.located_dirs, &settings.pending_installs}) {
    for (const auto& folder : *list) {
      if (seen.insert(folder)) candidates.push_back(folder);
    }
  }
  return candidates;
}

// Library entries are tried before added folders, and the answer is the stored spelling, not the
// caller's.
std::optional<std::string> resolve_known_folder(const std::string& dir) {
  const Settings settings = load_settings_lenient();
  for (const auto& entry : library_entries(settings)) {
    if (same_folder(entry, dir)) return entry;
  }
  for (const auto& added : settings.located_dirs) {
    if (same_folder(added, dir)) return added;
  }
  return std::nullopt;
}

std::optional<std::string> save_root() {
  auto low = platform::known_folder(platform::KnownFolder::LocalAppDataLow);
  if (!low) return std::nullopt;
  return platform::join_path(*low, "Ashgrove");
}

}  // namespace corvane
