#pragma once

#include <span>
#include <string>

namespace corvane {

// `corvane call COMMAND [JSON-ARGS] [COMMAND [JSON-ARGS]]...`: runs the commands
// in order through the dispatcher, one process, one managed state. Each answer
// is one compact JSON line on standard output; events are JSON lines on
// standard error; the first failure prints its string on standard error and
// ends the call with exit code 1.
int run_call(std::span<const std::string> words);

}  // namespace corvane
