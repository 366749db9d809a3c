// The messages the page sends the bridge: any bytes give one command, window
// operation or address, or one of the two refusals the page is answered with.
#include "fuzz/target.h"
#include "shell/page_message.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = parse_page_message(fuzz::as_text(data, size));
  if (!message) {
    fuzz::require(message.error() == "refused: the message is not a JSON object" ||
                      message.error() == "refused: unknown message",
                  "a refusal is one the page knows");
    return 0;
  }
  if (const auto* command = std::get_if<PageCommand>(&*message)) {
    // The arguments go on to the dispatcher and a reply goes back as JSON.
    (void)command->args.dump(-1, ' ', true, Json::error_handler_t::replace);
  }
  return 0;
}
