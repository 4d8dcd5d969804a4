/*
 * Builds the dialog for the drawing options of a subtree and handles its fonts, colors, line
 * choices and picture. The constructor makes the three tab pages first, then the common buttons,
 * and finally calls ShowBitmap, which needs the widgets of the image page. Clicks go through
 * replaceable chooser members for fonts, colors and files, and a cancelled choice leaves the
 * present state alone. SetBitmap is the way a picture is loaded or cleared, so that the preview
 * and its buttons follow the stored image.
 */
#include "ui/treedraw/TSubtreeDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MVersionInfo.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/MTreeDrawStyles.h"
#include "ui/treedraw/TSubtreeDlgItems.h"

namespace orva {

namespace {

// The same number is stored in the helpContext property and sent by the Help button, so both lead
// to one topic.
constexpr int kSubtreeHelpContext = 5513;

// The form's button pictures: breeze icons compiled into the drawing library.
QIcon SubtreeDlgIcon(const char* buttonName) {
  static const struct {
    const char* Button;
    const char* Icon;
  } kIcons[] = {{"HelpBtn", "help-contents"}, {"CancelBtn", "dialog-cancel"}, {"OkBtn", "dialog-ok"}};
  // A button name that is not in the table gets an empty icon, and the button then shows its text
  // alone.
  for (const auto& e : kIcons)
    if (qstrcmp(e.Button, buttonName) == 0) return QIcon(QStringLiteral(":/treedraw/breeze/%1.svg").arg(QLatin1String(e.Icon)));
  return {};
}

QString PictureOpenFilter() {
  QStringList patterns;
  // The patterns come from the image formats Qt can read at run time, so the filter grows with the
  // installed image plugins. The second filter, for all files, also reaches pictures whose
  // extension is unusual or wrong.
  for (const QByteArray& format : QImageReader::supportedImageFormats())
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  return QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

// The second argument continues the sentence and must end so that the file name can follow: "read
// from" gives "The picture could not be read from", then the path, a colon and the reason.
void PictureFault(const char* what, const QString& file, const QString& reason) {
  MessageDlg(std::string("The picture could not be ") + what + " " + ToStdString(QDir::toNativeSeparators(file)) +
                 ": " + ToStdString(reason),
             mtError, {mbOK});
}

QSpinBox* MakeSpin(QWidget* parent, int low, int high, int value) {
  auto* spin = new QSpinBox(parent);
  // The range is set before the value because a spin box forces its value into the range it has at
  // that time; its default range ends at 99.
  spin->setRange(low, high);
  spin->setValue(value);
  return spin;
}

}  // namespace

TSubtreeDlg::TSubtreeDlg(QWidget* owner) : QDialog(owner) {
  // FormCreate
  setProperty("helpContext", kSubtreeHelpContext);
  setWindowTitle(QString::fromStdString(GetShortProgramName() + ": Subtree Drawing Options"));
  FNamesFont = ToQFont(TFont());
  FCaptionFont = ToQFont(TFont());

  // An empty optional stands for a cancelled dialog, which lets the callers tell "no choice" from
  // a chosen font. The color chooser below follows the same rule, and the two file choosers return
  // an empty string instead.
  FontDlg = [this](const QFont& start) -> std::optional<QFont> {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, start, this);
    return ok ? std::optional<QFont>(font) : std::nullopt;
  };
  ColorDlg = [this](const QColor& start) -> std::optional<QColor> {
    const QColor color = QColorDialog::getColor(start, this);
    // QColorDialog reports a cancelled dialog through an invalid color.
    return color.isValid() ? std::optional<QColor>(color) : std::nullopt;
  };
  OpenImageDlg = [this](const QString& folder) {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Open Picture"), folder, PictureOpenFilter());
  };
  SaveImageDlg = [this](const QString& folder) {
    return QFileDialog::getSaveFileName(this, QStringLiteral("Save Picture"), folder,
                                        QStringLiteral("PNG (*.png);;JPEG (*.jpg *.jpeg);;Bitmap (*.bmp)"));
  };

