#pragma once
// The main window's gene-duplication command and the life of its wizard window. The main window
// keeps one TGeneDupsWizardSlot; after its check of the active data it calls
// GeneDupsActionExecute from its action handler, and FreeGeneDupsWizardForm when it closes.
// The wizard window is a top-level child of the main window (Qt frees it with the main window
// at the latest).

#include <QPointer>

class QWidget;

namespace orva {

class ICommandHost;
class TGDWizardForm;

struct TGeneDupsWizardSlot {
  QPointer<TGDWizardForm> Form;
};

// Frees a previous wizard window, makes a new one for a new analysis (owned by MainWindow) whose
// Cancel releases it, and shows it modelessly. Errors are shown as "Oh no! An error has occurred: ".
// Returns the window (null after an error).
TGDWizardForm* GeneDupsActionExecute(TGeneDupsWizardSlot& Slot, ICommandHost* Host, QWidget* MainWindow);
// The cancel handler: hides the window and frees it once control is back in the event loop.
void ReleaseGeneDupsWizardForm(TGeneDupsWizardSlot& Slot);
// Frees the window now and clears the slot.
void FreeGeneDupsWizardForm(TGeneDupsWizardSlot& Slot);

}  // namespace orva
