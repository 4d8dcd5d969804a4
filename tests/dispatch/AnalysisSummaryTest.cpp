// The analysis summary as golden text (times masked), and its place in the run state.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "core/OrvaConsts.h"
#include "dispatch/MAnalysisSummary.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

// Stands in for the memory measurement, so that the expected text can hold a fixed 12.250.
double FixedMemory() { return 12.25; }

// Joins the lines and masks each date with time, since the start and end times differ from run to
// run.
std::string Masked(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return std::regex_replace(s, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"), "<time>");
}

const std::string kHeader =
    ";   ORVA X (Workbench for Molecular Evolution and Phylogenetics)\n;\n;   Suggested Citation for ORVA X:\n;\n"
    ";   The ORVA Development Team.\n"
    ";   ORVA X: an open workbench for molecular evolution and phylogenetic analysis.\n"
    ";   ORVA Technical Reports (2026) 10:1-24.\n";

TAnalysisSummary Summary() {
  TAnalysisSummary s;
  s.PeakMemoryMB = &FixedMemory;
  // Deriving the end from the start fixes the execution time at 1.500 seconds whatever the clock
  // says.
  s.EndTime = s.StartTime + std::chrono::milliseconds(1500);
  s.NumTaxa = 15;
  s.DataType = snNucleotide;
  s.DataFileName = "woodmouse.fas";
  return s;
}

TEST(AnalysisSummary, PlainRunWithoutMessagesOrSettings) {
  TAnalysisSummary s = Summary();
  s.DataType = snDistance;  // sites 0: no sites line
  // With no settings and no messages, both the settings section and the banner that points to the
  // messages are left out.
  EXPECT_EQ(Masked(s.BuildSummaryLines()),
            kHeader +
                "\n[General Info]\n\n"
                "\tData Type                               = distance matrix\n"
                "\tNo. of Taxa                             =       15\n"
                "\tData File                               = woodmouse.fas\n"
                "\n[Analysis Statistics]\n\n"
                "\tStart Time                              = <time>\n"
                "\tEnd Time                                = <time>\n"
                "\tExecution Time                          =    1.500 (seconds)\n"
                "\tPeak Memory Used(Working Set)           =   12.250 (MB)\n");
}

TEST(AnalysisSummary, FullRunWithSettingsModelsValuesCaptionAndMessages) {
  TAnalysisSummary s = Summary();
  s.NumSites = 965;
  s.SumOfBranchLengths = 0.0123;
  // A setting is kept only if it splits into a name and a value at a single hyphen. "a-b-c" and
  // "Model - Ruruva-Nei" have two hyphens and "  -  " has blank sides, so those three are dropped
  // and two remain.
  for (const char* setting : {"Statistical Method-Maximum Likelihood", "a-b-c", "Model - Ruruva-Nei", "  -  ",
                              "Gaps/Missing Data Treatment-Partial deletion"})
    s.AddAnalysisSetting(setting);
  EXPECT_EQ(s.AnalysisSettings, (std::vector<std::string>{"Statistical Method=Maximum Likelihood",
                                                          "Gaps/Missing Data Treatment=Partial deletion"}));
  s.ModelInfoWithClock = std::make_unique<std::vector<std::string>>(std::vector<std::string>{"LnL = -10.5"});
  s.ModelInfoWithoutClock = std::make_unique<std::vector<std::string>>(std::vector<std::string>{"LnL = -9.5"});
  // Names are padded to 40 characters before the equals sign. This one fills the column exactly,
  // so no space is left, while "Short" gets 35.
  s.AddCalculatedValue("A name of exactly forty characters......", "1");
  s.AddCalculatedValue("Short", "2");
  s.AddTestStatistic("P-value", "0.05");
  s.AddCaption({"First caption line"});
  // A second caption is added after the first, and its empty line still prints as a bare comment
  // line.
  s.AddCaption({"Second", ""});
  s.AddMessage("Rates were capped.");
  // The value is in bytes and prints as 3.000 MB, but only in developer mode; the first comparison
  // below expects no such line.
  s.MLMemoryRequired = 3 * 1024 * 1024;
  const std::string rule = "; " + std::string(76, '*') + "\n";
  // The expected text is cut in two here because the developer line belongs between the peak
  // memory and the sum of branch lengths.
  const std::string body =
      "\n" + rule + ";        Please see the important message(s) at the bottom of this file \n" + rule +
      "\n[General Info]\n\n"
      "\tData Type                               = nucleotide (non-coding)\n"
      "\tNo. of Taxa                             =       15\n"
      "\tNo. of Sites                            =      965\n"
      "\tData File                               = woodmouse.fas\n"
      "\n[Analysis Settings]\n\n"
      "\tStatistical Method                      = Maximum Likelihood\n"
      "\tGaps/Missing Data Treatment             = Partial deletion\n"
      "\n[Analysis Statistics]\n\n"
      "\tStart Time                              = <time>\n"
      "\tEnd Time                                = <time>\n"
      "\tExecution Time                          =    1.500 (seconds)\n"
      "\tPeak Memory Used(Working Set)           =   12.250 (MB)\n";
  const std::string tail =
      "\tSum of branch lengths                   =    0.012\n"
      "Model Information (*** With Clock ***)\n\tLnL = -10.5\nModel Information (*** Without Clock ***)\n"
      "\tLnL = -9.5\n"
      "\tA name of exactly forty characters......= 1\n"
      "\tShort                                   = 2\n"
      "\tP-value                                 = 0.05\n"
      "\n; Note: The caption below pertains to the results generated for this analysis.\n;\n; Caption:\n;\n"
      "; First caption line\n; Second\n; \n"
      "\n" + rule + ";                 Please note the following important messages:\n" + rule +
      ";\tRates were capped.\n";
  EXPECT_EQ(Masked(s.BuildSummaryLines()), kHeader + body + tail);
  // This flag is global, so it is set just for one build and cleared at once; otherwise later
  // summaries would gain the memory line too.
  IsDeveloper = true;
  const std::string dev = Masked(s.BuildSummaryLines());
  IsDeveloper = false;
  EXPECT_EQ(dev, kHeader + body + "\tMemory Required for ML                  =    3.000 (MB)\n" + tail);
  // Three decimals would show this as 0.000, so the output changes to exponent form.
  s.SumOfBranchLengths = 1e-9;  // small values never print as zero
  EXPECT_NE(Masked(s.BuildSummaryLines()).find("= 1.00E-009"), std::string::npos);
}

TEST(AnalysisSummary, RunStateOwnsCopiesAndFinishesItsSummary) {
  // The factory is what gives a new run state its summary, so it must be installed before the
  // first TAnalysisInfo is made. The previous one is kept to be put back at the end.
  const auto previous = SetAnalysisSummaryFactory(&AttachAnalysisSummary);
  {
    TAnalysisInfo info;
    ASSERT_TRUE(info.AnalysisSummary);
    auto& s = *info.AnalysisSummary.get();
    info.SummaryAccess.AddLine(s, "Test of Phylogeny-None");
    info.SummaryAccess.AddTestStatistic(s, "Rate", "1");
    info.NoOfSeqs = 4;
    info.NoOfSites = 20;
    auto list = std::make_unique<TTreeList>();
    ASSERT_TRUE(list->ImportFromNewick("((a:1,b:2):0.5,(c:1,d:0.25):0.25);", nullptr));
    info.SetMyOriTreeList(std::move(list));
    // Finishing reads the counts and the tree from the run state, so these are set beforehand.
    s.FinishSummary(info);
    EXPECT_EQ(s.NumTaxa, 4);
    EXPECT_EQ(s.NumSites, 20);
    // The six branches add up to 1 + 2 + 0.5 + 1 + 0.25 + 0.25 = 5.
    EXPECT_DOUBLE_EQ(s.SumOfBranchLengths, 5.0);
    TAnalysisInfo copy;
    copy.Assign(info);
    auto& c = *copy.AnalysisSummary.get();
    // Assigning must make a second summary object. Sharing one would let a change in either run
    // state show up in the other.
    EXPECT_NE(&c, &s);
    EXPECT_EQ(c.AnalysisSettings, (std::vector<std::string>{"Test of Phylogeny=None"}));
    ASSERT_TRUE(c.TestStatistics);
    EXPECT_EQ(c.TestStatistics->size(), 1u);
  }
  SetAnalysisSummaryFactory(previous);
  // With the previous factory back in place, a new run state has no summary, so code that uses one
  // must test for it first.
  TAnalysisInfo plain;
  EXPECT_FALSE(plain.AnalysisSummary);
}

}  // namespace
}  // namespace orva
