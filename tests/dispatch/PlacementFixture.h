#pragma once
// The placement mode's test fixture: six references evolved along a user tree and a query that
// is t3 with a few changes, the dispatcher and the real router with a scripted host.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "analysis/options/MActiveDataState.h"
#include "core/OrvaConsts.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/distance/MDistTreeThreads.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/dispatch/FakeCommandHost.h"
#include "tests/dispatch/TreeSplits.h"
#include "tree/MTreeList.h"

namespace orva::testing {

namespace fs = std::filesystem;

inline constexpr const char* kUserTree = "(((t1,t2),t3),(t4,(t5,t6)));";

// Six references evolved along kUserTree and a query that is t3 with a few changes (and a
// deletion, so the pair needs a gap).
struct TPlacementData {
  std::vector<testing::TTaxonSpec> References;
  std::string Query;
};

inline TPlacementData EvolvedAlongUserTree(int M, unsigned Seed) {
  std::mt19937 rng(Seed);
  const auto change = [&](std::string s, int k) {
    for (int i = 0; i < k; ++i) s[rng() % static_cast<unsigned>(s.size())] = "ACGT"[rng() % 4];
    return s;
  };
  std::string root;
  for (int s = 0; s < M; ++s) root += "ACGT"[rng() % 4];
  const int b = M / 10;
  const std::string a = change(root, b), c = change(root, b), a1 = change(a, b), c1 = change(c, b);
  const std::string tips[] = {change(a1, b), change(a1, b), change(a, b), change(c, b), change(c1, b), change(c1, b)};
  TPlacementData d;
  for (int i = 0; i < 6; ++i) d.References.push_back({"t" + std::to_string(i + 1), tips[i]});
  d.Query = change(tips[2], M / 50);
  d.Query.erase(static_cast<std::size_t>(M / 3), 6);
  return d;
}

// The first tree of the placements: the query's sister is t3, and every tree holds the six
// references and the query as its last taxon.
inline void ExpectQueryBesideT3(const TAnalysisInfo& Info) {
  const TTreeList& list = *Info.MyOriTreeList;
  ASSERT_GE(list.Count(), 2);
  EXPECT_LE(list.Count(), 2 * 7 - 5);
  ASSERT_EQ(list.OTUNames.size(), 7u);
  EXPECT_EQ(list.OTUNames.back(), "query");
  const std::map<std::string, double> splits = testing::SplitLengths(*list.Items(0));
  // Splits are written without taxon 0 (t1): the cherry {t3, query} is "0010001".
  EXPECT_EQ(splits.count("0010001"), 1u) << list.OTUNames[0];
  // The placements are ranked by their tree length, shortest first.
  for (int i = 1; i < list.Count(); ++i) EXPECT_LE(list.Items(i - 1)->SBL(), list.Items(i)->SBL() + 1e-12);
}

class PlacementCommandTest : public ::testing::Test {
 public:
  PlacementCommandTest() : FDir(fs::temp_directory_path() / ("orva_placement_" + std::to_string(::getpid()))) {
    fs::create_directories(FDir);
    Data = EvolvedAlongUserTree(360, 5);
    SetD_InputSeqData(testing::MakeRefreshedSeqData(Data.References));
    ActiveData = std::make_unique<TActiveDataState>();
    TreeFile = Write("refs.nwk", std::string(kUserTree) + "\n");
    Host.QueryFile = Write("query.fas", ">query\n" + Data.Query.substr(0, 100) + "\n" + Data.Query.substr(100) + "\n");
    Host.Choices = {{"Model/Method", "Kimura 2-parameter model"}};
  }
  ~PlacementCommandTest() override {
    ActiveData.reset();
    SetD_InputSeqData(nullptr);
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  std::string Write(const std::string& Name, const std::string& Text) const {
    const fs::path p = FDir / Name;
    std::ofstream(p) << Text;
    return p.string();
  }
  void Run(std::vector<TProcessType> Aligners) {
    TProcessPack request;
    for (TProcessType t : {ppAnalyzeUserTree, ppNone, ppNevrix}) request.AddProcessType(t);
    for (TProcessType t : Aligners) request.AddProcessType(t);
    request.TreeFile = TreeFile;
    Host.Perform(request);
  }
  std::string Shown() const { return Dialogs.Shown.empty() ? "" : Dialogs.Shown.back().Text; }

  // A placement run with the aligners, which succeeds: one thread, the query beside t3, its
  // distance to t3 the smallest of its row.
  void ExpectPlacedBesideItsRelative(const std::vector<TProcessType>& Aligners, const char* What) {
    Host.Explorers.clear();
    Host.Threads.clear();
    Dialogs.Shown.clear();
    Run(Aligners);
    EXPECT_EQ(Shown(), "") << What;
    ASSERT_EQ(Host.Threads.size(), 1u) << What;
    EXPECT_NE(Host.Threads[0].find("TOLSSearchLastOTUPositionThread"), std::string::npos) << What;
    ASSERT_NE(Host.LastExplorer(), nullptr) << What;
    const TAnalysisInfo& info = *Host.LastExplorer()->Info;
    ExpectQueryBesideT3(info);
    // The query's row is the tree's last taxon: its distance to t3 is the smallest.
    ASSERT_NE(info.MyD, nullptr) << What;
    const PDistanceMatrix& d = *info.MyD;
    ASSERT_EQ(d.size(), 7u);
    for (int j = 0; j < 6; ++j) {
      if (j == 2) continue;
      EXPECT_LT(d[6][2], d[6][j]) << What << " t" << j + 1;
    }
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(d[i][i], 0.0);
      for (int j = 0; j < 7; ++j) EXPECT_EQ(d[i][j], d[j][i]);
    }
  }

  fs::path FDir;
  TPlacementData Data;
  std::string TreeFile;
  std::unique_ptr<TActiveDataState> ActiveData;  // made once the data are active
  testing::FakeCommandHost Host;
  testing::FakeUserDialogs Dialogs;
};

}  // namespace orva::testing
