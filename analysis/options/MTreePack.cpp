/*
 * Turns the answers of an analysis dialog into a short list of tree types plus a few numbers,
 * stores them in session records and words them for captions. ReadOptions resets the pack and
 * appends types in a fixed order: the tree method, the kind of analysis, the initial tree, the
 * search, then tests and data type. Some name methods look at a slot number and others search the
 * whole array, so a type's position carries meaning. Count is the next free slot, and Reset fills
 * the slots with ttNone. WriteToFile and ReadFromFile must handle the fields in the same order.
 */
#include "analysis/options/MTreePack.h"

#include <algorithm>
#include <cstdint>

#include "analysis/options/MOptionList.h"
#include "analysis/options/MRecordChecks.h"
#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"

namespace orva {

namespace {

// Indexed by the enumeration value, so the order must match TTreeType. A list that is too short
// would still compile and leave null pointers at its end.
constexpr const char* kTreeTypeNames[kTreeTypeCount] = {
    "ttNone", "ttNJ", "ttUPGMA", "ttME", "ttBioNJ", "ttMP", "ttML", "ttMCL", "ttInferTree", "ttUseInitialTree",
    "ttUserTree", "ttBranchBound", "ttMPMinMini", "ttRandomAddition", "ttRzhetskyNei", "ttPurdomRazar",
    "ttLeadingTaxon", "ttFixedSearchFactor", "ttPropSearchFactor", "ttDtSearch", "ttCNI", "ttNNI", "ttSPR",
    "ttTBR", "ttSPRFast", "ttSPRExtensive", "ttOptimizePreBLens", "ttUseOLS", "ttWtParsim", "ttTvParsim",
    "ttNucParsim", "ttAminoParsim", "ttBootstrap", "ttCPTest", "ttFourCluster", "ttClock", "ttClockTest",
    "ttModelTest", "ttBLens", "ttAncState", "ttPattern", "ttTsTvBias", "ttCodonOmega", "ttSiteRates", "ttGamma",
    "ttEstimateVar", "ttPredictLivingSeq", "ttKeepUserTreeBLens", "tt46SpeciesTree", "ttTumorTree", "ttEpML"
};

// These are the numbers GetInitialTreeCaption has a sentence for. 2 is refused although it lies
// inside the range, so a plain bounds check would not do.
bool IsValidMLInitialTreesMethod(std::int32_t v) { return v == 0 || v == 1 || v == 3 || v == 4; }

}  // namespace

const char* TreeTypeName(TTreeType t) { return t < kTreeTypeCount ? kTreeTypeNames[t] : ""; }

// ReadOptions starts from these values, so a number whose option is absent stays at -1, such as
// BootReps without replications. Clearing IsReadOnly also matters there, because AddTreeType
// refuses to fill a read-only pack.
void TTreePack::Reset() {
  TreeTypes.fill(ttNone);
  BootReps = -1;
  RandSeed = -1;
  RandomAddReps = -1;
  IsReadOnly = false;
  MaxTrees = 1;
  SearchFactor = -1.0;
  SearchLevel = -1;
  TvWeight = -1;
  Count = 0;
}

// A read-only or full pack is left unchanged and answers false. ReadOptions ignores that answer,
// so types beyond kMaxTypes would be dropped silently.
bool TTreePack::AddTreeType(TTreeType t) {
  if (IsReadOnly || Count >= kMaxTypes) return false;
  TreeTypes[Count++] = t;
  return true;
}

// Searches all slots, not just the first Count, so ttNone is found while a slot is still free
// after Reset.
bool TTreePack::ContainsTreeType(TTreeType t) const {
  return std::find(TreeTypes.begin(), TreeTypes.end(), t) != TreeTypes.end();
}

// Changes each occurrence in place, so Count and the positions that the slot-based names rely on
// stay as they are.
void TTreePack::ReplaceTreeType(TTreeType Old, TTreeType New) { std::replace(TreeTypes.begin(), TreeTypes.end(), Old, New); }

// The read-only flag is copied too, so a copy of a locked pack also refuses AddTreeType. A new
// field must be added here, or ReadFromFile would lose it when it assigns its local pack.
void TTreePack::Assign(const TTreePack& Source) {
  TreeTypes = Source.TreeTypes;
  BootReps = Source.BootReps;
  RandSeed = Source.RandSeed;
  RandomAddReps = Source.RandomAddReps;
  IsReadOnly = Source.IsReadOnly;
  MaxTrees = Source.MaxTrees;
  SearchFactor = Source.SearchFactor;
  SearchLevel = Source.SearchLevel;
  TvWeight = Source.TvWeight;
  TreeFile = Source.TreeFile;
  Count = Source.Count;
  GlobalClock = Source.GlobalClock;
  GlobalClockLevel = Source.GlobalClockLevel;
  FMLInitialTreesMethod = Source.FMLInitialTreesMethod;
}

void TTreePack::SetMLInitialTreesMethod(std::int32_t Value) {
  if (!IsValidMLInitialTreesMethod(Value))
    throw EOrvaError("Invalid value given for TTreePack.FMLInitialTreesMethod.");
  FMLInitialTreesMethod = Value;
}

// The order of the steps fixes the slots. For dtdoNJTree with the bootstrap method and 500
// replications the pack becomes ttNJ, ttInferTree, ttBootstrap, with Count 3 and BootReps 500.
void TTreePack::ReadOptions(TDistTreeDlgOption Operation, const TStringList& Options) {
  Reset();
  const auto add = [this](std::initializer_list<TTreeType> List) {
    for (TTreeType t : List) AddTreeType(t);
  };
  // 1. The tree method; operations without a tree leave the pack empty.
  if (OperationIn(Operation, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoMLModelTest, dtdoMLTree, dtdoMLInferAncSeq,
                        dtdoMLPredictLivingSeq, dtdoMLComputePattern, dtdoMLTsTvBias, dtdoMLGammRates,
                        dtdoMLInferSiteBySiteRates, dtdoMLCodonOmega, dtdoMLComputeUserTreeBLens, dtdoRelTimeML,
                        dtdoMLInferAncSeqTulox, dtdoCorrTestML, dtdoEpML, dtdoMLIQTree}))
    add({ttML});
  else if (OperationIn(Operation, {dtdoMCLComputePattern, dtdoMCLTsTvBias}))
    add({ttMCL});
  else if (Operation == dtdoNJTree)
    add({ttNJ});
  else if (Operation == dtdoMETree)
    add({ttME});
  else if (Operation == dtdoUPGMATree)
    add({ttUPGMA});
  else if (OperationIn(Operation, {dtdoMPTree, dtdoMPInferAncSeq, dtdoMPComputeUserTreeBLens, dtdoMPInferAncSeqTulox}))
    add({ttMP});
  else if (OperationIn(Operation, {dtdoOLSInteriorBranchTest, dtdoOLSComputeUserTreeBLens, dtdoRelTimeLS, dtdoNevrix}))
    add({ttUseOLS});
  else
    return;

