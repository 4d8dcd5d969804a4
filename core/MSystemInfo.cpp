/*
 * Asks Linux how much memory and how many processors this process may use. The available memory
 * starts from /proc/meminfo, or from sysconf if that fails, and is then lowered to the room left
 * by cgroup limits and by the address space limit. Text parsing is kept apart from file reading,
 * so the parsers work on any text given to them. An answer that cannot be had is an empty
 * optional, which the combining code skips. CheckMemoryFor builds on the result and throws before
 * large work starts.
 */
#include "core/MSystemInfo.h"

#include <cstdio>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"

namespace orva {
namespace {

// Read to the end of the stream and not by file size, because files under /proc report a size of
// 0.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::optional<uint64_t> ParseUnsigned(std::string_view s) {
  const std::string t = Trim(s);
  uint64_t v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole trimmed text must be one decimal number: "max", "-1", "12 kB" and values beyond 64
  // bits all give nullopt.
  if (ec != std::errc() || p != t.data() + t.size() || t.empty()) return std::nullopt;
  return v;
}

// The smallest room left under the memory limits of this process's cgroup and its parents
// (cgroup v2), or of its memory controller's group (cgroup v1).
std::optional<uint64_t> CgroupRoomOfThisProcess() {
  const auto self = ReadSmallFile("/proc/self/cgroup");
  if (!self) return std::nullopt;
  std::optional<uint64_t> best;
  auto consider = [&](std::optional<uint64_t> room) {
    if (room && (!best || *room < *best)) best = room;
  };
  for (const std::string& line : SplitLines(*self)) {
    // A line reads number:controllers:path and is cut at its first two colons, so colons within
    // the path survive. "0::/a/b" gives no controllers and the path "/a/b".
    const size_t c1 = line.find(':');
    const size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string::npos) continue;
    const std::string controllers = line.substr(c1 + 1, c2 - c1 - 1);
    std::string path = line.substr(c2 + 1);
    // Such a path would lead out of the directory it is appended to.
    if (path.find("..") != std::string::npos) continue;
    if (line.compare(0, c1, "0") == 0 && controllers.empty()) {
      // A parent's limit binds its children too, so the walk goes up: "/a/b" is followed by "/a"
      // and then the root, where the loop ends. A level whose files cannot be read is passed over.
      for (;;) {
        const std::string dir = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
        const auto limit = ReadSmallFile(dir + "/memory.max");
        const auto usage = ReadSmallFile(dir + "/memory.current");
        if (limit && usage) consider(CgroupRoom(*limit, *usage));
        if (path.empty() || path == "/") break;
        path = path.substr(0, path.rfind('/'));
        if (path.empty()) path = "/";
      }
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      // Looks at the group's own directory and at the root of the memory hierarchy; one that
      // cannot be read does not hinder the other.
      for (const std::string& dir : {"/sys/fs/cgroup/memory" + path, std::string("/sys/fs/cgroup/memory")}) {
        const auto limit = ReadSmallFile(dir + "/memory.limit_in_bytes");
        const auto usage = ReadSmallFile(dir + "/memory.usage_in_bytes");
        if (limit && usage) consider(CgroupRoom(*limit, *usage));
      }
    }
  }
  return best;
}

// Address space left under the process's limit (ulimit -v): the limit less the mapped size of
// /proc/self/statm; nullopt when there is no limit.
std::optional<uint64_t> AddressSpaceRoomOfThisProcess() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const auto statm = ReadSmallFile("/proc/self/statm");
  const long page = sysconf(_SC_PAGESIZE);
  if (!statm || page <= 0) return std::nullopt;
  return AddressSpaceRoom(static_cast<uint64_t>(limit.rlim_cur), *statm, static_cast<uint64_t>(page));
}

}  // namespace

