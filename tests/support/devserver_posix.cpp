// On Linux every test suite that needs the dev server starts its own.
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/devserver.h"

namespace corvane::test {

using namespace std::chrono_literals;

// Nothing can be missing here, since each object starts a server of its own.
std::optional<std::string> DevServer::missing() {
  return std::nullopt;
}

// data_ is built from root_, which works because root_ is declared before it.
DevServer::DevServer() : data_(root_.path() / "data") {
  const auto ready = root_.path() / "ready.json";
  std::filesystem::create_directories(data_);
  auto started = platform::start_process(
      CORVANE_DEVSERVER_EXE,
      {"--data", data_.string(), "--tls-dir", (root_.path() / "tls").string(), "--ready-file",
       ready.string(), "--stop-file", (root_.path() / "stop").string(), "--exit-with-parent"},
      "");
  if (!started) throw std::runtime_error("cannot start the dev server: " + started.error().text());
  process_ = std::move(*started);

  // The ready file is looked for every 20 ms and given up on after 20 seconds.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!std::filesystem::exists(ready)) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the dev server did not become ready");
    }
    std::this_thread::sleep_for(20ms);
  }
  // The addresses are known only from this file, which is read once, as soon as it exists, so it
  // has to appear complete.
  const auto line = nlohmann::json::parse(read_text(ready));
  http_ = line.at("http").get<std::string>();
  https_ = line.at("https").get<std::string>();
  proxy_ = line.at("proxy").get<std::string>();
  ca_file_ = line.at("caFile").get<std::string>();
}

DevServer::~DevServer() {
  // The stop file must come before the wait, which would otherwise have nothing to end it. root_
  // is deleted after this body, when the server has gone.
  write_text(root_.path() / "stop", "");
  (void)process_.wait();
}

}  // namespace corvane::test
