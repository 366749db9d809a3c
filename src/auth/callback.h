// The loopback end of the browser sign-in: the listener the browser is sent
// back to, the wait for its one valid request, and the tab it is shown.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sockets.h"

namespace corvane {

// Ports from 1024 up that browsers refuse to connect to.
bool is_refused_port(std::uint16_t port);

using ListenerBinder = std::function<platform::Result<platform::LoopbackListener>()>;
// Binds 127.0.0.1 on a port the system picks.
platform::Result<platform::LoopbackListener> bind_any_loopback_port();

// A listener on a port browsers accept. A refused port is held open while the
// next is tried, so the system cannot hand it out again; at most 20 tries.
// Failure: the system's text, or "only ports browsers refuse were available".
std::expected<platform::LoopbackListener, std::string> bind_loopback(
    const ListenerBinder& bind = bind_any_loopback_port);

// Texts shown in the browser tab, already chosen (see `page_text`).
struct CallbackPages {
  std::string done;
  std::string cancelled;
};

// The page's text when usable (not blank, at most 200 characters), else the built-in one.
std::string page_text(std::string_view given, std::string_view built_in);

// "HTTP/1.1 {status}" with the page around `text` (escaped when `escape`).
std::string browser_tab_answer(std::string_view status, std::string_view text, bool escape);

enum class CallbackVerdict { code, cancelled, not_ours };
struct CallbackRequest {
  CallbackVerdict verdict = CallbackVerdict::not_ours;
  std::string code;  // only for CallbackVerdict::code
};

// What one request on the listener asks: its first line must be "GET {target}"
// with the target naming "/callback" and carrying exactly `state`.
CallbackRequest judge_callback_request(std::string_view request, const std::string& state);

// Waits for "GET /callback" with the expected state: answers the code, or
// none when the browser reported "error", the cancel flag went up or the
// deadline passed. Any other request gets the 404 page and the wait goes on.
// Connections are served side by side, each read until its first line ends
// (at most 4,096 bytes, at most 5 seconds): one that stays silent holds up
// neither the others nor the cancel.
// Failure: "error.signin.failed|{detail}". The listener is closed on return.
std::expected<std::optional<std::string>, std::string> await_callback(
    platform::LoopbackListener listener, const std::string& state, const CallbackPages& pages,
    const std::atomic<bool>& cancel,
    std::chrono::steady_clock::duration limit = std::chrono::seconds(300));

}  // namespace corvane