  // 2. The kind of analysis.
  if (OperationIn(Operation, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoRelTimeML, dtdoCorrTestML})) add({ttClockTest});
  else if (Operation == dtdoMLModelTest) add({ttModelTest});
  else if (OperationIn(Operation, {dtdoMCLComputePattern, dtdoMLComputePattern})) add({ttPattern});
  else if (OperationIn(Operation, {dtdoMCLTsTvBias, dtdoMLTsTvBias})) add({ttTsTvBias});
  else if (OperationIn(Operation, {dtdoNJTree, dtdoMETree, dtdoMPTree, dtdoUPGMATree, dtdoMLTree, dtdoMLIQTree})) add({ttInferTree});
  else if (Operation == dtdoOLSInteriorBranchTest) add({ttCPTest});
  else if (OperationIn(Operation, {dtdoMPInferAncSeq, dtdoMLInferAncSeq, dtdoMPInferAncSeqTulox, dtdoMLInferAncSeqTulox})) add({ttAncState});
  else if (Operation == dtdoMLPredictLivingSeq) add({ttAncState, ttPredictLivingSeq});
  else if (Operation == dtdoMLGammRates) add({ttGamma});
  else if (Operation == dtdoMLInferSiteBySiteRates) add({ttSiteRates});
  else if (Operation == dtdoMLCodonOmega) add({ttCodonOmega});
  else if (OperationIn(Operation, {dtdoMPComputeUserTreeBLens, dtdoOLSComputeUserTreeBLens, dtdoMLComputeUserTreeBLens, dtdoNevrix}))
    add({ttBLens});
  else if (Operation == dtdoEpML) add({ttAncState, ttPredictLivingSeq, ttUserTree});
  // Stands outside the chain above because these two operations have already received ttAncState
  // there and need ttUserTree as well.
  if (OperationIn(Operation, {dtdoMPInferAncSeqTulox, dtdoMLInferAncSeqTulox})) add({ttUserTree});

  // 3. The initial or user tree.
  std::string choice;
  // When several of these options are present, the last name in the list decides the choice.
  for (const char* name : {"Tree to Use", "Initial Tree for ME", "Initial Tree for ML"})
    if (auto v = OptionValue(Options, name)) {
      add({ttUseInitialTree});
      choice = *v;
    }
  // An absent option compares unequal to the text, so it acts like any answer other than Yes.
  if (OptionValue(Options, "Keep user tree branch lengths") == "Yes") add({ttKeepUserTreeBLens});
  // The initial tree's method uses the same types as the main method. A minimum-evolution tree
  // started from Neighbor-Joining holds ttME, ttInferTree, ttUseInitialTree, ttNJ, so
  // ContainsTreeType(ttNJ) does not show that the analysis itself is NJ; slot 0 does.
  if (choice == "Obtain initial tree by ME") add({ttME});
  else if (choice == "Obtain initial tree by Neighbor-Joining" || choice == "Obtain by Neighbor-Joining Method" ||
           choice == "Automatic (Neighbor-joining tree)" || choice == "Make initial tree automatically (Neighbor Joining)")
    add({ttNJ});
  else if (choice == "Use tree from file" || choice == "Use Topology Editor") add({ttUserTree});
  else if (choice == "Make initial tree automatically (BioNJ)") add({ttBioNJ});

  // The likelihood search's initial trees, as the dialog asks them for tree inference only.
  if (Operation == dtdoMLTree)
    if (auto v = OptionValue(Options, "Initial Tree for ML")) {
      // Any other text gives 4, a tree from a file included. That pack also holds ttUserTree,
      // which GetInitialTreeCaption tests before it looks at the number.
      const std::string text = Trim(*v);
      if (text == "Make initial tree automatically (Neighbor Joining)") FMLInitialTreesMethod = 0;
      else if (text == "Make initial tree automatically (BioNJ)") FMLInitialTreesMethod = 1;
      else if (text == "Make initial tree automatically (Maximum Parsimony)") FMLInitialTreesMethod = 3;
      else FMLInitialTreesMethod = 4;
    }

  if (auto v = OptionValue(Options, "User Tree File")) TreeFile = *v;
  // Comes second, so the initial tree's file wins when both options are present.
  if (auto v = OptionValue(Options, "Initial Tree File")) TreeFile = *v;

  // 4. The search.
  choice.clear();
  for (const char* name : {"ME Heuristic Method", "MP Search Method", "ML Heuristic Method"})
    if (auto v = OptionValue(Options, name)) choice = *v;
  // The specific type goes in before ttDtSearch because MPSearchName stops at the first type it
  // knows. With ttSPR, ttDtSearch it answers SPR; the other way round it would answer CNI. Plain
  // CNI is recognised through ttDtSearch, since ttCNI has no case there.
  if (choice == "Nearest-Neighbor-Interchange (NNI)") add({ttNNI, ttDtSearch});
  else if (choice == "Subtree-Pruning-Regrafting - Fast (SPR level 3)") add({ttSPRFast, ttDtSearch});
  else if (choice == "Subtree-Pruning-Regrafting - Extensive (SPR level 5)") add({ttSPRExtensive, ttDtSearch});
  else if (choice == "Subtree-Pruning-Regrafting (SPR)") add({ttSPR, ttDtSearch});
  else if (choice == "Tree-Bisection-Reconnection (TBR)") add({ttTBR, ttDtSearch});
  else if (choice == "Min-Mini Heuristic") add({ttMPMinMini});
  else if (choice == "Max-mini Branch-&-bound") add({ttBranchBound});
  else if (choice == "Close-Neighbor-Interchange (CNI)") add({ttCNI, ttDtSearch});
  else if (choice == "Close-Neighbor-Interchange (CNI) on Random Trees") add({ttDtSearch, ttRandomAddition});

  if (OptionValue(Options, "ME Search Level")) {
    SearchFactor = OptionInt(Options, "ME Search Level");
    MaxTrees = 1;
  }
  if (OptionValue(Options, "MP Search level")) {
    // Min-Mini keeps its level in SearchFactor, while the searches that start from random-addition
    // trees keep it in SearchLevel. SPR with 10 initial trees, level 1 and 100 trees to retain
    // gives RandomAddReps 10, SearchLevel 1 and MaxTrees 100, and SearchFactor stays -1. Other
    // searches take only MaxTrees.
    if (choice == "Min-Mini Heuristic") {
      SearchFactor = OptionInt(Options, "MP Search level");
    } else if (choice == "Subtree-Pruning-Regrafting (SPR)" || choice == "Tree-Bisection-Reconnection (TBR)" ||
               choice == "Close-Neighbor-Interchange (CNI) on Random Trees") {
      RandomAddReps = OptionInt(Options, "No. of Initial Trees (random addition)");
      SearchLevel = OptionInt(Options, "MP Search level");
    }
    MaxTrees = OptionInt(Options, "Max No. of Trees to Retain");
  }

  // 5. Test of phylogeny, clock, branch-length optimisation, parsimony data.
  if (auto test = OptionValue(Options, "Test of Phylogeny")) {
    if (*test == "Interior-branch test") add({ttCPTest});
    else if (*test == "Bootstrap method") add({ttBootstrap});
  }
  // A seed is drawn only together with a replication count; otherwise both stay at -1.
  if (OptionValue(Options, "No. of Bootstrap Replications")) {
    BootReps = OptionInt(Options, "No. of Bootstrap Replications");
    RandSeed = RandomSeedBelow(1000);
  }
  if (OptionValue(Options, "Assume Molecular Clock") == "Yes") add({ttClock});
  if (OptionValue(Options, "Double Optimize Branch Lengths") == "Yes (More accurate)") add({ttOptimizePreBLens});
  // Searching all slots is enough here, because this method adds ttMP and ttMCL only as the main
  // method, never for an initial tree.
  if (ContainsTreeType(ttMP) || ContainsTreeType(ttMCL)) {
    const auto type = OptionValue(Options, "Substitutions Type");
    if (type == "Nucleotide") add({ttNucParsim});
    else if (type == "Amino acid") add({ttAminoParsim});
  }
}

