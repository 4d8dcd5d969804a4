#pragma once
// Queries of the machine: processors, free memory, the program's peak memory use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orva {

// Processors this process may run on (its affinity mask); -1 when the query fails.
int GetNoOfProcessors();
// Always true; Bytes is the memory available to new work: MemAvailable of /proc/meminfo, capped
// by the room left under the process's cgroup memory limit and under its address-space limit
// (ulimit -v) when there are such limits.
bool GetAvailablePhysicalMemory(uint64_t& bytes);
// Work whose memory grows as the square of its size asks first: throws EOrvaError naming What
// and the size ("... needs 12.5 GB of memory, but 3.1 GB are available.") when Bytes is more
// than the memory available to new work. Up to 16 MiB is granted without asking.
void CheckMemoryFor(uint64_t bytes, std::string_view what);
// Peak resident memory of this process in MiB; raises EOrvaError when the query fails.
double GetPeakWorkingSetMB();
// No spreadsheet application reports its version here.
bool HasNewerExcel();

// The parts of the memory query, for tests.
// MemAvailable of a /proc/meminfo text, in bytes.
std::optional<uint64_t> ParseMemAvailable(std::string_view meminfo);
// Room left under a cgroup limit: the limit file's text ("max" or bytes) less the usage file's
// bytes, at least 0; nullopt when there is no limit.
std::optional<uint64_t> CgroupRoom(std::string_view limitText, std::string_view usageText);
// Room left under an address-space limit of LimitBytes, given the /proc/self/statm text (its first
// field: pages mapped); nullopt when the text does not start with a number.
std::optional<uint64_t> AddressSpaceRoom(uint64_t limitBytes, std::string_view statmText, uint64_t pageSize);

}  // namespace orva
