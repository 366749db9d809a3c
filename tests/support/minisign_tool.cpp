/*
 * Runs the real minisign program, so tests can compare signatures with an independent
 * implementation. Keys made by minisign_keys are used for signing, and a failing key or signing
 * run fails the calling test.
 */
#include "support/minisign_tool.h"

#include <gtest/gtest.h>

#include "support/isolated_home.h"
#include "support/run_program.h"

namespace corvane::test {

MinisignKeys minisign_keys(const std::filesystem::path& folder, const std::string& name) {
  MinisignKeys keys{folder / (name + ".pub"), folder / (name + ".key")};
  // -W makes a key without a password, so no run stops to ask for one, and -f replaces existing
  // key files.
  auto run = run_program("minisign", {"-G", "-W", "-f", "-p", keys.public_file.string(), "-s",
                                      keys.secret_file.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return keys;
}

std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& document,
                          const std::string& trusted_comment, MinisignMode mode) {
  // The signature lands beside the document, "a.json" giving "a.json.by-minisign", so signing it
  // again replaces the earlier one.
  const auto signature = document.string() + ".by-minisign";
  std::vector<std::string> args = {
      "-S", "-s",           keys.secret_file.string(), "-m", document.string(), "-x", signature,
      "-t", trusted_comment};
  if (mode == MinisignMode::Legacy) args.push_back("-l");
  auto run = run_program("minisign", args);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return read_text(signature);
}

bool minisign_verifies(const std::filesystem::path& public_file,
                       const std::filesystem::path& document,
                       const std::filesystem::path& signature_file) {
  // -H accepts only prehashed signatures, so one made in Legacy mode does not verify here.
  auto run = run_program("minisign", {"-V", "-H", "-q", "-p", public_file.string(), "-m",
                                      document.string(), "-x", signature_file.string()});
  return run.exit_code == 0;
}

}  // namespace corvane::test