  PageControl = new QTabWidget(this);
  PageControl->addTab(MakePropertyPage(), QStringLiteral("Property"));
  PageControl->addTab(MakeDisplayPage(), QStringLiteral("Display"));
  PageControl->addTab(MakeImagePage(), QStringLiteral("Image"));

  ClearCkBx = new QCheckBox(QStringLiteral("Overwrite Downstream"), this);
  DefaultCkBx = new QCheckBox(QStringLiteral("Default"), this);
  HelpBtn = new QPushButton(SubtreeDlgIcon("HelpBtn"), QStringLiteral("Help"), this);
  CancelBtn = new QPushButton(SubtreeDlgIcon("CancelBtn"), QStringLiteral("Cancel"), this);
  OkBtn = new QPushButton(SubtreeDlgIcon("OkBtn"), QStringLiteral("OK"), this);
  // Push buttons in a dialog are auto-default, so a focused one would take over the Enter key.
  // Switching that off for Help and Cancel keeps Enter on OK, even when FormShow has put the focus
  // on Cancel.
  OkBtn->setDefault(true);
  HelpBtn->setAutoDefault(false);
  CancelBtn->setAutoDefault(false);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // The click only emits a signal, and the connection below opens the help. Other code can
  // therefore listen to the same request.
  connect(HelpBtn, &QPushButton::clicked, this, [this] { emit HelpRequested(kSubtreeHelpContext); });
  connect(this, &TSubtreeDlg::HelpRequested, this, [](int context) { BrowserWindows().ShowHelpContext(context); });

