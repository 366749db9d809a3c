#include "common/strict_json.h"

#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

namespace corvane {
namespace {

// The library's own document builder, with the member names of every open
// object watched. (Its callback parser would do the watching too, but it
// looks through the whole parent each time a child ends: quadratic in a long
// list of objects.)
template <class json>
class StrictBuilder {
 public:
  explicit StrictBuilder(json& result) : dom_(result, true) {}

  std::string repeated;  // the first member name seen twice in one object

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(typename json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(typename json::number_unsigned_t value) {
    return dom_.number_unsigned(value);
  }
  bool number_float(typename json::number_float_t value, const typename json::string_t& text) {
    return dom_.number_float(value, text);
  }
  bool string(typename json::string_t& value) { return dom_.string(value); }
  bool binary(typename json::binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t size) {
    open_objects_.emplace_back();
    return dom_.start_object(size);
  }
  bool key(typename json::string_t& name) {
    if (!open_objects_.back().insert(name).second && repeated.empty()) repeated = name;
    return dom_.key(name);
  }
  bool end_object() {
    open_objects_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t size) { return dom_.start_array(size); }
  bool end_array() { return dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
    return dom_.parse_error(position, token, e);
  }

 private:
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  // Keys are reported only directly inside an object, so arrays need no entry.
  std::vector<std::unordered_set<std::string>> open_objects_;
};

template <class json>
std::expected<json, std::string> parse_strict(std::string_view text) {
  // The parser takes a NUL byte for the end of the input and would accept a
  // document with anything at all behind one. No JSON text holds a raw NUL.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected("unexpected NUL byte at offset " + std::to_string(nul));
  }
  try {
    json value;
    StrictBuilder<json> builder(value);
    json::sax_parse(text.begin(), text.end(), &builder);
    if (!builder.repeated.empty()) {
      return std::unexpected("repeated member \"" + builder.repeated + "\"");
    }
    return value;
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_strict(std::string_view text) {
  return parse_strict<nlohmann::json>(text);
}

std::expected<nlohmann::ordered_json, std::string> parse_ordered_json_strict(
    std::string_view text) {
  return parse_strict<nlohmann::ordered_json>(text);
}

}  // namespace corvane
