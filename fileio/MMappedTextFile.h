#pragma once
// A text file mapped into memory for one forward scan: the readers see the whole file as one
// view without copying it, and the pages already scanned can be handed back, so reading a file
// costs little more memory than the data built from it.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orva {

class TMappedTextFile {
 public:
  TMappedTextFile() = default;
  ~TMappedTextFile();
  TMappedTextFile(const TMappedTextFile&) = delete;
  TMappedTextFile& operator=(const TMappedTextFile&) = delete;

  // False when the file cannot be opened or mapped; raises for a folder or device, as the
  // text-file readers do.
  bool Open(const std::string& fileName);
  // The file's text without a UTF-8 byte-order mark; empty for an empty file.
  std::string_view Text() const { return FText; }
  // The start of the mapping (the file's first byte), or of the text read instead.
  const char* MappedData() const { return FMap != nullptr ? static_cast<const char*>(FMap) : FText.data(); }
  // The scan has passed the first Count bytes of Text: their pages leave the process (a later
  // look at them reads the file again).
  void ReleaseBefore(size_t count);
  // The pages wholly inside the bytes [From, To) of Text leave the process; for scans on several
  // threads, each handing back its own part (without read-ahead).
  void ReleaseRange(size_t from, size_t to) const;
  // A helper thread brings the pages some megabytes ahead of the scan (as ReleaseBefore reports
  // it) into the process, so that the scan does not wait for each of them; until Close.
  void ReadAhead();
  // Every page leaves the process, and the scan starts again from the beginning.
  void ReleaseAll();
  void Close();

 private:
  void StopReadingAhead();

  void* FMap = nullptr;
  size_t FSize = 0;
  size_t FReleased = 0;  // bytes of the mapping handed back
  std::string_view FText;
  std::string FOwned;  // the text when the file could not be mapped
  std::thread FReader;
  std::mutex FMutex;
  std::condition_variable FWake;
  size_t FScanned = 0;  // bytes of the mapping the scan has passed (guarded by FMutex)
  bool FStop = false;   // guarded by FMutex
  size_t FReported = 0;  // the scan's place last told to the helper
};

}  // namespace orva
