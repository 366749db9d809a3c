// The system's secret store for tests: a keyring of the test process's own on
// a private session bus, so parallel tests never share an entry and a
// developer's own keyring is never touched. The launcher runs a test starts
// inherit it.
#pragma once

#include <filesystem>

namespace corvane::test {

// Starts the keyring on first use (once per process) and points
// DBUS_SESSION_BUS_ADDRESS at it. Answers the folder that holds all of its
// files; throws when it cannot be started.
const std::filesystem::path& use_test_secret_store();

}  // namespace corvane::test
