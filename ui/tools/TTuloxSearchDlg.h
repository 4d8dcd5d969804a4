#pragma once
// The search-term prompt of the mutation explorer's Find.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orva {

class TTuloxSearchDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TTuloxSearchDlg(QWidget* parent = nullptr);
  QLineEdit* Edit1 = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* Label1 = nullptr;
};

}  // namespace orva
