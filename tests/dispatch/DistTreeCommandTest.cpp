// The distance-tree road as a menu action drives it: the request through the dispatcher and the
// real router, the scripted host answering, the display's explorer checked; the replicate check
// and the tree-file opening of the display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "analysis/options/MActiveDataState.h"
#include "analysis/options/MDistPack.h"
#include "engines/distance/MSeqDistBase.h"
#include "core/MErrorMessages.h"
#include "data/MD_InputDistData.h"
#include "dispatch/MResultDisplay.h"
#include "dispatch/MRunningAnalyses.h"
#include "dispatch/ProcessTreeCmds.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/dispatch/FakeCommandHost.h"
#include "tests/dispatch/TreeSplits.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

// N related sequences of M sites: a random ancestor with a few changes per taxon.
std::vector<testing::TTaxonSpec> Related(int N, int M, unsigned Seed) {
  std::mt19937 rng(Seed);
  std::string root;
  for (int s = 0; s < M; ++s) root += "ACGT"[rng() % 4];
  std::vector<testing::TTaxonSpec> taxa;
  for (int i = 0; i < N; ++i) {
    std::string s = root;
    for (int k = 0; k < M / 8; ++k) s[rng() % M] = "ACGT"[rng() % 4];
    taxa.push_back({"t" + std::to_string(i + 1), s});
  }
  return taxa;
}

// Tree is the user tree of File with its least-squares lengths for D: the same splits, and for
// each split the residuals d - p of the pairs it separates sum to zero (the normal equations).
void ExpectLeastSquaresOnUserTree(const TTreeData& Tree, const PDistanceMatrix& D, const std::string& File) {
  TTreeList user;
  std::vector<std::string> names;
  for (int i = 0; i < Tree.NoOfOTUs(); ++i) names.push_back("t" + std::to_string(i + 1));
  ASSERT_TRUE(user.ImportFromNewickFile(File, &names));
  const std::map<std::string, double> splits = testing::SplitLengths(Tree);
  std::vector<std::string> shape, want;
  for (const auto& [s, v] : splits) shape.push_back(s);
  for (const auto& [s, v] : testing::SplitLengths(*user.Items(0))) want.push_back(s);
  ASSERT_EQ(shape, want);
  const std::size_t n = names.size();
  const auto separates = [](const std::string& s, std::size_t i, std::size_t j) { return s[i] != s[j]; };
  for (const auto& [e, length] : splits) {
    double residual = 0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < i; ++j) {
        if (!separates(e, i, j)) continue;
        double p = 0;
        for (const auto& [s, v] : splits)
          if (separates(s, i, j)) p += v;
        residual += D[i][j] - p;
      }
    EXPECT_NEAR(residual, 0.0, 1e-10) << e << " " << length;
  }
}

// Eight taxa evolved along ((((t1,t2),t3),t4),((t5,t6),(t7,t8))), M/12 changes per branch, so
// every least-squares length on that tree is positive.
std::vector<testing::TTaxonSpec> AlongUserTree(int M, unsigned Seed) {
  std::mt19937 rng(Seed);
  const auto change = [&](std::string s) {
    for (int k = 0; k < M / 12; ++k) s[rng() % static_cast<unsigned>(M)] = "ACGT"[rng() % 4];
    return s;
  };
  std::string root;
  for (int s = 0; s < M; ++s) root += "ACGT"[rng() % 4];
  const std::string a = change(root), b = change(root), a1 = change(a), a2 = change(a1), b1 = change(b),
                    b2 = change(b);
  const std::string tips[] = {change(a2), change(a2), change(a1), change(a), change(b1), change(b1), change(b2), change(b2)};
  std::vector<testing::TTaxonSpec> taxa;
  for (int i = 0; i < 8; ++i) taxa.push_back({"t" + std::to_string(i + 1), tips[i]});
  return taxa;
}

