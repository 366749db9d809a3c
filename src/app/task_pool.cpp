/*
 * Tasks run on background threads in two ways: a fixed set of workers takes them from one
 * first-in, first-out queue guarded by a lock, or a task gets a thread to itself, which a later
 * start or the destructor joins.
 */
#include "app/task_pool.h"

namespace corvane {

TaskPool::TaskPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard hold(lock_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock hold(lock_);
      wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      // The wait also ends on stopping_, but a worker leaves only when the queue is empty: with
      // two tasks queued at that moment, both still run.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

TaskThreads::~TaskThreads() {
  std::lock_guard hold(lock_);
  for (auto& task : running_) task.thread.join();
}

void TaskThreads::start(std::function<void()> task) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard hold(lock_);
  std::erase_if(running_, [](Running& r) {
    if (!r.finished->load()) return false;
    // The flag goes up after the task has returned, so this join does not wait for a task while
    // the lock is held.
    r.thread.join();
    return true;
  });
  running_.push_back({finished, std::thread([finished, task = std::move(task)] {
                        task();
                        finished->store(true);
                      })});
}

}  // namespace corvane
