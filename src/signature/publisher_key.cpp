#include <optional>
#include <string>

#include "platform/environment.h"
#include "signature/publisher_key_text.h"  // generated from the build setting
#include "signature/signature.h"

namespace corvane::signature {
namespace {

// Development builds let tests and the demo bring their own key pair; a
// release build knows only the key it was built with.
std::optional<std::string> key_text_from_environment() {
#ifdef CORVANE_DEV
  return platform::environment_variable("CORVANE_PUBLISHER_KEY");
#else
  return std::nullopt;
#endif
}

}  // namespace

std::expected<PublicKey, std::string> publisher_key() {
  if (auto text = key_text_from_environment()) return parse_public_key(*text);
  return parse_public_key(kPublisherKeyText);
}

}  // namespace corvane::signature
