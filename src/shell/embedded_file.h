// A file built into the executable: the page's assets.
#pragma once

#include <span>
#include <string_view>

namespace corvane {

struct EmbeddedFile {
  std::string_view path;  // relative to the page's root, "assets/index.js"
  std::string_view bytes;
};

// The page: the document, its script and style sheet and its brand assets.
std::span<const EmbeddedFile> page_files();

// The page's file at `path`, or null.
const EmbeddedFile* find_page_file(std::string_view path);

}  // namespace corvane
