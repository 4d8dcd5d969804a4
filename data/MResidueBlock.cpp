#include "data/MResidueBlock.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include <sys/mman.h>

#include "core/EOrvaError.h"

namespace orva {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

TResidueBlock::~TResidueBlock() {
  StopPreparing();
  if (FData != nullptr) munmap(FData, FCapacity);
}

void TResidueBlock::StopPreparing() {
  if (FPreparers.empty()) return;
  FStopPreparing = true;
  for (std::thread& t : FPreparers) t.join();
  FPreparers.clear();
  FStopPreparing = false;
}

void TResidueBlock::PrepareAsync(std::size_t bytes, int threads) {
  StopPreparing();
  bytes = std::min(bytes, FCapacity);
  // Small blocks are not worth a thread.
  if (bytes < (std::size_t{16} << 20)) return;
  char* const data = FData;
  const auto count = static_cast<std::size_t>(std::max(threads, 1));
  for (std::size_t k = 0; k < count; ++k) {
    try {
      // Thread K takes the steps K, K + Count, ...
      FPreparers.emplace_back([this, data, bytes, count, k] {
        constexpr std::size_t step = std::size_t{4} << 20;
        // Pages the reader has written already are left as they are; a system without the
        // advice ends the work at once.
        for (std::size_t at = k * step; at < bytes && !FStopPreparing; at += count * step)
          if (madvise(data + at, std::min(step, bytes - at), MADV_POPULATE_WRITE) != 0) break;
      });
    } catch (const std::system_error&) {
      break;  // the reader's own writes make the rest ready
    }
  }
}

void TResidueBlock::Reserve(std::size_t capacity) {
  if (capacity <= FCapacity) return;
  StopPreparing();
  void* block = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  madvise(block, capacity, MADV_HUGEPAGE);  // a hint: far fewer page faults for large files
  if (FData != nullptr) {
    std::memcpy(block, FData, FSize);
    munmap(FData, FCapacity);
  }
  FData = static_cast<char*>(block);
  FCapacity = capacity;
}

void TResidueBlock::Append(const char* text, std::size_t n) {
  if (FSize + n > FCapacity) Reserve(std::max<std::size_t>(2 * FCapacity, FSize + n + 4096));  // the source grew
  std::memcpy(FData + FSize, text, n);
  FSize += n;
}

void TResidueBlock::Resize(std::size_t size) {
  if (size > FCapacity) throw EOrvaError("The residue block holds " + std::to_string(FCapacity) + " bytes, not " +
                                         std::to_string(size) + ".");
  FSize = size;
}

}  // namespace orva
