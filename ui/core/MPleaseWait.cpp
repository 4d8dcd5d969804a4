/*
 * Puts a small message box on screen around work that blocks the main thread. TPleaseWait owns the
 * dialog and processes events in Show and Hide so that the change is seen at once.
 * TPleaseWaitWindow adapts it to IWaitWindow, and InstallPleaseWaitWindows hands a factory for it
 * to the code that asks for wait windows. The bar is moved by a timer, so it advances only while
 * events are processed.
 */
#include "ui/core/MPleaseWait.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/OrvaConsts.h"
#include "core/spreadsheet/IWaitWindow.h"
#include "ui/core/MQtStrings.h"

namespace orva {

TPleaseWaitDlg::TPleaseWaitDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TPleaseWaitDlg");
  setModal(false);
  StringDispPanel = new QLabel("Please Wait...", this);
  StringDispPanel->setObjectName("StringDispPanel");
  StringDispPanel->setFixedHeight(50);
  StringDispPanel->setAlignment(Qt::AlignCenter);
  StringDispPanel->setWordWrap(true);
  QFont font = StringDispPanel->font();
  font.setPointSize(10);
  font.setItalic(true);
  StringDispPanel->setFont(font);
  StringDispPanel->setStyleSheet("color: navy;");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);  // the cancel result only
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StringDispPanel);
  layout->addWidget(CancelBtn, 0, Qt::AlignHCenter);
  layout->addWidget(ProgressBar1);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] {
    // Steps the bar round and round: work of unknown length.
    const int next = ProgressBar1->value() + 10;
    // From 0 the bar goes 10, 20 and so on to 100, and the next tick returns it to 0: 11 ticks of
    // 500 ms, 5.5 seconds a round.
    ProgressBar1->setValue(ProgressBar1->value() > 99 ? 0 : std::min(next, 100));
  });
  Timer1->start();
  resize(320, 130);
}

TPleaseWait::TPleaseWait(QWidget* owner) : FDialog(std::make_unique<TPleaseWaitDlg>(owner)) {}

TPleaseWait::~TPleaseWait() = default;

void TPleaseWait::Show() {
  if (!IsPrototyper) FDialog->show();
  // Lets the box be painted before the caller blocks. Other pending events run here as well, so
  // handlers of the program can be entered from within Show.
  QCoreApplication::processEvents();
}

void TPleaseWait::Hide() {
  FDialog->hide();
  QCoreApplication::processEvents();
}

void TPleaseWait::SetCaption(const std::string& caption) {
  FCaption = caption;
  FDialog->setWindowTitle(ToQString(caption));
}

void TPleaseWait::SetMessageText(const std::string& text) {
  FMessageText = text;
  FDialog->StringDispPanel->setText(ToQString(text));
  // Painted directly, without handling other events, so a new text can appear in the middle of
  // blocking work.
  FDialog->StringDispPanel->repaint();
}

namespace {

class TPleaseWaitWindow final : public IWaitWindow {
 public:
  void SetMessageText(const std::string& text) override { FBox.SetMessageText(text); }
  void Show() override { FBox.Show(); }
  void Hide() override { FBox.Hide(); }
  void SetCaption(const std::string& caption) override { FBox.SetCaption(caption); }

 private:
  TPleaseWait FBox;
};

}  // namespace

// Each call of the factory makes a new box without an owner; it holds a widget, so the
// QApplication must exist by then.
void InstallPleaseWaitWindows() {
  SetWaitWindowFactory([] { return std::make_unique<TPleaseWaitWindow>(); });
}

}  // namespace orva
