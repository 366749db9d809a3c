/*
 * Reads a command's arguments out of a JSON object as typed values, and turns each mismatch into a
 * text that names the command. The getters first ask find whether the key is there, then test the
 * JSON type before converting, so that a wrong type becomes an error text and not an exception.
 * The pointers handed out by find and object lead into object_ and hold only while that JSON lives
 * unchanged.
 */
#include "app/args.h"

namespace corvane {

std::string invalid_args(std::string_view command, std::string_view reason) {
  return "invalid args for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string Args::invalid(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
         "`: " + std::string(reason);
}

// Has three outcomes: an error, a pointer to the value, or nullptr for an optional key that is
// absent. Null counts as absent, so a required key set to null is reported as missing.
std::expected<const Json*, std::string> Args::find(std::string_view key, bool required) const {
  if (!object_.is_object()) return std::unexpected(invalid(key, "the arguments are not an object"));
  auto it = object_.find(key);
  if (it != object_.end() && !it->is_null()) return &*it;
  if (required) return std::unexpected(invalid(key, "missing required key " + std::string(key)));
  return nullptr;
}

std::expected<bool, std::string> Args::boolean(std::string_view key) const {
  auto value = find(key, true);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean()) return std::unexpected(invalid(key, "expected a boolean"));
  return (*value)->get<bool>();
}

std::expected<std::uint64_t, std::string> Args::unsigned_integer(std::string_view key) const {
  auto value = find(key, true);
  if (!value) return std::unexpected(value.error());
  // The parser stores 3 as unsigned, while -1 and 3.0 have other number types and are refused.
  if (!(*value)->is_number_unsigned()) {
    return std::unexpected(invalid(key, "expected an unsigned integer"));
  }
  return (*value)->get<std::uint64_t>();
}

std::expected<std::string, std::string> Args::string(std::string_view key) const {
  auto value = find(key, true);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return std::unexpected(invalid(key, "expected a string"));
  return (*value)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> Args::optional_string(
    std::string_view key) const {
  auto value = find(key, false);
  if (!value) return std::unexpected(value.error());
  // Must precede the type test, which dereferences the pointer. A null gives an empty optional,
  // but "" gives a present, empty string.
  if (*value == nullptr) return std::optional<std::string>{};
  if (!(*value)->is_string()) return std::unexpected(invalid(key, "expected a string or null"));
  return (*value)->get<std::string>();
}

std::expected<std::vector<std::uint64_t>, std::string> Args::unsigned_list(
    std::string_view key) const {
  auto value = find(key, true);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_array()) return std::unexpected(invalid(key, "expected an array"));
  std::vector<std::uint64_t> out;
  for (const auto& item : **value) {
    // One unfit element refuses the whole list, as in [1, -2]; an empty array gives an empty list.
    if (!item.is_number_unsigned()) {
      return std::unexpected(invalid(key, "expected an array of unsigned integers"));
    }
    out.push_back(item.get<std::uint64_t>());
  }
  return out;
}

std::expected<const Json*, std::string> Args::object(std::string_view key) const {
  auto value = find(key, true);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_object()) return std::unexpected(invalid(key, "expected an object"));
  return *value;
}

}  // namespace corvane
