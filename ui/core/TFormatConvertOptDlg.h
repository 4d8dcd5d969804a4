#pragma once
// "Select File and Format": the file to convert into the own format and its source format; the
// format follows the file name's extension as it is typed or browsed.

#include <QDialog>

#include "fileio/MFormatConvertToOrva.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orva {

class TPictureButton;

class TFormatConvertOptDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TFormatConvertOptDlg(QWidget* parent = nullptr);

  QString FileName() const;
  void SetFileName(const QString& name);
  TImportFormatType Format() const;

  QLabel* Label1 = nullptr;
  QLineEdit* FileNameEdit = nullptr;
  QPushButton* BitBtn4 = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* FormatCbx = nullptr;
  TPictureButton* SaveBtn = nullptr;
  TPictureButton* CancelBtn = nullptr;
  TPictureButton* HelpBtn = nullptr;

 signals:
  // The help page of the window's help context (shown in the help window through the browser seam).
  void HelpRequested(int helpContext);

 private:
  void FileNameEditChange();
  void BitBtn4Click();
};

}  // namespace orva
