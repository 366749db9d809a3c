/*
 * Gives both file classes a full read by repeating their own partial read, which may return fewer
 * bytes than asked.
 */
#include "platform/file_io.h"

namespace corvane::platform {
namespace {

// Reads until the buffer is full or the file ends.
template <class ReadSome>
Result<std::size_t> fill(ReadSome read_some, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    auto n = read_some(buffer + done, size - done);
    // The count is lost on an error, though earlier rounds have already filled part of the buffer.
    if (!n) return std::unexpected(n.error());
    // Without this stop, a short file would loop forever.
    if (*n == 0) break;
    done += *n;
  }
  return done;
}

}  // namespace

Result<std::size_t> InputFile::read_full(char* buffer, std::size_t size) {
  return fill([this](char* at, std::size_t n) { return read(at, n); }, buffer, size);
}

Result<std::size_t> OutputFile::read_full(char* buffer, std::size_t size) {
  return fill([this](char* at, std::size_t n) { return read_some(at, n); }, buffer, size);
}

}  // namespace corvane::platform
