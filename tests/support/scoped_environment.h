// Environment variables set for the life of an object and then put back as
// they were. The Windows tests run in one process, where a variable left
// behind reaches every later test.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

// The process environment, which black-box runs of the launcher inherit.
void set_variable(const char* name, const std::string& value);
void unset_variable(const char* name);

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // An empty value unsets the variable on Windows; `unset` says so everywhere.
  void set(const std::string& name, const std::string& value) { change(name, value); }
  void unset(const std::string& name) { change(name, std::nullopt); }

 private:
  void change(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    apply(name, value);
  }
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      set_variable(name.c_str(), *value);
    } else {
      unset_variable(name.c_str());
    }
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// One variable set, or cleared with no value, for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const std::string& name, const std::optional<std::string>& value) {
    value ? environment_.set(name, *value) : environment_.unset(name);
  }

 private:
  ScopedEnvironment environment_;
};

}  // namespace corvane::test
