/*
 * Threads draw indexes from one shared counter, and the jthreads join on return, before that
 * counter goes away.
 */
#include "update/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace corvane::update {

void for_each_index(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto take = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  // An unknown core count reads as 0, which starts no helper.
  const std::size_t threads = std::min<std::size_t>({std::thread::hardware_concurrency(), 4, count});
  std::vector<std::jthread> helpers;
  for (std::size_t i = 1; i < threads; ++i) helpers.emplace_back(take);
  take();
}

}  // namespace corvane::update
