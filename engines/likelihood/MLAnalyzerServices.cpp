// What the analyser answers about its fitted tree: the clock tree and anchored timetree with their
// texts and node tables (through the likelihood tree's relative-time computer), site-rate
// posteriors, and ancestral and expected states as records or lines in a fixed order.
#include <algorithm>
#include <cctype>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "engines/likelihood/MLAncestral.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MModelCopy.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/MTimetreeNexus.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

// Answers questions about a fitted likelihood tree by checking that the needed object exists,
// passing the call on to the tree or its relative-time computer, and putting the result in a fixed
// order. Clock and anchoring calls do the computing and leave their times in the computer, which
// the Newick, Nexus and table calls read afterwards, so those calls must come later. State queries
// start from a fresh list of letters, let the tree fill in probabilities, then sort by probability
// or by name.
const std::vector<std::string> kNoNames;

// The relative-time computer of the last clock computation; raises without one.
const TReltimeComputer& ExistingComputer(const TMLTree* Tree) {
  if (!Tree || !Tree->ReltimeComputer) throw EOrvaError("There is no timetree: no clock tree has been made.");
  return *Tree->ReltimeComputer.get();
}

// Unlike ExistingComputer, this needs only the tree and asks it for its own computer, so the table
// writers do not raise merely because no clock tree was made.
TReltimeComputer& Computer(TMLTree* Tree) {
  if (!Tree) throw EOrvaError("There is no timetree: no clock tree has been made.");
  return Tree->OwnReltimeComputer();
}

const TMLTree& Fitted(const TMLTree* Tree) {
  if (!Tree) throw EOrvaError("There is no likelihood tree to answer from.");
  return *Tree;
}

// The state letters of the model with probabilities 0.
TAncStateRecArray EmptyStates(const TMLTree& Tree) {
  const int states = Tree.Model->SeqDataType == 0 ? 4 : 20;
  const std::vector<std::string>& letters = AncStateLetters(Tree.Model->SeqDataType);
  TAncStateRecArray r(static_cast<std::size_t>(states));
  // Both bounds are tested because the state count and the letter table come from different
  // places; a state beyond the table keeps an empty name.
  for (std::size_t i = 0; i < r.size() && i < letters.size(); ++i) r[i].Name = letters[i];
  return r;
}

void SortByName(TAncStateRecArray& Probs) {
  std::stable_sort(Probs.begin(), Probs.end(),
                   [](const TAncStateRec& a, const TAncStateRec& b) { return CompareAncStateName(a, b) < 0; });
}

// The view points into Line and is valid only while that string lives unchanged. "A=0.25" gives
// "0.25", and a line without an equals sign gives an empty view.
std::string_view ValueOf(const std::string& Line) {
  const std::size_t eq = Line.find('=');
  return eq == std::string::npos ? std::string_view() : std::string_view(Line).substr(eq + 1);
}

}  // namespace

// Orders larger probabilities first: 0.7 against 0.2 gives -1.
int CompareAncStateProb(const TAncStateRec& A, const TAncStateRec& B) {
  if (A.Prob > B.Prob) return -1;
  if (A.Prob < B.Prob) return 1;
  return 0;
}

int CompareAncStateName(const TAncStateRec& A, const TAncStateRec& B) {
  const int c = A.Name.compare(B.Name);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Sorts pointers, so the caller's records keep their order. The unrounded probabilities decide, so
// lines that print the same value may still be ranked; exact ties keep the order of the records.
void AncStateLines(const TAncStateRecArray& Probs, int Decimals, std::vector<std::string>& Lines) {
  std::vector<const TAncStateRec*> order;
  order.reserve(Probs.size());
  for (const TAncStateRec& r : Probs) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(),
                   [](const TAncStateRec* a, const TAncStateRec* b) { return CompareAncStateProb(*a, *b) < 0; });
  Lines.clear();
  for (const TAncStateRec* r : order) Lines.push_back(r->Name + "=" + FloatToStrFixed(r->Prob, 12, Decimals));
}

