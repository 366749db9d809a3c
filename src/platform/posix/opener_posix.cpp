// xdg-open hands folders to the file manager and URLs to their handlers.
#include "platform/opener.h"
#include "platform/process.h"

namespace corvane::platform {
namespace {

Result<void> xdg_open(const std::string& target) {
  return start_detached("/usr/bin/xdg-open", {target});
}

}  // namespace

Result<void> open_folder(const std::string& path) {
  return xdg_open(path);
}

Result<void> open_url(const std::string& url) {
  return xdg_open(url);
}

}  // namespace corvane::platform
