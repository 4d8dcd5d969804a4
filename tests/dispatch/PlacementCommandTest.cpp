// The placement mode through the dispatcher and the real router with a scripted host: the query
// aligned to the references (ClustalW in-process or scripted pairs), placed by least squares on
// every branch of the user tree; and every refusal before a thread starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "tests/dispatch/PlacementFixture.h"

namespace orva {
namespace {

using testing::PlacementCommandTest;

TEST_F(PlacementCommandTest, QueryIsPlacedBesideItsRelative) {
  // ClustalW in-process, then the same with the pairs from the script (query and reference
  // aligned by hand: the deletion as a gap in the query). MUSCLE's runs are a peers test
  // (PlacementMusclePeerTest.cpp).
  ExpectPlacedBesideItsRelative({ppClustalW}, "ClustalW");
  std::string gapped = Data.Query;
  gapped.insert(static_cast<std::size_t>(360 / 3), "------");
  for (const auto& r : Data.References) {
    Host.AlignedPairs.push_back({"query", gapped});
    Host.AlignedPairs.push_back({r.Name, r.Residues});
  }
  ExpectPlacedBesideItsRelative({ppClustalW}, "scripted pairs");
  EXPECT_EQ(Host.AlignersAsked, (std::vector<ICommandHost::TQueryAligner>{ICommandHost::qaClustalW, ICommandHost::qaClustalW}));
}

TEST_F(PlacementCommandTest, RefusalsStartNoThread) {
  struct TCase {
    const char* What;
    std::vector<TProcessType> Aligners;
    std::function<void(PlacementCommandTest&)> Arrange;
    std::string Message;  // empty: nothing is shown (the preferences were cancelled)
  };
  const std::string tooMany = Write("two.fas", ">a\nACGT\n>b\nACGT\n");
  const std::string noTree = Write("bad.nwk", "(t1,t2,(t3\n");
  const std::string goodTree = TreeFile;
  const std::vector<TCase> cases = {
      {"no aligner", {}, nullptr, "Nevrix analysis is not yet supported for the visual version of ORVA."},
      {"MUSCLE not installed", {ppMuscle}, [](PlacementCommandTest&) { ::setenv("PATH", "/nonexistent", 1); },
       "critical MUSCLE files are missing"},
      {"no query file", {ppClustalW}, [](PlacementCommandTest& t) { t.Host.QueryFile.clear(); },
       "No query sequence file was named"},
      {"unreadable query file", {ppClustalW}, [](PlacementCommandTest& t) { t.Host.QueryFile = (t.FDir / "none.fas").string(); },
       "could not be read"},
      {"two queries", {ppClustalW}, [&](PlacementCommandTest& t) { t.Host.QueryFile = tooMany; }, "more than one sequence"},
      {"no shared site", {ppClustalW},
       [](PlacementCommandTest& t) {
         for (const auto& r : t.Data.References) {
           t.Host.AlignedPairs.push_back({"query", std::string(r.Residues.size(), '-')});
           t.Host.AlignedPairs.push_back({r.Name, r.Residues});
         }
       },
       "share no aligned site"},
      {"pairs missing", {ppClustalW}, [](PlacementCommandTest& t) { t.Host.AlignedPairs = {{"query", "ACGT"}, {"t1", "ACGT"}}; },
       "not aligned to every reference"},
      {"unreadable user tree", {ppClustalW},
       [&](PlacementCommandTest& t) { t.TreeFile = noTree; }, ""},
      {"preferences cancelled", {ppClustalW}, [](PlacementCommandTest& t) { t.Host.PrefsResults = {mrCancel}; }, ""},
  };
  const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
  for (const TCase& c : cases) {
    ::setenv("PATH", path.c_str(), 1);
    Host.QueryFile = Write("query.fas", ">query\n" + Data.Query + "\n");
    TreeFile = goodTree;
    Host.AlignedPairs.clear();
    Host.PrefsResults.clear();
    Host.Threads.clear();
    Host.Explorers.clear();
    Dialogs.Shown.clear();
    if (c.Arrange) c.Arrange(*this);
    Run(c.Aligners);
    EXPECT_TRUE(Host.Threads.empty()) << c.What;
    EXPECT_EQ(Host.LastExplorer(), nullptr) << c.What;
    if (!c.Message.empty()) {
      EXPECT_NE(Shown().find(c.Message), std::string::npos) << c.What << ": " << Shown();
    } else if (std::string(c.What) == "preferences cancelled") {
      EXPECT_EQ(Shown(), "") << c.What;
    } else {
      EXPECT_FALSE(Shown().empty()) << c.What;
    }
  }
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace orva
