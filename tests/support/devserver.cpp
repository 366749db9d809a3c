#include "support/devserver.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "net/http.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

net::Client& control_client() {
  static const std::unique_ptr<net::Client> client =
      net::make_client({net::user_agent(), std::string()});
  return *client;
}

}  // namespace

DevServer::DevServer() {
  const auto ready = root_.path() / "ready.json";
  std::filesystem::create_directories(data());
  auto started = platform::start_process(
      CORVANE_DEVSERVER_EXE,
      {"--data", data().string(), "--tls-dir", (root_.path() / "tls").string(), "--ready-file",
       ready.string(), "--stop-file", (root_.path() / "stop").string(), "--exit-with-parent"},
      "");
  if (!started) throw std::runtime_error("cannot start the dev server: " + started.error().text());
  process_ = std::move(*started);

  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!std::filesystem::exists(ready)) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the dev server did not become ready");
    }
    std::this_thread::sleep_for(20ms);
  }
  const auto line = nlohmann::json::parse(read_text(ready));
  http_ = line.at("http").get<std::string>();
  https_ = line.at("https").get<std::string>();
  ca_file_ = line.at("caFile").get<std::string>();
}

DevServer::~DevServer() {
  write_text(root_.path() / "stop", "");
  (void)process_.wait();
}

void DevServer::put(const std::string& url_path, const std::string& bytes) const {
  write_text(data() / std::filesystem::path(url_path).relative_path(), bytes);
}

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

void DevServer::reset() const {
  control("POST", "/__dev/reset", "{}");
}

}  // namespace corvane::test
