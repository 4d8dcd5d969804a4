/*
 * Asks for an image format and a file name before a tree is exported, and closes with a result
 * that tells the caller whether to write the file. The position in the format list is also the
 * index into kFormats, from which the extension, the dialog filter and the format code are taken.
 * Changing the format rewrites the extension of the name in the edit field. The picture buttons
 * trigger the actions, and the export action closes the form with the result of ValidateFileName.
 */
#include "ui/treedraw/TImageExportForm.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TPictureButton.h"

namespace orva {

// Static, so a form opened later starts browsing where an earlier one left off.
QString TImageExportForm::LastFolder;

namespace {

struct TFormatItem {
  const char* Caption;
  const char* Extension;
  int Code;
  const char* Filter;
};
// The constructor fills the list box in this order, so a row number is a list index. Adding or
// moving a row also affects the limit in CheckedIndex and ValidateFileName, the loop in
// SetExportFormat and the preselected index 1.
const TFormatItem kFormats[] = {
    {"BMP (Windows Bitmap)", ".bmp", 1, "Windows Bitmap(.bmp) (*.bmp);;All files (*)"},
    {"PDF (Portable Document Format)", ".pdf", 4, "Portable Document Format(.pdf) (*.pdf);;All files (*)"},
    {"PNG (Portable Network Graphic)", ".png", 0, "Portable Network Graphics(.png) (*.png);;All files (*)"},
    {"SVG (Scalable Vector Graphic)", ".svg", 6, "Scalable Vector Graphics (.svg) (*.svg);;All files (*)"},
    {"TIFF (Tagged Image File Format)", ".tif", 2, "Tagged Image Format(.tif) (*.tif);;All files (*)"},
};
constexpr const char* kInvalidFormat = "Invalid image file format";

// The designed image lists and the breeze icon each picture shows; odd images are the hover looks.
struct TPicture {
  const char* List;
  int Index;
  const char* Icon;
  const char* Caption;
};
const TPicture kPictures[] = {
    {"ButtonImages", 0, "document-save", "Export"}, {"ButtonImages", 1, "document-save", "Export"},
    {"ButtonImages", 2, "dialog-cancel", "Cancel"}, {"ButtonImages", 3, "dialog-cancel", "Cancel"},
    {"BrowseImages", 0, "document-open", ""},       {"BrowseImages", 1, "document-open", ""},
};

// Paints a button face at run time: a rounded plate with an icon, plus bold text when the entry
// has a caption. An odd index gets the reddish hover colours. A list and index not in kPictures
// give a null pixmap.
QPixmap PictureOf(const char* list, int index) {
  for (const TPicture& p : kPictures) {
    if (std::string(p.List) != list || p.Index != index) continue;
    const bool hover = index % 2 == 1, browse = *p.Caption == 0;
    const QSize size = browse ? QSize(32, 28) : QSize(96, 32);
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor plate = hover ? QColor(0xFB, 0xEC, 0xEA) : QColor(0xFF, 0xFF, 0xFF);
    painter.setPen(hover ? QColor(0xC7, 0x41, 0x36) : QColor(0xC8, 0xC8, 0xC8));
    painter.setBrush(plate);
    // The half pixel inset puts the one pixel outline on pixel centres, so it stays sharp under
    // antialiasing and inside the pixmap.
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0), 5, 5);
    const QPixmap icon = QIcon(QStringLiteral(":/treedraw/breeze/%1.svg").arg(QLatin1String(p.Icon))).pixmap(QSize(22, 22));
    if (browse) {
      painter.drawPixmap((size.width() - 22) / 2, (size.height() - 22) / 2, icon);
    } else {
      painter.drawPixmap(8, (size.height() - 22) / 2, icon);
      QFont f = painter.font();
      f.setBold(true);
      painter.setFont(f);
      painter.setPen(QColor(0x33, 0x33, 0x33));
      // The icon covers x 8 to 30, so text starting at 34 leaves a gap of 4. On a 96 wide plate
      // the text is 56 wide and ends at 90.
      painter.drawText(QRect(34, 0, size.width() - 40, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QString::fromLatin1(p.Caption));
    }
    // The painter has to let go of the pixmap before it is handed on and returned.
    painter.end();
    // accessibility names the button by what its picture reads, not by its design name ("Save")
    if (!browse) TPictureButton::RememberPictureCaption(pm, QString::fromLatin1(p.Caption));
    return pm;
  }
  return QPixmap();
}

// Guards each lookup in kFormats. A combo box without a selection reports -1, which raises the
// error here instead of reading outside the table.
int CheckedIndex(int index) {
  if (index < 0 || index > 4) throw EOrvaError(kInvalidFormat);
  return index;
}

}  // namespace

