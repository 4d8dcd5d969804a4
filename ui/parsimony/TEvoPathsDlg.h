#pragma once
// The question shown when one site has more equally short reconstructions than the current
// limit: go on with the site for another batch (whose size may be changed) or move to the next
// site; without an answer it goes on by itself after a 30-second countdown.

#include <QDialog>

#include "engines/parsimony/MComputeParsimInfo.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace orva {

class TEvoPathsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TEvoPathsDlg(QWidget* parent = nullptr);

  void SetMaxPaths(int Value);
  // Closed with OK (continue at this site), Abort (next site) or neither (the window closed).
  void ContinueBtnClick();
  void SkipBtnClick();
  void Timer1Timer();

  int Countdown = 30;
  int MaxPaths = 1000;
  bool AskAgain = true;

  QLabel* Label2;
  QLabel* Image1;
  QLabel* Label1;
  QLineEdit* NumPathsEdit;
  QCheckBox* CheckBox1;
  QLabel* Label3;
  QLabel* CountLabel;
  QLabel* Label4;
  QPushButton* ContinueBtn;
  QPushButton* SkipBtn;
  QLabel* InvalidPathsLabel;
  QTimer* Timer1;

 private:
  // True (and the limit taken) when the number of paths is a whole number of at least 1.
  bool TakeNumber();
};

// The paths prompt of Info: one dialog per site, owned by Owner's window, so that its countdown
// runs once per site.
TEvoPathsPrompt MakeEvoPathsPrompt(QWidget* Owner, const TComputeParsimInfo& Info);

// The wait window of the length and index computations: the program's wait box.
TParsimWaitWindow MakeParsimWaitWindow(QWidget* Owner);

}  // namespace orva
