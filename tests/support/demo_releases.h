// The demo games' releases as the build published them, served by a test's
// development server, and the folders they should give.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/devserver.h"

namespace corvane::test {

// Suites against a development server serving the demo releases, with the
// test keyring; `server_` is null when this run has neither.
class DemoServerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static inline DevServer* server_ = nullptr;
};

// Offers `label` as the current release of moonlit-harbor's base edition.
void offer_demo_release(const DevServer& server, const std::string& label);

// Every plain file below a folder by its "/" path, with its SHA-256.
using Tree = std::map<std::string, std::string>;
Tree tree_of(const std::filesystem::path& root);

// What the folder of a served release holds, from its manifest.
Tree release_tree(const DevServer& server, const std::string& game, const std::string& label);

}  // namespace corvane::test
