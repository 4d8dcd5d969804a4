#pragma once
// "Find Taxa Name": collects the text and the match mode of a taxon search and hands them to the
// tree control's search; a repeated text (letter case aside) continues after the focused taxon,
// a changed one starts over, and Cancel clears the marks of the previous search.

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orva {

class TTreeCustomControl;

class TFindDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TFindDlg(QWidget* owner = nullptr);

  // The tree to search (not owned); the creating window sets it before each use.
  void SetTree(TTreeCustomControl* tree) { FTree = tree; }
  TTreeCustomControl* Tree() const { return FTree; }

  void Search(const QString& text);
  void FormShow();
  void SearchBitBtnClick();
  void BitBtn1Click();

  QString LastSearchText;

  QLabel* Label1 = nullptr;
  QLineEdit* TaxaNameEdit = nullptr;
  QGroupBox* SearchModeGroup = nullptr;
  QRadioButton* ContainsTermBtn = nullptr;
  QRadioButton* StartsWithTermBtn = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* SearchBitBtn = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<TTreeCustomControl> FTree;
};

}  // namespace orva
