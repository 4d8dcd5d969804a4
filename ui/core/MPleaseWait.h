#pragma once
// A modeless wait box with a message and a moving bar, shown around short blocking work on the
// main thread. It has no percent and no cancel handler.

#include <QDialog>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orva {

class TPleaseWaitDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TPleaseWaitDlg(QWidget* parent = nullptr);
  QLabel* StringDispPanel;
  QProgressBar* ProgressBar1;
  QPushButton* CancelBtn;
  QTimer* Timer1;
};

class TPleaseWait {
 public:
  explicit TPleaseWait(QWidget* owner = nullptr);
  ~TPleaseWait();
  TPleaseWait(const TPleaseWait&) = delete;
  TPleaseWait& operator=(const TPleaseWait&) = delete;

  // Shows the box modeless (nothing in prototype mode) and lets pending events through.
  void Show();
  void Hide();
  void SetCaption(const std::string& caption);
  void SetMessageText(const std::string& text);
  const std::string& Caption() const { return FCaption; }
  const std::string& MessageText() const { return FMessageText; }
  TPleaseWaitDlg& Dialog() { return *FDialog; }

 private:
  std::unique_ptr<TPleaseWaitDlg> FDialog;
  std::string FCaption;
  std::string FMessageText;
};

// Makes the wait windows of code below ui/ (core/spreadsheet/IWaitWindow.h) these boxes.
void InstallPleaseWaitWindows();

}  // namespace orva
