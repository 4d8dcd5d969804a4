#pragma once
// The memo window in which the mutation explorer lists validation problems.

#include <QDialog>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace orva {

class TTuloxMessageDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TTuloxMessageDlg(QWidget* parent = nullptr);
  void AddLines(const std::vector<std::string>& lines);
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;
};

// Shows Lines in a new message window, modally, and frees it.
void ShowTuloxMessages(QWidget* parent, const std::vector<std::string>& lines);

}  // namespace orva
