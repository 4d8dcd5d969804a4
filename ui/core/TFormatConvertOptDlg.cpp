/*
 * Builds the conversion dialog in code and keeps its format box in step with the file name.
 * Typing, browsing and SetFileName all end as text in the line edit, whose textChanged signal then
 * chooses the format. A format picked by hand therefore holds only until the text next changes.
 * FileName and Format read the widgets directly, so no second copy of the choice has to be kept in
 * step.
 */
#include "ui/core/TFormatConvertOptDlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/IBrowserWindows.h"
#include "core/MVersionInfo.h"
#include "ui/core/TPictureButton.h"

namespace orva {

namespace {
constexpr int kHelpContext = 5023;
}

TFormatConvertOptDlg::TFormatConvertOptDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(GetShortProgramName() + ": Select File and Format"));
  setProperty("helpContext", kHelpContext);
  Label1 = new QLabel(QStringLiteral("DATA FILE TO CONVERT:"), this);
  FileNameEdit = new QLineEdit(QStringLiteral("*.*"), this);
  BitBtn4 = new QPushButton(QStringLiteral("..."), this);
  Label2 = new QLabel(QStringLiteral("DATA FORMAT"), this);
  FormatCbx = new QComboBox(this);
  // The items must stand in the order of TImportFormatType, because an item's index is used as the
  // enum value in both directions. The size is passed along since a string_view need not end in a
  // zero.
  for (std::string_view text : ImportFormatDisplayTexts)
    FormatCbx->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
  FormatCbx->setCurrentIndex(gm_NONE);
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  FormatCbx->setFont(mono);  // the display texts line up in columns
  SaveBtn = new TPictureButton(TPictureButton::MakePicture(QStringLiteral("OK"), QColor(0x3c, 0x8d, 0x40)),
                               TPictureButton::MakePicture(QStringLiteral("OK"), QColor(0x5c, 0xb8, 0x5c)), this);
  CancelBtn = new TPictureButton(TPictureButton::MakePicture(QStringLiteral("Cancel"), QColor(0x99, 0x33, 0x33)),
                                 TPictureButton::MakePicture(QStringLiteral("Cancel"), QColor(0xc0, 0x50, 0x50)), this);
  HelpBtn = new TPictureButton(TPictureButton::MakePicture(QStringLiteral("?"), QColor(0x33, 0x5c, 0x99), QSize(32, 32)),
                               TPictureButton::MakePicture(QStringLiteral("?"), QColor(0x50, 0x80, 0xc0), QSize(32, 32)), this);
  // Connected after the edit received its initial "*.*", so that text triggers no format lookup
  // and the box starts at gm_NONE.
  connect(FileNameEdit, &QLineEdit::textChanged, this, [this] { FileNameEditChange(); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  connect(SaveBtn, &TPictureButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &TPictureButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &TPictureButton::clicked, this, [this] { emit HelpRequested(kHelpContext); });
  connect(this, &TFormatConvertOptDlg::HelpRequested, this,
          [](int helpContext) { BrowserWindows().ShowHelpContext(helpContext); });

  auto* grid = new QGridLayout;
  grid->addWidget(Label1, 0, 0, 1, 2);
  grid->addWidget(FileNameEdit, 1, 0);
  grid->addWidget(BitBtn4, 1, 1);
  grid->addWidget(Label2, 2, 0, 1, 2);
  grid->addWidget(FormatCbx, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(HelpBtn);
  buttons->addStretch();
  buttons->addWidget(SaveBtn);
  buttons->addWidget(CancelBtn);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addLayout(buttons);
  setMinimumWidth(420);
}

QString TFormatConvertOptDlg::FileName() const { return FileNameEdit->text(); }

void TFormatConvertOptDlg::SetFileName(const QString& name) { FileNameEdit->setText(name); }

TImportFormatType TFormatConvertOptDlg::Format() const { return static_cast<TImportFormatType>(FormatCbx->currentIndex()); }

// Hands over the whole text, path included, and replaces a format picked by hand.
void TFormatConvertOptDlg::FileNameEditChange() {
  FormatCbx->setCurrentIndex(TFormatConvertToOrva::FormatFromDisplayText(FileNameEdit->text().toStdString()));
}

// A name that is an existing file opens the chooser at that file; a folder or a half-typed name
// gives an empty start, which leaves the place to Qt. Cancelling returns an empty string, and then
// name and format stay as they were.
void TFormatConvertOptDlg::BitBtn4Click() {
  const QFileInfo present(FileNameEdit->text());
  const QString start = present.isFile() ? present.absoluteFilePath() : QString();
  const QString picked = QFileDialog::getOpenFileName(this, windowTitle(), start);
  if (!picked.isEmpty()) FileNameEdit->setText(picked);
}

}  // namespace orva