// Compares the text after the equals sign, not numbers: "0.25" precedes "0.3" because '2' is below
// '3', and a value that is a prefix of the other comes first. This agrees with numeric order only
// while both values are written in the same fixed format. An index outside the list raises through
// at().
int CompareLineValues(const std::vector<std::string>& List, int I, int J) {
  const std::string_view a = ValueOf(List.at(static_cast<std::size_t>(I)));
  const std::string_view b = ValueOf(List.at(static_cast<std::size_t>(J)));
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    const int x = std::tolower(static_cast<unsigned char>(a[k])), y = std::tolower(static_cast<unsigned char>(b[k]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---------------------------------------------------------------- timetrees

void TMLTreeAnalyzer::MakeClockTree(TTreeData& Tree, double MaxRateRatio) {
  if (!FMLTree) Initialize();
  if (!FMLTree) throw EOrvaError("There is no tree to make a clock tree of.");
  // The fitted tree and model are kept only before the first clock computation; a later one finds
  // FNonClockTree set and does not overwrite them with clock lengths.
  if (!FNonClockTree) {
    // Filled in a local first, so that a failing GetTreeData leaves FNonClockTree null and the
    // next call tries again.
    auto kept = std::make_unique<TTreeData>(FMLTree->NoOfOTUs, true, true, false);
    FMLTree->GetTreeData(*kept);
    FNonClockTree = std::move(kept);
    FNonClockModel = CopyModel(FModel.get());
  }
  // The cancel callback belongs to this one computation, also when it fails.
  struct TClearCancel {
    // A reference to the member itself, so the destructor clears the analyser's callback and not a
    // copy.
    TCheckCancelFunc& F;
    ~TClearCancel() { F = nullptr; }
  } clear{CheckCancel};
  ClockResult = FMLTree->OptimizeClockTree(Tree, IsGlobalClock, SampleTimes, MaxRateRatio, CheckCancel);
}

void TMLTreeAnalyzer::MakeClockTreeWithTable(TTreeData& Tree, std::vector<std::string>& Table,
                                             const std::vector<std::string>& Names,
                                             const std::vector<std::string>* Labels, double MaxRateRatio) {
  MakeClockTree(Tree, MaxRateRatio);
  WriteRelTimeNodeTable(Table, Names, Labels);
}

// Returns true or raises; false is never returned. A null Tree is allowed.
bool TMLTreeAnalyzer::AnchorTimetree(TTreeData* Tree, std::vector<double>& MinTimes, std::vector<double>& MaxTimes,
                                     double MaxRateRatio) {
  if (!FMLTree) throw EOrvaError("There is no likelihood tree to anchor.");
  struct TClearWeights {
    // Holds the model's address from the start of the call, so the model must not be replaced
    // before the call ends. The site weights are then detached on every way out, errors included.
    TGammaRateVariationModel* M;
    ~TClearWeights() {
      if (M) M->SiteWeights = nullptr;
    }
  } clear{FMLTree->Model};
  // Declared outside the branch because Tree points into it until the function returns.
  std::unique_ptr<TTreeData> temp;
  if (!Tree) {
    temp = std::make_unique<TTreeData>(FMLTree->NoOfOTUs, true, true, false);
    FMLTree->GetTreeData(*temp);
    Tree = temp.get();
  }
  bool result = false;
  try {
    result = FMLTree->ComputeAnchoredTimes(*Tree, MinTimes, MaxTimes, MaxRateRatio);
  } catch (const EOrvaError& E) {
    // The computer's own refusal of bounds that cannot hold is the failed anchoring.
    if (E.BareMessage() != "Invalid divergence time constraints") throw;
    result = false;
  }
  // Taken before the result is tested, so the heights are stored for a failed anchoring as well.
  if (DeveloperMode) GetNodeHeights(NodeHeights);
  if (!result)
    throw EOrvaError(
        "Failed to anchor the timetree due to invalid calibrations. At least one max time calibration is less than "
        "the min time calibration of a descendent node");
  return result;
}

std::string TMLTreeAnalyzer::GetTimetreeNewick(bool UseDivTimes) const {
  return ExistingComputer(FMLTree.get()).GetNewickString(OtuNames ? *OtuNames : kNoNames, UseDivTimes);
}

std::vector<std::string> TMLTreeAnalyzer::GetTimetreeNexusExport(const std::vector<std::string>& Names,
                                                                 bool UseDivTimes) const {
  const TReltimeComputer& c = ExistingComputer(FMLTree.get());
  // A computer can exist without a tree: reading a session with time factors but no node values
  // makes one.
  if (!c.Root()) throw EOrvaError("There is no timetree to export.");
  std::unique_ptr<TNexusWriter> w = NewNexusWriter();
  if (UseDivTimes)
    w->SetDivTimeData(Names, c.Root(), c.Nodes(), c.NoOfOtus(), c.TimeFactor());
  else
    w->SetRelTimeData(Names, c.Root(), c.Nodes(), c.NoOfOtus());
  // The callbacks hold the computer by reference, which is sound because the writer is local and
  // builds its text before this function returns.
  w->SetNodeValueCallbacks([&c](int i) { return c.GetDivTime(i); }, [&c](int i) { return c.GetMinDivTime(i); },
                           [&c](int i) { return c.GetMaxDivTime(i); });
  w->SetExportRelTimeStdErr(true);
  w->SetExportDataCoverage(true);
  return w->BuildNexusStrings();
}

void TMLTreeAnalyzer::WriteRelTimeNodeTable(std::vector<std::string>& Table, const std::vector<std::string>& Names,
                                            const std::vector<std::string>* Labels) {
  Computer(FMLTree.get()).WriteRelTimeNodeTable(Table, Names, Labels);
}

void TMLTreeAnalyzer::WriteCalibratedNodeTable(std::vector<std::string>& Table, const std::vector<std::string>& Names,
                                               const std::vector<std::string>* Labels,
                                               const std::vector<double>& MinTimes,
                                               const std::vector<double>& MaxTimes) {
  Computer(FMLTree.get()).WriteCalibratedNodeTable(Table, Names, Labels, MinTimes, MaxTimes);
}

void TMLTreeAnalyzer::WriteSampleTimesNodeTable(std::vector<std::string>& Table, const std::vector<std::string>& Names,
                                                const std::vector<double>& Times,
                                                const std::vector<std::string>* Labels) {
  Computer(FMLTree.get()).WriteSampleTimesNodeTable(Table, Names, Times, Labels);
}

void TMLTreeAnalyzer::GetNodeHeights(std::vector<double>& Heights) const {
  ExistingComputer(FMLTree.get()).GetNodeHeights(Heights);
}

// ---------------------------------------------------------------- site rates and states

bool TMLTreeAnalyzer::GetSiteRateProbs(int Site, std::span<double> Probs) const {
  return Fitted(FMLTree.get()).GetSiteRateProbs(Site, Probs);
}

void TMLTreeAnalyzer::ComputeAllL0() {
  // Tested here rather than through Fitted, which gives only a const tree, while this computation
  // needs a changeable one.
  if (!FMLTree) throw EOrvaError("There is no likelihood tree to answer from.");
  FMLTree->ComputeAllL0();
}

bool TMLTreeAnalyzer::GetAncStateProb(int NodeIndex, int Site, TAncStateRecArray& Probs) const {
  const TMLTree& t = Fitted(FMLTree.get());
  // The caller's old contents are replaced before the tree is asked, so no earlier node's states
  // remain even when the answer is false.
  Probs = EmptyStates(t);
  return t.GetAncStateProb(NodeIndex, Site, Probs);
}

bool TMLTreeAnalyzer::GetAncStateProbStrings(int NodeIndex, int Site, std::vector<std::string>& Lines) const {
  Lines.clear();
  TAncStateRecArray probs;
  const bool result = GetAncStateProb(NodeIndex, Site, probs);
  // Lines are written whatever the result, so the caller must look at the returned value before
  // using them.
  AncStateLines(probs, 6, Lines);
  return result;
}

bool TMLTreeAnalyzer::GetExpAncStateProbStrings(int NodeIndex, int Site, std::vector<std::string>& Lines) const {
  Lines.clear();
  const TMLTree& t = Fitted(FMLTree.get());
  TAncStateRecArray probs = EmptyStates(t);
  const bool result = t.GetExpAncStateProb(NodeIndex, Site, probs);
  AncStateLines(probs, 10, Lines);
  return result;
}

// Reverses the usual ranking to smallest value first. With A 0.2, C 0.7 and G 0.1 the lines arrive
// as C, A, G, and the second sort gives G, A, C; being stable, it keeps equal texts in their
// arriving order.
void TMLTreeAnalyzer::GetExpAncStateProbLines(int NodeIndex, int Site, std::vector<std::string>& Lines) const {
  GetExpAncStateProbStrings(NodeIndex, Site, Lines);
  std::vector<int> order(Lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&Lines](int a, int b) { return CompareLineValues(Lines, a, b) < 0; });
  std::vector<std::string> sorted;
  sorted.reserve(Lines.size());
  // Strings are moved only after sorting, since the comparison reads Lines; each index occurs once
  // in order, so no string is moved twice.
  for (int i : order) sorted.push_back(std::move(Lines[static_cast<std::size_t>(i)]));
  Lines = std::move(sorted);
}

void TMLTreeAnalyzer::GetSortedAncStateProb(int NodeIndex, int Site, TAncStateRecArray& Probs) const {
  GetAncStateProb(NodeIndex, Site, Probs);
  // After this a record's position no longer tells its state number; use its name.
  SortByName(Probs);
}

void TMLTreeAnalyzer::GetExpAncStateProbSorted(int NodeIndex, int Site, TAncStateRecArray& Probs) const {
  const TMLTree& t = Fitted(FMLTree.get());
  Probs = EmptyStates(t);
  t.GetExpAncStateProb(NodeIndex, Site, Probs);
  SortByName(Probs);
}

void TMLTreeAnalyzer::GetExpAncStateProbAllSites(int NodeIndex, TAncStateRecArrayArray& All) const {
  const int L = GetNoOfSites();
  All.assign(static_cast<std::size_t>(L), TAncStateRecArray());
  // Sites count from 1 but the array from 0: site 1 goes to All[0] and site L to All[L - 1]. With
  // no sites the result is empty.
  for (int site = 1; site <= L; ++site) GetExpAncStateProbSorted(NodeIndex, site, All[static_cast<std::size_t>(site - 1)]);
}

}  // namespace orva
