// The external-program links against the programs themselves, where they are installed: MUSCLE
// as a step of the placement mode's rows, and an IQ-TREE run with its relays and a stop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dispatch/MAppLink.h"
#include "dispatch/MAppLinkThread.h"
#include "dispatch/MMuscleAlign.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// Runs the installed muscle3 and iqtree2 through their links, and skips a test when its program is
// absent. The MUSCLE test aligns rows with unusual letters, gaps and an empty row, and checks that
// only gaps have changed. The IQ-TREE fixture writes a small alignment into the link's own folder.
// Its test then runs a link on a thread to the end, and stops a second, longer run through the
// cancel callback.
TEST(MuscleRows, ReplacedResiduesComeBackInPlace) {
  if (system("command -v muscle3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "muscle3 is not installed";
  struct TCase {
    bool IsDNA;
    TStringList Rows;
  };
  const std::vector<TCase> cases = {
      {false, {"MVLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHF", "MVLSGEDKSNIKAAWGKIGGHGAEYGAEALERMJOUBZX*FLSFPTTKTYFPHF",
               "MVHLTPEEKSAVTALWGKVNVDEVGGEALGRLLVVYPWTQRFFESF"}},
      {true, {"ACGTACGTTAGCTAGCTAGGCTAGCTAGCATCGACTAGC", "ACGTRCGTTAGCYAGCTAGG--CTAGCUAGCATCGACJAGN", "ACGTACGTAGCTAGCTAGGCTAGCTAGCATCGACTAGC", ""}},
  };
  for (const TCase& c : cases) {
    const TMuscleRunResult r = MuscleAlignRows(c.Rows, c.IsDNA, {"-maxiters", "2"});
    ASSERT_EQ(r.Rows.size(), c.Rows.size());
    for (std::size_t i = 0; i < c.Rows.size(); ++i) {
      std::string in, out;
      // Gaps are left out on both sides, because the aligner may place them anew. The letters must
      // match exactly, including those such as J, O or R that are replaced for the run.
      for (char ch : c.Rows[i]) if (ch != '-') in += ch;
      for (char ch : r.Rows[i]) if (ch != '-') out += ch;
      EXPECT_EQ(out, in) << i;
      // The empty row has to reach the full width as well, so it comes back as gaps only.
      EXPECT_EQ(r.Rows[i].size(), r.Rows[0].size());
    }
    // Row 3 of the DNA case is the empty one, counted from 0.
    EXPECT_EQ(r.Missing, c.IsDNA ? std::vector<int>{3} : std::vector<int>{});
  }
}

// iqtree2 itself on IQ-TREE's example.phy cut to 8 taxa.
class IQTreeLinkRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the body can rely on Link being set.
    if (std::system("command -v iqtree2 >/dev/null 2>&1") != 0) GTEST_SKIP() << "iqtree2 is not installed";
    std::ifstream in("/usr/share/doc/iqtree/examples/example.phy");
    if (!in) GTEST_SKIP() << "IQ-TREE's example.phy is not installed";
    std::string header, line;
    // The file's own header is read only to get past it. Its taxon count would be wrong for the
    // eight rows kept, so a new header is written below.
    std::getline(in, header);
    Link = std::make_unique<TIQTreeLink>();
    Link->DataFileName = Link->TempDir + "example8.phy";
    // Local to SetUp, so the file is closed and complete before a test starts the program on it.
    std::ofstream out(Link->DataFileName);
    out << "8 1998\n";
    for (int i = 0; i < 8 && std::getline(in, line); ++i) out << line << '\n';
  }
  std::unique_ptr<TIQTreeLink> Link;
};

TEST_F(IQTreeLinkRun, RunsRelaysAndStops) {
  Link->SetParamArgs({"-m", "HKY", "-nt", "1", "-seed", "1"});
  EXPECT_EQ(Link->Params, (TStringList{"-m=HKY", "-nt=1", "-seed=1"}));
  TIQTreeLinkThread thread;
  thread.Link = Link.get();
  int outputs = 0;
  TOptionLines options;
  thread.OnCheckCancel = [&](const std::string& t) {
    if (!t.empty()) ++outputs;
    return false;
  };
  thread.OnOptions = [&](const TOptionLines& l) { options = l; };
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(thread.Success);
  EXPECT_EQ(Link->ExitCode, 0);
  EXPECT_TRUE(Link->Errors.empty()) << Link->Errors.front();
  EXPECT_GT(outputs, 0);
  // Two heading lines and one for each of the three parameters, which puts "m" at index 2.
  ASSERT_EQ(options.size(), 5u);
  EXPECT_EQ(options[0], (std::pair<std::string, std::string>{"Analysis", "IQTREE[fsBold]"}));
  EXPECT_EQ(options[2], (std::pair<std::string, std::string>{"m", "HKY"}));
  EXPECT_TRUE(fs::exists(Link->DataFileName + ".treefile"));

  // Stopped during a longer run (model selection with bootstraps): ended within a second.
  TIQTreeLink slow;
  slow.DataFileName = Link->DataFileName;
  // The data file is the one the first run has finished with, and IQ-TREE will not redo a finished
  // analysis unless -redo is given.
  slow.SetParamArgs({"-m", "MFP", "-nt", "1", "-b", "100", "-redo"});
  TIQTreeLinkThread second;
  second.Link = &slow;
  std::chrono::steady_clock::time_point asked{};
  second.OnCheckCancel = [&](const std::string&) {
    // The clock starts at the first question, so the program's start-up time is not counted. The
    // zero time point means not asked yet.
    if (asked == std::chrono::steady_clock::time_point{}) asked = std::chrono::steady_clock::now();
    return std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(500);
  };
  second.Start();
  second.WaitFor();
  const auto took = std::chrono::steady_clock::now() - asked;
  // 500 ms until the callback asks for the stop, and up to one second for the link to end the
  // program.
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  EXPECT_TRUE(slow.Aborted);
  // A requested stop is not an error: the exit code is 999, the error list stays empty and the
  // thread still counts as successful.
  EXPECT_EQ(slow.ExitCode, 999);
  EXPECT_TRUE(slow.Errors.empty());
  EXPECT_TRUE(second.Success);
}

}  // namespace
}  // namespace orva