std::string TImageExportForm::ExtensionOf(int index) { return kFormats[CheckedIndex(index)].Extension; }

QString TImageExportForm::FilterOf(int index) { return QString::fromLatin1(kFormats[CheckedIndex(index)].Filter); }

// A dot counts as the start of an extension only when it comes after the last slash. With ".pdf",
// "out.v2" becomes "out.pdf", while "my.trees/out" becomes "my.trees/out.pdf" because its dot
// belongs to the folder.
std::string TImageExportForm::ChangeFileExt(const std::string& fileName, const std::string& extension) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName + extension;
  return fileName.substr(0, dot) + extension;
}

TImageExportForm::TImageExportForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ImageExportForm");
  setWindowTitle("Image Export Options");
  FormatListBox = new QComboBox(this);
  FormatListBox->setObjectName("FormatListBox");
  for (const TFormatItem& f : kFormats) FormatListBox->addItem(QString::fromLatin1(f.Caption));
  // Done before the signal is connected, since the handler reads FilenameEdit, which does not
  // exist yet at this point.
  FormatListBox->setCurrentIndex(1);  // "PDF (Portable Document Format)"
  Label2 = new QLabel("    TREE IMAGE FORMAT", this);
  Label2->setObjectName("Label2");
  Label1 = new QLabel("FILENAME", this);
  Label1->setObjectName("Label1");
  FilenameEdit = new QLineEdit(this);
  FilenameEdit->setObjectName("FilenameEdit");
  FilenameEdit->setMinimumWidth(320);
  SaveAction = new QAction("&Export", this);
  SaveAction->setObjectName("SaveAction");
  GetFilenameAction = new QAction("&Save As...", this);
  GetFilenameAction->setObjectName("GetFilenameAction");
  GetFilenameAction->setToolTip("Specify a file location and name");
  addAction(SaveAction);
  addAction(GetFilenameAction);
  SaveBtn = new TPictureButton(PictureOf("ButtonImages", 0), PictureOf("ButtonImages", 1), this);
  SaveBtn->setObjectName("SaveBtn");
  CancelBtn = new TPictureButton(PictureOf("ButtonImages", 2), PictureOf("ButtonImages", 3), this);
  CancelBtn->setObjectName("CancelBtn");
  BrowseBtn = new TPictureButton(PictureOf("BrowseImages", 0), PictureOf("BrowseImages", 1), this);
  BrowseBtn->setObjectName("BrowseBtn");
  BrowseBtn->setToolTip(GetFilenameAction->toolTip());

  auto* grid = new QGridLayout(this);
  grid->addWidget(Label2, 0, 0, 1, 2);
  grid->addWidget(FormatListBox, 1, 0, 1, 2);
  grid->addWidget(Label1, 2, 0, 1, 2);
  grid->addWidget(FilenameEdit, 3, 0);
  grid->addWidget(BrowseBtn, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(SaveBtn);
  buttons->addWidget(CancelBtn);
  grid->addLayout(buttons, 4, 0, 1, 2);

  connect(FormatListBox, &QComboBox::currentIndexChanged, this, [this] { FormatListBoxSelectionChanged(); });
  connect(SaveAction, &QAction::triggered, this, [this] { SaveActionExecute(); });
  connect(GetFilenameAction, &QAction::triggered, this, [this] { GetFilenameActionExecute(); });
  // The buttons trigger the actions instead of calling the methods, so a click and a use of the
  // action take the same path.
  connect(SaveBtn, &TPictureButton::clicked, SaveAction, &QAction::trigger);
  connect(BrowseBtn, &TPictureButton::clicked, GetFilenameAction, &QAction::trigger);
  connect(CancelBtn, &TPictureButton::clicked, this, [this] { CancelBtnClick(); });
  // Has to come after both labels are created, because it restyles them.
  FormCreate();
}

