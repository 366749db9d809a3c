/*
 * Compresses chunks on several threads while results come back in the order of submission. submit
 * adds a slot at the back of the deque, a worker claims the first unclaimed one and compresses it
 * without the lock, and take waits for the front slot however many later ones are done. The mutex
 * guards the deque, started_ and stopping_.
 */
#include "publish/compress_queue.h"

#include <brotli/encode.h>

namespace corvane::publish {
namespace {

constexpr int kQuality = 6;
constexpr int kWindowBits = 22;

}  // namespace

std::expected<std::string, std::string> compress_chunk(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  // Goes in as the room available and comes back as the length used, to which the buffer is then
  // cut.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::unexpected(std::string("brotli could not compress a chunk"));
  }
  out.resize(size);
  return out;
}

CompressQueue::CompressQueue(unsigned workers, std::size_t limit) : limit_(limit) {
  // The threads start using the mutex and the deque at once, which works because workers_ is
  // declared last and the other members already exist.
  for (unsigned i = 0; i < std::max(workers, 1u); ++i) workers_.emplace_back([this] { work(); });
}

// Chunks not yet claimed are dropped; a worker in the middle of one finishes it before it sees
// stopping_.
CompressQueue::~CompressQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool CompressQueue::full() const {
  std::lock_guard lock(mutex_);
  return slots_.size() >= limit_;
}

bool CompressQueue::empty() const {
  std::lock_guard lock(mutex_);
  return slots_.empty();
}

void CompressQueue::submit(std::string bytes) {
  {
    std::lock_guard lock(mutex_);
    slots_.push_back({std::move(bytes), std::string(), false});
  }
  queued_.notify_one();
}

std::expected<std::string, std::string> CompressQueue::take() {
  std::unique_lock lock(mutex_);
  // At least one slot must be queued, as front() on an empty deque is undefined.
  finished_.wait(lock, [&] { return slots_.front().done; });
  auto stream = std::move(slots_.front().stream);
  slots_.pop_front();
  // Removing the front shifts the rest down by one. With three slots and started_ at 2, slots_[2]
  // is next; after the pop it is slots_[1] and started_ is 1.
  --started_;
  return stream;
}

// A slot's place in the deque stays valid while it is worked on: only the
// front slot, once done, is ever removed.
void CompressQueue::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stopping_ || started_ < slots_.size(); });
    if (stopping_) return;
    Slot& slot = slots_[started_++];
    lock.unlock();
    auto stream = compress_chunk(slot.bytes);
    lock.lock();
    // Frees the uncompressed bytes now, since the slot may wait a while behind slower ones.
    slot.bytes = std::string();
    slot.stream = std::move(stream);
    slot.done = true;
    finished_.notify_all();
  }
}

}  // namespace corvane::publish