class DistTreeCommandTest : public ::testing::Test {
 protected:
  void Activate(int N, int M = 120) { SetD_InputSeqData(testing::MakeRefreshedSeqData(Related(N, M, 7))); }
  void TearDown() override { SetD_InputSeqData(nullptr); }
  void Run(std::vector<TProcessType> Types, std::vector<std::pair<std::string, std::string>> Choices) {
    TProcessPack request;
    for (TProcessType t : Types) request.AddProcessType(t);
    Host.Choices = std::move(Choices);
    Host.Perform(request);
  }
  TActiveDataState ActiveData;
  testing::FakeCommandHost Host;
  testing::FakeUserDialogs Dialogs;
};

TEST_F(DistTreeCommandTest, TreesReachTheExplorerRootedAsTheirMethod) {
  struct TCase {
    TProcessType Method;
    std::vector<std::pair<std::string, std::string>> Choices;
    bool Rooted;
    std::string StatsName;
    double MaxStats;
  };
  std::vector<TCase> cases = {
      {ppNJ, {}, false, "", -1},
      {ppUPGMA, {}, true, "", -1},
      {ppME, {}, false, "", -1},
      {ppNJ, {{"Test of Phylogeny", "Interior-branch test"}, {"No. of Bootstrap Replications", "50"}}, false, "CP value", 100},
      {ppNJ, {{"Test of Phylogeny", "Bootstrap method"}, {"No. of Bootstrap Replications", "50"}}, false, "Bootstrap value", 50},
  };
  const std::string userTree = (std::filesystem::temp_directory_path() /
                                ("orva_dist_seq_" + std::to_string(::getpid()) + ".nwk")).string();
  std::ofstream(userTree) << "((((t1,t2),t3),t4),((t5,t6),(t7,t8)));\n";
  cases.push_back({ppLeastSquares, {{"User Tree File", userTree}}, false, "", -1});
  for (const TCase& c : cases) {
    const bool ols = c.Method == ppLeastSquares;
    if (ols)
      SetD_InputSeqData(testing::MakeRefreshedSeqData(AlongUserTree(240, 11)));
    else
      Activate(8);
    Host.Explorers.clear();
    Dialogs.Shown.clear();
    Run(ols ? std::vector<TProcessType>{ppAnalyzeUserTree, ppLeastSquares} : std::vector<TProcessType>{ppInfer, c.Method},
        c.Choices);
    const std::string what = ProcessTypeName(c.Method) + (c.StatsName.empty() ? "" : " " + c.StatsName);
    EXPECT_TRUE(Dialogs.Shown.empty()) << what << ": " << (Dialogs.Shown.empty() ? "" : Dialogs.Shown[0].Text);
    ASSERT_NE(Host.LastExplorer(), nullptr) << what;
    TAnalysisInfo& info = *Host.LastExplorer()->Info;
    const TTreeList& list = *info.MyOriTreeList;
    ASSERT_EQ(list.Count(), 1) << what;
    EXPECT_EQ(list.isRooted, c.Rooted) << what;
    EXPECT_EQ(list.StatsName, c.StatsName) << what;
    EXPECT_DOUBLE_EQ(list.MaxStats, c.MaxStats) << what;
    EXPECT_EQ(list.OTUNames.front(), "t1") << what;
    // The distances kept for the explorer: exactly symmetric, zero diagonal; NJ and UPGMA alone
    // keep the lower triangle they read (no square made).
    ASSERT_NE(info.MyD, nullptr) << what;
    const PDistanceMatrix& d = *info.MyD;
    const bool lower = (c.Method == ppNJ || c.Method == ppUPGMA) && c.StatsName.empty();
    ASSERT_EQ(d.size(), 8u) << what;
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(d[i].size(), lower ? i + 1 : 8u) << what;
      EXPECT_EQ(d[i][i], 0.0) << what;
      for (std::size_t j = 0; j < i; ++j) {
        EXPECT_GT(d[i][j], 0.0) << what;
        if (!lower) {
          EXPECT_EQ(d[i][j], d[j][i]) << what;
        }
      }
    }
    EXPECT_FALSE(RunningAnalyses().MultithreadedCalcIsRunning()) << what;
    EXPECT_EQ(PendingAnalysisRuns(), 0) << what;
    if (ols) ExpectLeastSquaresOnUserTree(*list.Items(0), *info.MyD, userTree);
  }
  std::remove(userTree.c_str());
}

