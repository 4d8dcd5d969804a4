#pragma once
// The gene-duplication wizard window ("ORVA"): six step panels, one active at a time, each
// started by its picture button or skipped with a skip button. The window calls one step of its
// TGeneDuplicationsWizard per click and moves on when the step succeeds.
//
// Use:
// - Main window: new TGDWizardForm(Host, mainWindow); set OnWizardCancel to the handler that
//   releases the window (it must not delete the window inside the call: deleteLater or the
//   main window's release routine); show() it (modeless). A previous wizard window is freed
//   before a new one is made. After a launch the window is hidden and inert until freed.
// - Tree explorer: new TGDWizardForm(Host, explorer); SetWizardStep(wsLoadSpeciesTree when every
//   taxon has a species name, else wsMapSpecies); InitFromTreeExplorer(a new analysis info copied
//   from the explorer's own with a new MyOriTreeList from its tree box, the explorer); set
//   OnWizardCancel to the handler that clears the explorer's wizard flag and frees the window;
//   show() it.
// Without OnWizardCancel, Cancel ends a window-modal showing (ExecLocalModal) with result 3.

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QFrame;

namespace orva {

class ICommandHost;
class IGeneDupsExplorer;
class TAnalysisInfo;
class TGeneDuplicationsWizard;

enum TGDWizardStep : unsigned char {
  wsLoadGeneTree = 0,
  wsLoadSpeciesTree = 1,
  wsMapSpecies = 2,
  wsRootGeneTree = 3,
  wsRootSpeciesTree = 4,
  wsLaunch = 5,
};

class TGDWizardForm : public QWidget {
  Q_OBJECT
 public:
  explicit TGDWizardForm(ICommandHost* Host, QWidget* parent = nullptr);
  ~TGDWizardForm() override;

  void SetWizardStep(TGDWizardStep Step);
  TGDWizardStep WizardStep() const { return FStep; }
  // The wizard owns Info from here; Explorer is not owned.
  void InitFromTreeExplorer(std::unique_ptr<TAnalysisInfo> Info, IGeneDupsExplorer* Explorer);
  // Set by the opener; called by Cancel with this window.
  std::function<void(TGDWizardForm* Sender)> OnWizardCancel;

  TGeneDuplicationsWizard& Wizard() { return *FWizard; }
  // The result of a window-modal showing (3 after Cancel without OnWizardCancel).
  int ModalResult() const { return FModalResult; }

  // The step handlers (each acts only while its action is enabled) and the skip buttons.
  void LoadGeneTreeActionExecute();
  void MapSpeciesActionExecute();
  void LoadSpeciesTreeActionExecute();
  void RootGeneTreeActionExecute();
  void RootSpeciesTreeActionExecute();
  void InferGeneDupsActionExecute();
  void SkipSpTreeBtnClick();
  void SkipRootGeneTreeBtnClick();
  void SkipRootSpTreeBtnClick();
  void CancelActionExecute();
  void HelpActionExecute();

  // What the window shows, for tests and the opener.
  enum TActionIndex { aLoadGeneTree, aMapSpecies, aLoadSpeciesTree, aRootGeneTree, aRootSpeciesTree, aInferGeneDups };
  QAction* StepAction(TActionIndex Index) const { return FActions[Index]; }
  enum TButtonIndex { bLoadGeneTree, bLoadSpeciesTree, bMapSpecies, bRootGeneTree, bLaunch, bSkipSpTree,
                      bSkipRootGeneTree, bRootSpeciesTree, bSkipRootSpTree };
  QLabel* Button(TButtonIndex Index) const { return FButtons[Index]; }
  // The picture a button shows: 0 normal, 1 under the mouse, 2 disabled.
  int ButtonPicture(TButtonIndex Index) const { return FButtonPicture[Index]; }
  enum TLabelIndex { lLoadGeneTree, lMapSpecies, lLoadSpeciesTree, lRootGeneTree, lRootSpeciesTree };
  QLabel* StepLabel(TLabelIndex Index) const { return FLabels[Index]; }
  // The label shown in the active colour (null at wsLaunch).
  QLabel* ActiveLabel() const;
  QLabel* CancelLabel() const { return FCancelLabel; }
  QLabel* HelpLabel() const { return FHelpLabel; }

 private:
  void ShowDisabledButtons();
  void ResetSteps();
  void UpdateStepView();
  void RunStep(QAction* Action, const std::function<bool()>& Step, const std::function<TGDWizardStep()>& Next);
  TGDWizardStep AfterGeneTreeRoot() const;
  QFrame* MakePanel(const QString& Caption, QLabel*& Label, const QString& Hint, int HelpIndex);
  void SetButtonPicture(int Index, int Picture);
  int ButtonIndexOf(const QObject* Object) const;
  QAction* ActionOfButton(int Index) const;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

  std::unique_ptr<TGeneDuplicationsWizard> FWizard;
  TGDWizardStep FStep = wsLoadGeneTree;
  QAction* FActions[6] = {};
  QLabel* FButtons[9] = {};
  int FButtonPicture[9] = {};
  QPixmap FPictures[9][3];
  QLabel* FStepImages[5] = {};
  QLabel* FLabels[5] = {};
  QLabel* FCancelLabel = nullptr;
  QLabel* FHelpLabel = nullptr;
  int FModalResult = 0;
};

}  // namespace orva