void TTreePack::WriteToFile(TBinaryWriter& W) const {
  // The layout version. ReadFromFile expects the initial-tree method at the end only when this is
  // above 1, so the order of the earlier fields must not change. All slots are written, used or
  // not.
  W.WriteInt32(2);
  for (TTreeType t : TreeTypes) W.WriteByte(t);
  W.WriteInt32(BootReps);
  W.WriteInt32(RandSeed);
  W.WriteInt32(RandomAddReps);
  W.WriteBool(IsReadOnly);
  W.WriteInt32(MaxTrees);
  W.WriteDouble(SearchFactor);
  W.WriteInt32(SearchLevel);
  W.WriteInt32(TvWeight);
  W.WriteInt32(Count);
  W.WriteInt32(FMLInitialTreesMethod);
}

// Reads into a local pack and assigns it only after the last check, so a damaged or short record
// leaves this pack as it was. The reason goes to Why, which may be null.
bool TTreePack::ReadFromFile(TBinaryReader& R, std::string* Why) {
  try {
    const std::int32_t version = ReadBoundedInt32(R, 1, INT32_MAX, "tree options version");
    TTreePack p;
    p.Assign(*this);  // what the record does not hold stays
    for (auto& t : p.TreeTypes) t = static_cast<TTreeType>(ReadOrdinal(R, kTreeTypeCount, "tree option"));
    p.BootReps = R.ReadInt32("replicates");
    p.RandSeed = R.ReadInt32("random seed");
    p.RandomAddReps = R.ReadInt32("random-addition replicates");
    p.IsReadOnly = R.ReadBool("read-only flag");
    p.MaxTrees = R.ReadInt32("trees to retain");
    p.SearchFactor = R.ReadDouble("search factor");
    p.SearchLevel = R.ReadInt32("search level");
    p.TvWeight = R.ReadInt32("transversion weight");
    // A negative count would pass the full-pack test in AddTreeType and index before the array, so
    // both ends are checked.
    p.Count = ReadBoundedInt32(R, 0, kMaxTypes, "tree option count");
    if (version > 1) {
      // A version 1 record ends before this field, and the pack then keeps the method it already
      // had.
      const std::int32_t method = R.ReadInt32("initial-tree method");
      if (!IsValidMLInitialTreesMethod(method))
        throw EOrvaError("The record is damaged: invalid initial-tree method " + std::to_string(method) + ".");
      p.FMLInitialTreesMethod = method;
    }
    Assign(p);
    return true;
  } catch (const EOrvaError& e) {
    if (Why) *Why = e.Message();
    return false;
  }
}

