// Threads for command tasks: a small fixed pool for the quick ones, and a
// thread of its own for each long one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane {

class TaskPool {
 public:
  explicit TaskPool(unsigned threads);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // Runs what is queued, then joins the threads.
  ~TaskPool();

  void post(std::function<void()> task);

 private:
  void work();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Each task on a new thread, so that however long it runs it holds up no
// other. Finished threads are joined as new ones start; the rest on destruction.
class TaskThreads {
 public:
  TaskThreads() = default;
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;
  // Waits for every running task.
  ~TaskThreads();

  void start(std::function<void()> task);

 private:
  struct Running {
    std::shared_ptr<std::atomic<bool>> finished;
    std::thread thread;
  };

  std::mutex lock_;
  std::list<Running> running_;
};

}  // namespace corvane
