#pragma once
// "Subtree Drawing Options": the caption and fonts, marker, branch line, bracket, compression and
// image of one subtree, on the pages "Property", "Display" and "Image".

#include <QDialog>
#include <QFont>
#include <QImage>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace orva {

class TColorButton;
class TDrawnComboBox;

class TSubtreeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSubtreeDlg(QWidget* owner = nullptr);
  ~TSubtreeDlg() override;

  void FormShow();
  void CaptionFontBtnClick();
  void NamesFontBtnClick();
  void BranchStyleCmbBxChange();
  void BranchWidthCmbBxChange();
  void ImageLoadBtnClick();
  void ImageExportBtnClick();
  void ImageClearBtnClick();

  const QFont& CaptionFont() const { return FCaptionFont; }
  const QFont& NamesFont() const { return FNamesFont; }
  void SetCaptionFont(const QFont& font) { FCaptionFont = font; }
  void SetNamesFont(const QFont& font) { FNamesFont = font; }
  // The image's bitmap (null when empty).
  const QImage& Bitmap() const { return FBitmap; }
  void SetBitmap(const QImage& image);
  // The folder the picture dialogs start in: the last one used.
  const QString& LastFolder() const { return FLastFolder; }

  // The choosers the form opens, replaceable so that the form can be driven without them: each
  // gives nothing when cancelled.
  std::function<std::optional<QFont>(const QFont& start)> FontDlg;
  std::function<std::optional<QColor>(const QColor& start)> ColorDlg;
  std::function<QString(const QString& folder)> OpenImageDlg;
  std::function<QString(const QString& folder)> SaveImageDlg;

  QTabWidget* PageControl = nullptr;
  // "Property"
  QLabel* NameLabel = nullptr;
  QLineEdit* NameEditBx = nullptr;
  QPushButton* CaptionFontBtn = nullptr;
  TDrawnComboBox* MarkerShapeCmbBx = nullptr;
  TColorButton* MarkerColorCmbBx = nullptr;
  QCheckBox* OverwriteMarkerCkBx = nullptr;
  TDrawnComboBox* BranchOptionCmbBx = nullptr;
  TDrawnComboBox* BranchWidthCmbBx = nullptr;
  TDrawnComboBox* BranchStyleCmbBx = nullptr;
  TColorButton* ColorCmbBx = nullptr;
  // "Display"
  QCheckBox* ShowCaptionCBx = nullptr;
  QCheckBox* VertAlignCBx = nullptr;
  QCheckBox* ShowBracketCBx = nullptr;
  TDrawnComboBox* BracketStyleCmbBx = nullptr;
  QSpinBox* BracketWidthSEdit = nullptr;
  TColorButton* BracketColorCmbBx = nullptr;
  QCheckBox* ShowTaxonNameCkBx = nullptr;
  QCheckBox* ShowNodeMarkerCkBx = nullptr;
  QCheckBox* ShowTaxonMarkerCkBx = nullptr;
  QPushButton* NamesFontBtn = nullptr;
  QCheckBox* CompressSubtreeCBx = nullptr;
  TDrawnComboBox* FillStyleCmbBx = nullptr;
  QSpinBox* CompressedSizeSEdit = nullptr;
  // "Image"
  QCheckBox* ShowImageCkBx = nullptr;
  QComboBox* ImagePositionCBx = nullptr;
  QLabel* Image = nullptr;
  QPushButton* ImageLoadBtn = nullptr;
  QPushButton* ImageClearBtn = nullptr;
  QPushButton* ImageExportBtn = nullptr;
  // below the pages
  QCheckBox* ClearCkBx = nullptr;
  QCheckBox* DefaultCkBx = nullptr;
  QPushButton* HelpBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* OkBtn = nullptr;

 signals:
  // The help page of the form's help context.
  void HelpRequested(int helpContext);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* MakePropertyPage();
  QWidget* MakeDisplayPage();
  QWidget* MakeImagePage();
  void ChooseFont(QFont& font);
  void ChooseColor(TColorButton* button);
  void ShowBitmap();
  void RememberFolder(const QString& file);

  QFont FCaptionFont;
  QFont FNamesFont;
  QImage FBitmap;
  QString FLastFolder;
};

}  // namespace orva