std::string TTreePack::GetInitialTreeCaption(bool IsAmino) const {
  // Must come before the switch, because a pack with a user tree still carries a method number.
  if (ContainsTreeType(ttUserTree)) return "A user-specified tree was used as an initial tree in the heuristic search.";
  const std::string estimator = IsAmino ? "a JTT model" : "the Maximum Composite Likelihood (MCL) approach";
  switch (FMLInitialTreesMethod) {
    case 0:
      return "Initial tree(s) for the heuristic search were obtained by applying the Neighbor-Joining method to a "
             "matrix of pairwise distances estimated using " + estimator + ".";
    case 1:
      return "Initial tree(s) for the heuristic search were obtained by applying the BioNJ method to a matrix of "
             "pairwise distances estimated using " + estimator + ".";
    case 3:
      return "Initial tree(s) for the heuristic search were obtained automatically by applying the Maximum "
             "Parsimony method.";
    case 4:
      return "Initial tree(s) for the heuristic search were obtained automatically by applying Neighbor-Join and "
             "BioNJ algorithms to a matrix of pairwise distances estimated using " + estimator +
             ", and then selecting the topology with superior log likelihood value. ";
    default:
      return "";
  }
}

std::string TTreePack::NameAcronym() const {
  // Slot 0 holds the main method; a search of all slots could pick up the initial tree's method
  // instead.
  switch (TreeTypes[0]) {
    case ttNJ: return "NJ";
    case ttUPGMA: return "UPGMA";
    case ttME: return "ME";
    case ttMP: return "MP";
    case ttML: return "ML";
    case ttFourCluster: return "4-C";
    default: return "None";
  }
}

