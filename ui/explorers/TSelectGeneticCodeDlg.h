#pragma once
// ": Select Genetic Code": the user picks one code of the code-table file. Also used unshown to
// turn a code name into its table (SetCodeTableName, then GetCodeTable), or to read the default
// (the first code of the list).

#include <QDialog>
#include <string>

class QButtonGroup;
class QGroupBox;
class QListWidget;
class QScrollArea;

namespace orva {

class TPictureButton;

class TSelectGeneticCodeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSelectGeneticCodeDlg(QWidget* parent = nullptr);

  // The 64 letters and the name (as listed) of the selected code.
  std::string GetCodeTable() const;
  std::string GetCodeTableName() const;
  // Selects the code of that name (trimmed, blanks as "_", ASCII case ignored). Raises
  // "Code Table : " + Name + " was not found." and keeps the selection when none matches.
  void SetCodeTableName(const std::string& name);
  int ItemIndex() const;
  int Count() const;

  QScrollArea* ScrollBox1 = nullptr;
  QGroupBox* NamesLBx = nullptr;
  QButtonGroup* NamesGroup = nullptr;
  QListWidget* CodesLBx = nullptr;  // hidden: row i holds the table of NamesLBx item i
  QWidget* TopPanel = nullptr;
  QWidget* BottomPanel = nullptr;
  TPictureButton* HelpBtn = nullptr;
  TPictureButton* CancelBtn = nullptr;
  TPictureButton* OkBtn = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormCreate();
  void SelectItem(int index);
};

}  // namespace orva
