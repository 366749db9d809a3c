// What the page sends the bridge: a command for the dispatcher, a window
// operation, or an address for the system browser, read from the message's
// text apart from the web view that carried it.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "common/events.h"

namespace corvane {

struct PageCommand {
  std::string name;
  Json args;  // an empty object when the message has none
};

struct PageWindowOperation {
  std::string operation;  // judged by the window, which knows its operations
};

struct PageOpen {
  std::string url;  // judged against the browser links before it is opened
};

using PageMessage = std::variant<PageCommand, PageWindowOperation, PageOpen>;

// The message, or the refusal the page is answered with. A message naming
// more than one thing is read as the first of command, window, open.
std::expected<PageMessage, std::string> parse_page_message(std::string_view text);

}  // namespace corvane