TEST_F(DistTreeCommandTest, TooFewTaxaAreRefusedBeforeAnyDistanceAndNothingStarts) {
  for (const auto& [test, message] : std::vector<std::pair<std::string, std::string>>{
           {"Bootstrap method", "At least four taxa are needed for bootstrapping."},
           {"Interior-branch test", "At least four taxa are needed for the CP Test."}}) {
    Activate(3);
    Dialogs.Shown.clear();
    Run({ppInfer, ppNJ}, {{"Test of Phylogeny", test}, {"No. of Bootstrap Replications", "50"}});
    ASSERT_EQ(Dialogs.Shown.size(), 1u) << test;
    EXPECT_EQ(Dialogs.Shown[0].Text, message);
    EXPECT_EQ(Dialogs.Shown[0].HelpContext, HC_Too_Few_Taxa);
    EXPECT_TRUE(Host.Threads.empty());
    EXPECT_TRUE(Host.Explorers.empty());
  }
}

TEST_F(DistTreeCommandTest, ABootstrapWaitsForTheRunningMultithreadedCalculation) {
  Activate(6);
  {
    TRunMark other = RunningAnalyses().Raise(rrMultithreaded);
    Run({ppInfer, ppNJ}, {{"Test of Phylogeny", "Bootstrap method"}, {"No. of Bootstrap Replications", "50"}});
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text.rfind("Bootstrap analyses are multi-threaded but another multi-threaded", 0), 0u);
    EXPECT_TRUE(Host.Threads.empty());
    EXPECT_TRUE(RunningAnalyses().MultithreadedCalcIsRunning());  // the other run's entry stays
  }
  EXPECT_FALSE(RunningAnalyses().MultithreadedCalcIsRunning());
  Dialogs.Shown.clear();
  Run({ppInfer, ppNJ}, {{"Test of Phylogeny", "Bootstrap method"}, {"No. of Bootstrap Replications", "50"}});
  EXPECT_TRUE(Dialogs.Shown.empty());
  EXPECT_EQ(Host.Threads.size(), 1u);
  EXPECT_NE(Host.LastExplorer(), nullptr);
}

TEST_F(DistTreeCommandTest, CancelledPreferencesEndQuietly) {
  Activate(6);
  Host.PrefsResults = {mrCancel};
  Run({ppInfer, ppNJ}, {});
  EXPECT_TRUE(Dialogs.Shown.empty());
  EXPECT_TRUE(Host.Threads.empty());
  EXPECT_TRUE(Host.Explorers.empty());
}

// Distance data of N taxa as the reader leaves them: row i holds the taxon's distances to all,
// From(i, j) the value stored in row i for taxon j.
std::unique_ptr<TD_InputDistdata> DistanceData(int N, const std::function<double(int, int)>& From) {
  auto d = std::make_unique<TD_InputDistdata>();
  d->NoOfTaxa = N;
  d->OtuInfos = std::make_unique<TAllOtuInfo>();
  d->OtuInfos->SetNoOfOtus(N);
  for (int i = 0; i < N; ++i) {
    auto o = std::make_unique<TOtuInfo>();
    o->Id = i;
    o->Name = "d" + std::to_string(i + 1);
    o->IsUsed = true;
    std::vector<double> row(static_cast<std::size_t>(N), 0.0);
    for (int j = 0; j < N; ++j)
      if (j != i) row[static_cast<std::size_t>(j)] = From(i, j);
    d->SetTaxonDistances(*o, std::move(row));
    d->OtuInfos->SetOtu(i, std::move(o));
  }
  d->Initialize();
  return d;
}

