// Chunks compressed on worker threads and handed back in the order they were
// given, so that packs are laid out exactly as one thread would lay them out.
// At most a fixed number of chunks wait or are being compressed, which bounds
// the memory a release of any size takes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::publish {

class CompressQueue {
 public:
  // `workers` threads; `limit` chunks in flight at most.
  CompressQueue(unsigned workers, std::size_t limit);
  ~CompressQueue();
  CompressQueue(const CompressQueue&) = delete;
  CompressQueue& operator=(const CompressQueue&) = delete;

  bool full() const;
  bool empty() const;
  // Queues a chunk's bytes; call only when not full.
  void submit(std::string bytes);
  // The Brotli stream of the oldest chunk not yet taken, waiting for it.
  std::expected<std::string, std::string> take();

 private:
  struct Slot {
    std::string bytes;
    std::expected<std::string, std::string> stream;
    bool done = false;
  };
  void work();

  std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<Slot> slots_;   // oldest first
  std::size_t started_ = 0;  // slots at the front handed to a worker
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Brotli at the quality and window the launcher's packs use.
std::expected<std::string, std::string> compress_chunk(std::string_view bytes);

}  // namespace corvane::publish
