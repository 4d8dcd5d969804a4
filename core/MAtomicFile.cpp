#include "core/MAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>

#include "core/EOrvaError.h"

namespace orva {

namespace {

// The longest file name the folder takes (255 on the usual file systems).
std::size_t NameMax(const std::string& folder) {
  const long max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : 255;
}

// "." + the target's name + ".tmp-" + 12 random hex digits; the name is shortened (at a UTF-8
// character's start) when the whole would not fit the folder, so that every name that fits as a
// target also fits as its temporary file.
std::string TemporaryNameFor(const std::string& target, std::mt19937_64& rng) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr std::size_t kAdded = 1 + 5 + 12;
  const std::filesystem::path p(target);
  const std::string folder = p.parent_path().string();
  std::string stem = p.filename().string();
  const std::size_t max = NameMax(folder);
  if (max > kAdded && stem.size() > max - kAdded) {
    std::size_t cut = max - kAdded;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  std::string name = (p.parent_path() / ("." + stem + ".tmp-")).string();
  std::uint64_t r = rng();
  for (int i = 0; i < 12; ++i, r >>= 4) name += kHex[r & 15];
  return name;
}

// The umask, read without setting it (umask() would change it for every thread for a moment).
unsigned ProcessUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Umask:")) return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

// The file a write to Name must replace: symbolic links are followed to their final target, so the
// rename lands on the real file and the link stays a link (a dangling link gets its target made).
std::string FollowLinks(const std::string& name, int& err) {
  std::string path = name;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (hops == 40) {
      err = ELOOP;
      return path;
    }
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
      err = n < 0 ? errno : ENAMETOOLONG;
      return path;
    }
    link.resize(static_cast<std::size_t>(n));
    const std::filesystem::path to(link);
    path = to.is_absolute() ? link : (std::filesystem::path(path).parent_path() / to).string();
  }
}

// The temporary files of the writes under way; never destroyed, as a process ending on a signal
// reads it while exit() may be destroying the static objects.
std::mutex gPendingLock;
std::set<std::string>& Pending() {
  static auto* pending = new std::set<std::string>;
  return *pending;
}

void Track(const std::string& path, bool pending) {
  const std::lock_guard<std::mutex> g(gPendingLock);
  if (pending) Pending().insert(path);
  else Pending().erase(path);
}

}  // namespace

TAtomicFile::TAtomicFile(std::string target) : FTarget(std::move(target)) {
  if (FTarget.empty()) throw EOrvaError("No file name was given.");
  int err = 0;
  FFinal = FollowLinks(FTarget, err);
  if (err != 0) Fail(err);
  struct stat old {};
  const bool exists = ::stat(FFinal.c_str(), &old) == 0;
  // A rename over a device, a FIFO or a folder would replace it with a plain file.
  if (exists && !S_ISREG(old.st_mode))
    throw EOrvaError("Unable to write the file " + FTarget + ": " + FFinal + " is not a regular file.");
  FMode = exists ? (old.st_mode & 07777) : (0666 & ~ProcessUmask());
  // A name the folder cannot take is refused now, not at the rename after all the writing.
  if (std::filesystem::path(FFinal).filename().string().size() >
      NameMax(std::filesystem::path(FFinal).parent_path().string()))
    Fail(ENAMETOOLONG);
  std::mt19937_64 rng(std::random_device{}());
  for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
    FPath = TemporaryNameFor(FFinal, rng);
    FFd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (FFd < 0 && errno != EEXIST) Fail(errno);
  }
  if (FFd < 0) Fail(EEXIST);
  Track(FPath, true);
}

TAtomicFile::~TAtomicFile() {
  if (FFd >= 0) ::close(FFd);
  if (!FCommitted) {
    ::unlink(FPath.c_str());
    Track(FPath, false);
  }
}

void TAtomicFile::Fail(int err) const {
  throw EOrvaError("Unable to write the file " + FTarget + ": " + std::strerror(err));
}

void TAtomicFile::Write(std::string_view bytes) {
  if (FFd < 0) Fail(EBADF);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(FFd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void TAtomicFile::Commit() {
  if (FCommitted) return;
  if (FFd >= 0) {
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0) Fail(errno);
  }
  // Synced by name: a library that wrote by name may have replaced the file.
  const int fd = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(errno);
  const bool synced = ::fchmod(fd, static_cast<mode_t>(FMode)) == 0 && ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!synced) Fail(err);
  if (std::rename(FPath.c_str(), FFinal.c_str()) != 0) Fail(errno);
  FCommitted = true;
  Track(FPath, false);
  // The rename itself reaches the disk with the folder.
  const std::string folder = std::filesystem::path(FFinal).parent_path().string();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void RemoveUncommittedAtomicFiles() {
  const std::lock_guard<std::mutex> g(gPendingLock);
  for (const std::string& path : Pending()) ::unlink(path.c_str());
  Pending().clear();
}

void WriteFileAtomically(const std::string& fileName, std::string_view text) {
  TAtomicFile file(fileName);
  file.Write(text);
  file.Commit();
}

}  // namespace orva