// With a taxon left out, NJ and UPGMA read a lower triangle of the used taxa (a new one, not the
// data's), holding exactly their distances.
TEST_F(DistTreeCommandTest, DistanceMatrixTreeOfSomeTaxaReadsTheirOwnTriangle) {
  const auto lower = [](int i, int j) { return std::abs(i - j) / 10.0 + 0.01 * ((i * 7 + j * 3) % 5); };
  for (const TProcessType method : {ppNJ, ppUPGMA}) {
    auto data = DistanceData(8, [&](int i, int j) { return lower(std::max(i, j), std::min(i, j)); });
    data->OtuInfos->Otu(3)->IsUsed = false;
    SetD_InputDistData(std::move(data));
    const PDistanceMatrix* dataLower = D_InputDistData()->SharedLowerTriangle().get();
    Host.Explorers.clear();
    Host.Threads.clear();
    Dialogs.Shown.clear();
    Run({ppInfer, method}, {});
    SetD_InputDistData(nullptr);
    const std::string what = ProcessTypeName(method);
    for (const auto& m : Dialogs.Shown) ADD_FAILURE() << what << ": " << m.Text;
    ASSERT_NE(Host.LastExplorer(), nullptr) << what;
    const TAnalysisInfo& info = *Host.LastExplorer()->Info;
    ASSERT_NE(info.MyD, nullptr) << what;
    EXPECT_NE(info.MyD.get(), dataLower) << what;
    EXPECT_EQ(info.MyOriTreeList->NoOfOTUs(), 7) << what;
    const PDistanceMatrix& d = *info.MyD;
    const int taxon[] = {0, 1, 2, 4, 5, 6, 7};
    ASSERT_EQ(d.size(), 7u) << what;
    for (std::size_t i = 0; i < 7; ++i) {
      EXPECT_EQ(d[i].size(), i + 1) << what;
      for (std::size_t j = 0; j < i; ++j) EXPECT_EQ(d[i][j], lower(taxon[i], taxon[j])) << what << " " << i << "," << j;
    }
  }
}

