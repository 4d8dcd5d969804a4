#pragma once
// Replacing a file as a whole: everything is written to a temporary file beside the target, which
// Commit flushes to disk and renames over the target, so a crash, a full disk or a failed writer
// never leaves a half-written file behind, and the old file stays until the new one is complete.
// Every writer of the program goes through it (settings, lists, sessions, exports, spreadsheets,
// downloads, files of the private folder).

#include <string>
#include <string_view>

namespace orva {

class TAtomicFile {
 public:
  // Creates the temporary file in the folder of the file Target names: a symbolic link is followed
  // to its final target, which is replaced while the link stays. The file gets the permissions of
  // an existing target, else those the user's umask gives a new file. Raises EOrvaError naming
  // Target and the system's reason when it cannot be created, and when the final target exists
  // and is not a regular file (a device, a FIFO, a folder), which is then left as it was.
  explicit TAtomicFile(std::string target);
  // Removes the temporary file unless it was committed.
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  const std::string& Target() const { return FTarget; }
  // The file that Commit replaces: Target with its symbolic links followed.
  const std::string& FinalTarget() const { return FFinal; }
  // The temporary file's name, for libraries that write a file by name (they may replace it).
  const std::string& Path() const { return FPath; }
  // The open descriptor of the temporary file (-1 once committed).
  int Descriptor() const { return FFd; }
  // Appends Bytes through the descriptor; raises naming Target on failure.
  void Write(std::string_view bytes);
  // Flushes the temporary file to disk (as it is found under Path, so a library may have
  // replaced it), gives it the permissions chosen at creation and renames it over FinalTarget. Raises
  // naming Target on failure; the target is then left as it was.
  void Commit();

 private:
  [[noreturn]] void Fail(int err) const;

  std::string FTarget;
  std::string FFinal;
  std::string FPath;
  int FFd = -1;
  unsigned FMode = 0;
  bool FCommitted = false;
};

// Removes the temporary files of every TAtomicFile not yet committed or destroyed: for a process
// about to end on a signal, whose destructors will not run. Safe from any thread.
void RemoveUncommittedAtomicFiles();

// Writes Text to FileName (created or replaced) through a TAtomicFile.
void WriteFileAtomically(const std::string& fileName, std::string_view text);

}  // namespace orva
