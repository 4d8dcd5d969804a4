/*
 * Shows how far a ClustalW run has come by polling its counts. Start stores a pointer to the
 * counts and the cancel callback, and the timer then copies the counts into the two bars until
 * Hide stops it and drops both. The dialog only borrows the counts, so they must stay alive from
 * Start until Hide returns.
 */
#include "ui/alignment/MAlnProgress.h"

#include <algorithm>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace orva {

namespace {

QProgressBar* MakeClustalBar(QWidget* parent, int x, int y, int w, int h) {
  auto* bar = new QProgressBar(parent);
  bar->setGeometry(x, y, w, h);
  bar->setRange(0, 100);
  bar->setValue(0);
  return bar;
}

}  // namespace

TClustalWProgressDlg::TClustalWProgressDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("ClustalW Progress");
  setFixedSize(363, 201);
  // CustomizeWindowHint with only the title hint leaves out the close button, so the window offers
  // Cancel instead.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  Label3 = new QLabel("Multiple Sequence Alignment by ClustalW", this);
  Label3->setGeometry(0, 4, 363, 20);
  Label3->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  Label1 = new QLabel("Pairwise Alignment", this);
  Label1->setGeometry(32, 36, 300, 18);
  PairwiseProgressBar = MakeClustalBar(this, 32, 56, 300, 20);
  Label2 = new QLabel("Multiple Alignment", this);
  Label2->setGeometry(32, 90, 300, 18);
  MultipleProgressBar = MakeClustalBar(this, 32, 110, 300, 20);
  // FormCreate: both bars show their value as text.
  PairwiseProgressBar->setTextVisible(true);
  MultipleProgressBar->setTextVisible(true);
  // Busy indicators: a range of 0..0 makes a marquee.
  ProgressBar1 = MakeClustalBar(this, 4, 4, 28, 14);
  ProgressBar2 = MakeClustalBar(this, 331, 4, 28, 14);
  for (QProgressBar* b : {ProgressBar1, ProgressBar2}) {
    b->setRange(0, 0);
    b->setTextVisible(false);
  }
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setGeometry(144, 150, 75, 28);
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  FTimer = new QTimer(this);
  FTimer->setInterval(100);
  connect(FTimer, &QTimer::timeout, this, [this] { UpdateBars(); });
}

void TClustalWProgressDlg::Start(const TClustalProgress* counts, std::function<void()> cancel) {
  FCounts = counts;
  FCancel = std::move(cancel);
  UpdateBars();
  FTimer->start();
  show();
}

void TClustalWProgressDlg::Hide() {
  FTimer->stop();
  // One last reading while FCounts is still set, so that the bars end on the final counts and not
  // on those of the last tick.
  UpdateBars();
  FCounts = nullptr;
  FCancel = nullptr;
  hide();
}

void TClustalWProgressDlg::UpdateBars() {
  if (!FCounts) return;
  auto set = [](QProgressBar* bar, int max, int pos) {
    // A maximum of 0 becomes 1, since a range of 0..0 would turn the bar into a busy indicator.
    // The position is cut to the maximum because QProgressBar ignores a value outside its range: 7
    // of 5 shows as 5.
    bar->setRange(0, max > 0 ? max : 1);
    bar->setValue(std::min(pos, max > 0 ? max : 1));
  };
  set(PairwiseProgressBar, FCounts->PairwiseMax.load(), FCounts->PairwisePos.load());
  set(MultipleProgressBar, FCounts->MultipleMax.load(), FCounts->MultiplePos.load());
}

void TClustalWProgressDlg::CancelBtnClick() {
  if (FCancel) FCancel();
}

// Escape arrives here. The base class is not called, as it would close the window while the run
// goes on; the window stays until Hide.
void TClustalWProgressDlg::reject() { CancelBtnClick(); }

void InstallClustalWProgressDialog() {
  SetClustalWProgressFactory([] { return std::make_unique<TClustalWProgressDlg>(); });
}

}  // namespace orva
