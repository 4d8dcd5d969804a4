#pragma once
// One block of memory for the residues of many sequences, sized once from what a reader has
// seen: mapped fresh (zero bytes), with large pages where the system offers them, since touching
// fresh memory page by page costs more than reading the residues. Sequences kept in it end with
// a zero byte of their own.

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace orva {

class TResidueBlock {
 public:
  TResidueBlock() = default;
  explicit TResidueBlock(std::size_t capacity) { Reserve(capacity); }
  ~TResidueBlock();
  TResidueBlock(const TResidueBlock&) = delete;
  TResidueBlock& operator=(const TResidueBlock&) = delete;

  // Room for Capacity bytes; a larger block moves the bytes held (pointers into it go stale).
  void Reserve(std::size_t capacity);
  // The first Bytes of the room are made ready (the system clears fresh memory) on Threads
  // helper threads, front first, while the reader fills them; they stop at the block's end or a
  // later Reserve.
  void PrepareAsync(std::size_t bytes, int threads = 1);
  void Append(const char* text, std::size_t n);
  // Size bytes are held (at most the capacity); bytes past the old size are as they were.
  void Resize(std::size_t size);
  char* data() { return FData; }
  const char* data() const { return FData; }
  std::size_t size() const { return FSize; }
  std::size_t capacity() const { return FCapacity; }
  char operator[](std::size_t i) const { return FData[i]; }

 private:
  void StopPreparing();

  char* FData = nullptr;
  std::size_t FSize = 0, FCapacity = 0;
  std::vector<std::thread> FPreparers;
  std::atomic<bool> FStopPreparing{false};
};

}  // namespace orva
