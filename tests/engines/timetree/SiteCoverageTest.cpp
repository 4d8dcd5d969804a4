#include "engines/timetree/MSiteCoverage.h"

#include <gtest/gtest.h>

#include "analysis/options/MAnalysisInfo.h"
#include "data/MD_InputSeqData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

// ((A,B),(C,D)) with root branches 0.3 and 0.7.
std::unique_ptr<TAnalysisInfo> Info(std::vector<std::string> seqs, int sites) {
  auto info = std::make_unique<TAnalysisInfo>();
  info->MyOriTreeList = std::make_unique<TTreeList>();
  EXPECT_TRUE(info->MyOriTreeList->ImportFromNewick("((A:0.1,B:0.2):0.3,(C:0.1,D:0.2):0.7);", nullptr));
  info->NoOfSeqs = 4;
  info->NoOfSites = sites;
  info->InitialUsrOperation = dtdoRelTimeBLens;
  info->MySeqStrings = std::move(seqs);
  return info;
}

double Coverage(const TAnalysisInfo& info, const char* a, const char* b) {
  const TTreeList& list = *info.MyOriTreeList;
  return list.Items(0)->DataCoverage(list.Items(0)->FindMrca(list.IndexOfOtuName(a), list.IndexOfOtuName(b)));
}

TEST(TSiteCoverageComputer, TextIndexAndBitCodedSequences) {
  // A and B have data everywhere; C only at sites 1-2; D is all gaps and '?'.
  auto text = Info({"ACGT", "AC-T", "-CG?", "--??"}, 4);
  auto cherry = Info({"ACGT", "ACGT", "ACGT", "ACGT"}, 4);
  TSiteCoverageComputer().ComputeSiteCoverage(*cherry, 0);
  EXPECT_DOUBLE_EQ(Coverage(*cherry, "A", "B"), 1.0);  // a cherry without gaps
  TSiteCoverageComputer computer;
  computer.ComputeSiteCoverage(*text, 0);
  EXPECT_TRUE(computer.IsComputed);
  EXPECT_DOUBLE_EQ(Coverage(*text, "A", "B"), 0.75);  // B has a gap at site 3
  EXPECT_DOUBLE_EQ(Coverage(*text, "C", "D"), 0.0);   // one side without data
  EXPECT_DOUBLE_EQ(Coverage(*text, "A", "C"), 0.5);   // the root: sites 1 and 2
  const TTreeData& tree = *text->MyOriTreeList->Items(0);
  const int ab = 4 + tree.FindMrca(0, 1), cd = 4 + tree.FindMrca(2, 3);
  EXPECT_NEAR(tree.BLen(ab) + tree.BLen(cd), 1.0, 1e-12);  // root branches merged
  EXPECT_TRUE(tree.BLen(ab) == 0.0 || tree.BLen(cd) == 0.0);

  // The same data index-coded (A 0 ... 4 no data) and bit-coded (255 no data).
  for (const bool index : {true, false}) {
    const unsigned char none = index ? 4 : 255;
    const auto code = [&](const std::string& s) {
      std::string out;
      for (const char c : s) out += static_cast<char>(c == '-' || c == '?' ? none : 1);
      return out;
    };
    auto coded = Info({}, 4);
    coded->MySeqs = {code("ACGT"), code("AC-T"), code("-CG?"), code("--??")};
    coded->SubsetOptions = static_cast<std::int32_t>(DataSubsetBit(index ? dsbStateIndexCodes : dsbStateBitCodes));
    TSiteCoverageComputer c;
    c.ComputeSiteCoverage(*coded, 0);
    EXPECT_DOUBLE_EQ(Coverage(*coded, "A", "B"), 0.75);
    EXPECT_DOUBLE_EQ(Coverage(*coded, "C", "D"), 0.0);
    EXPECT_DOUBLE_EQ(Coverage(*coded, "A", "C"), 0.5);
  }

  // No sites, and no sequence source: 0 everywhere.
  for (const int sites : {0, 10}) {
    auto info = Info(sites == 0 ? std::vector<std::string>{"", "", "", ""} : std::vector<std::string>{}, sites);
    TSiteCoverageComputer c;
    c.ComputeSiteCoverage(*info, 0);
    EXPECT_EQ(Coverage(*info, "A", "B"), 0.0);
    EXPECT_EQ(Coverage(*info, "A", "C"), 0.0);
  }
}

}  // namespace
}  // namespace orva
