#include "platform/file_io.h"

namespace corvane::platform {

Result<std::size_t> InputFile::read_full(char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    auto n = read(buffer + done, size - done);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    done += *n;
  }
  return done;
}

Result<std::size_t> OutputFile::read_full(char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    auto n = read_some(buffer + done, size - done);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    done += *n;
  }
  return done;
}

}  // namespace corvane::platform
