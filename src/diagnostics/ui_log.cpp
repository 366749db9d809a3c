#include "diagnostics/ui_log.h"

#include <string>

#include "diagnostics/mask.h"
#include "log/log.h"

namespace corvane {
namespace {

constexpr size_t kMaxCharacters = 500;

// Counts UTF-8 characters, not bytes: continuation bytes start no character.
std::string_view first_characters(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80 && seen++ == count) return text.substr(0, i);
  }
  return text;
}

}  // namespace

void ui_log(std::string_view message) {
  log::warn(log::target::diagnostics,
            "ui: " + mask_profile(first_characters(message, kMaxCharacters)));
}

}  // namespace corvane
