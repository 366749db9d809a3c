#include "app/dispatcher.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "common/error_key.h"
#include "log/log.h"

namespace corvane {
namespace {

// A handler that throws is an internal fault: the page gets the catch-all key
// and the log says what happened.
Answer run_guarded(const Command& command, App& app, const Json& args) {
  try {
    return command.handler(app, Args(command.name, args));
  } catch (const std::exception& e) {
    log::error(log::target::lib, std::string(command.name) + " failed: " + e.what());
  } catch (...) {
    log::error(log::target::lib, std::string(command.name) + " failed");
  }
  return std::unexpected(std::string(keys::generic));
}

}  // namespace

Dispatcher::Dispatcher(App& app, unsigned pool_threads) : app_(app), pool_(pool_threads) {}

bool Dispatcher::dispatch(std::string_view name, Json args, Reply reply) {
  const auto table = command_table();
  const auto it = std::ranges::find(table, name, &Command::name);
  if (it == table.end()) return false;
  const Command& command = *it;
  if (command.run_on == RunOn::Dispatcher) {
    reply(run_guarded(command, app_, args));
    return true;
  }
  auto shared_args = std::make_shared<Json>(std::move(args));
  pool_.post([this, &command, shared_args, reply = std::move(reply)] {
    reply(run_guarded(command, app_, *shared_args));
  });
  return true;
}

}  // namespace corvane
