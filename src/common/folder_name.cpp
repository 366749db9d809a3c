#include "common/folder_name.h"

namespace corvane {

bool is_usable_folder_name(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  if (name == "." || name == "..") return false;
  // A NUL would end the name early wherever the system reads it.
  return name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

}  // namespace corvane
