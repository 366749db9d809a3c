// Between the page and the core: commands from the page through a script
// message handler with a reply, into the same dispatcher `corvane call` uses;
// events and window operations the other way.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "shell/gtk/main_window.h"
#include "shell/page_message.h"

namespace corvane::gtk {

class Bridge {
 public:
  explicit Bridge(Dispatcher& dispatcher);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The user content the web view is made with: the page's interface to the
  // launcher and the message handler behind it.
  WebKitUserContentManager* content() const { return content_; }
  void attach(MainWindow& window) { window_ = &window; }

  // The script that hands an event to the page's listeners.
  static std::string event_script(std::string_view name, const Json& payload);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, Bridge* self);
  void handle(PageCommand& command, WebKitScriptMessageReply* reply, JSCContext* context);
  void handle(PageWindowOperation& window, WebKitScriptMessageReply* reply, JSCContext* context);
  void handle(PageOpen& open, WebKitScriptMessageReply* reply, JSCContext* context);
  bool window_operation(std::string_view operation);

  Dispatcher& dispatcher_;
  WebKitUserContentManager* content_ = nullptr;
  MainWindow* window_ = nullptr;
};

}  // namespace corvane::gtk
