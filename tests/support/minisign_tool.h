// The real `minisign` program as an independent peer: keys it makes, files it
// signs and its verdict on files we sign.
#pragma once

#include <filesystem>
#include <string>

namespace corvane::test {

struct MinisignKeys {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
};

// A key pair without a password (`minisign -G -W`) in `folder`, named `name`.
MinisignKeys minisign_keys(const std::filesystem::path& folder, const std::string& name);

enum class MinisignMode { Prehashed, Legacy };

// The signature text `minisign -S` writes for `document` (a file).
std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& document,
                          const std::string& trusted_comment,
                          MinisignMode mode = MinisignMode::Prehashed);

// True when `minisign -V -H` accepts the signature file for the document (-H:
// only a prehashed signature counts).
bool minisign_verifies(const std::filesystem::path& public_file,
                       const std::filesystem::path& document,
                       const std::filesystem::path& signature_file);

}  // namespace corvane::test
