// Error keys: the only failures that reach the page. A key may carry a detail
// after a "|"; `error_with_detail` is the one place that joins the two.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// "{key}|{detail}" with the profile folder masked in the detail and every "|"
// inside it turned into "/", so that the first bar always ends the key.
std::string error_with_detail(std::string_view key, std::string_view detail);

namespace keys {

// The text, not the C++ name, is what reaches the page, so a changed spelling here must be matched
// wherever the text is looked up. No key may hold a "|", which would end it early. The views point
// at string literals and stay valid for the whole run; `inline` lets every file that includes this
// header share one constant.
inline constexpr std::string_view generic = "error.generic";
inline constexpr std::string_view settings_unreadable = "error.settings.unreadable";
inline constexpr std::string_view settings_save = "error.settings.save";
inline constexpr std::string_view folder_unknown = "error.folder.unknown";
// Begins with the whole of `folder_unknown`, so compare everything before the first bar: a prefix
// test for "error.folder.unknown" would match this key too.
inline constexpr std::string_view folder_unknown_locate = "error.folder.unknownLocate";
inline constexpr std::string_view folder_gone = "error.folder.gone";
inline constexpr std::string_view folder_open_failed = "error.folder.openFailed";
// Belongs to the folder group; a test for "error.steam." does not catch it.
inline constexpr std::string_view folder_steam = "error.folder.steam";
inline constexpr std::string_view locate_not_local = "error.locate.notLocal";
inline constexpr std::string_view locate_not_a_game = "error.locate.notAGame";
// Like `generic`, this has only two parts, where the other keys name an area in between. Code that
// splits at the dots cannot count on three.
inline constexpr std::string_view log_folder = "error.logFolder";
inline constexpr std::string_view play_no_metadata = "error.play.noMetadata";
inline constexpr std::string_view play_exe_missing = "error.play.exeMissing";
// The last part is not unique: "failed" also ends keys of the steam, signin, restore, uninstall
// and selfUpdate groups, so only the whole key tells them apart.
inline constexpr std::string_view play_failed = "error.play.failed";
inline constexpr std::string_view play_running = "error.play.running";
inline constexpr std::string_view play_updating = "error.play.updating";
inline constexpr std::string_view play_recovering = "error.play.recovering";
inline constexpr std::string_view play_recovery_needed = "error.play.recoveryNeeded";
inline constexpr std::string_view steam_not_installed = "error.steam.notInstalled";
inline constexpr std::string_view steam_failed = "error.steam.failed";
// `sign_in` answers this when no loopback listener can be bound; the browser has not been opened
// by then.
inline constexpr std::string_view signin_port = "error.signin.port";
// The authorization address could not be opened, and `sign_in` returns without waiting for a
// callback.
inline constexpr std::string_view signin_browser = "error.signin.browser";
// The members area refused the code. `sign_in` sends this key bare, so a reader must cope with a
// text that has no bar.
inline constexpr std::string_view signin_expired = "error.signin.expired";
// The token request ended in a `Failure` instead of a refusal, and its text becomes the detail.
inline constexpr std::string_view signin_offline = "error.signin.offline";
// Shared by several steps of `sign_in`: random bytes, the members-area origin, the browser wait
// and the session lock. Only the detail tells them apart.
inline constexpr std::string_view signin_failed = "error.signin.failed";
// Tokens arrived but could not be stored. `sign_in` sends the key bare, while `store_tokens` words
// its own failure with a detail, so both forms occur.
inline constexpr std::string_view signin_credential_manager = "error.signin.credentialManager";
inline constexpr std::string_view signin_session_limit = "error.signin.sessionLimit";
inline constexpr std::string_view signin_other_pc = "error.signin.otherPc";
inline constexpr std::string_view install_sign_in = "error.install.signIn";
inline constexpr std::string_view install_no_access = "error.install.noAccess";
inline constexpr std::string_view install_no_release = "error.install.noRelease";
inline constexpr std::string_view install_limit = "error.install.limit";
inline constexpr std::string_view install_launcher_outdated = "error.install.launcherOutdated";
inline constexpr std::string_view install_offline = "error.install.offline";
inline constexpr std::string_view install_busy = "error.install.busy";
inline constexpr std::string_view install_no_library = "error.install.noLibrary";
inline constexpr std::string_view install_folder_not_empty = "error.install.folderNotEmpty";
inline constexpr std::string_view install_space = "error.install.space";
inline constexpr std::string_view install_not_remembered = "error.install.notRemembered";
inline constexpr std::string_view repair_unavailable = "error.repair.unavailable";
inline constexpr std::string_view update_manifest = "error.update.manifest";
inline constexpr std::string_view update_download = "error.update.download";
inline constexpr std::string_view update_disk = "error.update.disk";
inline constexpr std::string_view update_changed = "error.update.changed";
inline constexpr std::string_view update_restored = "error.update.restored";
inline constexpr std::string_view update_in_the_way = "error.update.inTheWay";
inline constexpr std::string_view update_recovery_required = "error.update.recoveryRequired";
inline constexpr std::string_view update_game_running = "error.update.gameRunning";
inline constexpr std::string_view update_not_ours = "error.update.notOurs";
inline constexpr std::string_view restore_unavailable = "error.restore.unavailable";
inline constexpr std::string_view restore_failed = "error.restore.failed";
// Contains "install.signIn", so a search for the install key has to include the leading "error.".
inline constexpr std::string_view uninstall_sign_in = "error.uninstall.signIn";
inline constexpr std::string_view uninstall_unknown = "error.uninstall.unknown";
inline constexpr std::string_view uninstall_running = "error.uninstall.running";
inline constexpr std::string_view uninstall_refused = "error.uninstall.refused";
inline constexpr std::string_view uninstall_failed = "error.uninstall.failed";
inline constexpr std::string_view self_update_busy = "error.selfUpdate.busy";
inline constexpr std::string_view self_update_failed = "error.selfUpdate.failed";
inline constexpr std::string_view self_update_damaged = "error.selfUpdate.damaged";
inline constexpr std::string_view self_update_start = "error.selfUpdate.start";

}  // namespace keys
}  // namespace corvane
