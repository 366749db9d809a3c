// What the page sees of the launcher, window.corvane, on both systems: the
// same object, carried by each webview's own messages.
#pragma once

#include <string>

namespace corvane {

enum class BridgeTransport {
  // WebKit's script message handler, whose reply answers the call.
  WebKit,
  // WebView2's web messages, which have no reply: each call carries an id
  // and its answer comes back as a message with that id.
  WebMessages,
};

std::string bridge_script(BridgeTransport transport);

}  // namespace corvane
