/*
 * Joins the tree explorer and the timetree wizard in both directions. In explorer mode the
 * explorer starts a wizard through a replaceable maker and gets its results by callbacks. In the
 * other direction, the two Install functions fill hooks in the wizard's environment that open an
 * explorer, either to host the calibration editor or to let the user pick the root. The rest is a
 * pair of small rules for rates and calibration nodes, and a view that passes calibration calls on
 * to the tree box.
 */
#include "ui/treeexplorer/TTreeViewTimetree.h"

#include <utility>

#include <QApplication>
#include <QMetaObject>
#include <memory>
#include <string>
#include <vector>

#include "tree/MCalibrationData.h"
#include "tree/MTreeList.h"
#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "ui/core/MLocalModal.h"
#include "ui/timetree/TCalibrationDlg.h"
#include "ui/timetree/TTimeTreeWizard.h"
#include "ui/timetree/TTimeTreeWizardEnv.h"
#include "ui/timetree/TTimeTreeWizardForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {

namespace {

// The program's timetree wizard and its window in explorer mode.
class TExplorerTimetreeWizard final : public IExplorerTimetreeWizard {
 public:
  // Holds a reference, so the explorer must outlive this object. It is also the receiver of the
  // queued calls made in Later.
  explicit TExplorerTimetreeWizard(TTreeViewForm& explorer) : FExplorer(explorer) {}

  void Start(TAnalysisInfo& info, std::unique_ptr<TTreeList> treeList, TExplorerTimetreeCallbacks callbacks) override {
    // Taken before the list is moved away in SetExplorerRun. From then on this is a borrowed
    // pointer, valid only as long as the new owner keeps the list.
    FList = treeList.get();
    FWizard.Configure(twcTreeExplorer);
    FWizard.SetExplorerRun(&info, std::move(treeList));
    FWizard.OnExplorerCalibrations = callbacks.SpecifyCalibrations;
    FWizard.OnExplorerGroupsChanged = callbacks.ApplyGroups;
    FForm.SetWizard(&FWizard);
    // Launch and Quit free this wizard in the explorer: they run once the window's own handler
    // has returned (and not at all when the explorer is gone by then).
    FForm.OnExplorerLaunch = [this, done = callbacks.Finished] { Later(done); };
    // The callback is copied into the lambda because the callbacks parameter ends with Start, long
    // before the user quits.
    FForm.OnExplorerQuit = [this, cancelled = callbacks.Cancelled] { Later(cancelled); };
  }
  const TTreeList* TreeList() const override { return FList; }
  void ShowStep(int step) override {
    // The number is cast unchecked, so it must be a value of TTimeTreeWizardStep. Setting the step
    // before showing opens the window on the right page.
    FForm.SetWizardStep(static_cast<TTimeTreeWizardStep>(step));
    FForm.show();
  }
  void HideWindow() override { FForm.hide(); }

 private:
  void Later(const std::function<void()>& call) {
    // An empty callback is skipped. The queued event holds its own copy of the function, so it can
    // still run after the form that issued it is gone.
    if (call) QMetaObject::invokeMethod(&FExplorer, call, Qt::QueuedConnection);
  }

  TTreeViewForm& FExplorer;
  TTimeTreeWizard FWizard;
  // Declared after FWizard and so destroyed before it, which keeps the wizard pointer given to
  // SetWizard valid for the form's whole life.
  TTimeTreeWizardForm FForm;
  const TTreeList* FList = nullptr;
};

// A static inside a function is initialised on first use, so a maker can be set or read during
// start-up whatever the order of initialisation. This slot starts with the program's own wizard.
TExplorerTimetreeWizardMaker& TimetreeWizardMakerSlot() {
  static TExplorerTimetreeWizardMaker maker = [](TTreeViewForm& explorer) -> std::unique_ptr<IExplorerTimetreeWizard> {
    return std::make_unique<TExplorerTimetreeWizard>(explorer);
  };
  return maker;
}
// Starts empty, as does the event window's slot below. Calling an empty std::function throws
// std::bad_function_call, so test it first.
TExplorerGeneDupWizardMaker& GeneDupWizardMakerSlot() {
  static TExplorerGeneDupWizardMaker maker;
  return maker;
}
TGeneDupEventWindowMaker& EventWindowMakerSlot() {
  static TGeneDupEventWindowMaker maker;
  return maker;
}

}  // namespace

