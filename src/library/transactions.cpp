/*
 * Answers the library's questions about a folder's transactions by forwarding them to the update
 * functions and the disk. Calls go through one process-wide pointer that starts at the disk-backed
 * object and can be swapped.
 */
#include "library/transactions.h"

#include <atomic>

#include "platform/files.h"
#include "update/owner.h"
#include "update/recovery.h"
#include "update/restore.h"
#include "update/swap.h"

namespace corvane {
namespace {

// The journal and the sibling folders beside each game folder.
class OnDisk final : public FolderTransactions {
 public:
  bool needs_recovery(std::string_view folder) override {
    return update::needs_recovery(std::string(folder));
  }
  std::expected<void, std::string> ensure_recovered(Guard& guard,
                                                    std::string_view folder) override {
    // The inner call answers a key when the folder may not be used and nothing on success, so its
    // meaning is turned round for std::expected.
    if (auto key = update::ensure_recovered(guard, std::string(folder))) {
      return std::unexpected(std::move(*key));
    }
    return {};
  }
  bool staged(std::string_view folder) override {
    // Anything under the staging name counts, whatever its kind or contents.
    return platform::metadata_no_follow(update::sibling_folder(folder, update::Purpose::Staging))
        .has_value();
  }
  std::optional<std::string> previous_label(std::string_view folder) override {
    return update::previous_label(std::string(folder));
  }
  void discard_after_start(Guard& guard, std::string_view folder) override {
    update::discard_after_start(guard, std::string(folder));
  }
};

OnDisk on_disk;
std::atomic<FolderTransactions*> installed{&on_disk};

}  // namespace

FolderTransactions& folder_transactions() {
  return *installed.load();
}

void install_folder_transactions(FolderTransactions& other) {
  // The replaced object is neither owned nor destroyed, and references handed out earlier still
  // lead to it.
  installed.store(&other);
}

}  // namespace corvane
