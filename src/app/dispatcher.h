#pragma once

#include <functional>
#include <string_view>

#include "app/commands.h"
#include "app/task_pool.h"

namespace corvane {

class Dispatcher {
 public:
  using Reply = std::function<void(Answer)>;

  Dispatcher(App& app, unsigned pool_threads);

  // Looks the name up (exact match). Unknown names answer false and `reply` is
  // never called. Cheap commands reply before this returns; the others reply
  // from a pool thread or from a thread of their own. A reply that throws is
  // logged and costs only that answer.
  bool dispatch(std::string_view name, Json args, Reply reply);

 private:
  App& app_;
  TaskPool pool_;
  TaskThreads threads_;
};

}  // namespace corvane
