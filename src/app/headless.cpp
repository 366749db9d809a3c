#include "app/headless.h"

#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "app/dispatcher.h"
#include "app/setup.h"
#include "library/play.h"

namespace corvane {
namespace {

struct Call {
  std::string command;
  Json args = Json::object();
};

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
    Json line;
    line["event"] = name;
    line["payload"] = payload;
    std::lock_guard hold(lock_);
    print_line(stderr, compact(line));
  }

 private:
  std::mutex lock_;
};

// A word that opens with "{" is the JSON arguments of the command before it.
std::optional<std::vector<Call>> parse_calls(std::span<const std::string> words) {
  std::vector<Call> calls;
  for (const auto& word : words) {
    if (!word.starts_with('{')) {
      calls.push_back({word});
      continue;
    }
    if (calls.empty()) {
      print_line(stderr, "JSON arguments must follow a command name");
      return std::nullopt;
    }
    try {
      calls.back().args = Json::parse(word);
    } catch (const Json::exception& e) {
      print_line(stderr, "invalid JSON arguments for " + calls.back().command + ": " + e.what());
      return std::nullopt;
    }
  }
  if (calls.empty()) {
    print_line(stderr, "usage: corvane call COMMAND [JSON-ARGS] [COMMAND [JSON-ARGS]]...");
    return std::nullopt;
  }
  return calls;
}

// Runs the calls in order; the first failure ends the run.
int run_commands(Dispatcher& dispatcher, std::vector<Call>& calls) {
  for (auto& call : calls) {
    std::promise<Answer> promise;
    auto answered = promise.get_future();
    const bool known =
        dispatcher.dispatch(call.command, std::move(call.args),
                            [&promise](Answer answer) { promise.set_value(std::move(answer)); });
    if (!known) {
      print_line(stderr, "command " + call.command + " not found");
      return 1;
    }
    const Answer answer = answered.get();
    if (!answer) {
      print_line(stderr, answer.error());
      return 1;
    }
    print_line(stdout, compact(*answer));
  }
  return 0;
}

}  // namespace

int run_call(std::span<const std::string> words) {
  auto calls = parse_calls(words);
  if (!calls) return 1;

  start_logging(/*standard_output=*/false);
  StderrEvents events;
  HeadlessShell shell;
  App app{{}, events, shell};
  run_setup(app);
  Dispatcher dispatcher(app, 4);
  const int code = run_commands(dispatcher, *calls);
  // A game started by the call is followed until it exits, so that its exit
  // line and its "game-exited" event are written before the state its monitor
  // reports to goes away with the process.
  wait_for_started_games();
  return code;
}

}  // namespace corvane
