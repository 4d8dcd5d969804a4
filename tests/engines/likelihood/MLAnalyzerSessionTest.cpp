// The analyser's session record: byte-for-byte round trips over every model class and the
// record's optional parts, the older session layouts, the model codes, and damaged records
// (every truncation, random mutations) that must leave the analyser as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/MBinaryStream.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MTN93Model.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tests/engines/likelihood/LikelihoodTestData.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

const char* const kAmino = "ARNDCQEGHILKMFPSTWYV";

using TModelMaker = std::unique_ptr<TGammaRateVariationModel> (*)(bool Invar, double Gamma, int Rates);

template <class M>
std::unique_ptr<TGammaRateVariationModel> Nuc(bool i, double g, int r) { return std::make_unique<M>(i, g, r); }
template <class M>
std::unique_ptr<TGammaRateVariationModel> Amino(bool i, double g, int r) { return std::make_unique<M>(i, g, true, r); }

struct TModelCase {
  const char* Name;
  TModelMaker Make;
  bool Protein;
  std::int32_t Code;
};

const TModelCase kModels[] = {
    {"JC", Nuc<TJCModel>, false, 1},          {"K2", Nuc<TK2Model>, false, 2},
    {"T92", Nuc<TT3Model>, false, 3},         {"HKY", Nuc<THKYModel>, false, 4},
    {"TN93", Nuc<TTN93Model>, false, 5},      {"GTR", Nuc<TGTRModel>, false, 6},
    {"Dayhoff", Amino<TDayhoffModel>, true, 11}, {"JTT", Amino<TJTTModel>, true, 12},
    {"WAG", Amino<TWAGModel>, true, 13},      {"mtREV24", Amino<TmtREV24Model>, true, 14},
    {"cpREV", Amino<TcpREVModel>, true, 15},  {"rtREV", Amino<TrtREVModel>, true, 16},
    {"Poisson", Amino<TPoissonModel>, true, 17}, {"LG", Amino<TLGModel>, true, 18},
};

// A caterpillar over n taxa, every branch 0.05, with or without standard errors.
std::unique_ptr<TTreeData> SessionCaterpillar(int n, bool se) {
  auto t = std::make_unique<TTreeData>(n, true, se, false);
  for (int i = 0; i < n - 1; ++i) t->NodeArray()[static_cast<std::size_t>(i)] = {i == 0 ? 0 : n + i - 1, i + 1};
  for (int i = 0; i < 2 * n - 2; ++i) {
    t->SetBLen(i, 0.05);
    if (se) t->SetSE(i, 0.001 * (i + 1));
  }
  return t;
}

struct TVariant {
  bool Gamma = false, Invar = false, Clock = false, SampleTimes = false, InitSE = false;
};

// An analyser fitted once (lengths and parameters), so the parameters are not the data's
// starting values.
std::unique_ptr<TMLTreeAnalyzer> Fitted(const TModelCase& m, TVariant v, int n = 6, int sites = 120, unsigned seed = 3) {
  TSeqStrings seqs = Simulate(n, sites, seed, m.Protein ? kAmino : "ACGT", 0.1);
  auto model = m.Make(v.Invar, 0, v.Gamma ? 4 : 1);
  model->SetParamsFromSeqs(seqs);
  auto a = std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(std::move(seqs)), SessionCaterpillar(n, v.InitSE),
                                             std::move(model), TEngineSettings{.NoOfThreads = 1, .NoOfGammaCats = v.Gamma ? 4 : 1});
  // Changed afterwards: the model's own limits go along.
  a->SetMaxIter(7);
  a->SetDeltaL(1e-5);
  a->Initialize();
  a->OptimizeParams();
  a->OptimizeBLens();
  if (v.Clock) {
    TTreeData t(n, true, true, false);
    a->GetMLTree(t);
    t.SetIsOutgroupMember(n - 1, true);
    a->IsGlobalClock = true;
    a->MakeClockTree(t, 20);
  }
  // Stored as they are (a tip-dated computation of its own is not needed for the record).
  if (v.SampleTimes)
    for (int i = 0; i < n; ++i) a->SampleTimes[static_cast<std::size_t>(i)] = 1990 + i;
  return a;
}

std::string Bytes(const TMLTreeAnalyzer& a, std::int32_t version = 701) {
  std::ostringstream out;
  TBinaryWriter w(out);
  a.WriteToFile(w, version);
  return out.str();
}

