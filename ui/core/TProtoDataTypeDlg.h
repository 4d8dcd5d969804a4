#pragma once
// "Prototyper Data Type": in prototype mode the main window asks with it which kind of data the
// input file will hold; the caller reads the chosen index of DataTypeComboBox.

#include <QDialog>

class QComboBox;
class QLabel;

namespace orva {

class TPictureButton;

class TProtoDataTypeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TProtoDataTypeDlg(QWidget* parent = nullptr);
  int DataTypeIndex() const;

  QLabel* ExplanationLabel = nullptr;
  QComboBox* DataTypeComboBox = nullptr;
  TPictureButton* Image1 = nullptr;
};

}  // namespace orva