  auto* checks = new QHBoxLayout;
  checks->addWidget(ClearCkBx);
  checks->addWidget(DefaultCkBx);
  checks->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(HelpBtn);
  buttons->addStretch();
  buttons->addWidget(CancelBtn);
  buttons->addWidget(OkBtn);
  // Installing this layout on the dialog also brings the nested row layouts under its ownership.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl, 1);
  layout->addLayout(checks);
  layout->addLayout(buttons);
  // Puts the Clear and Export buttons into their disabled state, since there is no picture yet.
  ShowBitmap();
}

// FormDestroy: the two fonts are members and go with the form.
TSubtreeDlg::~TSubtreeDlg() = default;

QWidget* TSubtreeDlg::MakePropertyPage() {
  // The page is made without a parent because addTab hands it to the tab widget, which then owns
  // it. The widgets created below are deleted with the page.
  auto* page = new QWidget;
  NameLabel = new QLabel(QStringLiteral("Name/Caption"), page);
  NameEditBx = new QLineEdit(page);
  NameLabel->setBuddy(NameEditBx);
  CaptionFontBtn = new QPushButton(QStringLiteral("&Font"), page);
  connect(CaptionFontBtn, &QPushButton::clicked, this, [this] { CaptionFontBtnClick(); });

  auto* marker = new QGroupBox(QStringLiteral("Node/Subtree Marker"), page);
  MarkerShapeCmbBx = new TDrawnComboBox(sckMarkerShape, marker);
  MarkerColorCmbBx = new TColorButton(marker);
  OverwriteMarkerCkBx = new QCheckBox(QStringLiteral("Apply to Taxon Markers"), marker);
  connect(MarkerColorCmbBx, &QPushButton::clicked, this, [this] { ChooseColor(MarkerColorCmbBx); });
  auto* markerLayout = new QHBoxLayout(marker);
  markerLayout->addWidget(MarkerShapeCmbBx);
  markerLayout->addWidget(MarkerColorCmbBx);
  markerLayout->addWidget(OverwriteMarkerCkBx);
  markerLayout->addStretch();

  auto* branch = new QGroupBox(QStringLiteral("Branch Line"), page);
  BranchOptionCmbBx = new TDrawnComboBox(sckBranchOption, branch);
  BranchWidthCmbBx = new TDrawnComboBox(sckBranchWidth, branch);
  // The starting width is chosen before the change signals are connected. With the connection in
  // place, the handler would run here and use the style box, which is created only on the next
  // line.
  BranchWidthCmbBx->setCurrentIndex(SubtreeDlg::kOnePointWidth);
  BranchStyleCmbBx = new TDrawnComboBox(sckBranchStyle, branch);
  ColorCmbBx = new TColorButton(branch);
  // Style and width each adjust the other through these two handlers. A combo box emits
  // currentIndexChanged only when its index really changes, so the exchange ends as soon as a
  // handler sets the value that is already there.
  connect(BranchStyleCmbBx, &QComboBox::currentIndexChanged, this, [this] { BranchStyleCmbBxChange(); });
  connect(BranchWidthCmbBx, &QComboBox::currentIndexChanged, this, [this] { BranchWidthCmbBxChange(); });
  connect(ColorCmbBx, &QPushButton::clicked, this, [this] { ChooseColor(ColorCmbBx); });
  auto* branchLayout = new QGridLayout(branch);
  branchLayout->addWidget(BranchOptionCmbBx, 0, 0);
  branchLayout->addWidget(BranchWidthCmbBx, 0, 1);
  branchLayout->addWidget(BranchStyleCmbBx, 1, 0);
  branchLayout->addWidget(ColorCmbBx, 1, 1, Qt::AlignLeft);

  auto* name = new QHBoxLayout;
  name->addWidget(NameEditBx, 1);
  name->addWidget(CaptionFontBtn);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(NameLabel);
  layout->addLayout(name);
  layout->addWidget(marker);
  layout->addWidget(branch);
  layout->addStretch();
  return page;
}

QWidget* TSubtreeDlg::MakeDisplayPage() {
  auto* page = new QWidget;
  ShowCaptionCBx = new QCheckBox(QStringLiteral("Display Caption"), page);
  VertAlignCBx = new QCheckBox(QStringLiteral("Align Vertically"), page);
  ShowBracketCBx = new QCheckBox(QStringLiteral("Display Bracket"), page);
  BracketStyleCmbBx = new TDrawnComboBox(sckBracketStyle, page);
  // A bracket line is at least one pixel wide, whereas the vertical unit of a compressed subtree
  // further down may be 0.
  BracketWidthSEdit = MakeSpin(page, 1, 10, 1);
  BracketWidthSEdit->setSuffix(QStringLiteral(" px"));
  BracketColorCmbBx = new TColorButton(page);
  connect(BracketColorCmbBx, &QPushButton::clicked, this, [this] { ChooseColor(BracketColorCmbBx); });
  ShowTaxonNameCkBx = new QCheckBox(QStringLiteral("Display Taxon Names"), page);
  ShowNodeMarkerCkBx = new QCheckBox(QStringLiteral("Display Node Markers"), page);
  ShowTaxonMarkerCkBx = new QCheckBox(QStringLiteral("Display Taxon Markers"), page);
  NamesFontBtn = new QPushButton(QStringLiteral("&Font"), page);
  connect(NamesFontBtn, &QPushButton::clicked, this, [this] { NamesFontBtnClick(); });
  CompressSubtreeCBx = new QCheckBox(QStringLiteral("Compress Subtree"), page);
  FillStyleCmbBx = new TDrawnComboBox(sckFillStyle, page);
  CompressedSizeSEdit = MakeSpin(page, 0, 10, 1);

  auto* bracket = new QHBoxLayout;
  // The indent shows that the bracket controls belong to the check box above them. The empty first
  // column of the grid below does the same for the compression settings.
  bracket->addSpacing(20);
  bracket->addWidget(BracketStyleCmbBx);
  bracket->addWidget(BracketWidthSEdit);
  bracket->addWidget(BracketColorCmbBx);
  bracket->addStretch();
  auto* names = new QHBoxLayout;
  names->addWidget(ShowTaxonNameCkBx);
  names->addStretch();
  names->addWidget(NamesFontBtn);
  auto* compress = new QGridLayout;
  compress->setColumnMinimumWidth(0, 20);
  compress->addWidget(new QLabel(QStringLiteral("Fill Pattern"), page), 0, 1);
  compress->addWidget(FillStyleCmbBx, 0, 2);
  compress->addWidget(new QLabel(QStringLiteral("Vertical Unit"), page), 1, 1);
  compress->addWidget(CompressedSizeSEdit, 1, 2);
  compress->addWidget(new QLabel(QStringLiteral("Pixels/Taxon"), page), 1, 3);
  // The unused column 4 takes up the spare width, so the labels and fields stay together on the
  // left.
  compress->setColumnStretch(4, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(ShowCaptionCBx);
  layout->addWidget(VertAlignCBx);
  layout->addWidget(ShowBracketCBx);
  layout->addLayout(bracket);
  layout->addLayout(names);
  layout->addWidget(ShowNodeMarkerCkBx);
  layout->addWidget(ShowTaxonMarkerCkBx);
  layout->addWidget(CompressSubtreeCBx);
  layout->addLayout(compress);
  layout->addStretch();
  return page;
}

QWidget* TSubtreeDlg::MakeImagePage() {
  auto* page = new QWidget;
  ShowImageCkBx = new QCheckBox(QStringLiteral("Display Image"), page);
  ImagePositionCBx = new QComboBox(page);
  ImagePositionCBx->addItems(SubtreeDlg::ImagePositionTexts());
  ImagePositionCBx->setCurrentIndex(0);
  Image = new QLabel(page);
  Image->setFrameShape(QFrame::StyledPanel);
  Image->setAlignment(Qt::AlignCenter);
  // An explicit minimum replaces the one a label derives from its pixmap. Without it the layout
  // would hold the label at the size of the picture shown, and the dialog could not be made
  // smaller again.
  Image->setMinimumSize(200, 150);
  ImageLoadBtn = new QPushButton(QStringLiteral("&Load"), page);
  ImageClearBtn = new QPushButton(QStringLiteral("&Clear"), page);
  ImageExportBtn = new QPushButton(QStringLiteral("&Export"), page);
  connect(ImageLoadBtn, &QPushButton::clicked, this, [this] { ImageLoadBtnClick(); });
  connect(ImageClearBtn, &QPushButton::clicked, this, [this] { ImageClearBtnClick(); });
  connect(ImageExportBtn, &QPushButton::clicked, this, [this] { ImageExportBtnClick(); });

  auto* top = new QHBoxLayout;
  top->addWidget(ShowImageCkBx);
  top->addStretch();
  top->addWidget(ImagePositionCBx);
  auto* side = new QVBoxLayout;
  side->addWidget(ImageLoadBtn);
  side->addWidget(ImageClearBtn);
  side->addWidget(ImageExportBtn);
  side->addStretch();
  auto* body = new QHBoxLayout;
  body->addWidget(Image, 1);
  body->addLayout(side);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addLayout(body, 1);
  return page;
}

// Runs on each show event and always clears the Default box. When a name is already filled in, the
// current page stays and Cancel gets the focus; otherwise the first page is opened for typing a
// name.
void TSubtreeDlg::FormShow() {
  DefaultCkBx->setChecked(false);
  if (!NameEditBx->text().isEmpty()) {
    CancelBtn->setFocus();
  } else {
    // The page has to be current before its name box is given the focus, because a widget on a
    // hidden page cannot hold it.
    PageControl->setCurrentIndex(0);
    NameEditBx->setFocus();
  }
}

void TSubtreeDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TSubtreeDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The preview is made again from the full image for the new label size, so repeated resizing
  // does not add up scaling losses.
  ShowBitmap();
}

void TSubtreeDlg::ChooseFont(QFont& font) {
  // The chooser starts from the present font, and that font is replaced only when a choice comes
  // back.
  if (const std::optional<QFont> chosen = FontDlg(font)) font = *chosen;
}

void TSubtreeDlg::CaptionFontBtnClick() { ChooseFont(FCaptionFont); }

void TSubtreeDlg::NamesFontBtnClick() { ChooseFont(FNamesFont); }

void TSubtreeDlg::ChooseColor(TColorButton* button) {
  // The dialog opens with the color the button has now, and cancelling it leaves the button
  // unchanged.
  if (const std::optional<QColor> chosen = ColorDlg(button->Color())) button->SetColor(*chosen);
}

void TSubtreeDlg::BranchStyleCmbBxChange() {
  // The new width is worked out from both current indexes, the style just chosen and the width so
  // far. The width handler below does the same the other way round.
  BranchWidthCmbBx->setCurrentIndex(
      SubtreeDlg::WidthAfterStyleChange(BranchStyleCmbBx->currentIndex(), BranchWidthCmbBx->currentIndex()));
}

void TSubtreeDlg::BranchWidthCmbBxChange() {
  BranchStyleCmbBx->setCurrentIndex(
      SubtreeDlg::StyleAfterWidthChange(BranchWidthCmbBx->currentIndex(), BranchStyleCmbBx->currentIndex()));
}

// Loading and exporting share this folder, so each dialog opens where the last file was picked. It
// is stored before the file is read or written, and so also changes when that step fails.
void TSubtreeDlg::RememberFolder(const QString& file) { FLastFolder = QFileInfo(file).absolutePath(); }

void TSubtreeDlg::ImageLoadBtnClick() {
  const QString file = OpenImageDlg(FLastFolder);
  if (file.isEmpty()) return;
  RememberFolder(file);
  // The picture's own format decides how it is read, whatever its name says.
  QImageReader reader(file);
  reader.setDecideFormatFromContent(true);
  const QImage picture = reader.read();
  // A picture that cannot be read is reported and the earlier one stays in place, because
  // SetBitmap is reached only with a valid image.
  if (picture.isNull()) {
    PictureFault("read from", file, reader.errorString());
    return;
  }
  SetBitmap(picture);
}

void TSubtreeDlg::ImageExportBtnClick() {
  // The Export button is disabled without a picture; this check covers calls that do not come from
  // the button.
  if (FBitmap.isNull()) return;
  const QString file = SaveImageDlg(FLastFolder);
  if (file.isEmpty()) return;
  RememberFolder(file);
  // Written beside the target and renamed over it, so a failed write leaves the old file.
  QSaveFile out(file);
  // The format is derived from the chosen name and passed on explicitly, since the image is saved
  // to a device and not to a file name.
  const char* format = SubtreeDlg::ImageSaveFormat(file);
  QString fault;
  if (!out.open(QIODevice::WriteOnly)) {
    fault = out.errorString();
  } else if (!FBitmap.save(&out, format)) {
    fault = QStringLiteral("no %1 picture could be made").arg(QLatin1String(format));
    // Cancelling discards what was written so far, so the target keeps its old content when
    // encoding stops halfway.
    out.cancelWriting();
  } else if (!out.commit()) {
    fault = out.errorString();
  }
  // An empty fault text means that opening, encoding and committing all succeeded. The first step
  // that fails skips the later ones, so at most one message appears.
  if (!fault.isEmpty()) PictureFault("written to", file, fault);
}

void TSubtreeDlg::ImageClearBtnClick() { SetBitmap(QImage()); }

// Image and display change together here; setting the bitmap alone would leave an old preview and
// wrong button states.
void TSubtreeDlg::SetBitmap(const QImage& image) {
  FBitmap = image;
  ShowBitmap();
}

void TSubtreeDlg::ShowBitmap() {
  if (FBitmap.isNull()) {
    Image->clear();
  } else {
    // The contents rectangle leaves out the frame of the label, so a scaled picture fits inside
    // the border.
    const QSize room = Image->contentsRect().size();
    QPixmap shown = QPixmap::fromImage(FBitmap);
    // Pictures are scaled down but not up. In a room of 200 x 150 a picture of 800 x 300 is shown
    // as 200 x 75, while one of 100 x 50 keeps its size. The stored image is untouched, so an
    // export writes it at full size.
    if (shown.width() > room.width() || shown.height() > room.height())
      shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Image->setPixmap(shown);
  }
  ImageClearBtn->setEnabled(!FBitmap.isNull());
  ImageExportBtn->setEnabled(!FBitmap.isNull());
}

}  // namespace orva
