/*
 * Carries calls from the page to the launcher and their answers back through WebKit's script
 * message handler. on_message checks the sender's address, parses the text and passes it to the
 * handle overload for a command, a window operation or a link. Each path ends in reply_later,
 * which sends the answer on the main thread. Events go the other way, as script text built by
 * event_script. The window is consulted for the address and the window operations, and while it is
 * null messages are refused.
 */
#include "shell/gtk/bridge.h"

#include "desktop/opener.h"
#include "log/log.h"
#include "shell/bridge_script.h"
#include "shell/gtk/main_thread.h"
#include "shell/page_message.h"
#include "shell/page_policy.h"

namespace corvane::gtk {
namespace {

constexpr const char* kHandler = "corvane";

// The injected script looks for the member "error" to decide whether the call throws, so a
// successful answer must carry "ok" alone.
std::string answer_text(const Answer& answer) {
  Json text;
  if (answer) {
    text["ok"] = *answer;
  } else {
    text["error"] = answer.error();
  }
  // Escapes everything outside ASCII and replaces invalid UTF-8, where the default would throw in
  // the middle of a reply.
  return text.dump(-1, ' ', true, Json::error_handler_t::replace);
}

// Replies on the main thread, where WebKit wants them, whichever thread answered.
void reply_later(WebKitScriptMessageReply* reply, JSCContext* context, const Answer& answer) {
  // The answer is turned into text before the hop, so the task does not refer to the caller's
  // object. It also gives up the references on_message took on the reply and the context, so
  // reply_later must run exactly once for each message: without it both leak, and a second run
  // would use released objects.
  on_main_thread([reply, context, text = answer_text(answer)] {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

}  // namespace

Bridge::Bridge(Dispatcher& dispatcher) : dispatcher_(dispatcher) {
  content_ = webkit_user_content_manager_new();
  // Injected at document start, so window.corvane exists before the page's own scripts run, and in
  // the top frame only.
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script(BridgeTransport::WebKit).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandler,
                                                                         nullptr);
  // The part after "::" is the handler's name and must change together with kHandler, or messages
  // no longer arrive here.
  g_signal_connect(content_, "script-message-with-reply-received::corvane", G_CALLBACK(on_message),
                   this);
}

// Name and payload are written as JSON, so quotes in them cannot end the call early: "progress"
// with {"n":1} gives __corvaneEvent("progress", {"n":1}). The leading test makes the script do
// nothing in a document without the bridge.
std::string Bridge::event_script(std::string_view name, const Json& payload) {
  const std::string name_text = Json(name).dump(-1, ' ', true, Json::error_handler_t::replace);
  const std::string payload_text = payload.dump(-1, ' ', true, Json::error_handler_t::replace);
  return "window.__corvaneEvent && window.__corvaneEvent(" + name_text + ", " + payload_text + ");";
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, Bridge* self) {
  // WebKit lends the context and the reply only for this call, while a command may answer later
  // from another thread; the extra references keep both alive until then.
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  // WebKit does not say which frame sent a message, so this reads only the
  // top-level address: a document other than the page in the top frame is
  // not heard. Frames are what it cannot see; the view loads none (the
  // security policy and the navigation policy refuse them all).
  const char* uri =
      self->window_ == nullptr ? nullptr : webkit_web_view_get_uri(self->window_->view());
  if (uri == nullptr || !is_page_uri(uri) || !jsc_value_is_string(value)) {
    reply_later(reply, context, std::unexpected("refused: not a message of the launcher's page"));
    // TRUE tells WebKit that the reply is taken care of, even when it is sent after this returns.
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto message = parse_page_message(text);
  g_free(text);
  if (!message) {
    reply_later(reply, context, std::unexpected(message.error()));
    return TRUE;
  }
  std::visit([self, reply, context](auto& read) { self->handle(read, reply, context); }, *message);
  return TRUE;
}

void Bridge::handle(PageCommand& command, WebKitScriptMessageReply* reply, JSCContext* context) {
  const bool known = dispatcher_.dispatch(command.name, std::move(command.args),
                                          [reply, context](Answer answer) {
                                            reply_later(reply, context, answer);
                                          });
  // An unknown command is answered here, since the page's promise would otherwise stay open and
  // the references stay held.
  if (!known) reply_later(reply, context, std::unexpected("command " + command.name + " not found"));
}

void Bridge::handle(PageWindowOperation& window, WebKitScriptMessageReply* reply,
                    JSCContext* context) {
  if (window_operation(window.operation)) {
    reply_later(reply, context, Json(nullptr));
  } else {
    reply_later(reply, context, std::unexpected("refused: unknown window operation"));
  }
}

void Bridge::handle(PageOpen& open, WebKitScriptMessageReply* reply, JSCContext* context) {
  if (!is_browser_link(open.url)) {
    reply_later(reply, context, std::unexpected("refused: not an address the page may open"));
    return;
  }
  auto opened = open_url_for_player(open.url);
  reply_later(reply, context,
              opened ? Answer(Json(nullptr)) : Answer(std::unexpected(opened.error())));
}

// False covers both an unknown name and a missing window; the page gets the same refusal for
// either.
bool Bridge::window_operation(std::string_view operation) {
  if (window_ == nullptr) return false;
  if (operation == "minimize") {
    window_->minimize();
  } else if (operation == "toggleMaximize") {
    window_->toggle_maximize();
  } else if (operation == "startDragging") {
    window_->start_dragging();
  } else if (operation == "close") {
    window_->close();
  } else {
    return false;
  }
  return true;
}

}  // namespace corvane::gtk