bool Read(TMLTreeAnalyzer& a, const std::string& bytes, std::int32_t version = 701, const std::vector<bool>& og = {}) {
  std::istringstream in(bytes);
  TBinaryReader r(in);
  return a.ReadFromFile(r, version, og);
}

std::string ModelBytes(const TGammaRateVariationModel& m) {
  std::ostringstream out;
  TBinaryWriter w(out);
  m.WriteToFile(w);
  return out.str();
}

// Equal bytes, or the first offset where they differ.
::testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  std::size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at byte " << k;
}

std::unique_ptr<TMLTreeAnalyzer> Empty() { return std::make_unique<TMLTreeAnalyzer>(); }

TEST(AnalyzerSession, RoundTripsEveryModelClassByteForByte) {
  const TVariant variants[] = {{}, {true, true, false, false, true}, {true, false, true, true, false}};
  for (const TModelCase& m : kModels) {
    for (const TVariant& v : variants) {
      // The clock record is the same for every class: the nucleotide ones carry it.
      if (m.Protein && v.Clock && m.Code != 18) continue;
      SCOPED_TRACE(std::string(m.Name) + (v.Gamma ? "+G" : "") + (v.Invar ? "+I" : "") + (v.Clock ? " clock" : ""));
      auto a = Fitted(m, v);
      const std::string first = Bytes(*a);
      std::int32_t code = 0;
      std::memcpy(&code, first.data() + 35 + 4 + (v.Clock ? 11 * 7 * 10 : 0) + 8 + 6 * 120, 4);
      EXPECT_EQ(code, m.Code);
      auto b = Empty();
      ASSERT_TRUE(Read(*b, first)) << b->LastReadError();
      EXPECT_TRUE(SameBytes(Bytes(*b), first));
      EXPECT_TRUE(SameBytes(ModelBytes(*b->GetModel()), ModelBytes(*a->GetModel())));
      const double stored = b->GetLogLikelihood();
      EXPECT_EQ(stored, a->GetLogLikelihood());
      // cpREV's table is not symmetric, so its likelihood moves slightly with the root's place on
      // its branch, which the likelihood tree merges when it takes a tree.
      const double recomputed = b->MLTree()->ComputeLogLikelihood();
      EXPECT_NEAR(recomputed, stored, (m.Code == 15 ? 1e-8 : 1e-9) * std::fabs(stored));
      EXPECT_EQ(b->MaxIter(), 7);
      EXPECT_EQ(b->DeltaL(), 1e-5);
      EXPECT_EQ(b->NoOfGammaCats, a->NoOfGammaCats);
      EXPECT_EQ(*b->GetSeqs(), *a->GetSeqs());
      EXPECT_EQ(b->SampleTimes, a->SampleTimes);
      ASSERT_TRUE(b->HasInitTree());
      EXPECT_EQ(b->InitTree()->isSE(), v.InitSE);
      if (v.Clock) {
        // The reopened analysis answers the timetree questions without a computation.
        EXPECT_EQ(b->GetTimetreeNewick(false), a->GetTimetreeNewick(false));
        std::vector<double> ha, hb;
        a->GetNodeHeights(ha);
        b->GetNodeHeights(hb);
        EXPECT_EQ(ha, hb);
      } else {
        EXPECT_TRUE(!b->MLTree()->ReltimeComputer || b->MLTree()->ReltimeComputer.get()->IsEmpty());
      }
      // State queries at once: the same answers as the fitted analyser's.
      a->ComputeAllL0();
      std::vector<std::string> la, lb;
      a->GetAncStateProbStrings(7, 5, la);
      b->GetAncStateProbStrings(7, 5, lb);
      EXPECT_EQ(la, lb);
    }
  }
}