void TImageExportForm::FormCreate() {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0xF7, 0xF8, 0xF8));
  setPalette(palette);
  setAutoFillBackground(true);
  // The labels stay enabled and only borrow the disabled text colour to look subdued.
  const QColor grey = palette.color(QPalette::Disabled, QPalette::WindowText);
  for (QLabel* label : {Label1, Label2}) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, grey);
    label->setPalette(lp);
  }
}

int TImageExportForm::GetExportFormat() const { return kFormats[CheckedIndex(FormatListBox->currentIndex())].Code; }

void TImageExportForm::SetExportFormat(int code) {
  for (int i = 0; i < 5; ++i)
    if (kFormats[i].Code == code) {
      // The signal is blocked and the handler called directly, so it runs exactly once. Relying on
      // the signal would leave the extension unchanged when item i is already selected, as no
      // change is then reported.
      const QSignalBlocker block(FormatListBox);
      FormatListBox->setCurrentIndex(i);
      FormatListBoxSelectionChanged();
      return;
    }
  throw EOrvaError(kInvalidFormat);
}

std::string TImageExportForm::FileName() const { return ToStdString(FilenameEdit->text()); }

void TImageExportForm::SetFileName(const std::string& fileName) { FilenameEdit->setText(ToQString(fileName)); }

void TImageExportForm::FormatListBoxSelectionChanged() {
  const std::string name = ToStdString(FilenameEdit->text().trimmed());
  // An empty name stays empty; otherwise the field would end up holding a bare extension.
  if (name.empty()) return;
  FilenameEdit->setText(ToQString(ChangeFileExt(name, ExtensionOf(FormatListBox->currentIndex()))));
}

void TImageExportForm::GetFilenameActionExecute() {
  // The start folder is the remembered one, then the folder of the typed name if it exists, then
  // the home folder.
  QString start = LastFolder;
  if (start.isEmpty()) {
    const QFileInfo typed(FilenameEdit->text().trimmed());
    start = !FilenameEdit->text().trimmed().isEmpty() && typed.absoluteDir().exists() ? typed.absolutePath()
                                                                                      : QDir::homePath();
  }
  const QString filter = FilterOf(FormatListBox->currentIndex());
  QFileDialog dialog(this, "Save As", start, filter);
  dialog.setObjectName("SaveDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The filter string holds two entries separated by ";;", and section 0 is the one for the chosen
  // format.
  dialog.selectNameFilter(filter.section(";;", 0, 0));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().front();
  LastFolder = QFileInfo(chosen).absolutePath();
  FilenameEdit->setText(chosen);
}

// Checks the folder, then settles the extension, then asks about overwriting. A relative name is
// resolved against the current directory. The edit field keeps the corrected name even when the
// user declines to overwrite.
int TImageExportForm::ValidateFileName() {
  std::string name = ToStdString(FilenameEdit->text().trimmed());
  const QFileInfo info(ToQString(name));
  if (name.empty() || !info.absoluteDir().exists()) {
    MessageDlg("The specified save location does not exist", mtWarning, {mbOK});
    return mrCancel;
  }
  const int index = FormatListBox->currentIndex();
  if (index >= 0 && index <= 4) {
    // Must precede the existence check, so that the question concerns the file that will be
    // written. With PNG chosen, "tree.txt" turns into "tree.png" and it is "tree.png" that is
    // looked up.
    name = ChangeFileExt(name, ExtensionOf(index));
    FilenameEdit->setText(ToQString(name));
  }
  if (QFileInfo::exists(ToQString(name)) &&
      MessageDlg("The specified file already exists. Overwrite it?", mtConfirmation, {mbYes, mbNo}, 0,
                 "Overwrite File?") != mrYes)
    return mrCancel;
  // Reached only when the name is accepted, so a refused one does not change the remembered
  // folder.
  LastFolder = QFileInfo(ToQString(name)).absolutePath();
  return mrOk;
}

// The form closes whatever the outcome: a missing folder or a declined overwrite ends it with
// mrCancel.
void TImageExportForm::SaveActionExecute() { done(ValidateFileName()); }

void TImageExportForm::CancelBtnClick() { done(mrCancel); }

}  // namespace orva
