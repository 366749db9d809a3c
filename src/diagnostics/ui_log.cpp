/*
 * Shortens a message, masks the profile folder in it and logs it as a warning; the limit counts
 * characters before masking.
 */
#include "diagnostics/ui_log.h"

#include <string>

#include "common/mask.h"
#include "common/text.h"
#include "log/log.h"

namespace corvane {
namespace {

constexpr size_t kMaxCharacters = 500;

}  // namespace

void ui_log(std::string_view message) {
  log::warn(log::target::diagnostics,
            "ui: " + mask_profile(first_characters(message, kMaxCharacters)));
}

}  // namespace corvane
