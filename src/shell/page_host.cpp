/*
 * Carries the page's messages and requests to the launcher, and answers and events back to the
 * page. A message passes a check of its source, then of its request id, and is then parsed and run
 * as a command, a window operation or a link to open; its answer goes out under the same id.
 * Navigations are judged by a policy that shows them, opens the browser or refuses. When the
 * page's process ends, a reload budget decides between loading again after a delay and offering
 * the player a reload.
 */
#include "shell/page_host.h"

#include "common/mask.h"
#include "log/log.h"
#include "shell/page_message.h"
#include "shell/page_painting.h"
#include "shell/page_policy.h"

namespace corvane {
namespace {

// Compact and pure ASCII, with other characters escaped; invalid UTF-8 is replaced, where the
// default handler would throw.
std::string json_text(const Json& json) {
  return json.dump(-1, ' ', true, Json::error_handler_t::replace);
}

// A call's id as the page numbers them; anything else cannot be answered.
std::optional<Json> request_id(std::string_view text) {
  // Parsing without exceptions gives a discarded value for broken text, which is no object and so
  // ends here too. An id of 7 passes; -1, 1.5 and "7" do not.
  auto json = Json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto id = json.find("id");
  if (id == json.end() || !id->is_number_unsigned()) return std::nullopt;
  return *id;
}

}  // namespace

// Carries either "ok" or "error" beside the id; a success without a result reads
// {"id":7,"ok":null}.
std::string answer_message(const Json& id, const Answer& answer) {
  Json message;
  message["id"] = id;
  if (answer) {
    message["ok"] = *answer;
  } else {
    message["error"] = answer.error();
  }
  return json_text(message);
}

void PageHost::load_page() {
  if (view_ != nullptr) view_->navigate(std::string(kPageOrigin) + "/index.html");
}

// The budget is reset first, so ends counted earlier do not weigh on a reload the player asked
// for. The delayed reload in process_ended goes straight to show_page_again and keeps the count.
void PageHost::reload_now() {
  log::info(log::target::lib, "the player asked for the page again");
  reloads_.reset();
  show_page_again();
}

// Once the browser process has ended, the view cannot reload and has to be made anew.
void PageHost::show_page_again() {
  if (view_dead_) {
    tools_.remake_view();
  } else if (view_ != nullptr) {
    view_->reload();
  }
}

// Only the page's own document is heard: a message from any other source is
// dropped unanswered, before its text is read.
void PageHost::message_received(std::string_view source, std::string_view text) {
  if (!is_page_uri(source)) {
    log::warn(log::target::lib, "ignored a message from " + mask_profile(std::string(source)));
    return;
  }
  // The id is read ahead of the full parse, so that a message which then fails to parse can still
  // be answered with the reason.
  const auto id = request_id(text);
  if (!id) {
    log::warn(log::target::lib, "ignored a message of the page without a request id");
    return;
  }
  auto message = parse_page_message(text);
  if (!message) return answer(*id, std::unexpected(message.error()));
  if (auto* command = std::get_if<PageCommand>(&*message)) {
    // The answer may come after this call has returned, so the callback copies the id, and it goes
    // back to the UI thread before touching the view. The name is not moved, because the error
    // below still needs it.
    const bool known = dispatcher_.dispatch(command->name, std::move(command->args),
                                            [this, id = *id](Answer answered) {
                                              tools_.on_ui_thread([this, id, answered] {
                                                answer(id, answered);
                                              });
                                            });
    if (!known) answer(*id, std::unexpected("command " + command->name + " not found"));
  } else if (auto* window = std::get_if<PageWindowOperation>(&*message)) {
    answer(*id, tools_.window_operation(window->operation)
                    ? Answer(Json(nullptr))
                    : Answer(std::unexpected("refused: unknown window operation")));
  } else if (auto* open = std::get_if<PageOpen>(&*message)) {
    if (!is_browser_link(open->url)) {
      return answer(*id, std::unexpected("refused: not an address the page may open"));
    }
    auto opened = tools_.open_url(open->url);
    answer(*id, opened ? Answer(Json(nullptr)) : Answer(std::unexpected(opened.error())));
  }
}

// False keeps the view where it is; the address may then open in the browser instead.
bool PageHost::navigation_starting(std::string_view uri, bool user_initiated) {
  if (navigation_verdict(uri, false, user_initiated) == NavigationVerdict::Show) return true;
  open_if_allowed(uri, false, user_initiated);
  return false;
}

void PageHost::new_window_requested(std::string_view uri, bool user_initiated) {
  open_if_allowed(uri, true, user_initiated);
}

bool PageHost::permission_requested(std::string_view origin, std::string_view kind) {
  log::info(log::target::lib, "refused the page's request for " + std::string(kind) + " (" +
                                  mask_profile(std::string(origin)) + ")");
  return false;
}

std::optional<PageResponse> PageHost::page_file_requested(std::string_view uri) {
  if (!is_page_uri(uri)) return std::nullopt;
  // Drops the origin with its slash, then any query or fragment: "/index.html?v=2#top" after the
  // origin becomes "index.html". With neither mark, the whole path is kept.
  std::string_view path = uri.substr(kPageOrigin.size() + 1);
  path = path.substr(0, path.find_first_of("?#"));
  const EmbeddedFile* file = tools_.find_file(path);
  if (file == nullptr) return std::nullopt;
  return PageResponse{200, file->bytes, page_file_headers(path)};
}

// A webview of its own process composites the page on the graphics card.
void PageHost::page_loaded() {
  emit(kPaintingEvent, Json(std::string(painting_name(Painting::Composited))));
}

// Each end counts against the budget, whichever process it was; the end of the browser process
// also marks the view dead, which stops posts to it.
void PageHost::process_ended(std::string_view reason, ProcessEnd which) {
  if (which == ProcessEnd::Browser) view_dead_ = true;
  const auto decision = reloads_.process_ended(ReloadBudget::Clock::now());
  const std::string what = "the page's process " + std::string(reason);
  if (!decision.reload) {
    log::error(log::target::lib, what + ", " + std::to_string(decision.ends_in_window) +
                                     " times within a minute; not loading the page again until "
                                     "the player asks");
    tools_.offer_reload();
    return;
  }
  log::warn(log::target::lib,
            what + "; loading the page again in " + std::to_string(decision.delay.count()) + " ms");
  tools_.after(decision.delay, [this] { show_page_again(); });
}

void PageHost::emit(std::string_view name, const Json& payload) {
  Json message;
  message["event"] = name;
  message["payload"] = payload;
  // The text is made at once, but the view is checked when the task runs, since it may have died
  // in between.
  tools_.on_ui_thread([this, text = json_text(message)] {
    if (view_ != nullptr && !view_dead_) view_->post_json(text);
  });
}

// Posts directly, without a hop of its own, so it must be called on the UI thread.
void PageHost::answer(const Json& id, const Answer& answered) {
  if (view_ != nullptr && !view_dead_) view_->post_json(answer_message(id, answered));
}

// Anything but OpenInBrowser is refused here, even a Show verdict for a new window.
void PageHost::open_if_allowed(std::string_view uri, bool new_window, bool user_initiated) {
  if (navigation_verdict(uri, new_window, user_initiated) != NavigationVerdict::OpenInBrowser) {
    log::warn(log::target::lib, "refused the page's way to " + mask_profile(std::string(uri)));
    return;
  }
  if (auto opened = tools_.open_url(std::string(uri)); !opened) {
    log::warn(log::target::lib, "the browser could not be opened: " + opened.error());
  }
}

}  // namespace corvane
