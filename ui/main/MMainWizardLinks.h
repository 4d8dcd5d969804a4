#pragma once
// The main window's links to the wizards' windows (MMainWizards.h). The timetree and IQ-TREE
// wizards' headers cannot share one translation unit, so the IQ-TREE entries are filled in a file
// of their own.

#include <QObject>

#include "ui/main/MMainWizards.h"

namespace orva {

// The window's operations; the link is a child of the window and goes with it.
template <class TForm>
class TWizardWindowLink : public QObject, public IMainWizardWindow {
 public:
  explicit TWizardWindowLink(TForm* form) : QObject(form), Form(form) {}
  QWidget* Widget() override { return Form; }
  void ShowModal() override { Form->exec(); }
  TForm* Form;
};

// Fills the IQ-TREE wizard's two entries.
void FillAnalysisWizardEntries(TMainWizardFactory& factory);

}  // namespace orva
