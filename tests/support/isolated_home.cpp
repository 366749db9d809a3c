/*
 * Holds the small helpers for environment variables, temporary folders and text files that the
 * other test support code builds on.
 */
#include "support/isolated_home.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/path.h"

namespace corvane::test {
void set_variable(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

void unset_variable(const char* name) {
#ifdef _WIN32
  // An empty value removes the variable on Windows, so set_variable with "" does the same there,
  // while on POSIX it leaves an empty variable.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& under) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  path_ = under / ("corvane-test-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // A destructor must not throw, so a folder that cannot be removed is left behind.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string native(std::string path) {
  std::ranges::replace(path, '/', platform::kPathSeparator);
  return path;
}

// Binary mode keeps line endings as they are. A file that cannot be opened reads as empty text.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace corvane::test
