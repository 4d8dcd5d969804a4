#pragma once
// The wizards the main window opens, as it drives them: the timetree wizard and the IQ-TREE
// analysis wizard (a wizard object with its step window), the gene-duplication window and the
// mutation-diagnosis start window. The window reaches each through one factory that the wizard's
// own code fills; an empty entry means the wizard is not built in, and its action shows nothing.
// Tests install recording wizards.

#include <QDialog>
#include <functional>
#include <memory>

#include "analysis/options/MDistPack.h"

class QWidget;

namespace orva {

class ICommandHost;
class TProcessPack;

// A wizard object: what the main window sets before the window shows.
class IMainWizard {
 public:
  virtual ~IMainWizard() = default;
  virtual void SetAnalysisType(TDistTreeDlgOption type) = 0;
  virtual void SetWizardMode(int mode) = 0;
  virtual void SetIsBLensOnly(bool value) = 0;
  // The IQ-TREE wizard's purpose.
  virtual void SetModelSelection(bool /*value*/) {}
  virtual void SetTreeInference(bool /*value*/) {}
  // The request the wizard fills; valid while the window's modal run lasts (null afterwards).
  virtual void SetProcessPack(TProcessPack* pack) = 0;
  virtual bool InitAnalysisInfo() = 0;
};

// A wizard's step window. It is owned by the main window and frees itself when it is closed, so
// that Widget() is the one handle the main window keeps (as a QPointer); the window's other
// operations are used only while that widget lives.
class IMainWizardWindow {
 public:
  virtual ~IMainWizardWindow() = default;
  virtual QWidget* Widget() = 0;
  virtual void SetWizardStep(int step) = 0;
  // The codon-selection wizard: no tree step, and its sequence-data step shown as done.
  virtual void HideTreeLoading() {}
  virtual void MarkSequenceDataStepChecked() {}
  // Shows the window modally; returns when it is closed.
  virtual void ShowModal() = 0;
};

struct TMainWizardFactory {
  std::function<std::unique_ptr<IMainWizard>()> NewTimeTreeWizard;
  // A window owned by Owner with Wizard as its wizard, and the wizard's step event set to the
  // window's step setter.
  std::function<IMainWizardWindow*(QWidget* owner, IMainWizard& wizard)> NewTimeTreeWizardForm;
  std::function<std::unique_ptr<IMainWizard>()> NewAnalysisWizard;
  std::function<IMainWizardWindow*(QWidget* owner, IMainWizard& wizard)> NewAnalysisWizardForm;
  // The gene-duplication window owned by Owner (tree windows it opens are adopted by Host, which
  // may be null), with OnCancel as its cancel handler.
  std::function<QWidget*(QWidget* owner, ICommandHost* host, std::function<void()> onCancel)> NewGeneDupsWizardForm;
  // The mutation-diagnosis start window owned by Owner.
  std::function<QDialog*(QWidget* owner)> NewMdWelcomeForm;
};

// The installed factory: the program's timetree, IQ-TREE and gene-duplication wizards and the
// mutation-diagnosis start window.
TMainWizardFactory& MainWizardFactory();

}  // namespace orva
