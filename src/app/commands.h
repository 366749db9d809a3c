// The command table: every command the page may call, how it is run, and its
// handler. A name not in the table is refused.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "app/args.h"
#include "app/managed_state.h"

namespace corvane {

// JSON (null when there is nothing to answer), or the failure string: an error
// key, or plain text for malformed arguments.
using Answer = std::expected<Json, std::string>;

// Cheap commands answer on the dispatching thread and must never block. Quick
// local work shares the pool. Whatever waits on the network, the player or a
// job gets a thread of its own, so that it can never hold the pool and keep
// `get_settings` waiting behind it.
enum class RunOn { Dispatcher, Pool, OwnThread };

struct Command {
  std::string_view name;
  RunOn run_on;
  Answer (*handler)(App& app, const Args& args);
};

std::span<const Command> command_table();

}  // namespace corvane
