/*
 * Opens the gene-duplication wizard window and keeps it in a slot that holds one window at a time.
 * Opening deletes any earlier window at once, while the window's own cancel goes through the
 * deferred release. Both ways empty the slot before the window goes.
 */
#include "ui/tools/MGeneDupsWizardEntry.h"

#include <exception>

#include "core/IUserDialogs.h"
#include "ui/tools/TGDWizardForm.h"

namespace orva {

TGDWizardForm* GeneDupsActionExecute(TGeneDupsWizardSlot& Slot, ICommandHost* Host, QWidget* MainWindow) {
  try {
    FreeGeneDupsWizardForm(Slot);
    auto* form = new TGDWizardForm(Host, MainWindow);
    Slot.Form = form;
    TGeneDupsWizardSlot* slot = &Slot;
    // The handler keeps a pointer to the slot, so the slot must outlive the window.
    form->OnWizardCancel = [slot](TGDWizardForm*) { ReleaseGeneDupsWizardForm(*slot); };
    form->show();
    return form;
  } catch (const std::exception& e) {
    MessageDlg("Oh no! An error has occurred: " + std::string(e.what()), mtError, {mbOK});
    return nullptr;
  }
}

void ReleaseGeneDupsWizardForm(TGeneDupsWizardSlot& Slot) {
  if (!Slot.Form) return;
  TGDWizardForm* form = Slot.Form;
  Slot.Form.clear();
  form->hide();
  form->deleteLater();  // the cancel handler runs inside the window's own call
}

void FreeGeneDupsWizardForm(TGeneDupsWizardSlot& Slot) {
  if (!Slot.Form) return;
  TGDWizardForm* form = Slot.Form;
  Slot.Form.clear();
  delete form;
}

}  // namespace orva