// The tree commands on an active distance matrix (OLS on a user tree, NJ, UPGMA, ME): each
// reaches the explorer rooted as its method roots, the matrix the explorer keeps is the lower triangle mirrored (values stored above the
// diagonal are overwritten), and a negative distance below the diagonal is error 4510 before any
// thread starts.
TEST_F(DistTreeCommandTest, DistanceMatrixTreesAndInvalidDistances) {
  // An additive tree-like matrix: |i - j| / 10 plus a little per pair.
  const auto lower = [](int i, int j) { return std::abs(i - j) / 10.0 + 0.01 * ((i * 7 + j * 3) % 5); };
  const std::string userTree = (std::filesystem::temp_directory_path() /
                                ("orva_dist_matrix_" + std::to_string(::getpid()) + ".nwk")).string();
  std::ofstream(userTree) << "((((d1,d2),d3),d4),((d5,d6),(d7,d8)));\n";
  struct TCase {
    const char* Label;
    std::vector<TProcessType> Request;
    std::function<double(int, int)> From;
    bool Rooted;
    bool Refused;
  } cases[] = {
      {"OLS user tree", {ppAnalyzeUserTree, ppLeastSquares}, [&](int i, int j) { return lower(std::max(i, j), std::min(i, j)); },
       false, false},
      {"NJ", {ppInfer, ppNJ}, [&](int i, int j) { return lower(std::max(i, j), std::min(i, j)); }, false, false},
      {"UPGMA", {ppInfer, ppUPGMA}, [&](int i, int j) { return lower(std::max(i, j), std::min(i, j)); }, true, false},
      {"ME", {ppInfer, ppME}, [&](int i, int j) { return lower(std::max(i, j), std::min(i, j)); }, false, false},
      {"other values above", {ppInfer, ppNJ}, [&](int i, int j) { return i > j ? lower(i, j) : 0.9 + i + j; }, false, false},
      {"negative above", {ppInfer, ppNJ}, [&](int i, int j) { return i > j ? lower(i, j) : -1.0; }, false, false},
      {"negative below", {ppInfer, ppNJ}, [&](int i, int j) { return i == 5 && j == 2 ? -1.0 : lower(std::max(i, j), std::min(i, j)); },
       false, true},
  };
  for (const TCase& c : cases) {
    SetD_InputDistData(DistanceData(8, c.From));
    const PDistanceMatrix* dataLower = D_InputDistData()->SharedLowerTriangle().get();
    Host.Explorers.clear();
    Host.Threads.clear();
    Dialogs.Shown.clear();
    const bool ols = c.Request.front() == ppAnalyzeUserTree;
    Run(c.Request, ols ? std::vector<std::pair<std::string, std::string>>{{"User Tree File", userTree}}
                       : std::vector<std::pair<std::string, std::string>>{});
    SetD_InputDistData(nullptr);
    EXPECT_EQ(PendingAnalysisRuns(), 0) << c.Label;
    if (c.Refused) {
      ASSERT_EQ(Dialogs.Shown.size(), 1u) << c.Label;
      EXPECT_EQ(Dialogs.Shown[0].Text, "Missing data or invalid distances in the marix") << c.Label;
      EXPECT_EQ(Dialogs.Shown[0].HelpContext, HC_Missing_Or_Invalid_Distances) << c.Label;
      EXPECT_TRUE(Host.Threads.empty()) << c.Label;
      EXPECT_TRUE(Host.Explorers.empty()) << c.Label;
      continue;
    }
    for (const auto& m : Dialogs.Shown) ADD_FAILURE() << c.Label << ": " << m.Text;
    ASSERT_NE(Host.LastExplorer(), nullptr) << c.Label;
    const TAnalysisInfo& info = *Host.LastExplorer()->Info;
    EXPECT_EQ(info.MyOriTreeList->isRooted, c.Rooted) << c.Label;
    // NJ and UPGMA read the data's own triangle in place and the result shares it (it outlives
    // the data); the other methods keep a square of their own.
    const bool inPlace = c.Request.back() == ppNJ || c.Request.back() == ppUPGMA;
    ASSERT_NE(info.MyD, nullptr) << c.Label;
    EXPECT_EQ(info.MyD.get() == dataLower, inPlace) << c.Label;
    const PDistanceMatrix& d = *info.MyD;
    ASSERT_EQ(d.size(), 8u) << c.Label;
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(d[i].size(), inPlace ? i + 1 : 8u) << c.Label;
      EXPECT_EQ(d[i][i], 0.0) << c.Label;
      for (std::size_t j = 0; j < i; ++j) {
        EXPECT_EQ(d[i][j], lower(static_cast<int>(i), static_cast<int>(j))) << c.Label << " " << i << "," << j;
        if (!inPlace) {
          EXPECT_EQ(d[j][i], d[i][j]) << c.Label << " " << i << "," << j;
        }
      }
    }
  }
  std::remove(userTree.c_str());
}

TEST(ResultDisplayTest, BootstrapReplicateCheck) {
  struct TCase {
    int Valid;
    bool Abort;
    std::string Message;  // empty: none
    int RepsAfter;
  };
  const std::vector<TCase> cases = {
      {100, false, "", 100},
      {76, false, "Notice: During the bootstrapping process 24 of 100 replicates failed and so bootstrap values are "
                  "based on only 76 replicates.", 76},
      {25, false, "Notice: During the bootstrapping process 75 of 100 replicates failed and so bootstrap values are "
                  "based on only 25 replicates.", 25},
      {24, true, "The calculation has been aborted because 76 of 100 bootstrap replicates failed (minimum 25 "
                 "replicates are needed to continue).", 100},
      {0, true, "The calculation has been aborted because all bootstrap replicates failed.", 100},
  };
  for (const TCase& c : cases) {
    testing::FakeUserDialogs dialogs;
    TAnalysisInfo info;
    info.NoOfReps = 100;
    info.ValidReps = c.Valid;
    EXPECT_EQ(CheckBootstrapReplicates(info, nullptr), c.Abort) << c.Valid;
    if (c.Message.empty()) {
      EXPECT_TRUE(dialogs.Shown.empty()) << c.Valid;
    } else {
      ASSERT_EQ(dialogs.Shown.size(), 1u) << c.Valid;
      EXPECT_EQ(dialogs.Shown[0].Text, c.Message);
    }
    EXPECT_EQ(info.NoOfReps, c.RepsAfter) << c.Valid;
  }
  TAnalysisInfo none;
  EXPECT_THROW(CheckBootstrapReplicates(none, nullptr), EOrvaError);
  EXPECT_EQ(HalvedSearchLevel(5), 2);  // 2.5 to even
  EXPECT_EQ(HalvedSearchLevel(3), 2);  // 1.5 to even
  EXPECT_EQ(HalvedSearchLevel(4), 2);
}

