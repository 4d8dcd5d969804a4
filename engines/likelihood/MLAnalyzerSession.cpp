// The analyser's record in a tree session file: its settings, the relative-time node values, the
// sequences, the model, the likelihood tree, the initial tree, the sample times, the log
// likelihood and the time factors, so that a reopened session answers without refitting.
//
// Reading checks every count against the bytes that remain and against the others before it
// allocates, builds everything into new objects, and replaces the analyser's own only once the
// whole record has been read: a damaged record leaves the analyser as it was.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "core/MNumberFormat.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MTN93Model.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

constexpr std::int32_t kRecordVersion = 3;
constexpr std::int32_t kWrittenSessionVersion = 701;
// Relative: the stored value was computed by the same sums in another order, or by an older build.
constexpr double kLogLikelihoodTolerance = 1e-5;

// The model classes by their record code, in the order in which the writer tests membership (a
// derived class before its base).
std::int32_t ModelCode(const TGammaRateVariationModel& M) {
  if (M.SeqDataType == 0) {
    if (dynamic_cast<const TJCModel*>(&M)) return 1;
    if (dynamic_cast<const TK2Model*>(&M)) return 2;
    if (dynamic_cast<const TT3Model*>(&M)) return 3;
    if (dynamic_cast<const THKYModel*>(&M)) return 4;
    if (dynamic_cast<const TTN93Model*>(&M)) return 5;
    if (dynamic_cast<const TGTRModel*>(&M)) return 6;
    return 0;
  }
  if (dynamic_cast<const TDayhoffModel*>(&M)) return 11;
  if (dynamic_cast<const TJTTModel*>(&M)) return 12;
  if (dynamic_cast<const TWAGModel*>(&M)) return 13;
  if (dynamic_cast<const TmtREV24Model*>(&M)) return 14;
  if (dynamic_cast<const TcpREVModel*>(&M)) return 15;
  if (dynamic_cast<const TrtREVModel*>(&M)) return 16;
  if (dynamic_cast<const TPoissonModel*>(&M)) return 17;
  if (dynamic_cast<const TLGModel*>(&M)) return 18;
  return 0;
}

// A model of the code's class without invariant sites and with one rate category; the record
// gives the rest. Null for a code outside the table.
std::unique_ptr<TGammaRateVariationModel> NewModel(std::int32_t Code) {
  switch (Code) {
    case 1: return std::make_unique<TJCModel>(false, 0, 1);
    case 2: return std::make_unique<TK2Model>(false, 0, 1);
    case 3: return std::make_unique<TT3Model>(false, 0, 1);
    case 4: return std::make_unique<THKYModel>(false, 0, 1);
    case 5: return std::make_unique<TTN93Model>(false, 0, 1);
    case 6: return std::make_unique<TGTRModel>(false, 0, 1);
    case 11: return std::make_unique<TDayhoffModel>(false, 0, false, 1);
    case 12: return std::make_unique<TJTTModel>(false, 0, false, 1);
    case 13: return std::make_unique<TWAGModel>(false, 0, false, 1);
    case 14: return std::make_unique<TmtREV24Model>(false, 0, false, 1);
    case 15: return std::make_unique<TcpREVModel>(false, 0, false, 1);
    case 16: return std::make_unique<TrtREVModel>(false, 0, false, 1);
    case 17: return std::make_unique<TPoissonModel>(false, 0, false, 1);
    case 18: return std::make_unique<TLGModel>(false, 0, false, 1);
    default: return nullptr;
  }
}

// The tree layer writes the current session layout; older sessions lack its tail parts (the
// outgroup flags before 701, the coverage and event flags before 606), whose sizes are fixed by
// the taxon count.
void WriteTreeRecord(TBinaryWriter& F, const TTreeData& Tree, std::int32_t SessionVersion) {
  if (SessionVersion >= kWrittenSessionVersion) {
    Tree.WriteToFile(F);
    return;
  }
  std::ostringstream buffer;
  TBinaryWriter w(buffer);
  Tree.WriteToFile(w);
  std::string bytes = buffer.str();
  const std::size_t n = static_cast<std::size_t>(Tree.NoOfOTUs());
  std::size_t drop = 4 + n;
  if (SessionVersion < 606) drop += 4 + 8 * (n - 1) + 4 + 2 * (2 * n - 1);
  bytes.resize(bytes.size() - drop);
  F.WriteBytes(bytes.data(), bytes.size());
}

[[noreturn]] void Refuse(const std::string& What) { throw EOrvaError("The analysis record is damaged: " + What + "."); }

