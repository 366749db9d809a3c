/*
 * Finds a page file by exact, case-sensitive path in a linear search through the embedded files.
 */
#include "shell/embedded_file.h"

#include <algorithm>

namespace corvane {

const EmbeddedFile* find_page_file(std::string_view path) {
  const auto files = page_files();
  const auto found = std::ranges::find(files, path, &EmbeddedFile::path);
  return found == files.end() ? nullptr : &*found;
}

}  // namespace corvane