std::string TTreePack::TreeMethodName() const {
  switch (TreeTypes[0]) {
    case ttNJ: return "Neighbor-Joining";
    case ttUPGMA: return "UPGMA";
    case ttME: return "Minimum Evolution";
    case ttMP: return "Maximum Parsimony";
    case ttML: return "Maximum Likelihood";
    case ttUseOLS: return "Least Squares";
    case ttFourCluster: return "Four-cluster analysis";
    default: return "None";
  }
}

// Slot 2 is read after slot 1 and overrides it. A parsimony pack of ttMP, ttInferTree, ttMPMinMini
// gets nothing from slot 1 and Min-Mini from slot 2, which FullName turns into "Maximum Parsimony
// (Min-Mini)".
std::string TTreePack::SearchName() const {
  if (TreeTypes[0] != ttME && TreeTypes[0] != ttMP) return "";
  std::string name;
  switch (TreeTypes[1]) {
    case ttBranchBound: name = "Branch-&-Bound"; break;
    case ttMPMinMini: name = "Min-Mini"; break;
    case ttDtSearch: name = "CNI"; break;
    default: break;
  }
  switch (TreeTypes[2]) {
    case ttMPMinMini: name = "Min-Mini"; break;
    case ttRzhetskyNei: name = "CNI"; break;
    case ttLeadingTaxon: name = "Leading Taxon algorithm"; break;
    default: break;
  }
  return name;
}

