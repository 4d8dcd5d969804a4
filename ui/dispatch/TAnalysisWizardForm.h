#pragma once
// The window of the IQ-TREE wizard: the steps as a column of panels, the due step highlighted,
// and the user's clicks turned into calls of its TAnalysisWizard, which answers through
// SetWizardStep. A modal dialog, 418 pixels wide, that frees itself when it closes (after
// exec() returns it is gone by the next turn of the event loop); the wizard is not its own.
//
// The main window's set-up: make the window (parent: the main window), SetWizard, register it in
// the tray, set the wizard up (dispatch/MAnalysisWizard.h), SetWizardStep(kWizardStepLoadTree),
// exec(). Launch ends the modal loop with Accepted, Cancel (and Alt+F4, and the close button)
// with Rejected.

#include <QDialog>
#include <QLabel>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/core/MWizardPictures.h"

class QAction;
class QFrame;

namespace orva {

class TAnalysisWizard;

// A picture or a text that reacts to the mouse: the window decides what it shows.
class TWizardGlyph : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  // The image list and index it shows ("DefaultButtons 0"); empty for a text.
  QString PictureKey;

 signals:
  void entered();
  void left();
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// What the view shows for a step: the check images set to done, the labels made teal, the step
// actions enabled, the button given its normal picture and the status text.
enum TWizardCheck : std::uint8_t { wcCheck, wcCheck1, wcCheck4, wcCheck5, wcCheck7 };
enum TWizardStepLabel : std::uint8_t {
  wlLoadSeqData, wlLoadTree, wlChooseSettings, wlChooseIQTreeSettings, wlLocalIQTree, wlServerIQTree
};
enum TWizardAction : std::uint8_t {
  waLoadTree, waSkipTree, waLoadSeqData, waAnalysisPreferences, waIQTreeSettings, waLaunchAnalysis,
  waLocalIQTree, waServerIQTree
};
enum TWizardButton : std::uint8_t { wbNone, wbLoadSeqData, wbLoadTree, wbAnalysisOptions, wbIQTreeSettings, wbLaunch };
struct TWizardStepView {
  std::vector<TWizardCheck> Done;
  std::vector<TWizardStepLabel> Teal;
  std::vector<TWizardAction> Enabled;
  TWizardButton Button = wbNone;
  int ButtonPicture = 0;       // its index in the button image lists
  const char* Status = nullptr;  // null: unchanged
};
// The view of Step; an unknown step shows nothing due.
TWizardStepView WizardStepView(std::uint8_t step);

class TAnalysisWizardForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAnalysisWizardForm(QWidget* parent = nullptr);
  ~TAnalysisWizardForm() override;

  // The wizard the window drives (not owned). Points the wizard's step event at SetWizardStep and
  // gives it the IQ-TREE options window when it has none.
  void SetWizard(TAnalysisWizard* wizard);
  TAnalysisWizard* Wizard() const { return FWizard; }

  // The wizard's step event: 9 runs the quit action, any other step is shown.
  void SetWizardStep(std::uint8_t step);
  std::uint8_t CurrentStep() const { return FCurrentStep; }

  // The handlers, named after their controls.
  void FormCreate();
  void FormShow();
  void LoadSeqDataBtnClick();
  void LoadTreeBtnClick();
  void SkipTreeBtnClick();
  void AnalysisOptionsBtnClick();
  void IQTreeSettingsBtnClick();
  void LaunchBtnClick();
  void LocalIQTreeLabelClick();
  void ServerIQTreeLabelClick();
  void QuitActionExecute();
  void ResetActionExecute();
  void HelpActionExecute();
  void FormHelp();
  void LoadDataHelpBtnClick();

  // For the tests: the controls and actions by their design names.
  QAction* Action(const char* name) const;
  TWizardGlyph* Glyph(const char* name) const;
  QLabel* StepLabel(TWizardStepLabel label) const;
  bool CheckDone(TWizardCheck check) const;
  QString StatusText() const;
  QFrame* Panel(const char* name) const;

  static constexpr int kWidth = 418;
  static constexpr int kHelpContext = 3093;

 protected:
  void showEvent(QShowEvent* event) override;
  // Every way of leaving without launching (Cancel, Escape, Alt+F4, the close button) ends here.
  void reject() override;

 private:
  struct TControls;
  void UpdateView();
  void BuildImageLists();
  void SetGlyph(TWizardGlyph* glyph, const QString& list, int index);
  void SetCheck(TWizardCheck check, bool done);
  void SetLabelColor(QLabel* label, bool teal);
  void Guarded(void (TAnalysisWizardForm::*handler)());
  void Hovered(const QString& name, bool entered);
  bool Enabled(const char* action) const;

  TAnalysisWizard* FWizard = nullptr;
  std::uint8_t FCurrentStep = 0;
  bool FShown = false;
  bool FQuitting = false;
  std::unique_ptr<TControls> C;
};

}  // namespace orva
