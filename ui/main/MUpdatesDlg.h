#pragma once
// The notice of an offered update: a header, the notes of the update service, a Download button
// that opens the update's address in the web browser, and "Ignore this update". Made once at
// start-up and kept for the run, so the check box keeps its state between notices.

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orva {

inline constexpr const char* kUpdateDownloadErrorPrefix =
    "Oh no! An error occurred when attempting to download the update: ";
inline constexpr const char* kUpdateAddressRefused = "the update address is not a web address";

class TUpdatesDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TUpdatesDlg(QWidget* parent = nullptr);
  ~TUpdatesDlg() override;

  // Opens Url (only an absolute http or https address) and closes the dialog with OK; a failure
  // is shown with the download message.
  void DownloadBtnClick();
  void CancelBtnClick();

  // The address Download opens (the main window sets it before each notice).
  std::string Url;

  QLabel* HeaderLabel = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QPushButton* DownloadBtn = nullptr;
  QPushButton* CloseBtn = nullptr;
  QCheckBox* IgnoreCheckBox = nullptr;
};

// The dialog made at start-up (not owned here); null before. A dialog that goes unregisters itself.
TUpdatesDlg* GetUpdatesDlg();
void SetUpdatesDlg(TUpdatesDlg* dialog);

}  // namespace orva
