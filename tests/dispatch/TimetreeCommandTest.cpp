// The timetree commands without a likelihood model, with a scripted host: the rate-ratio box,
// the refusals of bad input before any thread starts, RelTime and CorrTest on the branch lengths
// of a Newick file, RelTime LS on sequence data, and the rooting of the user tree on its outgroup.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MActiveDataState.h"
#include "core/EOrvaError.h"
#include "data/MOtuInfo.h"
#include "dispatch/MNexusWriter.h"
#include "dispatch/MRunRegistry.h"
#include "dispatch/MRunningAnalyses.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/timetree/MCorrTest.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "engines/timetree/threads/MRelTimeBLenThreads.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/dispatch/FakeCommandHost.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// The lengths are near a clock without fitting it exactly: from the root to A it is 0.1 + 0.1 +
// 0.1 + 0.1 = 0.4, to C 0.25 + 0.1 + 0.1 = 0.45. E and F form one side of the root, which suits
// them as outgroup.
const char* const kSixTree = "((((A:0.1,B:0.12):0.1,C:0.25):0.1,D:0.3):0.1,(E:0.2,F:0.22):0.2);";

// A folder of its own per test, removed afterwards.
class TTimetreeFiles {
 public:
  // The process number keeps test programs that run at the same time out of each other's folders.
  // Tests within one process share the name, so each has to remove its folder before the next
  // begins.
  TTimetreeFiles() : FDir(fs::temp_directory_path() / ("orva_timetree_cmd_" + std::to_string(::getpid()))) {
    fs::create_directories(FDir);
  }
  // The overload with an error code is used because an exception that leaves a destructor would
  // end the program.
  ~TTimetreeFiles() {
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  // Returns the full path, ready for a request. A second call with the same name overwrites the
  // file, which the tests use to change the groups file between cases.
  std::string Write(const std::string& Name, const std::string& Text) const {
    const fs::path p = FDir / Name;
    // The stream is a temporary that closes at the end of this statement, so the text is written
    // out before the path is returned.
    std::ofstream(p) << Text;
    return p.string();
  }

 private:
  fs::path FDir;
};

// The host of the branch-length commands: no active data.
class FakeBLenHost : public testing::FakeCommandHost {
 public:
  // Without active data a command has to take everything it needs from the files in its request.
  TD_InputSeqData* ActiveSeqData() override { return nullptr; }
  // Accepts the options as they stand, so no preferences dialog comes between the request and the
  // run.
  bool GetAnalysisOptions(TAnalysisInfo&, TDistTreeDlgOption) override { return true; }
};

// Runs the branch-length command on a headless main thread until its run has been handled.
void RunBLens(FakeBLenHost& Host, TDistTreeDlgOption Operation, TProcessPack& Request) {
  InstallNexusTimetreeWriter();
  InstallTimeTreeValidator();
  // Stands in for the main thread to which a run reports its end, so it has to live until the wait
  // below is over.
  THeadlessMainThread main;
  // The observer is shared by the whole process. The host replaces it before the command starts,
  // so that no early event is missed, and the previous one returns after the wait.
  IAnalysisRunObserver* previous = SetAnalysisRunObserver(&Host);
  ProcessRelTimeBLensCommand(Operation, Request, Host);
  // Without this wait the checks could run before the worker thread has delivered its result to
  // the host.
  WaitForAnalysisRuns();
  SetAnalysisRunObserver(previous);
}

TEST(TimetreeCommand, RateRatioBoxAsksAgainOutsideFiveToHundred) {
  TTimetreeFiles files;
  const std::string tree = files.Write("six.nwk", kSixTree);
  const std::string groups = files.Write("six.txt", "E=outgroup\nF=outgroup\n");
  struct TCase {
    std::vector<std::string> Answers;
    // How often the box must appear. Each refused answer costs one more turn, so 4.99, 100.01, 5
    // makes three. When the script has run out, the next question counts as cancelled: 4.99 alone
    // gives two turns and an empty script gives one.
    int Asked;
    double Ratio;  // 0: cancelled, nothing runs
  } cases[] = {
      {{"4.99", "100.01", "5"}, 3, 5},
      {{"100"}, 1, 100},
      {{"twenty", "", "37.5"}, 3, 37.5},
      {{"4.99"}, 2, 0},
      {{}, 1, 0},
  };
  for (const TCase& c : cases) {
    FakeBLenHost host;
    host.InputAnswers = {c.Answers.begin(), c.Answers.end()};
    testing::FakeUserDialogs dialogs;
    TProcessPack request;
    request.TreeFile = tree;
    request.GroupsFile = groups;
    RunBLens(host, dtdoRelTimeBLens, request);
    const std::string label = c.Answers.empty() ? "cancelled" : c.Answers.back();
    EXPECT_EQ(host.InputsAsked, c.Asked) << label;
    ASSERT_FALSE(host.Prompts.empty());
    // The fake host joins the title, the question and the proposed value 20 with bars.
    EXPECT_EQ(host.Prompts[0], "Maximum Relative Rate Ratio|Please provide a number between 5 and 100|20");
    if (c.Ratio == 0) {
      // Cancelling is silent: no thread starts and no message appears, unlike the refusals of bad
      // files.
      EXPECT_TRUE(host.Threads.empty()) << label;
      EXPECT_TRUE(dialogs.Shown.empty()) << label;
      continue;
    }
    // Any message is reported with its text before the next assertion ends the test, so the log
    // says why no explorer was opened.
    for (const auto& m : dialogs.Shown) ADD_FAILURE() << label << ": " << m.Text;
    ASSERT_EQ(host.Explorers.size(), 1u) << label;
    const TAnalysisInfo& info = *host.Explorers[0]->Info;
    EXPECT_DOUBLE_EQ(info.MaxRateRatio, c.Ratio);
    EXPECT_EQ(info.ClockType, ctLocal);
    EXPECT_FALSE(info.RelTimeNodeTable.empty());
  }
}

TEST(TimetreeCommand, BadInputStartsNoThread) {
  TTimetreeFiles files;
  const std::string good = files.Write("six.nwk", kSixTree);
  const std::string groups = files.Write("six.txt", "E=outgroup\nF=outgroup\n");
  struct TCase {
    const char* Label;
    // A missing file is made by adding .none to the path of a file that was written. Where a
    // message names the path, Write is called again with the same name, which gives the same path.
    std::string Tree, Groups, Calibrations;
    std::string Message;
  } cases[] = {
      {"not Newick", files.Write("bad.nwk", "((A,B),(C;"), "", "",
       "ORVA encountered a problem importing the newick file; it may not be a valid newick standard file."},
      {"no tree file", "", "", "",
       "ORVA encountered a problem importing the newick file; it may not be a valid newick standard file."},
      {"no branch lengths", files.Write("plain.nwk", "((((A,B),C),D),(E,F));"), "", "",
       "ORVA did not find branch lengths in the newick file that was specified and therefore cannot complete the "
       "RelTime calculation."},
      {"groups file bad", good, files.Write("bad.txt", "E\n"), "",
       "Failed to load group information. Please check the format of the " + files.Write("bad.txt", "E\n") + " file"},
      {"groups file missing", good, files.Write("gone.txt", "") + ".none", "",
       "Failed to load group information. Please check the format of the " + files.Write("gone.txt", "") + ".none file"},
      {"calibrations missing", good, groups, files.Write("gone.cal", "") + ".none", "Failed to load calibration file"},
  };
  for (const TCase& c : cases) {
    FakeBLenHost host;
    // A valid ratio is at hand, so a refusal can only come from the files.
    host.InputAnswers = {"20"};
    testing::FakeUserDialogs dialogs;
    TProcessPack request;
    request.TreeFile = c.Tree;
    request.GroupsFile = c.Groups;
    request.CalibrationFile = c.Calibrations;
    RunBLens(host, dtdoRelTimeBLens, request);
    EXPECT_TRUE(host.Threads.empty()) << c.Label;
    EXPECT_TRUE(host.Explorers.empty()) << c.Label;
    // A refusal must leave nothing registered. A run or an analysis still counted here would look
    // as if it were going on after the command had ended.
    EXPECT_EQ(PendingAnalysisRuns(), 0) << c.Label;
    EXPECT_EQ(RunningAnalyses().NumSingleThreadedMLAnalyses(), 0) << c.Label;
    // Exactly one message: the first problem ends the command, and no second one follows from it.
    ASSERT_EQ(dialogs.Shown.size(), 1u) << c.Label;
    EXPECT_EQ(dialogs.Shown[0].Text, c.Message) << c.Label;
  }
}

// The groups file's outgroup marks the tree's taxa before the tree is rooted on it; one a
// timetree cannot be rooted on is refused before any thread starts. Calibrations are checked
// against the run's taxa; the rate correlation test takes none and runs as without them.
TEST(TimetreeCommand, BranchLengthRunsTakeTheGroupsFilesOutgroup) {
  TTimetreeFiles files;
  // The root is next to A, with E and F at the far end, so an outgroup of E and F needs a real
  // move of the root and not just a mark.
  const std::string elsewhere = files.Write("elsewhere.nwk", "(A:0.1,(B:0.1,(C:0.1,(D:0.1,(E:0.1,F:0.12):0.1):0.1):0.1):0.1);");
  // In the file A and B meet only at the root. Rooted on E and F the tree becomes
  // ((((A,B),C),D),(E,F)), where they are a pair, so this calibration has a node of its own.
  const std::string ab = files.Write("ab.cal", "!MRCA='ab' TaxonA='A' TaxonB='B' MinTime=10 MaxTime=20;\n");
  struct TCase {
    const char* Label;
    TDistTreeDlgOption Operation;
    std::string Groups, Calibrations;
    // Taxa are numbered in the order of the file, A as 0 to F as 5. The list stays empty for the
    // correlation test, which shows no tree to read the marks from.
    std::vector<int> Outgroup;  // taxa marked in the shown tree
    std::string Refusal;        // empty: a result is shown
  } cases[] = {
      {"one taxon", dtdoRelTimeBLens, "F=outgroup\n", "", {5}, ""},
      {"a clade of two", dtdoRelTimeBLens, "E=outgroup\nF=outgroup\n", "", {4, 5}, ""},
      {"divergence time", dtdoRelTimeBLens, "E=outgroup\nF=outgroup\n", ab, {4, 5}, ""},
      {"corrtest with calibrations", dtdoCorrTestBlens, "E=outgroup\nF=outgroup\n", ab, {}, ""},
      {"not a clade", dtdoRelTimeBLens, "A=outgroup\nE=outgroup\n", "", {},
       "The outgroup (A, E) is not a clade of the tree: its taxa must be all the taxa on one side of a branch."},
      {"every taxon", dtdoCorrTestBlens, "A=outgroup\nB=outgroup\nC=outgroup\nD=outgroup\nE=outgroup\nF=outgroup\n", "",
       {}, "The outgroup (A, B, C, D, E, F) holds every taxon of the tree; the ingroup needs at least two."},
  };
  for (const TCase& c : cases) {
    FakeBLenHost host;
    host.InputAnswers = {"20"};
    testing::FakeUserDialogs dialogs;
    TProcessPack request;
    request.TreeFile = elsewhere;
    // The same file is overwritten for each case, so only the last groups written can be read.
    request.GroupsFile = files.Write("groups.txt", c.Groups);
    request.CalibrationFile = c.Calibrations;
    RunBLens(host, c.Operation, request);
    EXPECT_EQ(PendingAnalysisRuns(), 0) << c.Label;
    // Both refusals come from the rooting, after all files were read, and still before a thread
    // exists.
    if (!c.Refusal.empty()) {
      EXPECT_TRUE(host.Threads.empty()) << c.Label;
      ASSERT_EQ(dialogs.Shown.size(), 1u) << c.Label;
      EXPECT_EQ(dialogs.Shown[0].Text, c.Refusal) << c.Label;
      continue;
    }
    for (const auto& m : dialogs.Shown) ADD_FAILURE() << c.Label << ": " << m.Text;
    ASSERT_EQ(host.Threads.size(), 1u) << c.Label;
    // The correlation test ends on a result page, so the checks on the explorer's tree below do
    // not apply to it. The case with calibrations must give the same page as a run without them.
    if (c.Operation == dtdoCorrTestBlens) {
      EXPECT_NE(host.Threads[0].find("TCorrTestBlenThread"), std::string::npos) << c.Label;
      EXPECT_EQ(host.Pages.Pages, std::vector<std::string>{"CorrTestBLen"}) << c.Label;
      continue;
    }
    ASSERT_EQ(host.Explorers.size(), 1u) << c.Label;
    const TAnalysisInfo& info = *host.Explorers[0]->Info;
    EXPECT_EQ(info.HasCalibrations(), !c.Calibrations.empty()) << c.Label;
    const TTreeData& tree = *info.MyOriTreeList->Items(0);
    // The marks are gathered from all taxa in rising order, so a mark too many fails the
    // comparison just as a missing one does.
    std::vector<int> marked;
    for (int i = 0; i < tree.NoOfOTUs(); ++i)
      if (tree.IsOutgroupMember(i)) marked.push_back(i);
    EXPECT_EQ(marked, c.Outgroup) << c.Label;
  }
}

TEST(TimetreeCommand, CorrTestOnBranchLengthsReachesItsPage) {
  TTimetreeFiles files;
  FakeBLenHost host;
  host.InputAnswers = {"20"};
  testing::FakeUserDialogs dialogs;
  TProcessPack request;
  request.TreeFile = files.Write("six.nwk", kSixTree);
  request.GroupsFile = files.Write("six.txt", "E=outgroup\nF=outgroup\n");
  RunBLens(host, dtdoCorrTestBlens, request);
  for (const auto& m : dialogs.Shown) ADD_FAILURE() << m.Text;
  ASSERT_EQ(host.Threads.size(), 1u);
  // The recorded text is searched for the class name and not compared as a whole, because it may
  // hold more than the bare name.
  EXPECT_NE(host.Threads[0].find("TCorrTestBlenThread"), std::string::npos);
  ASSERT_EQ(host.Pages.Pages, std::vector<std::string>{"CorrTestBLen"});
  // The page must also have been handed the test itself, not merely opened under its name.
  ASSERT_TRUE(host.Pages.Test);
  EXPECT_TRUE(host.Explorers.empty());
}

TEST(TimetreeCommand, TerminatorRefusesOtherOperations) {
  FakeBLenHost host;
  for (TDistTreeDlgOption op : {dtdoNJTree, dtdoMLTree, dtdoPairwiseDist}) {
    try {
      // The constructor has to throw; if it returns, the next line reports which operation was let
      // through.
      TRelTimeTerminator t(op, TRelTimeTerminator::rhRelTimeBLen, host);
      ADD_FAILURE() << DistTreeDlgOptionName(op) << " accepted";
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), "Developer Error: Invalid operation supplied to TRelTimeTerminator");
    }
  }
  // The six operations are accepted with one and the same handler, the correlation tests included.
  // The constructor checks the operation alone and does not match it with the handler, which stays
  // the caller's task.
  for (TDistTreeDlgOption op : {dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS, dtdoCalTest, dtdoCorrTestBlens, dtdoCorrTestML})
    EXPECT_NO_THROW(TRelTimeTerminator(op, TRelTimeTerminator::rhRelTimeLS, host)) << DistTreeDlgOptionName(op);
}

