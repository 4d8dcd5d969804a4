#pragma once
// The help site and the option pages travel inside the program as two ZIP archives; at start each
// is unpacked into the private folder once, when its sentinel page is missing.

#include <string>

#include "core/MORVAThread.h"

namespace orva {

struct TPageArchive {
  const char* ArchiveName;   // private relative name of the written archive
  const char* SentinelName;  // private relative name of the page whose presence means "unpacked"
  const char* UnknownError;  // the thread's message when the sentinel is still missing
};

extern const TPageArchive kHelpArchive;
extern const TPageArchive kWebDialogArchive;

// Unpacks every entry of the ZIP file into Folder (created when missing), overwriting. Entries
// whose names are absolute or hold ".." are refused before anything is written. Raises EOrvaError
// with the reason (an unreadable or truncated archive, an unwritable folder).
void UnpackZipArchive(const std::string& zipFile, const std::string& folder);

// True when the sentinel exists, else writes the archive from the resources, unpacks it beside the
// sentinel, deletes it and tells whether the sentinel exists now. Raises EOrvaError on failure.
bool CheckPageArchive(const TPageArchive& archive);

class THelpFilesManager {
 public:
  bool CheckHelpFiles() { return CheckPageArchive(kHelpArchive); }
};

class TWebDialogFilesManager {
 public:
  bool CheckWebDialogFiles() { return CheckPageArchive(kWebDialogArchive); }
};

// One unpacking run on a worker; OnTerminate (on the main thread) reads the two results.
class TPageArchiveThread : public TORVAThread {
 public:
  bool IsSuccess = false;
  std::string ErrorMessage;

 protected:
  explicit TPageArchiveThread(const TPageArchive& archive) : FArchive(archive) {}
  ~TPageArchiveThread() override;
  void Execute() override;
  virtual bool RunManager() = 0;

 private:
  const TPageArchive& FArchive;
};

class TCheckHelpFilesThread final : public TPageArchiveThread {
 public:
  TCheckHelpFilesThread() : TPageArchiveThread(kHelpArchive) {}

 protected:
  bool RunManager() override { return FManager.CheckHelpFiles(); }

 private:
  THelpFilesManager FManager;
};

class TWebDialogFilesThread final : public TPageArchiveThread {
 public:
  TWebDialogFilesThread() : TPageArchiveThread(kWebDialogArchive) {}

 protected:
  bool RunManager() override { return FManager.CheckWebDialogFiles(); }

 private:
  TWebDialogFilesManager FManager;
};

}  // namespace orva
