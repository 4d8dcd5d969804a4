#pragma once
// ": Input Data": the data type and the missing, gap and identical symbols of a file that does not
// state them. The data-file code restricts it to sequence data before showing it.

#include <QDialog>

#include "core/KeywordConsts.h"

class QGroupBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace orva {

class TPictureButton;

class TInputDataOptionsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TInputDataOptionsDlg(QWidget* parent = nullptr);

  TSnTokenCode GetDataType() const;
  // The first character of each box as typed; 0 for an empty box.
  char GetMissingSym() const;
  char GetGapSym() const;
  char GetIdenticalSym() const;
  // Leaves only the two sequence rows and hides the matrix layout.
  void RestrictToSequenceData();
  void DataTypeLBxClick();
  // The checks of OK; closes with OK when they pass.
  void OkBtnClick();

  QListWidget* DataTypeLBx = nullptr;
  QGroupBox* MatrixRdGp = nullptr;
  QRadioButton* LowerLeftBtn = nullptr;
  QRadioButton* UpperRightBtn = nullptr;
  QLineEdit* MissingSymEdit = nullptr;
  QLineEdit* GapSymEdit = nullptr;
  QLineEdit* IdenticalSymEdit = nullptr;
  TPictureButton* Image1 = nullptr;  // Help
  TPictureButton* Image2 = nullptr;  // Cancel
  TPictureButton* OkBtn = nullptr;

 private:
  bool FRestricted = false;
};

}  // namespace orva
