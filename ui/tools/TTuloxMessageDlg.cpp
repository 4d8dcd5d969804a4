/*
 * Fills a read-only, unwrapped memo with one paragraph per message and runs it as a modal window
 * that closes on OK.
 */
#include "ui/tools/TTuloxMessageDlg.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/core/MQtStrings.h"

namespace orva {

TTuloxMessageDlg::TTuloxMessageDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("ORVA-MD: Messages"));
  setObjectName(QStringLiteral("TuloxMessageDlg"));
  QFont f(QStringLiteral("Open Sans"));
  f.setPixelSize(13);
  setFont(f);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont memoFont(QStringLiteral("DejaVu Sans Mono"));
  memoFont.setPixelSize(11);
  Memo1->setFont(memoFont);
  Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #E4F0FA; color: black; }"));
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(Button1);
  layout->addLayout(row);
  resize(401, 299);
}

// Appends to what the memo already holds, so repeated calls accumulate; an empty string still adds
// a blank line.
void TTuloxMessageDlg::AddLines(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) Memo1->appendPlainText(ToQString(l));
  // Appending can leave the view scrolled to the end; moving the cursor to the start shows the
  // first message when the window opens.
  Memo1->moveCursor(QTextCursor::Start);
}

void ShowTuloxMessages(QWidget* parent, const std::vector<std::string>& lines) {
  // The dialog can live on the stack because exec blocks until it is closed.
  TTuloxMessageDlg dlg(parent);
  dlg.AddLines(lines);
  dlg.exec();
}

}  // namespace orva