TEST(AnalyzerSession, OlderSessionsAndModelCodes) {
  auto a = Fitted(kModels[3], {true, true, true, false, true});
  // A stored value that differs from the recomputed one by less than the reader's tolerance.
  a->MLTree()->LogLikelihood *= 1 + 1e-7;
  const double stored = a->GetLogLikelihood();
  struct TCase {
    std::int32_t Version;
    bool Nodes, StoredLnL, InitSE;
  };
  for (const TCase& c : {TCase{701, true, true, true}, TCase{608, true, true, true}, TCase{607, true, true, false},
                         TCase{605, true, true, false}, TCase{604, true, false, false}, TCase{602, true, false, false},
                         TCase{601, false, false, false}}) {
    SCOPED_TRACE(c.Version);
    auto b = Empty();
    ASSERT_TRUE(Read(*b, Bytes(*a, c.Version), c.Version)) << b->LastReadError();
    const TReltimeComputer* rc = b->MLTree()->ReltimeComputer ? b->MLTree()->ReltimeComputer.get() : nullptr;
    EXPECT_EQ(rc && !rc->IsEmpty(), c.Nodes);
    if (c.StoredLnL) {
      EXPECT_EQ(b->GetLogLikelihood(), stored);
    } else {
      EXPECT_NEAR(b->GetLogLikelihood(), stored / (1 + 1e-7), 1e-9 * std::fabs(stored));
    }
    EXPECT_EQ(b->InitTree()->isSE(), c.InitSE);
  }
  // The model code sits after the 35 bytes of settings, the node values and the sequences; an
  // unused code refuses the record.
  const std::string bytes = Bytes(*a);
  const std::size_t at = 35 + 4 + 11 * 7 * 10 + 8 + 6 * 120;
  std::string bad = bytes;
  const std::int32_t seven = 7;
  std::memcpy(bad.data() + at, &seven, 4);
  auto b = Empty();
  EXPECT_FALSE(Read(*b, bad));
  EXPECT_NE(b->LastReadError().find("model code 7"), std::string::npos) << b->LastReadError();
  // Outgroup flags of another taxon count refuse the record; n flags are put on the tree.
  EXPECT_FALSE(Read(*b, bytes, 701, std::vector<bool>(5, false)));
  std::vector<bool> og(6, false);
  og[2] = true;
  ASSERT_TRUE(Read(*b, bytes, 701, og));
  TTreeData t(6, true, true, false);
  b->GetMLTree(t);
  EXPECT_TRUE(t.IsOutgroupMember(2));
  EXPECT_FALSE(t.IsOutgroupMember(5));
}

// Damage the counts cannot show: a model data type that contradicts the model's class (the
// tree would size its arrays for 20 states over 4), and parameters whose likelihood is not the
// stored one. Both are refused, the analyser left as it was.
TEST(AnalyzerSession, RecordsThatContradictThemselvesAreRefused) {
  for (const bool invar : {true, false}) {
    SCOPED_TRACE(invar ? "GTR+G+I" : "GTR+G");
    auto a = Fitted(kModels[5], {true, invar, false, false, false});
    const std::string bytes = Bytes(*a);
    // The model record: code, record version, tolerance, iteration limit, then the data type.
    const std::size_t model = 35 + 4 + 6 * 120 + 8;
    std::int32_t code = 0;
    std::memcpy(&code, bytes.data() + model, 4);
    ASSERT_EQ(code, 6);
    const std::size_t type = model + 4 + 4 + 10 + 4;
    ASSERT_EQ(bytes[type], 0);
    std::string bad = bytes;
    bad[type] = 1;
    auto b = Empty();
    EXPECT_FALSE(Read(*b, bad, 701));
    EXPECT_NE(b->LastReadError().find("the model record does not read"), std::string::npos) << b->LastReadError();
    EXPECT_EQ(b->MLTree(), nullptr);

    a->MLTree()->LogLikelihood -= 1;
    EXPECT_FALSE(Read(*b, Bytes(*a), 701));
    EXPECT_NE(b->LastReadError().find("log likelihood"), std::string::npos) << b->LastReadError();
    ASSERT_TRUE(Read(*b, bytes, 701)) << b->LastReadError();
  }
}

