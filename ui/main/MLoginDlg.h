#pragma once
// The login of the remote job service: user name and password (masked until "Show Password"),
// Login, which remembers the user name alone, and Register, which opens the service's
// registration page. The password is never written anywhere; the caller reads it from the edit.

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orva {

inline constexpr const char* kCipresLoginIniName = "Private\\Ini\\CIPRESLogin.ini";
inline constexpr const char* kCipresRegisterPage = "/restusers/register.action";

class TLoginForm : public QDialog {
  Q_OBJECT
 public:
  explicit TLoginForm(QWidget* parent = nullptr);

  void FormCreate();
  // Writes "username=" + the user name to the login file and closes the form.
  void LoginExecute();
  void RegisterExecute();
  void ShowPasswordExecute();

  std::string ToolName;  // the tool the login is for ("IQTREE_XSEDE")

  QLineEdit* Username = nullptr;
  QLineEdit* Password = nullptr;
  QLabel* UsernameLabel = nullptr;
  QLabel* PasswordLabel = nullptr;
  QPushButton* LoginBtn = nullptr;
  QPushButton* RegisterBtn = nullptr;
  QLabel* ShowPasswordLink = nullptr;
};

}  // namespace orva
