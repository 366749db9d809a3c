// Under Wine the Linux dev server cannot be a child of the tests, so
// scripts/test-windows starts it before the run, stops it after, and names it
// here: its http and https bases, its proxy, its CA file and its data folder
// (the last two as Z:\ paths). Every suite shares that one server and resets it.
#include <stdexcept>

#include "platform/environment.h"
#include "support/devserver.h"

namespace corvane::test {
namespace {

constexpr const char* kVariables[] = {
    "CORVANE_TEST_DEVSERVER_HTTP", "CORVANE_TEST_DEVSERVER_HTTPS", "CORVANE_TEST_DEVSERVER_PROXY",
    "CORVANE_TEST_DEVSERVER_CA_FILE", "CORVANE_TEST_DEVSERVER_DATA"};

std::string variable(const char* name) {
  auto value = platform::environment_variable(name);
  if (!value || value->empty()) throw std::runtime_error(std::string(name) + " is not set");
  return *value;
}

}  // namespace

std::optional<std::string> DevServer::missing() {
  for (const char* name : kVariables) {
    auto value = platform::environment_variable(name);
    if (!value || value->empty()) {
      return std::string(name) + " is not set (scripts/test-windows starts the dev server)";
    }
  }
  return std::nullopt;
}

DevServer::DevServer()
    : data_(variable("CORVANE_TEST_DEVSERVER_DATA")),
      http_(variable("CORVANE_TEST_DEVSERVER_HTTP")),
      https_(variable("CORVANE_TEST_DEVSERVER_HTTPS")),
      proxy_(variable("CORVANE_TEST_DEVSERVER_PROXY")),
      ca_file_(variable("CORVANE_TEST_DEVSERVER_CA_FILE")) {
  reset();
}

// The server belongs to the script that started it.
DevServer::~DevServer() = default;

}  // namespace corvane::test
