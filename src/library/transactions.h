// What the library asks of the folder transactions (journal, swap, backup,
// staging, recovery). The library only reads their state and calls them at the
// right moments; the default answers from the disk, and tests may install
// answers of their own.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class Guard;

class FolderTransactions {
 public:
  virtual ~FolderTransactions() = default;

  // True while an interrupted change in the folder must be finished first.
  virtual bool needs_recovery(std::string_view folder) = 0;

  // Finishes an interrupted change in the folder, claiming it in the guard.
  // Nothing when the folder may be used, otherwise a recovery key
  // ("error.play.recovering", "error.play.updating", "error.play.recoveryNeeded|...").
  virtual std::expected<void, std::string> ensure_recovered(Guard& guard,
                                                            std::string_view folder) = 0;

  // Whether the folder's staging folder exists.
  virtual bool staged(std::string_view folder) = 0;

  // The label of the previous version kept in the folder's backup, if any.
  virtual std::optional<std::string> previous_label(std::string_view folder) = 0;

  // Throws the backup away once the new version has proved that it starts;
  // skips the work when the folder is busy or the backup is already gone.
  virtual void discard_after_start(Guard& guard, std::string_view folder) = 0;
};

// The installed transactions, or the default on the disk.
FolderTransactions& folder_transactions();

// Installs other transactions for the rest of the process (or until the next
// call), before any command runs; `other` must live as long as it is installed.
void install_folder_transactions(FolderTransactions& other);

}  // namespace corvane
