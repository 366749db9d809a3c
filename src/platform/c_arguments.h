// Arguments in the form C interfaces take them (exec, spawn, GApplication):
// pointers into the strings, ended by a null pointer. Valid while the
// strings live unchanged.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace corvane::platform {

inline std::vector<char*> c_arguments(std::span<const std::string> words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (const auto& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// The program's path first, then its arguments.
inline std::vector<char*> c_arguments(const std::string& program,
                                      std::span<const std::string> args) {
  std::vector<char*> pointers{const_cast<char*>(program.c_str())};
  const auto rest = c_arguments(args);
  pointers.insert(pointers.end(), rest.begin(), rest.end());
  return pointers;
}

}  // namespace corvane::platform