// A stopped rate-correlation test shows nothing, a failed one says why; neither reaches the page,
// and the terminator lets its run go.
TEST(TimetreeCommand, StoppedOrFailedCorrTestShowsNoResult) {
  struct TCase {
    const char* Label;
    bool Cancelled;
    std::string Failure;
    std::string Message;
  } cases[] = {
      {"stopped", true, "none", ""},
      {"failed", false, "EOrvaError", "The tree has too few taxa for the test."},
  };
  for (const TCase& c : cases) {
    FakeBLenHost host;
    testing::FakeUserDialogs dialogs;
    // No thread is started here: the thread object is filled in by hand and passed to
    // OnThreadDone, so that the stopped and the failed ending can be set exactly.
    TRelTimeTerminator terminator(dtdoCorrTestBlens, TRelTimeTerminator::rhCorrTest, host);
    // The run has to be set first, because the thread takes its analysis info from it two lines
    // below.
    terminator.SetRun(TAnalysisRun::Create(nullptr, dtdoCorrTestBlens, "", ""));
    TCorrTestBlenThread thread;
    thread.SetAnalysisInfo(terminator.Run()->Info.get());
    thread.IsCancelled = c.Cancelled;
    thread.ExceptionName = c.Failure;
    // The word none stands for no exception, in the name as well as in the message.
    thread.ExceptionMessage = c.Message.empty() ? "none" : c.Message;
    // In the stopped case this is true although the run was cancelled, so the terminator must look
    // at the cancel flag before it trusts the success flag.
    thread.IsSuccess = c.Failure == "none";
    // A test object is present in both cases, so an empty page list cannot be put down to a
    // missing result.
    thread.CorrTest = std::make_unique<TCorrelationTest>(nullptr, nullptr, nullptr, nullptr);
    terminator.OnThreadDone(thread);
    EXPECT_TRUE(host.Pages.Pages.empty()) << c.Label;
    // The terminator must let go of its run after a stop or a failure too; otherwise the run would
    // stay alive for as long as the terminator does.
    EXPECT_EQ(terminator.Run(), nullptr) << c.Label;
    if (c.Message.empty()) {
      EXPECT_TRUE(dialogs.Shown.empty()) << c.Label;
    } else {
      ASSERT_EQ(dialogs.Shown.size(), 1u) << c.Label;
      EXPECT_EQ(dialogs.Shown[0].Text, c.Message) << c.Label;
    }
  }
}

