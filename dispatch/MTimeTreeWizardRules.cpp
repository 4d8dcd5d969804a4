/*
 * Holds the decisions of the timetree wizard as functions apart from its window: which step comes
 * next, what each step enables and shows, and which launcher runs the analysis. A creator is
 * turned into a configuration, FirstWizardStep picks the entry step from it, and the StepAfter
 * functions lead on from there, while WizardStepView describes the display of a given step. The
 * step functions keep no state; only the wizard flags are shared, under WizardLock. The root clade
 * functions derive an outgroup from the tree itself.
 */
#include "dispatch/MTimeTreeWizardRules.h"

#include <cmath>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "tree/MTreeData.h"

namespace orva {

std::mutex& WizardLock() {
  // Never destroyed: an editor or timer may still take it while the program ends.
  static auto* lock = new std::mutex;
  return *lock;
}

TWizardLockFlags& WizardFlags() {
  static TWizardLockFlags flags;
  return flags;
}

// Takes WizardLock itself, so a caller must not already hold it: the mutex is not recursive and a
// second lock on the same thread is undefined behaviour.
void ResetWizardFlags() {
  std::lock_guard<std::mutex> guard(WizardLock());
  WizardFlags() = TWizardLockFlags{};
}

TTimeTreeWizardConfig TimeTreeWizardConfig(TTimeTreeWizardCreator Creator) {
  switch (Creator) {
    case twcRelTimeBLens: return {dtdoRelTimeBLens, twmTimetree, true, false};
    case twcRelTimeML: return {dtdoRelTimeML, twmTimetree, false, false};
    case twcRelTimeLS: return {dtdoRelTimeLS, twmTimetree, false, false};
    case twcCorrTestBLens: return {dtdoCorrTestBlens, twmCorrTest, true, false};
    case twcCorrTestML: return {dtdoCorrTestML, twmCorrTest, false, false};
    case twcEpCalculation: return {dtdoEpML, twmEpCalculation, false, false};
    case twcCodonSelection: return {dtdoMLCodonOmega, twmCodonSelection, false, false};
    // Same analysis and mode as twcRelTimeML; the last flag is what sends FirstWizardStep past the
    // loading of data and tree.
    case twcTreeExplorer: return {dtdoRelTimeML, twmTimetree, false, true};
  }
  throw EOrvaError("Invalid timetree wizard creator - this is a bug");
}

TTimeTreeWizardStep FirstWizardStep(const TTimeTreeWizardConfig& Config, bool HasSequenceData,
                                    bool ExplorerHasOutgroup) {
  // This test comes first because a wizard opened from the tree explorer needs neither a tree nor
  // sequence data loaded, whatever the other arguments say.
  if (Config.FromTreeExplorer) return ExplorerHasOutgroup ? twsSpecifyCalibrations : twsSelectOutgroup;
  if (Config.IsBLensOnly) return twsLoadTree;
  if (!HasSequenceData) return twsLoadSeqData;
  return Config.Mode == twmCodonSelection ? twsChooseSettings : twsLoadTree;
}

TTimeTreeWizardStep StepAfterSequenceData(TTimeTreeWizardMode Mode) {
  return Mode == twmCodonSelection ? twsChooseSettings : twsLoadTree;
}

TTimeTreeWizardStep StepAfterOutgroup(TTimeTreeWizardMode Mode) {
  return Mode == twmTimetree ? twsSpecifyCalibrations : twsChooseSettings;
}

TTimeTreeWizardStep StepAfterTreeLoaded(TTimeTreeWizardMode Mode, bool IsBLensOnly, bool DataDefineOutgroup) {
  if (Mode == twmCodonSelection) return twsChooseSettings;
  // An outgroup defined by the data skips the selection step, except in a branch length run, which
  // still goes to twsSelectOutgroup.
  if (!IsBLensOnly && DataDefineOutgroup) return StepAfterOutgroup(Mode);
  return twsSelectOutgroup;
}

TTimeTreeWizardStep StepAfterCalibrationsDone(bool FromTreeExplorer) {
  return FromTreeExplorer ? twsLaunch : twsChooseSettings;
}

TTimeTreeWizardStep StepAfterSkip(TTimeTreeWizardMode Mode, bool FromTreeExplorer, bool Developer) {
  if (Mode == twmCodonSelection) return twsChooseSettings;
  // Skipping the calibrations from the tree explorer goes straight to the launch; with Developer
  // set the settings step is still shown.
  if (FromTreeExplorer && !Developer) return twsLaunch;
  return twsChooseSettings;
}

TTimeTreeWizardStep StepAfterReset(TTimeTreeWizardMode Mode, bool HasSequenceData, bool HasActiveData,
                                   bool IsBLensOnly) {
  if (Mode == twmCodonSelection && HasSequenceData) return twsChooseSettings;
  if (HasActiveData || IsBLensOnly) return twsLoadTree;
  return twsLoadSeqData;
}

bool OutgroupChangeAllowed(bool FromTreeExplorer, bool IsOutgroupDefined) {
  // Refused only when both hold: a wizard from the tree explorer without an outgroup may still set
  // one.
  return !(FromTreeExplorer && IsOutgroupDefined);
}

TTimeTreeWizardView WizardStepView(TTimeTreeWizardStep Step, TTimeTreeWizardMode Mode, bool OutgroupChangeAllowed) {
  // Each step starts from a default view and sets only what differs, so an action not named in a
  // case keeps its default and nothing carries over from the previous step.
  TTimeTreeWizardView v;
  // The two outgroup actions are switched together so that they cannot disagree.
  auto outgroupActions = [&](bool on) {
    v.Enabled[twaSpecifyOutgroupTaxa] = on;
    v.Enabled[twaSpecifyOutgroupTE] = on;
  };
  switch (Step) {
    case twsLoadTree:
      v.CheckSet = 0;
      v.ActiveLabel = twlLoadTree;
      v.Enabled[twaLoadTree] = true;
      v.Enabled[twaSkip] = Mode == twmCodonSelection;
      v.Active[twbLoadTree] = true;
      v.StatusText = "Ready to load a tree file";
      break;
    case twsLoadSeqData:
      v.ClearFirstCheck = true;
      v.ActiveLabel = twlLoadSeqData;
      v.Enabled[twaLoadSeqData] = true;
      v.Active[twbLoadSeqData] = true;
      v.StatusText = "Ready to load a sequence data file";
      break;
    case twsSelectOutgroup:
      v.CheckSet = 1;
      v.ActiveLabel = twlSpecifyOutgroup;
      outgroupActions(true);
      v.Active[twbSpecifyOutgroupTE] = true;
      v.Active[twbSpecifyOutgroup] = true;
      v.StatusText = "Ready to select the outgroup taxa";
      break;
    case twsSpecifyCalibrations:
      v.CheckSet = 2;
      v.ActiveLabel = twlSpecifyCalibrations;
      v.Enabled[twaSpecifyCalibrations] = true;
      v.Enabled[twaSkip] = true;
      outgroupActions(OutgroupChangeAllowed);
      v.Active[twbSpecifyCalibrations] = true;
      v.Active[twbSkip] = true;
      v.StatusText = "Ready to specify divergence time calibration constraints";
      break;
    case twsChooseSettings:
      // Without a calibration panel the outgroup panel's mark is the last one before the settings.
      v.CheckSet = (Mode == twmCorrTest || Mode == twmEpCalculation) ? 2 : 3;
      v.ActiveLabel = twlChooseSettings;
      v.Enabled[twaAnalysisPreferences] = true;
      outgroupActions(OutgroupChangeAllowed);
      v.Active[twbAnalysisOptions] = true;
      v.StatusText = "Ready to select analysis settings";
      break;
    case twsLaunch:
      // ActiveLabel and StatusText are left at their defaults in this step.
      v.CheckSet = 4;
      v.Enabled[twaLaunchAnalysis] = true;
      outgroupActions(OutgroupChangeAllowed);
      v.Active[twbLaunch] = true;
      break;
    default:
      break;  // other codes only reset the view
  }
  return v;
}

int WizardButtonPictureIndex(TTimeTreeWizardButton Button) {
  switch (Button) {
    case twbLoadTree:
    case twbLoadSeqData: return 0;
    case twbSpecifyOutgroupTE: return 1;
    case twbSpecifyOutgroup: return 2;
    case twbSpecifyCalibrations: return 3;
    case twbAnalysisOptions: return 4;
    case twbLaunch: return 5;
    case twbSkip:
    case twbCount: break;
  }
  // Buttons without a picture of their own give -1, which a caller must check before using the
  // result as an index.
  return -1;
}

std::optional<double> ParseMaxRateRatio(const std::string& Text) {
  double v = 0;
  // The finite test is separate because a NaN would pass both range comparisons below. Both limits
  // are accepted: 5 and 100 are valid, 4.9 is not.
  if (!TryStrToFloat(Trim(Text), v) || !std::isfinite(v)) return std::nullopt;
  if (v < 5.0 || v > 100.0) return std::nullopt;
  return v;
}

// Flags the taxa on the side of the root that holds fewer of them. Taxa have the numbers 0 to n -
// 1 and internal node k has n + k, so with 4 taxa the array's entry 0 is node 4 and there are 7
// nodes in total. The links are checked before they are followed, and a broken structure raises.
std::vector<bool> SmallerRootCladeTaxa(const TTreeData& Tree) {
  const int n = Tree.NoOfOTUs();
  if (n < 2) throw EOrvaError("Invalid internal tree structure");
  const auto nodes = Tree.NodeArray();
  const std::size_t total = static_cast<std::size_t>(2 * n - 1);
  std::vector<int> parent(total, -1);
  for (int k = 0; k < n - 1; ++k) {
    for (const int child : {nodes[static_cast<std::size_t>(k)].des1, nodes[static_cast<std::size_t>(k)].des2}) {
      // A child must be in range, have no parent yet and not be its own parent. This keeps the
      // array accesses below in bounds.
      if (child < 0 || static_cast<std::size_t>(child) >= total || parent[static_cast<std::size_t>(child)] >= 0 ||
          child == n + k)
        throw EOrvaError("Invalid internal tree structure");
      parent[static_cast<std::size_t>(child)] = n + k;
    }
  }
  int root = -1;
  for (int v = n; v < 2 * n - 1; ++v)
    if (parent[static_cast<std::size_t>(v)] < 0) {
      if (root >= 0) throw EOrvaError("Invalid internal tree structure");
      root = v;
    }
  // The n - 1 internal nodes name 2n - 2 different children, so one number is left without a
  // parent. If that is a taxon, no internal node can be the root.
  if (root < 0) throw EOrvaError("Invalid internal tree structure");
  // Taxa below each node, children before parents through an explicit stack.
  std::vector<int> below(total, 0);
  // An internal node is popped twice: first to push itself again beneath its children, then,
  // marked expanded, to add up their finished counts.
  std::vector<std::pair<int, bool>> stack{{root, false}};
  std::size_t visited = 0;
  while (!stack.empty()) {
    const auto [v, expanded] = stack.back();
    stack.pop_back();
    if (v < n) {
      below[static_cast<std::size_t>(v)] = 1;
      ++visited;
      continue;
    }
    const auto& node = nodes[static_cast<std::size_t>(v - n)];
    if (expanded) {
      below[static_cast<std::size_t>(v)] = below[static_cast<std::size_t>(node.des1)] + below[static_cast<std::size_t>(node.des2)];
      ++visited;
      continue;
    }
    stack.push_back({v, true});
    stack.push_back({node.des2, false});
    stack.push_back({node.des1, false});
  }
  // Catches a loop cut off from the root, which passes the parent checks. With 4 taxa, root 4
  // holding 0 and 1, node 5 holding 2 and 6, and node 6 holding 3 and 5, only 3 of 7 nodes are
  // visited.
  if (visited != total) throw EOrvaError("Invalid internal tree structure");
  const auto& top = nodes[static_cast<std::size_t>(root - n)];
  // The comparison is strict, so with equal halves, such as 2 and 2 taxa, the des2 side is taken.
  const int smaller =
      below[static_cast<std::size_t>(top.des1)] < below[static_cast<std::size_t>(top.des2)] ? top.des1 : top.des2;
  std::vector<bool> flags(static_cast<std::size_t>(n), false);
  std::vector<int> todo{smaller};
  while (!todo.empty()) {
    const int v = todo.back();
    todo.pop_back();
    if (v < n) {
      flags[static_cast<std::size_t>(v)] = true;
    } else {
      todo.push_back(nodes[static_cast<std::size_t>(v - n)].des1);
      todo.push_back(nodes[static_cast<std::size_t>(v - n)].des2);
    }
  }
  return flags;
}

void InferOutgroupFromRoot(TTreeData& Tree) {
  // The flags are complete before the first one is written, so a tree refused here keeps its
  // outgroup unchanged. The loop then sets every taxon, clearing earlier members outside the
  // smaller clade.
  const std::vector<bool> flags = SmallerRootCladeTaxa(Tree);
  for (int i = 0; i < Tree.NoOfOTUs(); ++i) Tree.SetIsOutgroupMember(i, flags[static_cast<std::size_t>(i)]);
}

TCalibrationLaunchKind CalibrationLaunchKind(TDistTreeDlgOption AnalysisType, bool HasCalibrations, bool DivTimes,
                                             bool SampleTimes) {
  if (!HasCalibrations) return clkNone;
  // Equality covers both bad cases, both kinds of times at once and neither of them, so exactly
  // one is set from here on.
  if (DivTimes == SampleTimes) throw EOrvaError(kMixedCalibrationsMessage);
  if (SampleTimes && AnalysisType == dtdoRelTimeLS) throw EOrvaError("not implemented");
  return DivTimes ? clkDivergenceTimes : clkSampleTimes;
}

TTimeTreeLauncher TimeTreeLauncherFor(TDistTreeDlgOption AnalysisType) {
  switch (AnalysisType) {
    case dtdoRelTimeML: return ttlRelTimeML;
    case dtdoRelTimeLS: return ttlRelTimeLS;
    case dtdoRelTimeBLens: return ttlRelTimeBLens;
    case dtdoCorrTestML: return ttlCorrTestML;
    case dtdoCorrTestBlens: return ttlCorrTestBLens;
    case dtdoEpML: return ttlEpCalculation;
    case dtdoMLCodonOmega: return ttlCodonSelection;
    default: break;
  }
  // An analysis type without a wizard launcher raises instead of falling back to another one.
  throw EOrvaError("Invalid reltime method called");
}

}  // namespace orva
