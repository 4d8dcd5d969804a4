/*
 * Replaces a file by writing a temporary sibling, flushing it and renaming it over the target. The
 * order matters: the data is synced before the rename makes it visible under the target's name,
 * and failures before that remove the temporary file.
 */
#include "core/MAtomicFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "core/EOrvaError.h"

namespace orva {
namespace {

[[noreturn]] void RaiseWriteError(const std::string& fileName, int err) {
  throw EOrvaError("Unable to write the file " + fileName + ": " + std::strerror(err));
}

std::string TemporaryNameFor(const std::string& fileName, std::mt19937_64& rng) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = fileName + ".tmp-";
  uint64_t r = rng();
  for (int i = 0; i < 12; ++i, r >>= 4) name += kHex[r & 15];
  return name;
}

}  // namespace

void WriteFileAtomically(const std::string& fileName, std::string_view text) {
  std::mt19937_64 rng(std::random_device{}());
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = TemporaryNameFor(fileName, rng);
    // O_EXCL refuses a name already in use, and the loop then draws another. Mode 0666 is narrowed
    // by the umask.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) RaiseWriteError(fileName, errno);
  }
  if (fd < 0) RaiseWriteError(fileName, EEXIST);

  // Only for use while fd is open; the steps after close remove the file themselves.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    RaiseWriteError(fileName, err);
  };
  // Keep the permissions the user gave the old file.
  struct stat old {};
  if (::stat(fileName.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) fail(errno);

  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    // write may accept fewer bytes than asked, so the loop continues from the first unwritten one.
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    // Saved first, because unlink can overwrite errno.
    int err = errno;
    ::unlink(tmp.c_str());
    RaiseWriteError(fileName, err);
  }
  if (std::rename(tmp.c_str(), fileName.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    RaiseWriteError(fileName, err);
  }
}

}  // namespace orva
