/*
 * Asks whether to go on with a site that has very many reconstructions, and answers by itself when
 * nobody does. A one-second timer counts down, and a button or the end of the countdown closes the
 * dialog with a result code. MakeEvoPathsPrompt turns this into a callback that keeps the dialog
 * while the site stays the same, so the seconds already used are not given again.
 * MakeParsimWaitWindow returns an object that shows a wait box for as long as it lives.
 */
#include "ui/parsimony/TEvoPathsDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <memory>

#include "ui/core/MPleaseWait.h"

namespace orva {

TEvoPathsDlg::TEvoPathsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("EvoPathsDlg");
  setWindowTitle("Current site has many possible evolutionary paths");
  setModal(true);
  Label2 = new QLabel(
      "The number of possible evolutionary paths for the site configuration is very large so the current calculation "
      "may take a long time. You can continue analyzing evolutionary paths for this site or use the already explored "
      "paths and advance to the next site.",
      this);
  Label2->setWordWrap(true);
  Label2->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  Image1 = new QLabel(this);
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
  Image1->setAlignment(Qt::AlignTop);
  Label1 = new QLabel("Num Paths Before Prompt", this);
  NumPathsEdit = new QLineEdit("1000", this);
  NumPathsEdit->setAlignment(Qt::AlignRight);
  // An empty field passes the validator as unfinished input, so TakeNumber still has to check the
  // text.
  NumPathsEdit->setValidator(new QIntValidator(0, INT_MAX, NumPathsEdit));  // digits only
  NumPathsEdit->setToolTip("The maximum number of evolutionay paths to explore before displaying this dialog again");
  CheckBox1 = new QCheckBox("Ask again", this);
  CheckBox1->setChecked(true);
  Label3 = new QLabel("Continuing in", this);
  // Has to match the start value of Countdown.
  CountLabel = new QLabel("30", this);
  Label4 = new QLabel("seconds", this);
  ContinueBtn = new QPushButton("Continue At This Site", this);
  SkipBtn = new QPushButton("Go To Next Site", this);
  ContinueBtn->setDefault(true);
  InvalidPathsLabel = new QLabel("Invalid Number of Paths!", this);
  InvalidPathsLabel->setStyleSheet("QLabel { color: red; font-weight: bold; }");
  InvalidPathsLabel->hide();
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);

  auto* top = new QHBoxLayout;
  top->addWidget(Image1);
  top->addWidget(Label2, 1);
  auto* number = new QHBoxLayout;
  number->addWidget(Label1);
  number->addWidget(NumPathsEdit);
  number->addWidget(CheckBox1);
  auto* count = new QHBoxLayout;
  count->addWidget(Label3);
  count->addWidget(CountLabel);
  count->addWidget(Label4);
  count->addStretch(1);
  count->addWidget(InvalidPathsLabel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ContinueBtn);
  buttons->addWidget(SkipBtn);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(number);
  all->addLayout(count);
  all->addLayout(buttons);
  resize(460, 200);

  connect(ContinueBtn, &QPushButton::clicked, this, &TEvoPathsDlg::ContinueBtnClick);
  connect(SkipBtn, &QPushButton::clicked, this, &TEvoPathsDlg::SkipBtnClick);
  connect(Timer1, &QTimer::timeout, this, &TEvoPathsDlg::Timer1Timer);
  Timer1->start();
}

void TEvoPathsDlg::SetMaxPaths(int Value) {
  NumPathsEdit->setText(QString::number(Value));
  // Setting the member as well as the field makes the given limit the answer when the window is
  // closed without a button.
  MaxPaths = Value;
}

bool TEvoPathsDlg::TakeNumber() {
  bool ok = false;
  const int v = NumPathsEdit->text().trimmed().toInt(&ok);
  // A limit of 0 would ask after every reconstruction.
  if (!ok || v < 1) {
    InvalidPathsLabel->show();
    return false;
  }
  MaxPaths = v;
  InvalidPathsLabel->hide();
  AskAgain = CheckBox1->isChecked();
  return true;
}

void TEvoPathsDlg::ContinueBtnClick() {
  // A refused number leaves the dialog open, with the countdown still running.
  if (TakeNumber()) done(mrOk);
}

void TEvoPathsDlg::SkipBtnClick() {
  if (TakeNumber()) done(mrAbort);
}

void TEvoPathsDlg::Timer1Timer() {
  if (Countdown > 0) {
    --Countdown;
    CountLabel->setText(QString::number(Countdown));
    // From 2 the tick shows 1 and returns; from 1 it shows 0 and falls through to the closing
    // below.
    if (Countdown > 0) return;
  }
  Timer1->stop();
  // The number field is not read here, so a half-typed limit cannot hold up the answer; MaxPaths
  // keeps the last one taken.
  AskAgain = CheckBox1->isChecked();
  done(mrOk);
}

TEvoPathsPrompt MakeEvoPathsPrompt(QWidget* Owner, const TComputeParsimInfo& Info) {
  struct TState {
    int Site = -2;
    std::unique_ptr<TEvoPathsDlg> Dialog;
  };
  auto state = std::make_shared<TState>();
  // Copies of the callback share one state and thus one dialog. Info is held by reference and read
  // at each call, so it must outlive the callback.
  return [state, Owner, &Info](int MaxPaths) {
    if (!state->Dialog || state->Site != Info.CurrentSite) {
      state->Dialog = std::make_unique<TEvoPathsDlg>(Owner);
      state->Site = Info.CurrentSite;
    }
    TEvoPathsDlg& d = *state->Dialog;
    d.SetMaxPaths(MaxPaths);
    const int r = d.exec();
    TEvoPathsAnswer a;
    // Closing the window ends exec with neither code and becomes mrNone.
    a.Result = r == mrOk ? mrOk : (r == mrAbort ? mrAbort : mrNone);
    a.MaxPaths = d.MaxPaths;
    a.AskAgain = d.AskAgain;
    return a;
  };
}

TParsimWaitWindow MakeParsimWaitWindow(QWidget* Owner) {
  struct TWait : IParsimWaitWindow {
    explicit TWait(QWidget* Owner) : Box(Owner) {}
    // Runs when the caller drops the object, also when an exception ends the computation.
    ~TWait() override { Box.Hide(); }
    TPleaseWait Box;
  };
  return [Owner](const std::string& Caption, const std::string& Message) -> std::unique_ptr<IParsimWaitWindow> {
    auto w = std::make_unique<TWait>(Owner);
    w->Box.SetCaption(Caption);
    w->Box.SetMessageText(Message);
    w->Box.Show();
    return w;
  };
}

}  // namespace orva
