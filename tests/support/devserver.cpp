/*
 * Steers a running development server from a test. Files are placed straight into its data folder,
 * while everything else goes through control(), which sends one request to a "/__dev/" route and
 * turns the answer into JSON. The public methods differ only in route and body, and a failed
 * request reaches the test as an exception.
 */
#include "support/devserver.h"

#include <chrono>
#include <stdexcept>

#include "net/http.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// Made on the first call and then shared by every DevServer in the process.
net::Client& control_client() {
  static const std::unique_ptr<net::Client> client =
      net::make_client({net::user_agent(), std::string(), std::string()});
  return *client;
}

}  // namespace

void DevServer::put(const std::string& url_path, const std::string& bytes) const {
  // The leading "/" has to go first: joining an absolute path would replace data() instead of
  // extending it, so "/a/b" becomes data() / "a/b".
  write_text(data() / std::filesystem::path(url_path).relative_path(), bytes);
}

// Any method but "POST" is sent as a GET and its `body` is dropped. A transport error or a status
// other than success throws, and so does an answer that is not JSON, even where the caller ignores
// the result.
nlohmann::json DevServer::control(const std::string& method, const std::string& path,
                                  const std::string& body) const {
  net::Request request =
      method == "POST" ? net::post_json(http_ + path, body, 10s) : net::get(http_ + path, 10s);
  auto answer = control_client().send(request);
  if (!answer) throw std::runtime_error("dev server " + path + ": " + answer.error().text);
  if (!answer->status.success()) {
    throw std::runtime_error("dev server " + path + ": " + answer->status.text() + " " +
                             answer->body);
  }
  return nlohmann::json::parse(answer->body);
}

nlohmann::json DevServer::requests() const {
  return control("GET", "/__dev/requests", "");
}

void DevServer::misbehave(const nlohmann::json& rule) const {
  control("POST", "/__dev/misbehave", rule.dump());
}

void DevServer::account(const nlohmann::json& switches) const {
  control("POST", "/__dev/account", switches.dump());
}

void DevServer::plan(const nlohmann::json& switches) const {
  control("POST", "/__dev/plan", switches.dump());
}

void DevServer::expire_links(std::uint64_t after_pack_ranges) const {
  control("POST", "/__dev/expire-links",
          nlohmann::json{{"afterPackRanges", after_pack_ranges}}.dump());
}

void DevServer::launcher_update(const nlohmann::json& switches) const {
  control("POST", "/__dev/launcher-update", switches.dump());
}

std::uint64_t DevServer::launcher_installer_requests() const {
  return control("GET", "/__dev/launcher-update", "")["installerRequests"];
}

void DevServer::reset() const {
  control("POST", "/__dev/reset", "{}");
}

std::unique_ptr<DevServer> start_suite_server() {
  return DevServer::missing() ? nullptr : std::make_unique<DevServer>();
}

}  // namespace corvane::test
