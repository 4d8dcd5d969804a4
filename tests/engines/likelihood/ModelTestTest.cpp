// The model tests: the candidate lists, the thread count under the memory bound, records that do
// not depend on the thread count, progress in index order, stop, a failing candidate, and two
// tests at once.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MORVAThread.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MTestModelsThread.h"
#include "tests/engines/likelihood/LikelihoodTestData.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

// The default alphabet gives nucleotide data; the protein tests pass the twenty amino-acid letters
// instead.
TSeqStrings ModelTestSeqs(int n, int sites, unsigned seed, const char* alphabet = "ACGT", double change = 0.1) {
  return orva::Simulate(n, sites, seed, alphabet, change);
}

// Each analyzer owns its own copy of the sequences, so one simulated set can feed several
// analyzers and stay usable by the caller. The four gamma categories set here are why the progress
// test builds its expected names with CreateTestModels(false, 4).
std::unique_ptr<TMLTreeAnalyzer> ModelTestAnalyzer(const TSeqStrings& seqs) {
  return std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(seqs), nullptr,
                                           std::make_unique<THKYModel>(false, 0, 1), TEngineSettings{.NoOfGammaCats = 4});
}

struct TRow {
  std::string Name;
  int K;
  double LnL, AICc, BIC, Gamma, Invar;
  // Compares the doubles exactly, with no tolerance, so two runs count as equal only if each
  // fitted number matches. A NaN in any field would make a row differ even from itself.
  bool operator==(const TRow&) const = default;
};

// Copies the values out of the list, so the rows can still be compared after the analyzer that
// produced them is destroyed.
std::vector<TRow> Rows(const TModelInfoList& list) {
  std::vector<TRow> rows;
  for (int i = 0; i < list.Count(); ++i) {
    const TModelInfo& m = *list.GetItems(i);
    rows.push_back({m.ModelName, m.NoOfParams, m.LnL, m.AICc, m.BIC, m.Gamma, m.Invar});
  }
  return rows;
}

// Pins positions as well as sizes, because other tests address candidates by index. The nucleotide
// list runs in groups of four per model class, and offset 3 within a group is +G+I: index 3 is GTR
// + G + I.
TEST(ModelTest, CandidateLists) {
  auto dna = CreateTestModels(false, 5);
  auto aa = CreateTestModels(true, 5);
  ASSERT_EQ(dna.size(), 24u);
  ASSERT_EQ(aa.size(), 56u);
  EXPECT_NE(dynamic_cast<TGTRModel*>(dna[3].get()), nullptr);
  EXPECT_TRUE(dna[3]->UseInvar);
  EXPECT_EQ(dna[3]->NoOfRates, 5);
  EXPECT_NE(dynamic_cast<TJCModel*>(dna[23].get()), nullptr);
  auto* jtt = dynamic_cast<TJTTModel*>(aa[15].get());
  ASSERT_NE(jtt, nullptr);
  EXPECT_TRUE(jtt->UseInvar && jtt->UseFreq);
  EXPECT_EQ(jtt->NoOfRates, 5);
  EXPECT_EQ(TestModelName(*aa[15]), "JTT + G + I + F");
  EXPECT_EQ(TestModelName(*dna[3]), "GTR + G + I");
  EXPECT_NE(dynamic_cast<TrtREVModel*>(aa[55].get()), nullptr);
}

// The last argument, 50, is the percentage of free memory that may be used. With 6500 free, half
// is 3250, which holds three workers of 1000. With 1000 free, half is 500, and taking off 1000 for
// the models leaves -500, yet one thread must still run.
TEST(ModelTest, ThreadCountUnderMemory) {
  struct TCase {
    int MaxThreads, Models;
    std::int64_t PerThread, ModelBytes;
    bool Known;
    std::uint64_t Free;
    int Expected;
  };
  const TCase cases[] = {
      {64, 24, 1000, 10, true, 1u << 30, 24},   // above the candidates: one thread per candidate
      {1, 56, 1000, 10, true, 1u << 30, 1},     // one thread
      {0, 24, 1000, 10, true, 1u << 30, 1},     // nonsense asks for one
      {8, 24, 1000, 1000, true, 1000, 1},       // Avail negative: exactly one
      {8, 24, 1000, 0, true, 6500, 3},          // half of 6500 holds three workers
      {8, 24, 1000, 1000, false, 0, 8},         // free memory unknown: MaxThreads only
      {8, 24, std::int64_t(1) << 40, 0, true, std::uint64_t(1) << 62, 8},  // no 32-bit wrap
  };
  for (const auto& c : cases)
    EXPECT_EQ(TestModelsThreadCount(c.MaxThreads, c.Models, c.PerThread, c.ModelBytes, c.Known, c.Free, 50),
              c.Expected)
        << c.MaxThreads << " " << c.Free;
}

