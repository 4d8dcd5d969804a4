#include <gtest/gtest.h>

#include "data/IExplorerDisplayState.h"
#include "data/MSeqStatistics.h"
#include "tests/data/SeqDataBuilder.h"

namespace orva {
namespace {

TEST(SeqStatistics, RscuOfSingleCodonAminoAcid) {
  std::vector<double> counts(64, 0.0);
  const std::string code = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
  EXPECT_DOUBLE_EQ(ComputeRscu(counts, code)[35], 0.0);  // AUG absent
  counts[35] = 3;
  EXPECT_DOUBLE_EQ(ComputeRscu(counts, code)[35], 1.0);
}

}  // namespace
}  // namespace orva
