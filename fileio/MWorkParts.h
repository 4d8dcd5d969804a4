#pragma once
// Work split into parts that run at once, for the readers' large passes over a file.

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace orva {

// Runs Work(0) ... Work(Parts - 1) at once, each on a thread of its own and the first on the
// calling thread; a part that gets no thread runs on the calling thread too. Returns when all
// are done. Work must not throw.
template <class Work>
void RunParts(size_t parts, const Work& work) {
  std::vector<size_t> unthreaded;
  std::vector<std::jthread> threads;
  threads.reserve(parts);
  for (size_t k = 1; k < parts; ++k) try {
      threads.emplace_back([&work, k] { work(k); });
    } catch (const std::system_error&) {
      unthreaded.push_back(k);
    }
  if (parts > 0) work(0);
  for (size_t k : unthreaded) work(k);
}

}  // namespace orva