TEST(ModelTest, WorkerMemoryFollowsTheDataType) {
  const TSeqStrings dna = ModelTestSeqs(10, 400, 3);
  const TSeqStrings aa = ModelTestSeqs(10, 400, 3, "ARNDCQEGHILKMFPSTWYV");
  TMLTreeAnalyzer a(std::make_unique<TSeqStrings>(dna), nullptr, std::make_unique<THKYModel>(false, 0, 1), {});
  // Run for the tree it leaves behind, which both estimates below need. The amino-acid set can
  // share that tree because it also has ten sequences.
  a.TestDNAModels(1);
  // Both are filled in by EstimateWorkerMemory.
  int sites = 0, rates = 0;
  const auto d = TTestModelsChildThread::EstimateWorkerMemory(dna, *a.ModelTestTree(), false, 5, sites, rates);
  EXPECT_EQ(sites, 400);
  EXPECT_EQ(rates, 5);
  const auto p = TTestModelsChildThread::EstimateWorkerMemory(aa, *a.ModelTestTree(), true, 5, sites, rates);
  EXPECT_GT(d, 0);
  // Four states against twenty: the nucleotide estimate is far below the amino-acid one.
  EXPECT_LT(d * 4, p);
}

TEST(ModelTest, RecordsIndependentOfThreadsAndProgressInOrder) {
  const TSeqStrings seqs = ModelTestSeqs(8, 300, 11);
  std::vector<TRow> first;
  // The single-threaded run comes first and becomes the reference that the runs with 3 and 8
  // threads must reproduce exactly.
  for (int threads : {1, 3, 8}) {
    auto a = ModelTestAnalyzer(seqs);
    std::vector<std::pair<int, std::string>> progress;
    // Returning false lets the test go on. The vector is filled without a lock, so this relies on
    // the callback not being entered by two threads at once.
    a->CheckCancel = [&](int p, const std::string& s) {
      progress.emplace_back(p, s);
      return false;
    };
    a->TestDNAModels(threads);
    EXPECT_FALSE(a->IsCanceled);
    const auto rows = Rows(a->ModelInfoList());
    ASSERT_EQ(rows.size(), 24u);
    for (const auto& r : rows) EXPECT_LT(r.LnL, 0) << r.Name;
    EXPECT_EQ(rows[3].Name, "GTR+G+I");
    if (first.empty()) first = rows;
    else EXPECT_TRUE(rows == first) << threads << " threads";
    // One report for each of the 24 candidates, then the closing one at 100.
    ASSERT_EQ(progress.size(), 25u);
    EXPECT_EQ(progress.back(), std::make_pair(100, std::string("Finishing test")));
    EXPECT_EQ(progress[23].first, 95);  // the last candidate handed out
    if (threads == 1) {
      const auto models = CreateTestModels(false, 4);
      // Progress text uses the spaced form, as in "GTR + G + I", while the records hold "GTR+G+I".
      for (int i = 0; i < 24; ++i) EXPECT_EQ(progress[static_cast<std::size_t>(i)].second, TestModelName(*models[static_cast<std::size_t>(i)]));
    }
  }
  // Nested models: more parameters never fit worse on the same tree.
  const std::pair<int, int> nested[] = {
      {0, 4},    // GTR over TN93
      {4, 8},    // TN93 over HKY
      {8, 20},   // HKY over JC
      {16, 20},  // K2 over JC
  };
  // The offset v keeps the rate options equal on both sides: for {8, 20} and v = 3 it compares
  // index 11 with index 23, both +G+I. The 1e-3 slack allows for an optimizer that stops just
  // short of the maximum.
  for (auto [richer, poorer] : nested)
    for (int v = 0; v < 4; ++v)
      EXPECT_GE(first[richer + v].LnL, first[poorer + v].LnL - 1e-3) << first[richer + v].Name << " / " << first[poorer + v].Name;
  // Within a class: +I over none, +G+I over +G.
  for (int c = 0; c < 24; c += 4) {
    EXPECT_GE(first[c + 1].LnL, first[c].LnL - 1e-3) << first[c + 1].Name;
    EXPECT_GE(first[c + 3].LnL, first[c + 2].LnL - 1e-3) << first[c + 3].Name;
  }
}

