#include <dlfcn.h>

#include "platform/library.h"

namespace corvane::platform {

Result<void*> load_library(const std::string& name) {
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library != nullptr) return library;
  // The loader's words, without the name it begins them with.
  std::string message = dlerror();
  if (message.starts_with(name + ": ")) message.erase(0, name.size() + 2);
  return std::unexpected(OsError{"load", name, 0, std::move(message)});
}

void* library_symbol(void* library, const char* symbol) {
  return dlsym(library, symbol);
}

}  // namespace corvane::platform
