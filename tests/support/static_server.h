// Debian's nginx serving a folder as plain static files on a loopback port,
// byte ranges included: what a content network in front of the members area
// does with packs. Linux only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/isolated_home.h"

namespace corvane::test {

class StaticServer {
 public:
  // Why this machine cannot run one; none when it can.
  static std::optional<std::string> missing();

  // Serves `root` (URL path "/a/b" is root/a/b); throws when it cannot start.
  explicit StaticServer(const std::filesystem::path& root);
  ~StaticServer();
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  const std::string& base() const { return base_; }  // "http://127.0.0.1:{port}"

 private:
  TempDir dir_;
  platform::Process process_;
  std::string base_;
};

}  // namespace corvane::test
