// Work over many files spread across the processor's cores: reading one file
// while another is hashed keeps the disk and the processors busy at once.
#pragma once

#include <cstddef>
#include <functional>

namespace corvane::update {

// Calls work(i) once for every i below count, from this thread and helper
// threads (one per further core, at most four threads in all), in no
// particular order; returns when every call has returned. `work` must only
// touch what belongs to its index.
void for_each_index(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace corvane::update
