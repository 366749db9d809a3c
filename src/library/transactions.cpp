#include "library/transactions.h"

#include <atomic>

namespace corvane {
namespace {

class NothingToDo final : public FolderTransactions {
 public:
  bool needs_recovery(std::string_view) override { return false; }
  std::expected<void, std::string> ensure_recovered(Guard&, std::string_view) override {
    return {};
  }
  bool staged(std::string_view) override { return false; }
  std::optional<std::string> previous_label(std::string_view) override { return std::nullopt; }
  void discard_after_start(Guard&, std::string_view) override {}
};

NothingToDo nothing_to_do;
std::atomic<FolderTransactions*> installed{&nothing_to_do};

}  // namespace

FolderTransactions& folder_transactions() {
  return *installed.load();
}

void install_folder_transactions(FolderTransactions& real) {
  installed.store(&real);
}

}  // namespace corvane