TEST(ResultDisplayTest, TreeFilesOpenAsSessionOrNewick) {
  for (const auto& [name, session] : std::vector<std::pair<std::string, bool>>{
           {"a.qtsx", true}, {"a.QTS", true}, {"a.qt", true}, {"a.nwk", false}, {"a.tre", false}, {"noext", false}})
    EXPECT_EQ(IsTreeSessionFileName(name), session) << name;

  testing::FakeUserDialogs dialogs;
  testing::FakeCommandHost host;
  // The open dialog cancelled: nil, no window.
  EXPECT_EQ(OpenTreeFileInExplorer("", host), nullptr);
  EXPECT_TRUE(host.Explorers.empty());
  // A readable Newick file: the explorer with its caption and the sixth File item off.
  ITreeExplorer* shown = OpenTreeFileInExplorer("/data/trees.nwk", host);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(host.Explorers.size(), 1u);
  EXPECT_EQ(host.Explorers[0]->Files, std::vector<std::string>{"newick /data/trees.nwk"});
  EXPECT_NE(host.Explorers[0]->Caption.find(": Tree Explorer (trees.nwk)"), std::string::npos);
  EXPECT_FALSE(host.Explorers[0]->FileItems.at(5));
  EXPECT_TRUE(dialogs.Shown.empty());
}

// A file named as a session is opened by what it holds: a session as a session, a Newick or NEXUS
// tree saved under that name as that tree, anything else refused saying what the file is not.
TEST(ResultDisplayTest, SessionNamedFilesOpenByWhatTheyHold) {
  const testing::ScratchFolder dir;
  const std::string notSession =
      " is not a tree session (a session file begins with \"#QTS\"), nor a Newick or NEXUS tree file.";
  struct TCase {
    const char* Name;
    std::string Text;
    TTreeFileKind Kind;
    std::string Opened;   // the explorer's record, empty when no window is left
    std::string Message;  // the one message shown, empty when none
  };
  const TCase cases[] = {
      {"real.qtsx", std::string("#QTS\xE9\x03\0\0", 8), TTreeFileKind::Session, "session", ""},
      {"newick.qtsx", "((A:1,B:2):1,(C:1,D:1):1);\n", TTreeFileKind::Newick, "list", ""},
      {"nexus.qtsx", "#nexus\nbegin trees;\n tree t = ((A,B),(C,D));\nend;\n", TTreeFileKind::Nexus, "list",
       ""},
      {"text.qtsx", "hello, this is a letter\n", TTreeFileKind::Other, "", "The file \"text.qtsx\"" + notSession},
      {"binary.qtsx", std::string("PK\3\4(\0\0", 7), TTreeFileKind::Other, "", "The file \"binary.qtsx\"" + notSession},
      {"notrees.qtsx", "#NEXUS\nbegin taxa;\n dimensions ntax=2;\n taxlabels a b;\nend;\n", TTreeFileKind::Nexus, "",
       "The NEXUS file \"" + dir.File("notrees.qtsx") + "\" has no TREES block."},
  };
  for (const TCase& c : cases) {
    const std::string file = dir.Write(c.Name, c.Text);
    EXPECT_EQ(TreeFileKindOf(file), c.Kind) << c.Name;
    testing::FakeUserDialogs dialogs;
    testing::FakeCommandHost host;
    ITreeExplorer* shown = OpenTreeFileInExplorer(file, host);
    if (c.Opened.empty()) {
      EXPECT_EQ(shown, nullptr) << c.Name;
      EXPECT_TRUE(host.Explorers.empty()) << c.Name;
    } else {
      ASSERT_EQ(host.Explorers.size(), 1u) << c.Name;
      EXPECT_EQ(host.Explorers[0]->Files, std::vector<std::string>{c.Opened + " " + file}) << c.Name;
    }
    if (c.Message.empty()) {
      EXPECT_TRUE(dialogs.Shown.empty()) << c.Name;
    } else {
      ASSERT_EQ(dialogs.Shown.size(), 1u) << c.Name;
      EXPECT_NE(dialogs.Shown[0].Text.find(c.Message), std::string::npos) << c.Name << ": " << dialogs.Shown[0].Text;
    }
  }
  EXPECT_EQ(TreeFileKindOf(dir.File("none.qtsx")), TTreeFileKind::Missing);
  // The trees of a NEXUS file, its TRANSLATE applied.
  const auto list = ReadNexusTreeFile(
      dir.Write("t.nex", "#NEXUS\nBEGIN TREES;\n TRANSLATE 1 M\xC3\xBCller, 2 M\xC3\xB6ller, 3 c;\n TREE a = ((1,2),3);\nEND;\n"));
  ASSERT_EQ(list->NoOfTrees(), 1);
  EXPECT_GE(list->IndexOfOtuName("M\xC3\xBCller"), 0);
  EXPECT_GE(list->IndexOfOtuName("M\xC3\xB6ller"), 0);
}