// A relative-time or calibrated timetree without the height fit: the analyser keeps its fit's
// likelihood, the tree it holds gives that likelihood, and its record reads back as written with
// the same timetree.
TEST(AnalyzerSession, RelativeAndCalibratedTimetreesReadBack) {
  const int n = 8;
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("t" + std::to_string(i));
  for (const bool calibrated : {false, true}) {
    SCOPED_TRACE(calibrated ? "calibrated" : "relative");
    auto a = Fitted(kModels[3], {true, false, false, false, false}, n, 400, 21);
    a->OtuNames = &names;
    const double fitted = a->GetLogLikelihood();
    TTreeData t(n, true, true, false);
    a->GetMLTree(t);
    t.SetIsOutgroupMember(n - 1, true);
    a->IsGlobalClock = false;
    if (calibrated) {
      // Node 2n-4 holds taxa 0..n-3, below the ingroup's top node.
      std::vector<double> lo(2 * n - 1, 0), hi(2 * n - 1, 0);
      lo[2 * n - 4] = 20;
      hi[2 * n - 4] = 30;
      ASSERT_TRUE(a->AnchorTimetree(&t, lo, hi, 20));
    } else {
      a->MakeClockTree(t, 20);
    }
    EXPECT_NEAR(a->GetLogLikelihood(), fitted, 1e-9 * std::fabs(fitted));
    EXPECT_NEAR(a->MLTree()->ComputeLogLikelihood(), a->GetLogLikelihood(), 1e-9 * std::fabs(fitted));
    const std::string bytes = Bytes(*a);
    auto b = Empty();
    ASSERT_TRUE(Read(*b, bytes)) << b->LastReadError();
    b->OtuNames = &names;
    EXPECT_TRUE(SameBytes(Bytes(*b), bytes));
    EXPECT_EQ(b->GetTimetreeNewick(calibrated), a->GetTimetreeNewick(calibrated));
    std::vector<double> ha, hb;
    a->GetNodeHeights(ha);
    b->GetNodeHeights(hb);
    EXPECT_EQ(ha, hb);

    // Records written while the relative-time lengths replaced the fitted ones in the likelihood
    // tree (the fit's likelihood beside them) read with the likelihood of the tree they hold; the
    // same record with one length changed is refused.
    TTreeData bent = t;
    bent.SetBLen(n, bent.BLen(n) * 1.01 + 1e-4);
    for (const TTreeData* held : {&t, &bent}) {
      auto old = Empty();
      old->Assign(*a);
      old->MLTree()->SetTreeData(*held);
      old->MLTree()->LogLikelihood = fitted;
      auto c = Empty();
      const bool read = Read(*c, Bytes(*old));
      if (held == &bent) {
        EXPECT_FALSE(read);
        EXPECT_NE(c->LastReadError().find("log likelihood"), std::string::npos) << c->LastReadError();
        continue;
      }
      ASSERT_TRUE(read) << c->LastReadError();
      EXPECT_LT(c->GetLogLikelihood(), fitted - 1e-3);
      EXPECT_NEAR(c->MLTree()->ComputeLogLikelihood(), c->GetLogLikelihood(), 1e-9 * std::fabs(fitted));
      c->OtuNames = &names;
      EXPECT_EQ(c->GetTimetreeNewick(calibrated), a->GetTimetreeNewick(calibrated));
    }
  }
}

TEST(AnalyzerSession, DamagedRecordsLeaveTheAnalyzerAsItWas) {
  const std::string good = Bytes(*Fitted(kModels[4], {true, true, true, true, true}, 5, 40, 9));
  const auto pristine = Fitted(kModels[0], {}, 5, 30, 4);
  auto keep = Empty();
  keep->Assign(*pristine);
  const std::string before = Bytes(*keep);
  for (std::size_t k = 0; k < good.size(); ++k) {
    if (Read(*keep, good.substr(0, k))) {
      ADD_FAILURE() << "a record cut at byte " << k << " was read";
      break;
    }
  }
  EXPECT_TRUE(SameBytes(Bytes(*keep), before));
  EXPECT_NE(keep->LastReadError().find("at byte"), std::string::npos);
  // Random damage: refused with the analyser untouched, or read into an analyser that computes.
  std::mt19937 g(17);
  int refused = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    std::string bad = good;
    const int hits = 1 + static_cast<int>(g() % 4);
    for (int h = 0; h < hits; ++h) bad[g() % bad.size()] = static_cast<char>(g() & 0xff);
    if (Read(*keep, bad)) {
      // Damage the checks cannot see (a residue, a length): an analyser that still computes.
      keep->MLTree()->ComputeLogLikelihood();
      keep = Empty();
      keep->Assign(*pristine);
    } else {
      ++refused;
      if (trial % 50 == 0) {
        EXPECT_TRUE(SameBytes(Bytes(*keep), before));
      }
    }
  }
  EXPECT_TRUE(SameBytes(Bytes(*keep), before));
  EXPECT_GT(refused, 200);
}

}  // namespace
}  // namespace orva
