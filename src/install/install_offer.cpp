/*
 * Turns the members area's plans into what the page shows before an install or update. An offer is
 * one plan request with its notes cut down. An install prompt goes further: it fetches the
 * manifest, takes the folder name and the needed space from it, checks the target, and leaves the
 * result in Jobs. Choosing another folder reworks that stored prompt, so prepare_install must have
 * run first. The stored install is shared state, read and written under install_lock.
 */
#include "install/install_offer.h"

#include <nlohmann/json.hpp>

#include "common/build_settings.h"
#include "common/error_key.h"
#include "common/folder_name.h"
#include "common/text.h"
#include "install/installed_release.h"
#include "install/manifest_fetch.h"
#include "install/update_run.h"
#include "library/game_folder.h"
#include "library/library_dirs.h"
#include "platform/files.h"
#include "platform/path.h"
#include "settings/settings.h"
#include "signature/signature.h"
#include "steam/steam.h"
#include "update/update_error.h"

namespace corvane {
namespace {

constexpr std::size_t kNotesShown = 5;
constexpr std::size_t kNoteNameCharacters = 32;
constexpr std::size_t kNoteTextCharacters = 4000;

std::string generic() {
  return std::string(keys::generic);
}

// A missing target or an empty folder counts as free. Links are not followed, so an entry that is
// not itself a folder counts as something, and so does a folder that cannot be listed.
bool holds_something(const std::string& target) {
  auto found = platform::metadata_no_follow(target);
  if (!found) return false;
  if (found->kind != platform::EntryKind::Folder) return true;
  auto entries = platform::list_folder(target);
  return !entries || !entries->empty();
}

Json release_json(const PlanRelease& release) {
  Json out;
  out["edition"] = release.edition;
  out["label"] = release.label;
  out["status"] = release.status;
  out["releaseVersion"] = release.release_version;
  return out;
}

}  // namespace

// Blank notes are skipped before they count towards the limit: of seven notes with the second
// blank, the first, third, fourth, fifth and sixth are shown.
std::vector<ReleaseNote> notes_for_display(const std::vector<ReleaseNote>& notes) {
  std::vector<ReleaseNote> shown;
  for (const auto& note : notes) {
    if (shown.size() == kNotesShown) break;
    if (trim_space(note.text).empty()) continue;
    shown.push_back({std::string(first_characters(note.version, kNoteNameCharacters)),
                     std::string(first_characters(note.label, kNoteNameCharacters)),
                     std::string(first_characters(note.text, kNoteTextCharacters))});
  }
  return shown;
}

// Exactly enough space passes. Writing 1 GiB needs 1280 MiB free with the margin, so 1280 MiB is
// accepted and one byte less is not. When the free space is unknown there is no error, so an
// unreadable drive size does not block an install.
std::optional<update::UpdateError> space_shortfall(std::uint64_t to_write,
                                                   std::optional<std::uint64_t> free) {
  const std::uint64_t needed = to_write + kSpaceMargin;
  if (!free || *free >= needed) return std::nullopt;
  return update::space_error(needed, *free);
}

// Reports the first problem found, in the order drive, Steam library, contents, space. Free space
// is read before the checks so that the prompt can show it next to any of them. A drive whose kind
// cannot be determined is treated as not local.
FolderCheck check_install_folder(const std::string& target, std::uint64_t needed) {
  FolderCheck check;
  check.free = free_bytes_for(target);
  auto local = is_local_drive(target);
  if (!local || !*local) {
    check.problem = std::string(keys::locate_not_local);
  } else if (inside_steam_library(target)) {
    check.problem = std::string(keys::folder_steam);
  } else if (holds_something(target)) {
    check.problem = std::string(keys::install_folder_not_empty);
  } else if (auto shortfall = space_shortfall(needed, check.free)) {
    check.problem = shortfall->key();
  }
  return check;
}

// The suffix comparison is case-sensitive: "Game.exe" gives "Game", while "Game.EXE" gives none.
std::optional<std::string> install_folder_name(std::string_view exe) {
  constexpr std::string_view suffix = ".exe";
  if (!exe.ends_with(suffix)) return std::nullopt;
  const std::string_view name = exe.substr(0, exe.size() - suffix.size());
  if (!is_usable_folder_name(name)) return std::nullopt;
  // Windows strips a trailing dot or space from a name it creates, so the
  // folder made would not be the folder the launcher goes on to use.
  if (name.ends_with('.') || name.ends_with(' ')) return std::nullopt;
  return std::string(name);
}

std::expected<GameOffer, std::string> game_offer(AuthState& auth, const std::string& game,
                                                 const std::optional<std::string>& dir,
                                                 const std::optional<std::string>& edition) {
  std::optional<InstalledRelease> installed;
  if (dir) {
    auto found = installed_release(game, *dir);
    if (!found) return std::unexpected(found.error());
    installed = std::move(*found);
  }
  // An edition named by the caller wins over the one the folder holds, which is how a switch of
  // edition is offered. With neither, the string is empty and is_edition refuses it before any
  // request is made.
  const std::string asked = edition ? *edition : installed ? installed->edition : std::string();
  if (!is_edition(asked)) return std::unexpected(generic());
  auto plan = request_plan(auth, {game, asked,
                                  installed ? std::optional(installed->label) : std::nullopt,
                                  false, false});
  if (!plan) return std::unexpected(plan.error());
  return GameOffer{plan->up_to_date, plan->release, notes_for_display(plan->notes)};
}

// Everything that can fail comes before the shared state is touched, so a failed prepare leaves an
// earlier prepared install as it was. A folder problem is not a failure: the prompt is stored and
// returned with it, and the user can still pick another folder.
std::expected<InstallPrompt, std::string> prepare_install(AuthState& auth, Jobs& jobs,
                                                          const std::string& game,
                                                          const std::string& edition) {
  if (!is_usable_folder_name(game) || !is_edition(edition)) return std::unexpected(generic());
  auto plan = request_plan(auth, {game, edition, std::nullopt, false, false});
  if (!plan) return std::unexpected(plan.error());
  if (!plan->release || !plan->manifest) {
    return std::unexpected(std::string(keys::install_no_release));
  }
  auto base = members_base();
  if (!base) return std::unexpected(error_with_detail(keys::generic, base.error()));
  auto key = signature::publisher_key();
  if (!key) return std::unexpected(error_with_detail(keys::generic, key.error()));
  auto fetched = fetch_manifest(*base, *plan->manifest, *key);
  if (!fetched) return std::unexpected(fetched.error().key());
  auto folder_name = install_folder_name(fetched->manifest.exe);
  if (!folder_name) {
    return std::unexpected(error_with_detail(keys::update_manifest, "no usable program name"));
  }
  auto library = effective_library_dir(load_settings_lenient());
  if (!library) return std::unexpected(std::string(keys::install_no_library));

  InstallPrompt prompt;
  prompt.game = game;
  prompt.edition = edition;
  prompt.label = plan->release->label;
  prompt.candidate = plan->release->status == "candidate";
  prompt.dir = platform::join_path(*library, *folder_name);
  // The needed space is the sum of all file sizes in the manifest, not the size of the download.
  for (const auto& file : fetched->manifest.files) prompt.needed += file.size;
  auto check = check_install_folder(prompt.dir, prompt.needed);
  prompt.free = check.free;
  prompt.problem = check.problem;

  // The prompt is copied because it is also returned; the plan, manifest and folder name are
  // moved, their last use here being behind them.
  PreparedInstall prepared{prompt, std::move(*plan),
                           std::make_shared<const FetchedManifest>(std::move(*fetched)),
                           std::move(*folder_name)};
  // The lock is taken just for the store, so no other thread waits on it during the requests
  // above.
  std::lock_guard hold(jobs.install_lock);
  jobs.prepared_install = std::move(prepared);
  return prompt;
}

std::expected<std::optional<InstallPrompt>, std::string> choose_install_dir(
    Shell& shell, Jobs& jobs, const std::string& title) {
  // The lock is released before the picker opens, since the dialog stays up for as long as the
  // user likes.
  auto has_prepared = [&] {
    std::lock_guard hold(jobs.install_lock);
    return jobs.prepared_install.has_value();
  };
  // A picker for an install that is not prepared could choose nothing.
  if (!has_prepared()) return std::unexpected(generic());
  auto picked = pick_local_folder(shell, title);
  if (!picked) return std::unexpected(picked.error());
  // A cancelled picker is a success without a prompt, and the prepared install keeps its folder.
  if (!*picked) return std::optional<InstallPrompt>{};

  std::optional<PreparedInstall> prepared;
  {
    // Read again after the picker, because the prepared install may have changed or gone while it
    // was open. Working on a copy lets the folder checks run without the lock.
    std::lock_guard hold(jobs.install_lock);
    prepared = jobs.prepared_install;
  }
  if (!prepared) return std::unexpected(generic());
  InstallPrompt prompt = prepared->prompt;
  // The picked folder is the parent: picking "D:\Games" for a program "Game.exe" gives the target
  // "D:\Games\Game".
  prompt.dir = platform::join_path(**picked, prepared->folder_name);
  auto check = check_install_folder(prompt.dir, prompt.needed);
  prompt.free = check.free;
  prompt.problem = check.problem;

  // The manifest pointers are compared, not their contents. Each prepare_install allocates a new
  // manifest, so even a second prepare of the same release counts as a different install.
  std::lock_guard hold(jobs.install_lock);
  // Only the install it was asked for; a newer prepare wins.
  if (!jobs.prepared_install || jobs.prepared_install->manifest != prepared->manifest) {
    return std::unexpected(generic());
  }
  jobs.prepared_install->prompt = prompt;
  return prompt;
}

// A missing release is written as null rather than left out, so the page finds the same members in
// every offer.
Json offer_json(const GameOffer& offer) {
  Json out;
  out["upToDate"] = offer.up_to_date;
  out["release"] = offer.release ? release_json(*offer.release) : Json(nullptr);
  out["notes"] = Json::array();
  for (const auto& note : offer.notes) {
    out["notes"].push_back({{"version", note.version}, {"label", note.label}, {"text", note.text}});
  }
  return out;
}

Json prompt_json(const InstallPrompt& prompt) {
  Json out;
  out["game"] = prompt.game;
  out["edition"] = prompt.edition;
  out["label"] = prompt.label;
  out["candidate"] = prompt.candidate;
  out["dir"] = prompt.dir;
  out["needed"] = prompt.needed;
  out["free"] = prompt.free ? Json(*prompt.free) : Json(nullptr);
  out["problem"] = prompt.problem ? Json(*prompt.problem) : Json(nullptr);
  return out;
}

}  // namespace corvane
