#include "app/setup.h"

#include "common/identity.h"
#include "common/launcher_folders.h"
#include "deeplink/deep_link.h"
#include "library/known_folders.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "settings/settings.h"
#include "update/recovery.h"

namespace corvane {

void start_logging(bool standard_output) {
  log::Outputs outputs{standard_output, {}};
  // Without a log folder the launcher still runs; it only keeps no log file.
  if (auto folder = made_log_folder()) {
    outputs.file = platform::join_path(*folder, "launcher.log");
  }
  log::start(std::move(outputs));
}

std::expected<void, std::string> run_setup(App& app, const StartLinks& start_links) {
  log::info(log::target::lib, std::string(kProductName) + " " + kVersion + " starting (" +
                                  platform::os_name() + " " + kArch + ")");
  if (!start_links) return std::unexpected(start_links.error());
  handle_links(app.state.pending_game, app.events, app.shell, *start_links);
  const Settings settings = load_settings_lenient();
  app.state.throttle.bytes_per_second.store(settings.download_limit);
  // What a closed launcher or a power cut left half done is finished before
  // the page can ask for the folders; start-up does not wait for it.
  update::recover_at_start(app.state.guard, candidate_folders(settings, library_entries(settings)));
  return {};
}

}  // namespace corvane
