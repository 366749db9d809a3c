#include "shell/bridge_script.h"

#include "common/build_settings.h"
#include "common/events.h"
#include "common/identity.h"

namespace corvane {
namespace {

// WebKit answers a call through the handler's reply.
constexpr const char* kWebKitSend = R"js(
  const handler = window.webkit.messageHandlers.corvane;
  const send = (message) =>
    handler.postMessage(JSON.stringify(message)).then((text) => {
      const answer = JSON.parse(text);
      if ("error" in answer) throw answer.error;
      return answer.ok;
    });
)js";

// WebView2 answers with a message that names the call's id; events come the
// same way, with the event's name instead of an id.
constexpr const char* kWebMessagesSend = R"js(
  const webview = window.chrome.webview;
  const waiting = new Map();
  let lastId = 0;
  const send = (message) =>
    new Promise((resolve, reject) => {
      const id = ++lastId;
      waiting.set(id, { resolve, reject });
      webview.postMessage(JSON.stringify({ ...message, id }));
    });
  webview.addEventListener("message", ({ data }) => {
    if (typeof data !== "object" || data === null) return;
    if (typeof data.event === "string") {
      window.__corvaneEvent(data.event, data.payload);
      return;
    }
    const call = waiting.get(data.id);
    if (!call) return;
    waiting.delete(data.id);
    if ("error" in data) call.reject(data.error);
    else call.resolve(data.ok);
  });
)js";

// Answers come back as {"ok": value} or {"error": text} so that a failure
// reaches the page as the plain string the core answered. The launcher's
// version is written in where the script names VERSION, how it updates itself
// ("installer", or "package" where the system's package manager does it)
// where it names UPDATES, and the system where it names PLATFORM: Linux lets
// the page use its own words (its keyring, its applications menu) where a
// text names one, and Windows' words are the page's plain ones.
constexpr const char* kApi = R"js(
  const listeners = new Map();
  const listen = (name, listener) => {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(listener);
    return () => listeners.get(name).delete(listener);
  };
  Object.defineProperty(window, "__corvaneEvent", {
    value: (name, payload) => {
      for (const listener of listeners.get(name) ?? []) {
        try { listener(payload); } catch (error) { console.error(error); }
      }
    },
  });
  Object.defineProperty(window, "corvane", {
    value: Object.freeze({
      version: VERSION,
      platform: PLATFORM,
      updates: UPDATES,
      invoke: (command, args = {}) => send({ command, args }),
      listen,
      openUrl: (url) => send({ open: url }),
      window: Object.freeze({
        minimize: () => send({ window: "minimize" }),
        toggleMaximize: () => send({ window: "toggleMaximize" }),
        close: () => send({ window: "close" }),
        startDragging: () => send({ window: "startDragging" }),
      }),
    }),
  });
)js";

void fill_in(std::string& script, std::string_view name, const std::string& value) {
  script.replace(script.find(name), name.size(), value);
}

}  // namespace

std::string bridge_script(BridgeTransport transport) {
  std::string api = kApi;
  fill_in(api, "VERSION", Json(kVersion).dump());
  fill_in(api, "UPDATES",
          Json(self_update_way() == SelfUpdateWay::Package ? "package" : "installer").dump());
  fill_in(api, "PLATFORM", transport == BridgeTransport::WebKit ? "\"linux\"" : "undefined");
  const char* send = transport == BridgeTransport::WebKit ? kWebKitSend : kWebMessagesSend;
  return std::string("(() => {\n  if (window.corvane) return;") + send + api + "})();";
}

}  // namespace corvane
