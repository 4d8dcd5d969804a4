#pragma once
// The first window of a mutation diagnosis: the search wizard (the explorer's gene search) or a
// coordinate file (the explorer's import), or Cancel.

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace orva {

class TPictureButton;

class TMdWelcomeForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMdWelcomeForm(QWidget* parent = nullptr);

  void DoInteractiveButtonClick();
  void LoadFileButtonClick();
  void CancelButtonClick();
  void SpeedButton1Click();
  void SpeedButton2Click();

  const std::string& WizardHelp() const { return FWizardHelp; }
  const std::string& FileHelp() const { return FFileHelp; }

  QLabel* Label2 = nullptr;
  QPushButton* SpeedButton1 = nullptr;
  QPushButton* SpeedButton2 = nullptr;
  TPictureButton* WizardBtn = nullptr;
  TPictureButton* FileBtn = nullptr;
  TPictureButton* CancelBtn = nullptr;

 private:
  std::string FWizardHelp, FFileHelp;
};

}  // namespace orva
