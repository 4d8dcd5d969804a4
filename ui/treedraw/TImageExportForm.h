#pragma once
// The form shown before a tree image export: the image format and the file to write. Closes with
// mrOk when the file may be written, with mrCancel otherwise.

#include <string>

#include <QDialog>
#include <QPixmap>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;

namespace orva {

class TPictureButton;

class TImageExportForm : public QDialog {
  Q_OBJECT
 public:
  explicit TImageExportForm(QWidget* parent = nullptr);

  // The image format code of the chosen item: 0 PNG, 1 BMP, 2 TIFF, 4 PDF, 6 SVG.
  int GetExportFormat() const;
  // Selects the item of Code and gives the file name that format's extension.
  void SetExportFormat(int code);
  std::string FileName() const;
  void SetFileName(const std::string& fileName);
  // mrOk, or mrCancel when the folder is missing or an existing file is not to be replaced.
  int ValidateFileName();

  void FormatListBoxSelectionChanged();
  void GetFilenameActionExecute();
  void SaveActionExecute();
  void CancelBtnClick();

  // The extension of item Index (".bmp" ...); raises "Invalid image file format" outside 0..4.
  static std::string ExtensionOf(int index);
  // The save dialog's filter of item Index.
  static QString FilterOf(int index);
  // FileName with its extension replaced by (or extended with) Extension.
  static std::string ChangeFileExt(const std::string& fileName, const std::string& extension);

  QComboBox* FormatListBox = nullptr;
  QLabel* Label2 = nullptr;
  TPictureButton* SaveBtn = nullptr;
  TPictureButton* BrowseBtn = nullptr;
  TPictureButton* CancelBtn = nullptr;
  QAction* SaveAction = nullptr;
  QAction* GetFilenameAction = nullptr;
  QLineEdit* FilenameEdit = nullptr;
  QLabel* Label1 = nullptr;

  // Where the save dialog starts: the folder of the last file chosen or validated.
  static QString LastFolder;

 private:
  void FormCreate();
};

}  // namespace orva
