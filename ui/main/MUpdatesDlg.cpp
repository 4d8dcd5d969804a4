/*
 * Builds the notice of an offered update and answers its two buttons. The constructor makes the
 * widgets as children of the dialog, so Qt frees them with it, and wires both clicks to handlers
 * that end the dialog through done(). Download reads Url at the moment of the click, so the
 * address must be set before the notice is shown. A file-level pointer lets other code reach the
 * dialog without owning it.
 */
#include "ui/main/MUpdatesDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MHttpClient.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/MUrlOpener.h"

namespace orva {
namespace {

TUpdatesDlg* gUpdatesDlg = nullptr;

}  // namespace

TUpdatesDlg::TUpdatesDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("UpdatesDlg");
  setWindowTitle("ORVA Update Wizard");
  HeaderLabel = new QLabel(this);
  HeaderLabel->setObjectName("HeaderLabel");
  // The reply's texts are shown as they are, never as markup.
  HeaderLabel->setTextFormat(Qt::PlainText);
  HeaderLabel->setAlignment(Qt::AlignCenter);
  HeaderLabel->setWordWrap(true);
  QFont bold = HeaderLabel->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  HeaderLabel->setFont(bold);
  HeaderLabel->setStyleSheet("color: #000080;");
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  DownloadBtn = new QPushButton("Download", this);
  DownloadBtn->setObjectName("DownloadBtn");
  DownloadBtn->setDefault(true);
  CloseBtn = new QPushButton("&Close", this);
  CloseBtn->setObjectName("CloseBtn");
  IgnoreCheckBox = new QCheckBox("Ignore this update", this);
  IgnoreCheckBox->setObjectName("IgnoreCheckBox");

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(IgnoreCheckBox);
  buttons->addStretch(1);
  buttons->addWidget(DownloadBtn);
  buttons->addWidget(CloseBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(HeaderLabel);
  // The stretch of 1 gives the notes whatever height the header and the button row leave over.
  layout->addWidget(Memo, 1);
  layout->addLayout(buttons);
  resize(560, 320);

  connect(DownloadBtn, &QPushButton::clicked, this, &TUpdatesDlg::DownloadBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &TUpdatesDlg::CancelBtnClick);
}

TUpdatesDlg::~TUpdatesDlg() {
  // Another dialog may have been registered in the meantime; its registration must survive this
  // one's end.
  if (gUpdatesDlg == this) gUpdatesDlg = nullptr;
}

void TUpdatesDlg::DownloadBtnClick() {
  try {
    // The address comes from the service's reply: only a web address is handed to the browser.
    if (!IsWebAddress(Url)) throw EOrvaError(kUpdateAddressRefused);
    if (!OpenUrlInBrowser(ToQString(Url))) throw EOrvaError("failed to open url: " + Url);
  } catch (const std::exception& e) {
    MessageDlg(std::string(kUpdateDownloadErrorPrefix) + e.what(), mtError, {mbOK});
  }
  // Reached after a failure too, because the handler above catches the exception: the notice
  // closes as accepted in both cases.
  done(QDialog::Accepted);
}

void TUpdatesDlg::CancelBtnClick() { done(QDialog::Rejected); }

TUpdatesDlg* GetUpdatesDlg() { return gUpdatesDlg; }
void SetUpdatesDlg(TUpdatesDlg* dialog) { gUpdatesDlg = dialog; }

}  // namespace orva
