/*
 * Turns the text of one page message into a typed request or a refusal, trying the member names in
 * a fixed order after a strict parse.
 */
#include "shell/page_message.h"

#include "common/strict_json.h"

namespace corvane {
namespace {

// The pointer leads into `message` and holds only while that stays unchanged.
const Json* text_member(const Json& message, const char* name) {
  const auto member = message.find(name);
  if (member == message.end() || !member->is_string()) return nullptr;
  return &*member;
}

}  // namespace

std::expected<PageMessage, std::string> parse_page_message(std::string_view text) {
  auto message = parse_ordered_json_strict(text);
  if (!message || !message->is_object()) {
    return std::unexpected("refused: the message is not a JSON object");
  }
  if (const Json* command = text_member(*message, "command")) {
    // Only a missing member becomes the empty object; args of another type, null included, go on
    // as they are.
    const auto args = message->find("args");
    return PageCommand{command->get<std::string>(),
                       args != message->end() ? *args : Json::object()};
  }
  if (const Json* operation = text_member(*message, "window")) {
    return PageWindowOperation{operation->get<std::string>()};
  }
  if (const Json* url = text_member(*message, "open")) {
    return PageOpen{url->get<std::string>()};
  }
  return std::unexpected("refused: unknown message");
}

}  // namespace corvane