// Rooted on (E, F) the tree's root separates them from the rest, and each internal node comes
// after both its children. An outgroup that is no clade of the tree, or holds every taxon, is
// refused with its taxa named.
TEST(TimetreeCommand, UserTreeIsRootedOnItsOutgroup) {
  const std::vector<std::string> ef = {"E", "F"}, all = {"A", "B", "C", "D", "E", "F"};
  struct TCase {
    const char* Newick;
    // A reference, so the two lists above must outlive this table.
    const std::vector<std::string>& Outgroup;
    std::string Refusal;  // empty: rooted
  } cases[] = {
      {"(A:0.1,(B:0.1,(C:0.1,(D:0.1,(E:0.1,F:0.1):0.1):0.1):0.1):0.1);", ef, ""},
      {"((E:0.1,F:0.1):0.1,((A:0.1,B:0.1):0.1,(C:0.1,D:0.1):0.1):0.1);", ef, ""},
      {"((A:0.1,E:0.2):0.1,((B:0.1,F:0.2):0.1,(C:0.1,D:0.1):0.1):0.1);", ef,
       "The outgroup (E, F) is not a clade of the tree: its taxa must be all the taxa on one side of a branch."},
      {"((E:0.1,F:0.1):0.1,((A:0.1,B:0.1):0.1,(C:0.1,D:0.1):0.1):0.1);", all,
       "The outgroup (E, F, A, B, C, D) holds every taxon of the tree; the ingroup needs at least two."},
  };
  for (const TCase& c : cases) {
    const char* newick = c.Newick;
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(newick, nullptr));
    // The marks are set on the imported list before it is assigned to the analysis, so they have
    // to travel with the copy.
    list.SetOutgroupMembers(c.Outgroup);
    TAnalysisInfo info;
    info.SetMyOriTreeList(std::make_unique<TTreeList>());
    info.MyOriTreeList->Assign(list);
    // The message names the taxa in the order of the tree and not of the request: the last case
    // asks for A to F and is told E, F, A, B, C, D.
    if (!c.Refusal.empty()) {
      try {
        RootUserTreeOnOutgroup(info);
        ADD_FAILURE() << newick << " rooted";
      } catch (const EOrvaError& e) {
        EXPECT_EQ(e.Message(), c.Refusal) << newick;
      }
      continue;
    }
    RootUserTreeOnOutgroup(info);
    const TTreeData& tree = *info.MyOriTreeList->Items(0);
    const int n = tree.NoOfOTUs();
    const auto nodes = tree.NodeArray();
    // Entry k is node n + k, so a child below that number stands before its parent. Code that goes
    // through the array once from the front relies on this, and it makes the last entry, n - 2,
    // the root.
    for (int k = 0; k < n - 1; ++k) {
      EXPECT_LT(nodes[static_cast<std::size_t>(k)].des1, n + k) << newick;
      EXPECT_LT(nodes[static_cast<std::size_t>(k)].des2, n + k) << newick;
    }
    // One child of the root holds exactly the outgroup.
    const auto& root = nodes[static_cast<std::size_t>(n - 2)];
    // The lambda gets itself as an argument because it cannot name itself while its type is being
    // deduced. A number below n is a taxon; any other is an internal node, whose two sides are
    // joined. It ends because children have smaller numbers than their parent.
    auto tips = [&](int v, auto&& self) -> std::vector<int> {
      if (v < n) return {v};
      auto a = self(nodes[static_cast<std::size_t>(v - n)].des1, self);
      auto b = self(nodes[static_cast<std::size_t>(v - n)].des2, self);
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    const std::vector<int> left = tips(root.des1, tips), right = tips(root.des2, tips);
    // Rooted rightly, the six taxa fall into two and four, so the smaller side must be the
    // outgroup. A split of three and three would take the right side and fail the size check.
    const std::vector<int>& small = left.size() < right.size() ? left : right;
    ASSERT_EQ(small.size(), 2u) << newick;
    for (int t : small) EXPECT_TRUE(tree.IsOutgroupMember(t)) << newick << " taxon " << t;
  }
}

