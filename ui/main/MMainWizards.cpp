/*
 * Builds the single factory through which the main window makes its wizards, and adapts the
 * timetree wizard and its step window to the plain interfaces that the factory deals in. The first
 * call of MainWizardFactory fills the entries; later calls return the same object by reference, so
 * an entry replaced by a caller stays replaced. A wizard object is made first and then handed to
 * the window entry, which takes the real wizard out of the adapter.
 */
#include "ui/main/MMainWizards.h"

#include <QAction>
#include <QFrame>

#include "ui/timetree/TTimeTreeWizard.h"
#include "ui/timetree/TTimeTreeWizardForm.h"
#include "ui/tools/TGDWizardForm.h"
#include "ui/tools/TMdWelcomeForm.h"
#include "ui/main/MMainWizardLinks.h"

namespace orva {
namespace {

class TTimeTreeWizardLink : public IMainWizard {
 public:
  void SetAnalysisType(TDistTreeDlgOption type) override { Wizard.SetAnalysisType(type); }
  void SetWizardMode(int mode) override { Wizard.SetWizardMode(static_cast<TTimeTreeWizardMode>(mode)); }
  void SetIsBLensOnly(bool value) override { Wizard.SetIsBLensOnly(value); }
  void SetProcessPack(TProcessPack* pack) override { Wizard.SetProcessPack(pack); }
  bool InitAnalysisInfo() override { return Wizard.InitAnalysisInfo(); }
  // The window entry passes on this member's address, so the link must stay alive while the window
  // may use the wizard.
  TTimeTreeWizard Wizard;
};

class TTimeTreeWindowLink : public TWizardWindowLink<TTimeTreeWizardForm> {
 public:
  using TWizardWindowLink::TWizardWindowLink;
  void SetWizardStep(int step) override { Form->SetWizardStep(static_cast<TTimeTreeWizardStep>(step)); }
  void HideTreeLoading() override {
    // Hiding the panel leaves the action able to fire, so it is disabled as well.
    Form->LoadTreePanel->hide();
    Form->LoadTreeAction->setEnabled(false);
  }
};

}  // namespace

TMainWizardFactory& MainWizardFactory() {
  static TMainWizardFactory factory = [] {
    TMainWizardFactory f;
    f.NewTimeTreeWizard = [] { return std::make_unique<TTimeTreeWizardLink>(); };
    f.NewTimeTreeWizardForm = [](QWidget* owner, IMainWizard& wizard) -> IMainWizardWindow* {
      auto* link = dynamic_cast<TTimeTreeWizardLink*>(&wizard);
      // A wizard of another class, such as a test's own, gives null before a form is made, so
      // callers must check the result.
      if (!link) return nullptr;
      auto* form = new TTimeTreeWizardForm(owner);
      form->SetWizard(&link->Wizard);
      // The link becomes a child of the form, which deletes it; nobody else may delete it.
      return new TTimeTreeWindowLink(form);
    };
    FillAnalysisWizardEntries(f);
    f.NewGeneDupsWizardForm = [](QWidget* owner, ICommandHost* host, std::function<void()> onCancel) -> QWidget* {
      auto* form = new TGDWizardForm(host, owner);
      form->setWindowFlag(Qt::Window);
      form->OnWizardCancel = [onCancel = std::move(onCancel)](TGDWizardForm*) {
        // Calling an empty std::function would throw, so a missing handler is skipped.
        if (onCancel) onCancel();
      };
      return form;
    };
    f.NewMdWelcomeForm = [](QWidget* owner) -> QDialog* { return new TMdWelcomeForm(owner); };
    return f;
  }();
  return factory;
}

}  // namespace orva
