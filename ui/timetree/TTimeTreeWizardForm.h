#pragma once
// The timetree wizard's window: a column of step panels (caption, picture button, help button,
// check mark) that lights up the step the wizard reports, enables only that step's actions and
// forwards each button to the wizard. Its captions and panels follow the wizard's mode and
// branch-length analyses. What each step shows comes from WizardStepView (MTimeTreeWizardRules.h).
// The main window shows it modally (Launch and Quit end the modal run); the tree explorer shows it
// as an ordinary window beside itself and handles Launch and Quit through its two callbacks.

#include <QAction>
#include <QDialog>
#include <QPixmap>
#include <array>
#include <functional>

#include "dispatch/MTimeTreeWizardRules.h"

class QFrame;
class QLabel;
class QStatusBar;

namespace orva {

class TPictureButton;
class TTimeTreeWizard;

class TTimeTreeWizardForm : public QDialog {
  Q_OBJECT
 public:
  explicit TTimeTreeWizardForm(QWidget* parent = nullptr);
  ~TTimeTreeWizardForm() override;

  // The wizard (not owned); set before the window is shown. Also points the wizard's OnStep here.
  void SetWizard(TTimeTreeWizard* Wizard);
  TTimeTreeWizard* Wizard() const { return FWizard; }
  // Explorer mode: the explorer's handlers of Launch and Quit.
  std::function<void()> OnExplorerLaunch;
  std::function<void()> OnExplorerQuit;

  // The wizard's step event: twsQuit quits, any other code is shown.
  void SetWizardStep(TTimeTreeWizardStep Step);
  TTimeTreeWizardStep WizardStep() const { return FWizardStep; }
  bool OutgroupChangeAllowed() const;

  // Builds the view for the wizard's set-up (done when the window is first shown).
  void InitializeView();
  void ResetView();
  void UpdateView();
  void ApplyModeLayout();
  void ApplyBLensLayout();
  void ApplySequenceLayout();

  // ---- the handlers ----
  void LoadSeqDataActionExecute();
  void LoadTreeActionExecute();
  void SpecifyOutgroupTaxaActionExecute();
  void SpecifyOutgroupTEActionExecute();
  void SpecifyCalibrationsActionExecute();
  void AnalysisPreferencesActionExecute();
  void LaunchAnalysisActionExecute();
  void SkipActionExecute();
  void QuitActionExecute();
  void ResetActionExecute();
  void HelpActionExecute();
  // Shows the hint of a help button at its top-left corner.
  void ShowHelpHint(QWidget* HelpButton);

  // ---- what the tests look at ----
  QAction* Action(TTimeTreeWizardAction A) const { return FActions[A]; }
  QLabel* StepLabel(TTimeTreeWizardLabel L) const { return FLabels[static_cast<std::size_t>(L)]; }
  TPictureButton* Button(TTimeTreeWizardButton B) const { return FImages[B]; }
  // The five check marks (Check, Check1 .. Check4) and whether each shows its checked picture.
  bool IsChecked(int Index) const { return FChecked[static_cast<std::size_t>(Index)]; }
  QString StatusText() const;
  QString HelpKeyword() const { return FHelpKeyword; }
  int HelpContextId() const { return FHelpContext; }

  QFrame *HeaderPanel, *LoadSeqDataPanel, *LoadTreePanel, *OutgroupPanel, *CalibrationsPanel, *AnalysisSettingsPanel,
      *LaunchPanel;
  QLabel *HeaderLabel, *LoadSeqDataLabel, *LoadTreeLabel, *SpecifyOutgroupLabel, *SpecifyCalibrationsLabel,
      *ChooseSettingsLabel;
  TPictureButton *LoadSeqDataBtn, *LoadTreeBtn, *SpecifyOutgroupTEBtn, *SpecifyOutgroupBtn, *SpecifyCalibrationsBtn,
      *SkipBtn, *AnalysisOptionsBtn, *LaunchBtn;
  TPictureButton *LoadDataHelpBtn, *LoadTreeHelpBtn, *SpecifyOutgroupHelpBtn, *SpecifyCalibrationsHelpBtn,
      *SettingsHelpBtn;
  QLabel *CancelLabel, *HelpLabel, *ResetLabel;
  std::array<QLabel*, 5> Checks{};
  QStatusBar* StatusBar1;
  QAction *LoadTreeAction, *LoadSeqDataAction, *SpecifyOutgroupTaxaAction, *SpecifyOutgroupTEAction,
      *SpecifyCalibrationsAction, *AnalysisPreferencesAction, *LaunchAnalysisAction, *SkipAction, *QuitAction,
      *ResetAction, *HelpAction;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildWindow();
  void SetCheck(int Index, bool Checked);
  void ShowButtonPicture(TTimeTreeWizardButton B, bool Active);
  // Runs a step handler's wizard call with the window's error message.
  void RunStep(const std::function<void()>& Call);
  QPixmap StepPicture(int Index, int State) const;  // State: 0 normal, 1 hover, 2 disabled
  QPixmap SkipPicture(int State) const;
  void EndModal(int Result);
  void ShowHelp(const std::string& Page);

  TTimeTreeWizard* FWizard = nullptr;
  TTimeTreeWizardStep FWizardStep = twsLoadTree;
  std::array<QLabel*, 5> FLabels{};
  std::array<QFrame*, 6> FPanels{};
  std::array<QAction*, twaCount> FActions{};
  std::array<TPictureButton*, twbCount> FImages{};
  std::array<bool, 5> FChecked{};
  std::array<std::array<QPixmap, 6>, 3> FStepPictures;
  std::array<QPixmap, 3> FSkipPictures;
  QPixmap FCheckedPicture, FUncheckedPicture;
  QColor FPanelColor, FInactiveColor, FActiveColor;
  QString FHelpKeyword;
  int FHelpContext = 3093;
  bool FViewBuilt = false;
  bool FCheckingCodonData = false;
};

}  // namespace orva
