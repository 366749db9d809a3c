/*
 * Runs a private session bus and keyring for this process. The constructor starts the session
 * script, polls until an "address" file appears in its folder and exports the address found there.
 * The destructor writes a "stop" file and waits for the process to end.
 */
#include "support/secret_store.h"

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/isolated_home.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

class SecretStoreSession {
 public:
  SecretStoreSession() {
    auto started = platform::start_process(
        "/usr/bin/dbus-run-session",
        {"--", std::string(CORVANE_SOURCE_DIR) + "/tests/support/secret_store_session.sh",
         folder_.str(), std::to_string(::getpid())},
        "");
    if (!started) throw std::runtime_error("cannot start a session bus: " + started.error().text());
    process_ = std::move(*started);
    const auto address = folder_.path() / "address";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(address)) {
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("the test keyring did not start");
      }
      std::this_thread::sleep_for(20ms);
    }
    std::string line = read_text(address);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    set_variable("DBUS_SESSION_BUS_ADDRESS", line);
  }

  ~SecretStoreSession() {
    write_text(folder_.path() / "stop", "");
    (void)process_.wait();
  }

  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  // Members are destroyed in reverse order, so the folder outlives process_.
  TempDir folder_;
  platform::Process process_;
};

}  // namespace

const std::filesystem::path& use_test_secret_store() {
  // The static is built on the first call and destroyed at normal process exit. If its constructor
  // throws, the next call tries again.
  static SecretStoreSession session;
  return session.folder();
}

}  // namespace corvane::test
