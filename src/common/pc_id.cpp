/*
 * Derives a stable identifier from the machine's own one by normalising it, prefixing it and
 * hashing the result, once per process.
 */
#include "common/pc_id.h"

#include "crypto/hash.h"
#include "platform/system.h"

namespace corvane {
namespace {

static_assert(kPcIdPrefix.size() == 20 && kPcIdPrefix.back() == ':');

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::optional<std::string> pc_id_from(std::string_view machine_id) {
  while (!machine_id.empty() && is_space(machine_id.front())) machine_id.remove_prefix(1);
  while (!machine_id.empty() && is_space(machine_id.back())) machine_id.remove_suffix(1);
  if (machine_id.empty()) return std::nullopt;
  std::string text(kPcIdPrefix);
  // 'A' is 65 and 'a' is 97, hence 32; other bytes pass unchanged.
  for (const char c : machine_id) text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return crypto::sha256_hex(text);
}

const std::optional<std::string>& pc_id() {
  // Initialised once, even with several threads calling; a failure is kept too, so it is not
  // retried until the next start.
  static const std::optional<std::string> id = []() -> std::optional<std::string> {
    auto machine = platform::machine_id();
    if (!machine) return std::nullopt;
    return pc_id_from(*machine);
  }();
  return id;
}

}  // namespace corvane
