#include "fileio/MMappedTextFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

#include "core/MTextFile.h"

namespace orva {

TMappedTextFile::~TMappedTextFile() { Close(); }

bool TMappedTextFile::Open(const std::string& fileName) {
  Close();
  CheckRegularFile(fileName);
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && st.st_size > 0) {
    void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      // A file system without mappings: the text is read instead.
      ok = ReadTextFile(fileName, FOwned);
      FText = FOwned;
    } else {
      FMap = map;
      FSize = static_cast<size_t>(st.st_size);
      ::madvise(FMap, FSize, MADV_SEQUENTIAL);
      FText = WithoutByteOrderMark(std::string_view(static_cast<const char*>(FMap), FSize));
    }
  }
  ::close(fd);
  return ok;
}

void TMappedTextFile::ReadAhead() {
  if (FMap == nullptr || FReader.joinable() || FSize < (size_t{16} << 20)) return;
  FStop = false;
  FScanned = 0;
  FReported = 0;
  FReader = std::thread([this] {
    // Far enough ahead that the scan rarely waits for the disk, near enough that the pages in
    // flight stay a small part of what a large file's data take.
    constexpr size_t ahead = size_t{8} << 20, step = size_t{2} << 20;
    size_t done = 0;
    while (done < FSize) {
      {
        std::unique_lock<std::mutex> lock(FMutex);
        FWake.wait(lock, [&] { return FStop || done < std::min(FSize, FScanned + ahead); });
        if (FStop) return;
        // Pages the scan has passed are not brought back.
        done = std::max(done, FScanned / step * step);
      }
      if (done >= FSize) return;
      const size_t n = std::min(step, FSize - done);
      // A system without the advice leaves the pages to the scan.
      if (::madvise(static_cast<char*>(FMap) + done, n, MADV_POPULATE_READ) != 0) return;
      done += n;
    }
  });
}

void TMappedTextFile::StopReadingAhead() {
  if (!FReader.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
  }
  FWake.notify_all();
  FReader.join();
}

void TMappedTextFile::ReleaseBefore(size_t count) {
  if (FMap == nullptr) return;
  const size_t offset = static_cast<size_t>(FText.data() - static_cast<const char*>(FMap)) + count;
  // The helper hears of the scan in steps of a megabyte.
  if (FReader.joinable() && offset >= FReported + (size_t{1} << 20)) {
    FReported = offset;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FScanned = offset;
    }
    FWake.notify_one();
  }
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t end = std::min(offset, FSize) / page * page;
  // Handed back in steps of some megabytes: one call per record would cost more than it saves.
  if (end < FReleased + (size_t{4} << 20)) return;
  ::madvise(static_cast<char*>(FMap) + FReleased, end - FReleased, MADV_DONTNEED);
  FReleased = end;
}

void TMappedTextFile::ReleaseRange(size_t from, size_t to) const {
  if (FMap == nullptr || to <= from) return;
  const size_t base = static_cast<size_t>(FText.data() - static_cast<const char*>(FMap));
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t begin = (base + from + page - 1) / page * page, end = std::min(base + to, FSize) / page * page;
  if (end > begin) ::madvise(static_cast<char*>(FMap) + begin, end - begin, MADV_DONTNEED);
}

void TMappedTextFile::ReleaseAll() {
  StopReadingAhead();
  if (FMap != nullptr) ::madvise(FMap, FSize, MADV_DONTNEED);
  FReleased = 0;
}

void TMappedTextFile::Close() {
  StopReadingAhead();
  if (FMap != nullptr) ::munmap(FMap, FSize);
  FMap = nullptr;
  FSize = 0;
  FReleased = 0;
  FText = {};
  FOwned = {};
}

}  // namespace orva
