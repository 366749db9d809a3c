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

// The reply hands the answer to the shell (or to a headless caller). Should
// that throw, the answer is lost, but a pool or task thread must not take the
// whole launcher down with it.
void deliver(const Dispatcher::Reply& reply, std::string_view name, Answer answer) {
  try {
    reply(std::move(answer));
  } catch (const std::exception& e) {
    log::error(log::target::lib,
               "the answer to " + std::string(name) + " could not be delivered: " + e.what());
  } catch (...) {
    log::error(log::target::lib, "the answer to " + std::string(name) + " could not be delivered");
  }
}

}  // namespace

Dispatcher::Dispatcher(App& app, unsigned pool_threads) : app_(app), pool_(pool_threads) {}

bool Dispatcher::dispatch(std::string_view name, Json args, Reply reply) {
  const auto table = command_table();
  const auto it = std::ranges::find(table, name, &Command::name);
  if (it == table.end()) return false;
  const Command& command = *it;
  if (command.run_on == RunOn::Dispatcher) {
    deliver(reply, command.name, run_guarded(command, app_, args));
    return true;
  }
  auto shared_args = std::make_shared<Json>(std::move(args));
  auto task = [this, &command, shared_args, reply = std::move(reply)] {
    deliver(reply, command.name, run_guarded(command, app_, *shared_args));
  };
  if (command.run_on == RunOn::OwnThread) {
    threads_.start(std::move(task));
  } else {
    pool_.post(std::move(task));
  }
  return true;
}

}  // namespace corvane
