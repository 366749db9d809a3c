/*
 * Takes random bytes from the kernel, the machine's identifier from a file in /etc, and Steam's
 * folder from a short list of places tried in order.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "platform/posix/os_error_posix.h"
#include "platform/system.h"

namespace corvane::platform {

Result<void> random_bytes(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  // getrandom may fill less than asked, for example when a signal interrupts a large request, so
  // pointer and remaining size advance until nothing is left. A size of 0 succeeds without a call.
  while (size > 0) {
    const ssize_t n = ::getrandom(bytes, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(posix::os_error("getrandom", "", errno));
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::string> machine_id() {
  auto text = read_file_following_links("/etc/machine-id");
  if (!text) return text;
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
  // A file with nothing but newlines and spaces fails with ENODATA, so a successful answer is
  // never empty.
  if (text->empty()) return std::unexpected(posix::os_error("read", "/etc/machine-id", ENODATA));
  return text;
}

std::optional<std::string> steam_folder() {
  auto home = known_folder(KnownFolder::Profile);
  if (!home) return std::nullopt;
  auto data = known_folder(KnownFolder::LocalAppData);
  const std::string candidates[] = {
      join_path(*home, ".steam/steam"),
      data ? join_path(*data, "Steam") : join_path(*home, ".local/share/Steam"),
      join_path(*home, ".var/app/com.valvesoftware.Steam/.local/share/Steam"),
  };
  for (const auto& candidate : candidates) {
    auto resolved = canonical_path(candidate);
    if (!resolved) continue;
    // The check runs on the resolved path, so a candidate that is itself a link to a folder can
    // still match.
    auto meta = metadata_no_follow(*resolved);
    if (meta && meta->kind == EntryKind::Folder) return *resolved;
  }
  return std::nullopt;
}

}  // namespace corvane::platform
