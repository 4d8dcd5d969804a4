#pragma once
// A folder whose disk is full once Room bytes are written: a small tmpfs mounted there when the
// tests run as root, else the process's file-size limit (writes past it fail with EFBIG, the
// signal that would end the process ignored). Reason() is the system's text for that failure.

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/core/ScratchFolder.h"

namespace orva::testing {

class TFullDisk {
 public:
  explicit TFullDisk(std::size_t room = 16 * 1024) {
    const std::string options = "size=" + std::to_string(room);
    FMounted = ::geteuid() == 0 && ::mount("tmpfs", FFolder.Path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (FMounted) return;
    ::getrlimit(RLIMIT_FSIZE, &FLimit);
    rlimit small = FLimit;
    small.rlim_cur = room;
    ::setrlimit(RLIMIT_FSIZE, &small);
    FSignal = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~TFullDisk() {
    if (FMounted) {
      ::umount2(FFolder.Path().c_str(), MNT_DETACH);
      return;
    }
    ::setrlimit(RLIMIT_FSIZE, &FLimit);
    ::signal(SIGXFSZ, FSignal);
  }
  TFullDisk(const TFullDisk&) = delete;
  TFullDisk& operator=(const TFullDisk&) = delete;

  std::string File(const std::string& name) const { return FFolder.File(name); }
  std::size_t EntryCount() const { return FFolder.EntryCount(); }
  std::string Reason() const { return std::strerror(FMounted ? ENOSPC : EFBIG); }

 private:
  ScratchFolder FFolder;
  bool FMounted = false;
  rlimit FLimit{};
  sighandler_t FSignal = SIG_DFL;
};

}  // namespace orva::testing
