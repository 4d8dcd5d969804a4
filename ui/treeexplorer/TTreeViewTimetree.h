#pragma once
// What the tree explorer needs of the windows it starts for timetrees and gene duplications: the
// timetree wizard, the gene-duplication wizard and its event window, each made by a maker the
// program installs at start-up (tests install fakes). Also the explorer's tree box as the
// calibration editor borrows it, and the rate-ratio bound of the explorer's timetrees.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/timetree/TCalibrationDlg.h"

namespace orva {

class TAnalysisInfo;
class TSimpleTreeNode;
class TTreeList;
class TTreeViewBox;
class TTreeViewForm;
using TSimpleTreeNodeArray = std::vector<std::unique_ptr<TSimpleTreeNode>>;

// The explorer's answers to the timetree wizard.
struct TExplorerTimetreeCallbacks {
  std::function<void(const std::vector<std::string>& groupNames)> ApplyGroups;
  std::function<void()> SpecifyCalibrations;
  std::function<void()> Finished, Cancelled, CalibrationsClosed;
};

// The timetree wizard as the explorer drives it: it gets the explorer's analysis record (which
// stays the explorer's) and a tree list of its own, and shows its window at the steps the
// explorer names (2 outgroup, 3 calibrations, 6 and 7 settings).
class IExplorerTimetreeWizard {
 public:
  virtual ~IExplorerTimetreeWizard() = default;
  virtual void Start(TAnalysisInfo& info, std::unique_ptr<TTreeList> treeList, TExplorerTimetreeCallbacks callbacks) = 0;
  virtual const TTreeList* TreeList() const = 0;
  virtual void ShowStep(int step) = 0;
  virtual void HideWindow() = 0;
};
using TExplorerTimetreeWizardMaker = std::function<std::unique_ptr<IExplorerTimetreeWizard>(TTreeViewForm& explorer)>;

// The gene-duplication wizard: it copies what it needs of Info and calls Closed when it closes.
class IExplorerGeneDupWizard {
 public:
  virtual ~IExplorerGeneDupWizard() = default;
  virtual void Start(std::unique_ptr<TAnalysisInfo> info, TTreeViewForm& explorer, int firstStep,
                     std::function<void()> closed) = 0;
};
using TExplorerGeneDupWizardMaker = std::function<std::unique_ptr<IExplorerGeneDupWizard>(TTreeViewForm& explorer)>;

// The window that steps through the duplication and speciation events of a box.
class IGeneDupEventWindow {
 public:
  virtual ~IGeneDupEventWindow() = default;
  virtual void Show(TTreeViewBox& box, std::function<void(int nodeIndex)> scrollToNode) = 0;
};
using TGeneDupEventWindowMaker = std::function<std::unique_ptr<IGeneDupEventWindow>(TTreeViewForm& explorer)>;

// The installed makers; each setter returns the previous one. The timetree wizard's maker makes
// the program's wizard and window until another is installed; the gene-duplication makers are
// empty until the program installs them.
TExplorerTimetreeWizardMaker SetExplorerTimetreeWizardMaker(TExplorerTimetreeWizardMaker maker);
TExplorerGeneDupWizardMaker SetExplorerGeneDupWizardMaker(TExplorerGeneDupWizardMaker maker);
TGeneDupEventWindowMaker SetGeneDupEventWindowMaker(TGeneDupEventWindowMaker maker);
const TExplorerTimetreeWizardMaker& ExplorerTimetreeWizardMaker();
const TExplorerGeneDupWizardMaker& ExplorerGeneDupWizardMaker();
const TGeneDupEventWindowMaker& GeneDupEventWindowMaker();

// A node-height provider's failure after it showed its own message: callers stop without another.
struct ETimetreeProviderFailed : std::runtime_error {
  ETimetreeProviderFailed() : std::runtime_error("the timetree computation failed") {}
};

class TTimeTreeWizardQtEnv;

// Fills the timetree wizard's calibration-host hooks with tree explorers: a new explorer shows the
// run's tree and lends it to its calibration editor in timetree-creation mode, bound to the wizard
// (which owns the explorer and frees it when the calibrations are done). The program calls this at
// start-up, beside the wizard's other hooks.
void InstallExplorerCalibrationHost(TTimeTreeWizardQtEnv& env);
// Fills the wizard's "Select Branch..." hook with a tree explorer in root-selection mode over the
// wizard: the user clicks the root's branch and confirms with Finished; the list's first tree is
// rooted there and the taxa drawn below the root (in red) are the outgroup. False when the user
// quits or the tree cannot be shown.
void InstallExplorerRootSelection(TTimeTreeWizardQtEnv& env);

// 20.0, or the analysis' own bound in developer mode.
double ExplorerRateRatioBound(bool developer, double analysisMaxRateRatio);

// The refusal of calibrating the focused node, or empty when it may be calibrated. Category 0
// needs an internal node, 1 a leaf; a node with outgroup taxa is always refused.
std::string CalibrationNodeRefusal(int category, bool nodeFocused, bool isLeaf, bool holdsOutgroupTaxa);

// The explorer's box as the calibration editor borrows it.
class TExplorerCalibrationView : public ICalibrationTreeView {
 public:
  explicit TExplorerCalibrationView(TTreeViewBox& box) : FBox(box) {}
  QWidget* Widget() override;
  void SetCalibrations(const TCalibrations& calibrations) override;
  void ClearCalibrations() override;
  std::vector<int> CalibratedNodes() const override;
  void SetCalibratedNodes(const std::vector<int>& nodes) override;
  void SetShowCalibrationMarkers(bool show) override;
  void DrawCalibrationMarkers() override;
  void Redraw() override;
  void GetFitMetrics(TCalibrationTreeFit& fit) const override;
  void ApplyFit(int pixelsPerOTU, int treeWidth) override;
  TTreeViewBox& Box() const { return FBox; }

 private:
  TTreeViewBox& FBox;
};

}  // namespace orva
