#pragma once
// The progress window of a ClustalW run: two bars (pairwise and multiple alignment) that follow
// the run's counts on a timer, two busy indicators and Cancel, which asks the worker to stop.

#include <QDialog>
#include <functional>

#include "engines/alignment/IClustalWProgress.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orva {

class TClustalWProgressDlg : public QDialog, public IClustalWProgress {
  Q_OBJECT
 public:
  explicit TClustalWProgressDlg(QWidget* parent = nullptr);

  void Start(const TClustalProgress* counts, std::function<void()> cancel) override;
  void Hide() override;
  bool Visible() const override { return isVisible(); }

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QProgressBar* PairwiseProgressBar;
  QProgressBar* MultipleProgressBar;
  QProgressBar* ProgressBar1;
  QProgressBar* ProgressBar2;
  QPushButton* CancelBtn;

  void CancelBtnClick();
  // Reads the counts into the bars (the timer calls it ten times a second).
  void UpdateBars();

 protected:
  void reject() override;

 private:
  QTimer* FTimer;
  const TClustalProgress* FCounts = nullptr;
  std::function<void()> FCancel;
};

// Makes every TClustalW created from now on show this window.
void InstallClustalWProgressDialog();

}  // namespace orva