// Whether every branch of Tree is as long as the stored node heights (the fifth of the seven values
// per node) make it, the root's two branches together: the likelihood tree of a record written
// while relative times replaced its fitted lengths, which stored the fit's likelihood beside them.
bool LengthsAreStoredHeights(const TTreeData& Tree, const std::vector<double>& NodeValues) {
  const int n = Tree.NoOfOTUs();
  if (NodeValues.size() != static_cast<std::size_t>(2 * n - 1) * 7) return false;
  const auto h = [&](int i) { return NodeValues[static_cast<std::size_t>(i) * 7 + 4]; };
  const auto nodes = Tree.NodeArray();
  std::vector<char> child(static_cast<std::size_t>(2 * n - 1), 0);
  for (const auto& x : nodes) {
    child[static_cast<std::size_t>(x.des1)] = 1;
    child[static_cast<std::size_t>(x.des2)] = 1;
  }
  double top = 0;
  for (int i = 0; i < 2 * n - 1; ++i) top = std::max(top, std::fabs(h(i)));
  const double tolerance = 1e-9 * std::max(top, 1e-300);
  for (int k = 0; k < n - 1; ++k) {
    const int a = nodes[static_cast<std::size_t>(k)].des1, b = nodes[static_cast<std::size_t>(k)].des2;
    const double la = h(n + k) - h(a), lb = h(n + k) - h(b);
    if (!child[static_cast<std::size_t>(n + k)]) {
      if (!(std::fabs(Tree.BLen(a) + Tree.BLen(b) - la - lb) <= 2 * tolerance)) return false;
    } else if (!(std::fabs(Tree.BLen(a) - la) <= tolerance && std::fabs(Tree.BLen(b) - lb) <= tolerance)) {
      return false;
    }
  }
  return top > 0;
}

}  // namespace

void TMLTreeAnalyzer::WriteToFile(TBinaryWriter& F) const { WriteToFile(F, kWrittenSessionVersion); }

void TMLTreeAnalyzer::WriteToFile(TBinaryWriter& F, std::int32_t SessionVersion) const {
  if (!FSeqs || FSeqs->empty() || !FModel || !FMLTree) throw EOrvaError("There is no fitted analysis to store.");
  const int n = GetNoOfSeqs(), L = GetNoOfSites();
  const TReltimeComputer* c = FMLTree->ReltimeComputer ? FMLTree->ReltimeComputer.get() : nullptr;
  F.WriteInt32(kRecordVersion);
  F.WriteInt32(NoOfGammaCats);
  F.WriteInt32(SearchLevel);
  F.WriteInt32(FMaxIter);
  F.WriteBool(IsGlobalClock);
  F.WriteInt32(ClockOption);
  F.WriteInt32(ClockResult);
  F.WriteExtended(FDeltaL);
  if (SessionVersion >= 602) {
    const int count = c ? c->GetNumNodes() : 0;
    F.WriteInt32(count);
    for (int i = 0; i < count; ++i) {
      const TRelTimeTreeNode& x = *c->GetNode(i);
      for (double v : {x.rate(), x.Vh(), x.vb(), x.vr(), x.height(), x.maxh(), x.minh()}) F.WriteExtended(v);
    }
  }
  F.WriteInt32(n);
  F.WriteInt32(L);
  for (const std::string& s : *FSeqs) {
    if (static_cast<int>(s.size()) < L) throw EOrvaError("The sequences of the analysis are not aligned.");
    F.WriteBytes(s.data(), static_cast<std::size_t>(L));
  }
  F.WriteInt32(ModelCode(*FModel));
  FModel->WriteToFile(F);
  TTreeData fitted(n, true, true, true);
  FMLTree->GetTreeData(fitted);
  // The likelihood tree holds the root's two branches as one on des1; what the last fit left on
  // des2 is folded in as the tree does when it takes the record back, so the record reads back
  // to the same bytes.
  if (const TMLTreeNode* root = FMLTree->Root; root && !root->IsOTU()) {
    const int d1 = root->des1->index, d2 = root->des2->index;
    if (fitted.BLen(d2) != 0 || fitted.SE(d2) != 0) {
      const double a = fitted.SE(d1), b = fitted.SE(d2);
      fitted.SetBLen(d1, fitted.BLen(d1) + fitted.BLen(d2));
      fitted.SetBLen(d2, 0);
      fitted.SetSE(d1, std::sqrt(a * a + b * b));
      fitted.SetSE(d2, 0);
    }
  }
  WriteTreeRecord(F, fitted, SessionVersion);
  F.WriteInt32(FInitTree ? 1 : 0);
  if (FInitTree) {
    if (SessionVersion >= 608) {
      F.WriteBool(FInitTree->isSE());
      WriteTreeRecord(F, *FInitTree, SessionVersion);
    } else {
      // Older sessions store the initial tree without standard errors.
      TTreeData plain(n, true, false, FInitTree->isStats());
      plain.Assign(*FInitTree);
      plain.SetisSE(false);
      WriteTreeRecord(F, plain, SessionVersion);
    }
  }
  F.WriteInt32(static_cast<std::int32_t>(SampleTimes.size()));
  for (double t : SampleTimes) F.WriteExtended(t);
  if (SessionVersion >= 605) F.WriteExtended(FMLTree->LogLikelihood);
  F.WriteExtended(c ? c->TimeFactor() : 0);
  F.WriteExtended(c ? c->LatestSampleTime() : 0);
  F.WriteExtended(c ? c->MaxTimeFactor() : 0);
  F.WriteExtended(c ? c->MinTimeFactor() : 0);
}

