// Argument extraction for commands. Failures are the shell's own "invalid
// args" text, never an error key, so the page shows its generic message.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/events.h"

namespace corvane {

// The shell's text for arguments refused as a whole, before any key is read.
std::string invalid_args(std::string_view command, std::string_view reason);

class Args {
 public:
  Args(std::string_view command, const Json& object) : command_(command), object_(object) {}

  std::string_view command() const { return command_; }

  std::expected<bool, std::string> boolean(std::string_view key) const;
  std::expected<std::uint64_t, std::string> unsigned_integer(std::string_view key) const;
  std::expected<std::string, std::string> string(std::string_view key) const;
  // Missing and null both read as none.
  std::expected<std::optional<std::string>, std::string> optional_string(
      std::string_view key) const;
  std::expected<std::vector<std::uint64_t>, std::string> unsigned_list(std::string_view key) const;
  // A nested object, read with an `Args` of its own.
  std::expected<const Json*, std::string> object(std::string_view key) const;

 private:
  std::expected<const Json*, std::string> find(std::string_view key, bool required) const;
  std::string invalid(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  const Json& object_;
};

}  // namespace corvane
