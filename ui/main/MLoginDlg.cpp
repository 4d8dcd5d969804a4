/*
 * Builds the login dialog in code and connects its two buttons and its link to their handlers. The
 * constructor ends by masking the password; the link unmasks it, and no handler masks it again.
 * Logging in stores the user name alone and accepts the dialog, leaving the password in its edit
 * for the caller. Registering opens a browser window and leaves the dialog open.
 */
#include "ui/main/MLoginDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MAtomicFile.h"
#include "core/MNetworkSettings.h"
#include "core/MPrivateFolder.h"
#include "ui/core/MQtStrings.h"

namespace orva {

TLoginForm::TLoginForm(QWidget* parent) : QDialog(parent) {
  setObjectName("Login");
  setWindowTitle("Login");
  UsernameLabel = new QLabel("Username", this);
  PasswordLabel = new QLabel("Password", this);
  Username = new QLineEdit(this);
  Username->setObjectName("Username");
  Password = new QLineEdit(this);
  Password->setObjectName("Password");
  LoginBtn = new QPushButton("Login", this);
  LoginBtn->setObjectName("LoginBtn");
  // As the default button it is also pressed by Enter in either edit.
  LoginBtn->setDefault(true);
  RegisterBtn = new QPushButton("Register", this);
  RegisterBtn->setObjectName("RegisterBtn");
  ShowPasswordLink = new QLabel(this);
  ShowPasswordLink->setObjectName("ShowPasswordLink");
  ShowPasswordLink->setTextFormat(Qt::RichText);
  ShowPasswordLink->setText("<a href=\"show\" style=\"color:#0000ff;\">Show Password</a>");
  ShowPasswordLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);

  auto* grid = new QGridLayout;
  grid->addWidget(UsernameLabel, 0, 0);
  grid->addWidget(Username, 0, 1);
  grid->addWidget(PasswordLabel, 1, 0);
  grid->addWidget(Password, 1, 1);
  grid->addWidget(ShowPasswordLink, 2, 1, Qt::AlignRight);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(LoginBtn);
  buttons->addWidget(RegisterBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  resize(340, 150);

  connect(LoginBtn, &QPushButton::clicked, this, &TLoginForm::LoginExecute);
  connect(RegisterBtn, &QPushButton::clicked, this, &TLoginForm::RegisterExecute);
  // The label does not follow links itself unless told to, so the href only serves to raise this
  // signal; the lambda drops its text.
  connect(ShowPasswordLink, &QLabel::linkActivated, this, [this] { ShowPasswordExecute(); });
  FormCreate();
}

void TLoginForm::FormCreate() { Password->setEchoMode(QLineEdit::Password); }

void TLoginForm::LoginExecute() {
  try {
    // The user name alone; a line break in it would start a second line.
    std::string name = ToStdString(Username->text());
    // The file is read by lines, so "ann\nx=1" is stored as the single line "username=annx=1".
    std::erase_if(name, [](char c) { return c == '\r' || c == '\n'; });
    WriteFileAtomically(GetPrivateFile(kCipresLoginIniName, false), "username=" + name + "\n");
  } catch (const std::exception& e) {
    // A failed write is only reported; the dialog is still accepted below, so remembering the name
    // is not a condition for logging in.
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
  accept();
}

void TLoginForm::RegisterExecute() {
  IBrowserWindow* browser = BrowserWindows().CreateNewChromiumBrowser(bmWebPageViewer, true);
  // Without a browser window there is nothing to load the page into, and the click has no effect.
  if (!browser) return;
  // The page constant begins with a slash and is appended directly to the site from the network
  // settings.
  browser->LoadUrl(ReadNetworkSettings().CipresUserSite + kCipresRegisterPage);
  browser->ShowWindow();
}

void TLoginForm::ShowPasswordExecute() { Password->setEchoMode(QLineEdit::Normal); }

}  // namespace orva
