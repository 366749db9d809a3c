#include "app/headless.h"

#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "app/args.h"
#include "app/dispatcher.h"
#include "app/setup.h"
#include "common/strict_json.h"
#include "library/play.h"
#include "update/recovery.h"

namespace corvane {
namespace {

// Invalid UTF-8 (a path from the disk, say) is replaced rather than failing
// the whole answer.
std::string compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void print_line(std::FILE* stream, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

class StderrEvents final : public EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override {
    const std::string line = event_line(name, payload);
    std::lock_guard hold(lock_);
    print_line(stderr, line);
  }

 private:
  std::mutex lock_;
};

}  // namespace

std::string event_line(std::string_view name, const Json& payload) {
  Json line;
  line["event"] = name;
  line["payload"] = payload;
  return compact(line);
}

// A word that opens with "{" is the JSON arguments of the command before it.
// They are read as strictly as the files are: a repeated key, or a second set
// of arguments for the same command, is refused rather than one silently
// winning over the other.
std::optional<std::vector<Call>> parse_calls(std::span<const std::string> words,
                                             const CallOutput& output) {
  std::vector<Call> calls;
  bool has_args = false;
  for (const auto& word : words) {
    if (!word.starts_with('{')) {
      calls.push_back({word});
      has_args = false;
      continue;
    }
    if (calls.empty()) {
      output.problem("JSON arguments must follow a command name");
      return std::nullopt;
    }
    if (has_args) {
      output.problem(invalid_args(calls.back().command, "a second set of JSON arguments"));
      return std::nullopt;
    }
    auto args = parse_ordered_json_strict(word);
    if (!args) {
      output.problem(invalid_args(calls.back().command, args.error()));
      return std::nullopt;
    }
    calls.back().args = std::move(*args);
    has_args = true;
  }
  if (calls.empty()) {
    output.problem("usage: corvane call COMMAND [JSON-ARGS] [COMMAND [JSON-ARGS]]...");
    return std::nullopt;
  }
  return calls;
}

int run_commands(Dispatcher& dispatcher, std::vector<Call>& calls, const CallOutput& output) {
  for (auto& call : calls) {
    std::promise<Answer> promise;
    auto answered = promise.get_future();
    const bool known =
        dispatcher.dispatch(call.command, std::move(call.args),
                            [&promise](Answer answer) { promise.set_value(std::move(answer)); });
    if (!known) {
      output.problem("command " + call.command + " not found");
      return 1;
    }
    const Answer answer = answered.get();
    if (!answer) {
      output.problem(answer.error());
      return 1;
    }
    output.answer(compact(*answer));
  }
  return 0;
}

int run_call(std::span<const std::string> words) {
  const CallOutput output{[](const std::string& line) { print_line(stdout, line); },
                          [](const std::string& line) { print_line(stderr, line); }};
  auto calls = parse_calls(words, output);
  if (!calls) return 1;

  start_logging(/*standard_output=*/false);
  StderrEvents events;
  HeadlessShell shell;
  App app{{}, events, shell};
  // A headless call is never started by a link.
  (void)run_setup(app, StartLinks{});
  Dispatcher dispatcher(app, 4);
  const int code = run_commands(dispatcher, *calls, output);
  // A game started by the call is followed until it exits, so that its exit
  // line and its "game-exited" event are written before the state its monitor
  // reports to goes away with the process.
  wait_for_started_games();
  // The guard the recovery works under goes away with `app`.
  update::wait_for_recovery_at_start();
  return code;
}

}  // namespace corvane