// ---- RelTime LS on sequence data ----

const std::vector<std::string> kLSSeqs = {
    "ACGTACGTAACCGGTTACGTTGCAACGTTGCAACACGTTGCA", "ACGTACGAAACCGGTTACGTTGCAACGTAGCAACACGTTGCA",
    "ACGAACGTAACCGCTTACGTTGCTACGTTGCAGCACGATGCA", "TCGTACGTAACCGGTAACGTAGCAACCTTGCAACACGTAGCT",
    "TCGTACGTTACCGGTAACGTAGCAACCTTGGAACTCGTAGCT", "TCGAACGTTACCGGTAACCTAGCAACCTTGGAATTCGAAGCT"};

// RelTime LS through the dispatcher with the real preferences (Jukes-Cantor, complete deletion)
// on active data of six taxa; the user tree comes from the script, a bootstrap is added to the
// chosen options when asked for (the preferences of this analysis offer none).
class FakeLSHost : public testing::FakeCommandHost {
 public:
  bool Bootstrap = false;
  // The tree has no branch lengths, so LS has to work them out from the sequences. E and F already
  // form one side of the root.
  std::string Tree = "((((A,B),C),D),(E,F));";
  bool GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation) override {
    // The base interface is named outright to pass over the scripted host between the two classes
    // and run the real preferences. The bootstrap is added only after they have been accepted.
    if (!ICommandHost::GetAnalysisOptions(Info, Operation)) return false;
    if (Bootstrap && Info.MyTreePack) Info.MyTreePack->AddTreeType(ttBootstrap);
    return true;
  }
  bool LoadUserTreeFile(TAnalysisInfo& Info, TDistTreeDlgOption, bool, TTreeType) override {
    // The tree is handed over as Newick text, and true says that the user chose one.
    Info.UserTreeNewick = Tree;
    return true;
  }
};

