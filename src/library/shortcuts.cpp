#include "library/shortcuts.h"

namespace corvane {

void create_shortcuts(const std::string&, const ShortcutChoice&) {}

std::size_t remove_shortcuts(const std::string&) {
  return 0;
}

}  // namespace corvane
