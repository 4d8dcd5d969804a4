// The placement mode with MUSCLE itself (where muscle3 is installed): the query aligned to each
// reference, or as a profile against them, and placed beside its relative.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/dispatch/PlacementFixture.h"

namespace orva {
namespace {

using testing::PlacementCommandTest;

TEST_F(PlacementCommandTest, QueryAlignedByMuscleIsPlacedBesideItsRelative) {
  if (std::system("command -v muscle3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "muscle3 is not installed";
  ExpectPlacedBesideItsRelative({ppMuscle}, "MUSCLE pairwise");
  ExpectPlacedBesideItsRelative({ppMuscle, ppProfileAlignment}, "MUSCLE profile");
  EXPECT_EQ(Host.AlignersAsked,
            (std::vector<ICommandHost::TQueryAligner>{ICommandHost::qaMuscle, ICommandHost::qaMuscleProfile}));
}

}  // namespace
}  // namespace orva