TEST(TimetreeCommand, RelTimeLSFromSequences) {
  // The writer has to be in place before the first run, since the last check asks for a filled
  // TimetreeNexusText.
  InstallNexusTimetreeWriter();
  TTimetreeFiles files;
  struct TCase {
    const char* Label;
    bool Outgroup, Bootstrap;
    std::string Calibrations;
    std::string Message;  // empty: the timetree is shown
  } cases[] = {
      {"plain", true, false, "", ""},
      {"no outgroup", false, false, "", "The timetree analysis requires that an outgroup be defined"},
      {"bootstrap", true, true, "",
       "Bootstrap variance estimation is not yet implemented for LS Reltime analysis. Try running the analysis without "
       "bootstrap"},
      {"tip dates only", true, false, files.Write("tips.cal", "!Taxon='A' Time=2000;\n!Taxon='B' Time=1990;\n"),
       "not implemented"},
      {"divergence times", true, false, files.Write("div.cal", "!MRCA='ab' TaxonA='A' TaxonB='B' MinTime=10 MaxTime=20;\n"),
       ""},
      {"calibrations that do not parse", true, false, files.Write("bad.cal", "!MRCA='ab' TaxonA='A' MinTime=ten;\n"),
       "Failed to load calibrations: Minimum time was not a valid number format.   Error on line#1"},
  };
  for (const TCase& c : cases) {
    std::vector<testing::TTaxonSpec> taxa;
    // The taxa are named A to F by their index, which matches the names in the user tree and the
    // calibration files.
    for (int i = 0; i < 6; ++i) taxa.push_back({std::string(1, static_cast<char>('A' + i)), kLSSeqs[static_cast<std::size_t>(i)]});
    SetD_InputSeqData(testing::MakeRefreshedSeqData(taxa, true));
    TActiveDataState active;
    // Taxa 4 and 5 are E and F. Here the outgroup comes from the sequence data, not from a groups
    // file as in the branch-length tests.
    D_InputSeqData()->OtuInfos->Otu(4)->IsOutgroup = c.Outgroup;
    D_InputSeqData()->OtuInfos->Otu(5)->IsOutgroup = c.Outgroup;
    FakeLSHost host;
    host.Bootstrap = c.Bootstrap;
    host.Choices = {{"Model/Method", "Jukes-Cantor model"},
                    {"Gaps/Missing Data Treatment", "Complete deletion"},
                    {"User Tree File", files.Write("ls.nwk", host.Tree)}};
    testing::FakeUserDialogs dialogs;
    TProcessPack request;
    // The request goes through the dispatcher by its process type, so choosing the command is
    // tested along with the analysis.
    request.AddProcessType(ppRelTimeLS);
    request.CalibrationFile = c.Calibrations;
    host.Perform(request);
    // The data are taken away once Perform has returned and before the first check, because a
    // failed assertion leaves the test at once and would leave them active for the next one.
    SetD_InputSeqData(nullptr);
    EXPECT_EQ(PendingAnalysisRuns(), 0) << c.Label;
    // Each refusal happens before the thread: a missing outgroup, a bootstrap, sample times and a
    // calibration file that cannot be read all end with a single message and no explorer.
    if (!c.Message.empty()) {
      EXPECT_TRUE(host.Threads.empty()) << c.Label;
      EXPECT_TRUE(host.Explorers.empty()) << c.Label;
      ASSERT_EQ(dialogs.Shown.size(), 1u) << c.Label;
      EXPECT_EQ(dialogs.Shown[0].Text, c.Message) << c.Label;
      continue;
    }
    for (const auto& m : dialogs.Shown) ADD_FAILURE() << c.Label << ": " << m.Text;
    ASSERT_EQ(host.Threads.size(), 1u) << c.Label;
    EXPECT_NE(host.Threads[0].find("TRelTimeLSThread"), std::string::npos) << c.Label;
    ASSERT_EQ(host.Explorers.size(), 1u) << c.Label;
    const TAnalysisInfo& info = *host.Explorers[0]->Info;
    // The finished analysis must carry a local clock and a rooted tree. Calibrations are there
    // exactly when the case gave a file, so the plain run also shows that none are left from
    // another case.
    EXPECT_EQ(info.ClockType, ctLocal) << c.Label;
    EXPECT_TRUE(info.MyOriTreeList->isRooted) << c.Label;
    EXPECT_EQ(info.HasCalibrations(), !c.Calibrations.empty()) << c.Label;
    EXPECT_FALSE(info.TimetreeNexusText.empty()) << c.Label;
  }
}

}  // namespace
}  // namespace orva