std::string TTreePack::FullName() const {
  const std::string search = SearchName();
  return search.empty() ? TreeMethodName() : TreeMethodName() + " (" + search + ")";
}

// The first slot with a known search decides, so the result depends on the order in which the
// types were added.
std::string TTreePack::MPSearchName() const {
  for (TTreeType t : TreeTypes) switch (t) {
      case ttBranchBound: return "Branch-&-Bound";
      case ttMPMinMini: return "Min-Mini";
      case ttDtSearch: return "CNI";
      case ttSPR: return "SPR";
      case ttTBR: return "TBR";
      default: break;
    }
  return "";
}

std::string TTreePack::MPInitialTreesMethod() const {
  if (TreeTypes[2] == ttMPMinMini) return "Min-Mini";
  if (TreeTypes[2] == ttRandomAddition) return "Random Addition";
  return "";
}

// ReadOptions adds at most one of these four types, so the order of the tests matters only for
// packs filled in another way.
std::string TTreePack::HeuristicMethod() const {
  if (ContainsTreeType(ttNNI)) return "Nearest-Neighbor-Interchange (NNI)";
  if (ContainsTreeType(ttCNI)) return "Close-Neighbor-Interchange (CNI)";
  if (ContainsTreeType(ttTBR)) return "Tree-Bisection-Reconnection (TBR)";
  if (ContainsTreeType(ttSPR)) return "Subtree-Pruning-Regrafting (SPR)";
  return "";
}

// Bootstrap wins when several tests are present, as when an interior-branch operation, which
// already holds ttCPTest, also asks for the bootstrap method.
TTreeType TTreePack::TestType() const {
  for (TTreeType t : {ttBootstrap, ttCPTest, ttFourCluster})
    if (ContainsTreeType(t)) return t;
  return ttNone;
}

std::string TTreePack::TestAttributes() const {
  std::string name;
  switch (TestType()) {
    case ttBootstrap: name = "Felsenstein's Bootstrap"; break;
    case ttCPTest: name = "CP Test"; break;
    case ttFourCluster: name = "4-cluster analysis"; break;
    default: break;
  }
  return name + " (" + std::to_string(BootReps) + " replications)";
}

// Keys of the citation entries that the caption generator expands.
std::string TTreePack::TreeMethodCitation() const {
  switch (TreeTypes[0]) {
    case ttNJ: return "Saitou_and_Nei_1987";
    case ttUPGMA: return "Sneath_and_Sokal_1973";
    case ttME: return "Rzhetsky_and_Nei_1992";
    case ttMP: return "Eck_and_Dayhoff_1966";
    case ttUseOLS: return "Rzhetsky_and_Nei_1992";
    default: return "";
  }
}

// A fixed key: the types in the pack play no part in it.
std::string TTreePack::TuloxTreeMethodCitation() const { return "Saitou_and_Nei_1987"; }

}  // namespace orva