TEST(ModelTest, StopLeavesUnfittedRecordsEmpty) {
  auto a = ModelTestAnalyzer(ModelTestSeqs(8, 200, 5));
  std::vector<std::string> statuses;
  int handedOut = 0;
  a->CheckCancel = [&](int, const std::string& s) {
    statuses.push_back(s);
    // The first four calls return false; the fifth and any later one ask for a stop.
    return ++handedOut >= 5;
  };
  a->TestDNAModels(2);
  EXPECT_TRUE(a->IsCanceled);
  ASSERT_EQ(a->ModelInfoList().Count(), 24);
  // Checking starts at 6, not 4, so records 4 and 5 may be either filled or empty when the stop
  // takes effect.
  for (int i = 6; i < 24; ++i) EXPECT_TRUE(a->ModelInfoList().GetItems(i)->ModelName.empty()) << i;
  for (const auto& s : statuses) EXPECT_NE(s, "Finishing test");
}

// Fails at the fitting step, so the exception is raised while the candidate is being worked on and
// has to be carried back to the caller.
class TFailingTestModel : public TJCModel {
 public:
  using TJCModel::TJCModel;
  void OptimizeParameters(TMLTree&, const TCheckCancelFunc&) override { throw EOrvaError("candidate 2 broke"); }
};

TEST(ModelTest, FailingCandidateEndsTheTest) {
  const TSeqStrings seqs = ModelTestSeqs(8, 200, 7);
  auto a = ModelTestAnalyzer(seqs);
  a->TestDNAModels(1);  // the test tree
  // Taken after the analyzer's own run, so the later comparison covers only the threads started in
  // the loop.
  const int before = TORVAThread::LiveThreadCount();
  for (int threads : {1, 4}) {
    // Declared before the test object, which is given the list to fill, so the list is destroyed
    // after it.
    TModelInfoList list;
    TTestModelsThread test(seqs, *a->ModelTestTree(), list, 24, threads, 50);
    auto models = CreateTestModels(false, 4);
    // The swap must come before SetModels, which takes the whole vector over.
    models[2] = std::make_unique<TFailingTestModel>(false, 0, 1);
    test.SetModels(std::move(models));
    const auto start = std::chrono::steady_clock::now();
    test.Start();
    test.WaitFor();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Has to be an ASSERT, since rethrowing a null exception pointer is undefined behaviour.
    ASSERT_TRUE(test.FirstFailure());
    try {
      std::rethrow_exception(test.FirstFailure());
    } catch (const EOrvaError& e) {
      EXPECT_EQ(std::string(e.what()), "candidate 2 broke");
    }
    // The test object is still in scope here, so the threads must be gone once WaitFor returns,
    // not just after destruction.
    EXPECT_EQ(TORVAThread::LiveThreadCount(), before);
    // The failure at index 2 must keep the last candidate from being fitted, with one thread as
    // well as with four.
    EXPECT_TRUE(list.GetItems(23)->ModelName.empty());
  }
}

// Different thread counts on the same data must give identical rows even when the runs overlap,
// which would break if they disturbed each other through shared state.
TEST(ModelTest, TwoTestsAtOnce) {
  const TSeqStrings dna = ModelTestSeqs(6, 150, 21);
  auto a = ModelTestAnalyzer(dna);
  auto b = ModelTestAnalyzer(dna);
  std::thread ta([&] { a->TestDNAModels(2); });
  std::thread tb([&] { b->TestDNAModels(3); });
  // Both joins must precede the checks, as the analyzers are written to until their threads end.
  ta.join();
  tb.join();
  EXPECT_FALSE(a->IsCanceled || b->IsCanceled);
  EXPECT_TRUE(Rows(a->ModelInfoList()) == Rows(b->ModelInfoList()));
}

TEST(ModelTest, ProteinCandidates) {
  auto p = ModelTestAnalyzer(ModelTestSeqs(4, 50, 22, "ARNDCQEGHILKMFPSTWYV", 0.15));
  p->TestProteinModels(3);
  const auto rows = Rows(p->ModelInfoList());
  ASSERT_EQ(rows.size(), 56u);
  for (const auto& r : rows) EXPECT_LT(r.LnL, 0) << r.Name;
  EXPECT_EQ(rows[15].Name.substr(0, 3), "JTT");
  EXPECT_EQ(rows[15].K, rows[11].K + 19);  // "+F" adds 19 frequencies
}

}  // namespace
}  // namespace orva
