#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/events.h"

namespace corvane {

// `corvane call COMMAND [JSON-ARGS] [COMMAND [JSON-ARGS]]...`: runs the commands
// in order through the dispatcher, one process, one managed state. Each answer
// is one compact JSON line on standard output; events are JSON lines on
// standard error; the first failure prints its string on standard error and
// ends the call with exit code 1.
int run_call(std::span<const std::string> words);

class Dispatcher;

// One command of a call, with its JSON arguments.
struct Call {
  std::string command;
  Json args = Json::object();
};

// Where a call's lines go: its own standard output and error here, the
// calling process's when a running launcher serves the call.
struct CallOutput {
  std::function<void(const std::string& line)> answer;
  std::function<void(const std::string& line)> problem;
};

// The words of a call as commands and arguments; nothing, after a line on
// `problem`, when they are malformed.
std::optional<std::vector<Call>> parse_calls(std::span<const std::string> words,
                                             const CallOutput& output);

// Runs the calls in order; the first failure ends the run. Answers the exit code.
int run_commands(Dispatcher& dispatcher, std::vector<Call>& calls, const CallOutput& output);

// An event as the line a call prints for it.
std::string event_line(std::string_view name, const Json& payload);

}  // namespace corvane
