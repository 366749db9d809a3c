// The real corvane-devserver. On Linux it is a child process: its own data
// folder and TLS folder, free ports, and stopped (and waited for) when the
// object goes. Under Wine the Linux server started by scripts/test-windows
// is used, named by the CORVANE_TEST_DEVSERVER_* variables. Control requests
// go through the launcher's own HTTP client over plain http.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/isolated_home.h"

namespace corvane::test {

class DevServer {
 public:
  // Why this run has no dev server; none when it has one.
  static std::optional<std::string> missing();

  // Starts the server (or finds the one of this run) and waits until it
  // listens; throws when it does not.
  DevServer();
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  const std::string& http_base() const { return http_; }    // "http://127.0.0.1:{port}"
  const std::string& https_base() const { return https_; }  // "https://127.0.0.1:{port}"
  const std::string& ca_file() const { return ca_file_; }   // for CORVANE_CA_FILE
  // "127.0.0.1:{port}" of its CONNECT proxy, which tunnels to loopback ports.
  const std::string& proxy() const { return proxy_; }

  // The data folder: a URL path "/a/b" is served from data() / "a/b".
  const std::filesystem::path& data() const { return data_; }
  // Writes `bytes` where the server serves `url_path` from.
  void put(const std::string& url_path, const std::string& bytes) const;

  // Every request since the start or the last reset: objects with "method",
  // "path", "scheme", "range", "headers" (lower-case names) and "body".
  nlohmann::json requests() const;
  // A misbehaviour rule, as POST /__dev/misbehave takes it.
  void misbehave(const nlohmann::json& rule) const;
  // The account side's switches, as POST /__dev/account takes them; each call
  // replaces all of them.
  void account(const nlohmann::json& switches) const;
  // The download side's switches, as POST /__dev/plan takes them; each call
  // replaces all of them.
  void plan(const nlohmann::json& switches) const;
  // Every download link handed out so far expires now, or with
  // `after_pack_ranges` once the server has served that many more pack ranges.
  void expire_links(std::uint64_t after_pack_ranges = 0) const;
  // The launcher update feed's switches, as POST /__dev/launcher-update takes
  // them; each call replaces all of them and restarts the count below.
  void launcher_update(const nlohmann::json& switches) const;
  // How many times the feed's installer was asked for.
  std::uint64_t launcher_installer_requests() const;
  // Forgets the request log and every rule.
  void reset() const;

 private:
  nlohmann::json control(const std::string& method, const std::string& path,
                         const std::string& body) const;

  TempDir root_;
  platform::Process process_;  // only when the server is this object's child
  std::filesystem::path data_;
  std::string http_;
  std::string https_;
  std::string proxy_;
  std::string ca_file_;
};

// The server a test suite shares among its tests, for its SetUpTestSuite;
// none where this run cannot have one (DevServer::missing() tells why).
std::unique_ptr<DevServer> start_suite_server();

}  // namespace corvane::test
