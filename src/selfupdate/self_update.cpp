/*
 * Runs the launcher's own update from check to restart. launcher_update fetches the signed feed,
 * keeps the result in Offered and tells the page what is on offer. prepare_launcher_update and
 * install_launcher_update work from that stored offer, so a check must have found one first. Both
 * download under the download lock; installing also notes the attempt, starts the installer and
 * asks the shell to exit. Launchers from a system package get the notice but never download or
 * start anything.
 */
#include "selfupdate/self_update.h"

#include <mutex>
#include <optional>

#include "common/build_settings.h"
#include "common/clock.h"
#include "common/error_key.h"
#include "common/identity.h"
#include "common/mask.h"
#include "content/fetch_capped.h"
#include "desktop/shell.h"
#include "log/log.h"
#include "platform/process.h"
#include "selfupdate/attempt.h"
#include "selfupdate/installer_download.h"
#include "selfupdate/latest.h"
#include "selfupdate/update_folder.h"

namespace corvane::selfupdate {
namespace {

void warn(const std::string& message) {
  log::warn(log::target::selfupdate, mask_profile(message));
}

void inform(const std::string& message) {
  log::info(log::target::selfupdate, mask_profile(message));
}

// Hands out a copy, so the lock is held only briefly and not during a download. A check that
// replaces the offer meanwhile does not change the version a running install works on.
std::optional<Latest> offered_now(Offered& offered) {
  std::lock_guard hold(offered.lock);
  return offered.latest;
}

void offer(Offered& offered, std::optional<Latest> latest) {
  std::lock_guard hold(offered.lock);
  offered.latest = std::move(latest);
}

std::expected<std::optional<Latest>, std::string> check() {
  auto base = members_base();
  if (!base) return std::unexpected(base.error());
  auto feed =
      fetch_signed(*base + "/launcher/update/latest.json", kMaxFeedBytes, kMaxFeedSignatureBytes);
  if (!feed) return std::unexpected(feed.error());
  auto key = signature::publisher_key();
  if (!key) return std::unexpected(key.error());
  return check_feed(feed->bytes, feed->signature, *key, kVersion);
}

// An offer is missing until a check has found a newer version, and again after a later check finds
// none.
std::expected<Latest, std::string> offer_or_error(Offered& offered) {
  auto latest = offered_now(offered);
  if (!latest)
    return std::unexpected(error_with_detail(keys::self_update_failed, "no update on offer"));
  return std::move(*latest);
}

bool through_package() {
  return self_update_way() == SelfUpdateWay::Package;
}

// A launcher from a system package is replaced by the system's package
// manager; an installer from the feed could neither run here nor replace it.
std::string nothing_to_install(const Latest& latest) {
  const std::string text = "updated through the system's package manager";
  warn("launcher update " + latest.version + ": this launcher is " + text +
       "; nothing is downloaded or started");
  return error_with_detail(keys::self_update_failed, text);
}

// Takes the result of lock_downloads as it is, so both callers report a failed lock in the same
// way. The caller keeps `held`, and with it the lock, after this returns.
std::expected<std::string, std::string> fetch_locked(
    const Latest& latest, EventSink& events, const std::expected<DownloadLock, std::string>& held) {
  if (!held) {
    warn("launcher update " + latest.version + ": " + held.error());
    return std::unexpected(error_with_detail(keys::self_update_failed, held.error()));
  }
  return fetch_installer(latest, events, *held);
}

}  // namespace

// A failed check leaves the earlier offer in place, so a network failure does not withdraw an
// update already found. The answer is null when nothing is on offer.
Json launcher_update(Offered& offered, std::uint64_t now) {
  auto checked = check();
  if (!checked) {
    warn("launcher update check skipped: " + checked.error());
  } else {
    // Nothing newer: an installer kept for it, or a record of it, is of no use.
    if (!*checked) remove_update_folder();
    // An empty result is stored too, which withdraws an offer that no longer holds.
    offer(offered, std::move(*checked));
  }
  const auto latest = offered_now(offered);
  if (!latest) return nullptr;
  Json answer;
  answer["version"] = latest->version;
  // Nothing installs by itself: the page points to the download page.
  if (through_package()) {
    answer["automatic"] = false;
    return answer;
  }
  std::optional<Attempt> attempt;
  // Without a folder or a readable record `attempt` stays empty, and offer_is_automatic then
  // answers true.
  if (auto folder = update_folder()) attempt = read_attempt(*folder);
  const bool automatic = offer_is_automatic(attempt, latest->version, now);
  if (!automatic) {
    warn("launcher update " + latest->version + ": the attempt of " + latest->version +
         " didn't take; offering the button only");
  }
  answer["automatic"] = automatic;
  return answer;
}

Json launcher_update(Offered& offered) {
  return launcher_update(offered, seconds_since_epoch());
}

// Only puts the verified installer into the update folder; it neither notes an attempt nor starts
// anything. A later install of the same offer finds the file, checks its hash and skips the
// download.
std::expected<void, std::string> prepare_launcher_update(Offered& offered, EventSink& events) {
  auto latest = offer_or_error(offered);
  if (!latest) return std::unexpected(latest.error());
  if (through_package()) return std::unexpected(nothing_to_install(*latest));
  inform("launcher update " + latest->version + ": downloading for the next restart");
  const auto held = lock_downloads();
  if (auto installer = fetch_locked(*latest, events, held); !installer) {
    return std::unexpected(installer.error());
  }
  inform("launcher update " + latest->version + ": ready");
  return {};
}

std::expected<void, std::string> install_launcher_update(Offered& offered, EventSink& events,
                                                         Shell& shell,
                                                         const std::function<bool()>& busy,
                                                         bool automatic) {
  auto latest = offer_or_error(offered);
  if (!latest) return std::unexpected(latest.error());
  const std::string& version = latest->version;
  inform("launcher update " + version + ": " +
         (automatic ? "installing by itself at start-up" : "asked for in the title bar"));
  if (through_package()) return std::unexpected(nothing_to_install(*latest));
  // Asked before the download so that a busy launcher does not fetch the installer for nothing.
  if (busy()) return std::unexpected(std::string(keys::self_update_busy));
  // Held until the installer has started: no other download can replace the
  // file between its last check and its start.
  const auto held = lock_downloads();
  auto installer = fetch_locked(*latest, events, held);
  if (!installer) return std::unexpected(installer.error());
  // The download may have taken long enough for a job to begin meanwhile.
  if (busy()) return std::unexpected(std::string(keys::self_update_busy));
  auto folder = made_update_folder();
  if (!folder) return std::unexpected(error_with_detail(keys::self_update_failed, folder.error()));

  // This has to come after the fetch, which clears the attempt record out of the folder, and
  // before the start, because the launcher closes soon afterwards. If the note fails, an install
  // the user asked for still goes ahead.
  if (auto noted = write_attempt(*folder, {version, seconds_since_epoch()}); !noted) {
    warn("launcher update " + version + ": couldn't note the attempt (" + noted.error() + ")");
    // An installer that fails must not be started by itself at every start.
    if (automatic)
      return std::unexpected(error_with_detail(keys::self_update_start, noted.error()));
  }
  // Hashed again just before it starts: what runs is what the feed named.
  if (!matches_offer(*installer, *latest)) {
    warn("launcher update " + version + ": the installer changed after its check; not starting it");
    return std::unexpected(std::string(keys::self_update_damaged));
  }
  // On failure the launcher stays open and the noted attempt remains, so for the length of the
  // window this version is offered only as a button.
  if (auto started = platform::start_detached(*installer, {"/P", "/UPDATE", "/R"}); !started) {
    const std::string text = started.error().text();
    warn("launcher update " + version + ": the installer didn't start: " + text);
    return std::unexpected(error_with_detail(keys::self_update_start, text));
  }
  inform("launcher update: the installer for " + version + " runs; closing");
  // Reached only once the installer has been started, so a failed update never closes the
  // launcher.
  shell.exit_soon();
  return {};
}

}  // namespace corvane::selfupdate
