/*
 * Checks the parsers of memory figures on fixed texts, then the live queries on the machine
 * running the test. The parsers take file contents as strings, so the edge cases need no special
 * machine. The live part compares each query with a reading taken another way: the scheduler's
 * affinity mask, /proc/meminfo, or a block of memory the test fills itself.
 */
#include "core/MSystemInfo.h"

#include <sched.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orva {
namespace {

TEST(SystemInfoTest, MemAvailableAndCgroupRoom) {
  EXPECT_EQ(ParseMemAvailable("MemTotal:       16314356 kB\nMemFree:         1000 kB\nMemAvailable:    8123456 kB\n"),
            uint64_t{8123456} * 1024);
  // A missing line or a value that is no number gives nullopt, so that unknown is not mistaken for
  // zero bytes.
  EXPECT_EQ(ParseMemAvailable("MemTotal: 1 kB\n"), std::nullopt);
  EXPECT_EQ(ParseMemAvailable("MemAvailable: lots kB\n"), std::nullopt);

  struct Case {
    const char *limit, *usage;
    std::optional<uint64_t> room;
  };
  // Room is the limit less the usage: 1073741824 - 73741824 = 1000000000. Usage above the limit
  // gives 0, where a plain unsigned difference would wrap to a huge number.
  for (const Case& c : std::vector<Case>{{"max\n", "123\n", std::nullopt},
                                         {"1073741824\n", "73741824\n", uint64_t{1000000000}},
                                         {"1000\n", "5000\n", uint64_t{0}},
                                         {"9223372036854771712\n", "100\n", std::nullopt},  // cgroup v1 "no limit"
                                         {"", "1", std::nullopt}}) {
    EXPECT_EQ(CgroupRoom(c.limit, c.usage), c.room) << c.limit;
  }
  // ulimit -v: the limit less the pages mapped (statm's first field).
  EXPECT_EQ(AddressSpaceRoom(1 << 20, "100 20 10 1 0 50 0\n", 4096), uint64_t{(1 << 20) - 100 * 4096});
  // 1000 pages of 4096 bytes are 4096000, more than the limit of 1048576, so no room is left.
  EXPECT_EQ(AddressSpaceRoom(1 << 20, "1000 20 10 1 0 50 0\n", 4096), uint64_t{0});
  EXPECT_EQ(AddressSpaceRoom(1 << 20, "", 4096), std::nullopt);
}

TEST(SystemInfoTest, ProcessorsAndMemoryOfThisMachine) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  EXPECT_EQ(GetNoOfProcessors(), CPU_COUNT(&set));
  EXPECT_LE(GetNoOfProcessors(), static_cast<int>(std::thread::hardware_concurrency()));

  uint64_t bytes = 0;
  EXPECT_TRUE(GetAvailablePhysicalMemory(bytes));
  EXPECT_GT(bytes, 0u);
  std::ifstream meminfo("/proc/meminfo");
  std::string text((std::istreambuf_iterator<char>(meminfo)), std::istreambuf_iterator<char>());
  if (const auto avail = ParseMemAvailable(text)) {
    // The two readings are taken at different moments, so the query may exceed this one by up to
    // 64 MB.
    EXPECT_LE(bytes, *avail + (uint64_t{64} << 20));
  }

  const double before = GetPeakWorkingSetMB();
  EXPECT_GT(before, 0.0);
  std::vector<char> block(size_t{48} << 20);
  std::memset(block.data(), 1, block.size());
  EXPECT_EQ(block[block.size() / 2], 1);
  // The peak is at least what is resident now, the touched block included.
  EXPECT_GE(GetPeakWorkingSetMB(), 48.0);
  EXPECT_GE(GetPeakWorkingSetMB(), before);
  EXPECT_FALSE(HasNewerExcel());
}

}  // namespace
}  // namespace orva