// An explorer whose session and Newick readers fail.
class TUnreadableHost : public testing::FakeCommandHost {
 public:
  std::unique_ptr<ITreeExplorer> NewTreeExplorer() override {
    auto e = std::make_unique<testing::FakeTreeExplorer>();
    e->SessionReadable = e->NewickReadable = false;
    return e;
  }
};

TEST(ResultDisplayTest, UnreadableFilesLeaveNoWindow) {
  testing::FakeUserDialogs dialogs;
  TUnreadableHost host;
  EXPECT_EQ(OpenTreeFileInExplorer("broken.qtsx", host), nullptr);
  EXPECT_TRUE(host.Explorers.empty());
  EXPECT_TRUE(dialogs.Shown.empty());  // the session reader said why
  EXPECT_EQ(OpenTreeFileInExplorer("broken.nwk", host), nullptr);
  EXPECT_TRUE(host.Explorers.empty());
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text,
            "ORVA encountered a problem importing your newick file, it may not be a valid newick standard file.");
}

TEST(RelTimeTerminatorTest, RefusesAnOperationThatIsNoTimetree) {
  testing::FakeCommandHost host;
  try {
    TRelTimeTerminator t(dtdoNJTree, TRelTimeTerminator::rhRelTimeLS, host);
    FAIL() << "accepted dtdoNJTree";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "Developer Error: Invalid operation supplied to TRelTimeTerminator");
  }
  EXPECT_NO_THROW(TRelTimeTerminator(dtdoCorrTestBlens, TRelTimeTerminator::rhCorrTest, host));
}

// The run's distance engine comes with the run's worker count (at least 1), for every caller.
TEST(RunDistanceComputerTest, TakesTheRunsWorkerCount) {
  for (const auto& [asked, want] : {std::pair{3, 3}, std::pair{1, 1}, std::pair{0, 1}, std::pair{-4, 1}}) {
    TAnalysisInfo info;
    info.NumThreads = asked;
    info.MyDistPack = std::make_unique<TDistPack>();
    info.MyDistPack->AddType(gdOneNuc);
    info.MyDistPack->AddType(gdPropDist);
    EXPECT_EQ(CreateRunDistanceComputer(info, nullptr)->NoOfThreads, want) << asked;
  }
}

}  // namespace
}  // namespace orva
