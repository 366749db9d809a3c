// What the operating system answered when an operation failed: the operation,
// the path it was attempted on and the system's own code and words.
#pragma once

#include <expected>
#include <string>

namespace corvane::platform {

struct OsError {
  std::string op;       // "rename", "open", ...
  std::string path;     // the path (or other subject) the operation was attempted on
  int code = 0;         // errno on POSIX, GetLastError() on Windows
  std::string message;  // the system's description of `code`
  bool not_found = false;
  bool already_exists = false;  // the name an operation would create is taken

  // "{op} {path}: {message}" - the text logs and error details carry.
  std::string text() const;

  bool operator==(const OsError&) const = default;
};

template <class T>
using Result = std::expected<T, OsError>;

}  // namespace corvane::platform