std::optional<uint64_t> AddressSpaceRoom(uint64_t limitBytes, std::string_view statmText, uint64_t pageSize) {
  const std::string t = Trim(statmText);
  const auto pages = ParseUnsigned(std::string_view(t).substr(0, t.find(' ')));
  if (!pages) return std::nullopt;
  // The first field of statm counts pages. With a limit of 1000000 bytes, 100 pages of 4096 bytes
  // map 409600 and leave 590400.
  const uint64_t mapped = *pages * pageSize;
  return mapped >= limitBytes ? 0 : limitBytes - mapped;
}

int GetNoOfProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask comes first, so a process pinned to 2 of 16 processors gets 2. The count of
  // processors online serves when the call fails, and -1 means that neither gave a number.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : -1;
}

std::optional<uint64_t> ParseMemAvailable(std::string_view meminfo) {
  for (const std::string& line : SplitLines(meminfo)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    // 13 is the length of the label with its colon. "MemAvailable: 2048 kB" leaves 2048 after the
    // unit is cut off, and the result is 2097152 bytes.
    std::string rest = Trim(std::string_view(line).substr(13));
    const bool kB = StrEndsWith(rest, "kB");
    if (kB) rest = Trim(std::string_view(rest).substr(0, rest.size() - 2));
    const auto v = ParseUnsigned(rest);
    if (!v) return std::nullopt;
    return kB ? *v * 1024 : *v;
  }
  return std::nullopt;
}

std::optional<uint64_t> CgroupRoom(std::string_view limitText, std::string_view usageText) {
  const auto limit = ParseUnsigned(limitText);
  if (!limit) return std::nullopt;  // "max": no limit
  // cgroup v1 writes "no limit" as a huge page-rounded number.
  if (*limit >= (uint64_t{1} << 62)) return std::nullopt;
  // Unreadable usage counts as 0, which makes the whole limit the room. Usage at or above the
  // limit gives 0, since the unsigned difference would wrap round.
  const uint64_t usage = ParseUnsigned(usageText).value_or(0);
  return usage >= *limit ? 0 : *limit - usage;
}

bool GetAvailablePhysicalMemory(uint64_t& bytes) {
  std::optional<uint64_t> avail;
  if (const auto info = ReadSmallFile("/proc/meminfo")) avail = ParseMemAvailable(*info);
  if (!avail) {
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    // With no usable page counts the answer becomes 0, so avail holds a value from here on and may
    // be dereferenced below.
    avail = pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
  }
  if (const auto room = CgroupRoomOfThisProcess()) avail = std::min(*avail, *room);
  if (const auto room = AddressSpaceRoomOfThisProcess()) avail = std::min(*avail, *room);
  bytes = *avail;
  return true;
}

namespace {

std::string GigaBytes(uint64_t bytes) {
  const double gb = static_cast<double>(bytes) / 1e9;
  char text[32];
  // Units are decimal: 2500000000 bytes show as "2.5", and 50000000 as "0.050", where one decimal
  // would lose the figure.
  std::snprintf(text, sizeof text, gb < 0.1 ? "%.3f" : "%.1f", gb);
  return text;
}

}  // namespace

// Nothing is reserved: the check compares with the memory available at this moment, and a request
// for exactly that amount passes.
void CheckMemoryFor(uint64_t bytes, std::string_view what) {
  // Asking reads several files, dearer than small work itself, which is never refused.
  constexpr uint64_t kAlwaysGranted = uint64_t{16} << 20;
  if (bytes <= kAlwaysGranted) return;
  uint64_t available = 0;
  GetAvailablePhysicalMemory(available);
  if (bytes <= available) return;
  throw EOrvaError(std::string(what) + " needs " + GigaBytes(bytes) + " GB of memory, but " + GigaBytes(available) +
                   " GB are available.");
}

double GetPeakWorkingSetMB() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0)
    throw EOrvaError(std::string("Unable to query the memory use of the program: ") + std::strerror(errno));
  // 204800 KiB give 200.0, so the megabytes here are units of 1048576 bytes, unlike the decimal
  // ones of GigaBytes.
  return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1048576.0;  // ru_maxrss is in KiB
}

bool HasNewerExcel() { return false; }

}  // namespace orva