// Returns the maker it replaces, so a caller can put the earlier one back afterwards.
TExplorerTimetreeWizardMaker SetExplorerTimetreeWizardMaker(TExplorerTimetreeWizardMaker maker) {
  return std::exchange(TimetreeWizardMakerSlot(), std::move(maker));
}
TExplorerGeneDupWizardMaker SetExplorerGeneDupWizardMaker(TExplorerGeneDupWizardMaker maker) {
  return std::exchange(GeneDupWizardMakerSlot(), std::move(maker));
}
TGeneDupEventWindowMaker SetGeneDupEventWindowMaker(TGeneDupEventWindowMaker maker) {
  return std::exchange(EventWindowMakerSlot(), std::move(maker));
}
const TExplorerTimetreeWizardMaker& ExplorerTimetreeWizardMaker() { return TimetreeWizardMakerSlot(); }
const TExplorerGeneDupWizardMaker& ExplorerGeneDupWizardMaker() { return GeneDupWizardMakerSlot(); }
const TGeneDupEventWindowMaker& GeneDupEventWindowMaker() { return EventWindowMakerSlot(); }

void InstallExplorerCalibrationHost(TTimeTreeWizardQtEnv& env) {
  env.CalibrationHost = [](TTimeTreeWizard& wizard, TAnalysisInfo& info, TCalibrationCategory category) -> QWidget* {
    TTreeList* list = info.MyOriTreeList.get();
    if (!list || list->Count() == 0) throw EOrvaError("there is no tree to place calibrations on");
    // Held by unique_ptr so that the throw below, or one from the setup calls, frees the window.
    auto explorer = std::make_unique<TTreeViewForm>();
    explorer->WizardHost = true;  // the editor is the window the user sees
    if (!explorer->ImportFromTreeList(*list, info.UserTreeFile)) throw EOrvaError("the tree could not be shown");
    // Must precede the next line, which dereferences the explorer's editor.
    explorer->SetupCalibrationWizard(&info, true);
    TCalibrationDlg& editor = *explorer->CalibrationDlg();
    // Over the main window's wizard, which is modal, the editor must be modal too, or the wizard
    // keeps every click from it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &editor) {
      const bool shown = editor.isVisible();
      // Qt applies a new modality only when a window is shown, so a visible editor is hidden and
      // shown again around the change.
      editor.hide();
      editor.setWindowModality(Qt::ApplicationModal);
      if (shown) editor.show();
    }
    LinkCalibrationEditor(editor, wizard, info, category);
    // Ownership passes to the caller as a plain pointer. The same widget comes back as host in
    // CalibrationHostDetach.
    return explorer.release();
  };
  // The editor is a window of its own, not among the explorer's children.
  env.CalibrationHostDetach = [](QWidget* host, TTimeTreeWizard& wizard) {
    auto* explorer = qobject_cast<TTreeViewForm*>(host);
    // The cast gives null for a null host or another kind of widget, and an explorer without an
    // editor has nothing to unlink.
    if (explorer && explorer->HasCalibrationDlg()) UnlinkCalibrationEditor(*explorer->CalibrationDlg(), wizard);
  };
}

