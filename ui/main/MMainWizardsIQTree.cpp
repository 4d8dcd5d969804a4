/*
 * Adapts the IQ-TREE analysis wizard and its step window to the main window's interfaces and puts
 * a maker for both into the factory it is given, leaving the other entries as they were. The
 * window entry works only with a wizard from the entry beside it, because it needs the address of
 * the wizard held in that link.
 */
#include <QAction>

#include "dispatch/MAnalysisWizard.h"
#include "ui/dispatch/TAnalysisWizardForm.h"
#include "ui/main/MMainWizardLinks.h"

namespace orva {
namespace {

class TAnalysisWizardLink : public IMainWizard {
 public:
  void SetAnalysisType(TDistTreeDlgOption type) override { Wizard.SetAnalysisType(type); }
  void SetWizardMode(int mode) override { Wizard.SetWizardMode(static_cast<std::uint8_t>(mode)); }
  // The interface requires this setter, but this wizard takes nothing from the value.
  void SetIsBLensOnly(bool) override {}
  void SetModelSelection(bool value) override { Wizard.ModelSelection = value; }
  void SetTreeInference(bool value) override { Wizard.TreeInference = value; }
  void SetProcessPack(TProcessPack* pack) override { Wizard.ProcessPack = pack; }
  bool InitAnalysisInfo() override { return Wizard.InitAnalysisInfo(); }
  TAnalysisWizard Wizard;
};

class TAnalysisWindowLink : public TWizardWindowLink<TAnalysisWizardForm> {
 public:
  using TWizardWindowLink::TWizardWindowLink;
  // The step is narrowed to one byte, so only 0 to 255 arrive unchanged.
  void SetWizardStep(int step) override { Form->SetWizardStep(static_cast<std::uint8_t>(step)); }
};

}  // namespace

void FillAnalysisWizardEntries(TMainWizardFactory& f) {
  f.NewAnalysisWizard = [] { return std::make_unique<TAnalysisWizardLink>(); };
  f.NewAnalysisWizardForm = [](QWidget* owner, IMainWizard& wizard) -> IMainWizardWindow* {
    auto* link = dynamic_cast<TAnalysisWizardLink*>(&wizard);
    if (!link) return nullptr;
    auto* form = new TAnalysisWizardForm(owner);
    form->SetWizard(&link->Wizard);
    return new TAnalysisWindowLink(form);
  };
}

}  // namespace orva
