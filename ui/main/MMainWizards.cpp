#include "ui/main/MMainWizards.h"

#include "ui/tools/TMdWelcomeForm.h"

namespace orva {

TMainWizardFactory& MainWizardFactory() {
  static TMainWizardFactory factory = [] {
    TMainWizardFactory f;
    f.NewMdWelcomeForm = [](QWidget* owner) -> QDialog* { return new TMdWelcomeForm(owner); };
    return f;
  }();
  return factory;
}

}  // namespace orva