void InstallExplorerRootSelection(TTimeTreeWizardQtEnv& env) {
  env.RootSelectionExplorer = [](TTreeList& list, std::vector<std::string>& outgroup) {
    if (list.Count() == 0) return false;
    // A window of the wizard's, which is modal: a window of its own would get no clicks.
    auto explorer = std::make_unique<TTreeViewForm>(QApplication::activeModalWidget());
    // A widget with a parent would otherwise be embedded in it. The flag makes it a separate
    // window that still belongs to the modal one.
    explorer->setWindowFlag(Qt::Window, true);
    if (!explorer->ImportFromTreeList(list, "")) throw EOrvaError("the tree could not be shown");
    explorer->EnterRootSelectionMode(0);
    ExecLocalModal(explorer.get(), mrCancel);
    const bool chosen = explorer->ModalResult == mrOk;
    if (chosen) {
      // On mrOk the explorer's tree is written over the first tree of the list and outgroup is
      // replaced. On any other result both stay as they were and the hook returns false.
      explorer->OriTree()->GetTreeData(*list.Items(0));
      list.isRooted = true;
      outgroup.clear();
      explorer->GetOutgroupTaxa(outgroup);
    }
    explorer->MarkClosing();
    return chosen;
  };
}

// With an analysis maximum of 50, a developer gets 50 and everyone else 20.
double ExplorerRateRatioBound(bool developer, double analysisMaxRateRatio) {
  return developer ? analysisMaxRateRatio : 20.0;
}

// An empty result means the node is accepted. Category 0 needs a focused internal node and
// category 1 a focused leaf, and the outgroup test comes after these for every category. For
// example, category 1 on a focused leaf that holds outgroup taxa passes the first two tests and is
// refused by the third.
std::string CalibrationNodeRefusal(int category, bool nodeFocused, bool isLeaf, bool holdsOutgroupTaxa) {
  if (category == 0 && (!nodeFocused || isLeaf))
    return "Please select an internal node in the tree for adding calibration time constraints";
  if (category == 1 && (!nodeFocused || !isLeaf)) return "Please select a leaf node in the tree for adding sample times";
  if (holdsOutgroupTaxa) return "Calibrations cannot be applied to outroup nodes";
  return {};
}

QWidget* TExplorerCalibrationView::Widget() { return &FBox; }
void TExplorerCalibrationView::SetCalibrations(const TCalibrations& calibrations) { FBox.SetCalibrations(calibrations); }
void TExplorerCalibrationView::ClearCalibrations() { FBox.ClearCalibrations(); }
std::vector<int> TExplorerCalibrationView::CalibratedNodes() const { return FBox.CalibratedNodes(); }
void TExplorerCalibrationView::SetCalibratedNodes(const std::vector<int>& nodes) { FBox.SetCalibratedNodes(nodes); }
void TExplorerCalibrationView::SetShowCalibrationMarkers(bool show) { FBox.SetShowCalibrationMarkers(show); }
// The markers are part of the box's picture: drawing them is a repaint of the box.
void TExplorerCalibrationView::DrawCalibrationMarkers() { FBox.update(); }
// Goes through the box's RefreshTree, where DrawCalibrationMarkers merely schedules a repaint.
void TExplorerCalibrationView::Redraw() { FBox.RefreshTree(); }

// Supplies the box's present measurements, and ApplyFit carries sizes back to the box.
void TExplorerCalibrationView::GetFitMetrics(TCalibrationTreeFit& fit) const {
  fit.BoxWidth = FBox.PictureWidth();
  fit.BoxHeight = FBox.PictureHeight();
  fit.NoOfOTUs = FBox.NoOfOTUs();
  fit.TopMargin = FBox.GetTopMargin();
  fit.ScaleHeight = FBox.GetScaleHeight();
  fit.TreeHeight = FBox.GetTreeHeight();
  fit.LeftMargin = FBox.GetLeftMargin();
  fit.MaxNameWidth = FBox.GetMaxNameWidth();
}

void TExplorerCalibrationView::ApplyFit(int pixelsPerOTU, int treeWidth) {
  // Zero or a negative value means leave that size alone, so ApplyFit(0, 600) changes just the
  // tree width. Both sizes are set before the attributes are assigned and the tree refreshed, so
  // one pass covers them.
  if (pixelsPerOTU > 0) FBox.SetPixelsPerOTU(pixelsPerOTU);
  if (treeWidth > 0) FBox.SetTreeWidth(treeWidth);
  FBox.AssignNodeAttributes();
  FBox.RefreshTree();
}

}  // namespace orva