bool TMLTreeAnalyzer::ReadFromFile(TBinaryReader& F, std::int32_t SessionVersion,
                                   const std::vector<bool>& OutgroupFlags) {
  FLastReadError.clear();
  const std::uint64_t start = F.Remaining();
  try {
    const std::int32_t recordVersion = F.ReadInt32("the record version");
    if (recordVersion < 1 || recordVersion > kRecordVersion)
      Refuse("record version " + std::to_string(recordVersion) + " is not known");
    const std::int32_t gammaCats = F.ReadInt32("the number of gamma categories");
    const std::int32_t searchLevel = F.ReadInt32("the search level");
    const std::int32_t maxIter = F.ReadInt32("the iteration limit");
    const std::uint8_t globalClock = F.ReadByte("the clock flag");
    if (globalClock > 1) Refuse("the clock flag is neither 0 nor 1");
    const std::int32_t clockOption = F.ReadInt32("the clock option");
    const std::int32_t clockResult = F.ReadInt32("the clock result");
    const double deltaL = F.ReadExtended("the likelihood tolerance");

    // Node values, checked against the bytes left now and against the taxon count below.
    const int perNode = recordVersion >= 3 ? 7 : 4;
    std::int64_t nodeCount = 0;
    std::vector<double> nodeValues;
    if (SessionVersion >= 602) {
      nodeCount = F.ReadInt32("the number of relative-time nodes");
      if (nodeCount < 0) Refuse("a negative number of relative-time nodes");
      F.RequireItems(nodeCount * perNode, 10, "the relative-time node values");
      nodeValues.resize(static_cast<std::size_t>(nodeCount * perNode));
      for (double& v : nodeValues) v = F.ReadExtended("a relative-time node value");
    }

    const std::int32_t n = F.ReadInt32("the number of sequences");
    const std::int32_t L = F.ReadInt32("the number of sites");
    if (n < 2) Refuse("it holds " + std::to_string(n) + " sequences");
    if (L < 1) Refuse("the sequences hold " + std::to_string(L) + " sites");
    F.RequireItems(n, static_cast<std::uint64_t>(L), "the sequences");
    if (nodeCount != 0 && nodeCount != 2 * static_cast<std::int64_t>(n) - 1)
      Refuse(std::to_string(nodeCount) + " relative-time nodes for " + std::to_string(n) + " taxa");
    if (!OutgroupFlags.empty() && static_cast<std::int64_t>(OutgroupFlags.size()) != n)
      Refuse(std::to_string(OutgroupFlags.size()) + " outgroup flags for " + std::to_string(n) + " taxa");
    auto seqs = std::make_unique<TSeqStrings>();
    seqs->reserve(static_cast<std::size_t>(n));
    std::string row(static_cast<std::size_t>(L), '\0');
    for (int i = 0; i < n; ++i) {
      F.ReadBytes(row.data(), row.size(), "a sequence");
      seqs->emplace_back(row.c_str());  // up to the first zero byte
    }

    const std::int32_t code = F.ReadInt32("the model code");
    std::unique_ptr<TGammaRateVariationModel> model = NewModel(code);
    if (!model) Refuse("model code " + std::to_string(code) + " names no model");
    if (!model->ReadFromFile(F)) Refuse("the model record does not read");
    // The site facts of the sequences; the parameters stay as stored.
    model->ScanSeqs(*seqs);

    // The tree record holds at least the three header values, the internal nodes and, per
    // branch, a length, a standard error and a support value: the taxon count must fit in it.
    F.RequireItems(static_cast<std::int64_t>(n) - 1, 8 + 3 * 2 * 8, "the likelihood tree");
    auto tree = std::make_unique<TTreeData>(n, true, true, false);
    tree->ReadFromFile(F, SessionVersion);
    for (std::size_t i = 0; i < OutgroupFlags.size(); ++i) tree->SetIsOutgroupMember(static_cast<int>(i), OutgroupFlags[i]);
    auto mlTree = std::make_unique<TMLTree>(*seqs, *tree, model.get());
    mlTree->SetNoOfThreads(FNoOfThreads);
    mlTree->Initialize(false);
    mlTree->ComputeAllL0();

    if (nodeCount > 0) {
      TReltimeComputer& c = mlTree->OwnReltimeComputer();
      c.SetTreeData(*tree);
      if (c.GetNumNodes() != nodeCount) Refuse("the relative-time nodes do not fit the tree");
      const double* v = nodeValues.data();
      for (int i = 0; i < nodeCount; ++i, v += perNode) {
        TRelTimeTreeNode& x = *c.GetNode(i);
        x.SetRate(v[0]);
        x.SetVh(v[1]);
        x.SetVb(v[2]);
        x.SetVr(v[3]);
        if (perNode == 7) {
          x.SetHeight(v[4]);
          x.SetMaxh(v[5]);
          x.SetMinh(v[6]);
        }
      }
    }

    const bool clockLengths = nodeCount > 0 && perNode == 7 && LengthsAreStoredHeights(*tree, nodeValues);

    std::unique_ptr<TTreeData> initTree;
    const std::int32_t hasInit = F.ReadInt32("the initial-tree flag");
    if (hasInit != 0 && hasInit != 1) Refuse("the initial-tree flag is neither 0 nor 1");
    if (hasInit == 1) {
      bool se = false;
      if (SessionVersion >= 608) {
        const std::uint8_t b = F.ReadByte("the initial tree's standard-error flag");
        if (b > 1) Refuse("the initial tree's standard-error flag is neither 0 nor 1");
        se = b == 1;
      }
      initTree = std::make_unique<TTreeData>(n, tree->isBLen(), se, tree->isStats());
      initTree->ReadFromFile(F, SessionVersion);
    }
    tree.reset();

    std::vector<double> sampleTimes;
    if (recordVersion >= 2) {
      const std::int32_t count = F.ReadInt32("the number of sample times");
      if (count != 0 && count != n)
        Refuse(std::to_string(count) + " sample times for " + std::to_string(n) + " taxa");
      F.RequireItems(count, 10, "the sample times");
      sampleTimes.resize(static_cast<std::size_t>(count));
      for (double& t : sampleTimes) t = F.ReadExtended("a sample time");
    }
    if (SessionVersion >= 605) {
      // The record's parameters must give back the likelihood it stores: one that does not was
      // damaged in a way the counts cannot show.
      // Older records of relative times (see LengthsAreStoredHeights) keep the likelihood of the
      // tree they hold: their lengths are checked against their heights instead.
      const double stored = F.ReadExtended("the log likelihood");
      const double recomputed = mlTree->LogLikelihood;
      const bool agrees = std::fabs(recomputed - stored) <= kLogLikelihoodTolerance * std::max(1.0, std::fabs(stored));
      if (!agrees && !clockLengths)
        Refuse("its model and tree give a log likelihood of " + FormatFixed(recomputed, 4) + ", not the stored " +
               FormatFixed(stored, 4));
      mlTree->LogLikelihood = agrees ? stored : recomputed;
    }
    const double timeFactor = F.ReadExtended("the time factor");
    const double timeOffset = F.ReadExtended("the time offset");
    const double maxTimeFactor = F.ReadExtended("the largest time factor");
    const double minTimeFactor = F.ReadExtended("the smallest time factor");
    if (nodeCount > 0 || timeFactor != 0 || timeOffset != 0 || maxTimeFactor != 0 || minTimeFactor != 0) {
      TReltimeComputer& c = mlTree->OwnReltimeComputer();
      c.SetTimeFactors(timeFactor, minTimeFactor, maxTimeFactor);
      c.SetLatestSampleTime(timeOffset);
    }

    // The whole record has been read: it replaces the analyser's own.
    FMLTree.reset();
    FSeqs = std::move(seqs);
    FModel = std::move(model);
    FInitTree = std::move(initTree);
    FMLTree = std::move(mlTree);
    FNonClockTree.reset();
    FNonClockModel.reset();
    NoOfGammaCats = gammaCats;
    SearchLevel = searchLevel;
    FMaxIter = maxIter;
    IsGlobalClock = globalClock == 1;
    ClockOption = clockOption;
    ClockResult = clockResult;
    FDeltaL = deltaL;
    if (recordVersion >= 2) SampleTimes = std::move(sampleTimes);
    else SampleTimes.assign(static_cast<std::size_t>(n), 0.0);
    return true;
  } catch (const std::exception& e) {
    FLastReadError = std::string(e.what()) + " (at byte " + std::to_string(start - F.Remaining()) + " of the record)";
    return false;
  }
}

}  // namespace orva
