/*
 * Shows a small dialog that sends the user on to the mutation explorer in one of two ways, or
 * closes without opening it. The constructor builds the help links and picture buttons and centres
 * the window; after that the click handlers do the work. Both routes fetch the explorer through
 * Instance with this dialog's parent and set up its pages before handing over. They differ in when
 * the dialog ends: after the explorer is shown for a search, but before the import starts for a
 * file.
 */
#include "ui/tools/TMdWelcomeForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/IUserDialogs.h"
#include "ui/core/TPictureButton.h"
#include "ui/tools/TMutationExplorerForm.h"

namespace orva {

TMdWelcomeForm::TMdWelcomeForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Select Run Mode"));
  setObjectName(QStringLiteral("MdWelcomeForm"));
  QFont f(QStringLiteral("Open Sans"));
  f.setPixelSize(16);
  setFont(f);
  // The palette's window colour paints the background, and auto-fill makes sure it is painted even
  // if the dialog is embedded in another widget.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  FWizardHelp =
      "The wizard system allows you to first search for a gene by name, product, or RefSeq Id (mRNA Id or peptide Id) "
      "and then select an amino acid position and mutation(s) of interest using a graphical alignment explorer.";
  FFileHelp =
      "When specifying mutations via text file, coordinate information for each variant of interest should be "
      "specified on its own line using the following format:\r\n\r\n"
      "      Peptide_Id  Amino_acid_Position  Mutant_Amino_Acid\r\n\r\nfor example:\r\n\r\n      NP_000252   76   K";

  Label2 = new QLabel(QStringLiteral("Do you wish to specify coordinate information for variants of interest using the "
                                     "search wizard or via a text file?"),
                      this);
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setWordWrap(true);

  // The button is returned through the reference so that it lands in the public field. Flat style
  // and the borderless blue style sheet make it look like a link.
  auto whatsThis = [this](QPushButton*& b) {
    b = new QPushButton(QStringLiteral("What's This?"), this);
    b->setFlat(true);
    QFont bf(QStringLiteral("Open Sans"));
    bf.setPixelSize(13);
    b->setFont(bf);
    b->setStyleSheet(QStringLiteral("QPushButton { color: blue; border: none; }"));
    b->setCursor(Qt::PointingHandCursor);
  };
  whatsThis(SpeedButton1);
  whatsThis(SpeedButton2);

  const QSize size(90, 30);
  // Both pictures are made with the same text and size, 90 by 30, so only the plate colour changes
  // under the mouse and the button does not shift.
  auto picture = [&](const QString& text, const QColor& plate, const QColor& hover, TPictureButton*& b) {
    b = new TPictureButton(TPictureButton::MakePicture(text, plate, size), TPictureButton::MakePicture(text, hover, size),
                           this);
    b->setCursor(Qt::PointingHandCursor);
  };
  picture(QStringLiteral("Wizard"), QColor(0x2E, 0x6D, 0xB4), QColor(0x4A, 0x8F, 0xD9), WizardBtn);
  picture(QStringLiteral("File"), QColor(0x3C, 0x8D, 0x4F), QColor(0x56, 0xAE, 0x69), FileBtn);
  picture(QStringLiteral("Cancel"), QColor(0x8A, 0x8A, 0x8A), QColor(0xA8, 0xA8, 0xA8), CancelBtn);
  WizardBtn->setObjectName(QStringLiteral("WizardBtn"));
  FileBtn->setObjectName(QStringLiteral("FileBtn"));
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label2);
  auto* grid = new QGridLayout;
  grid->addWidget(SpeedButton1, 0, 0, Qt::AlignCenter);
  grid->addWidget(SpeedButton2, 0, 1, Qt::AlignCenter);
  grid->addWidget(WizardBtn, 1, 0, Qt::AlignCenter);
  grid->addWidget(FileBtn, 1, 1, Qt::AlignCenter);
  grid->addWidget(CancelBtn, 1, 2, Qt::AlignCenter);
  layout->addLayout(grid);

  connect(SpeedButton1, &QPushButton::clicked, this, &TMdWelcomeForm::SpeedButton1Click);
  connect(SpeedButton2, &QPushButton::clicked, this, &TMdWelcomeForm::SpeedButton2Click);
  connect(WizardBtn, &TPictureButton::clicked, this, &TMdWelcomeForm::DoInteractiveButtonClick);
  connect(FileBtn, &TPictureButton::clicked, this, &TMdWelcomeForm::LoadFileButtonClick);
  connect(CancelBtn, &TPictureButton::clicked, this, &TMdWelcomeForm::CancelButtonClick);

  // The size must be set before the move, which uses width() and height(). On an available area
  // 1920 by 1040 starting at 0,0 the dialog goes to x = (1920 - 404) / 2 = 758 and y = (1040 -
  // 186) / 2 = 427. Adding left and top keeps it right on a second screen or beside a docked task
  // bar.
  resize(404, 186);
  if (QScreen* screen = this->screen()) {
    const QRect s = screen->availableGeometry();
    move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
  }
}

void TMdWelcomeForm::SpeedButton1Click() { MessageDlg(FWizardHelp, mtInformation, {mbOK}); }
void TMdWelcomeForm::SpeedButton2Click() { MessageDlg(FFileHelp, mtInformation, {mbOK}); }

// The search page is selected and the window shown before the focus is set, because a hidden edit
// box cannot take the keyboard focus.
void TMdWelcomeForm::DoInteractiveButtonClick() {
  TMutationExplorerForm& explorer = TMutationExplorerForm::Instance(parentWidget());
  explorer.SetGeneSearchTabVisible(true);
  explorer.SelectGeneSearchPage();
  explorer.show();
  explorer.FocusSearchEdit();
  done(QDialog::Accepted);
}

// The dialog is ended before the import runs, so it is no longer on screen while the import is at
// work. The explorer is not shown from here.
void TMdWelcomeForm::LoadFileButtonClick() {
  TMutationExplorerForm& explorer = TMutationExplorerForm::Instance(parentWidget());
  explorer.SetGeneSearchTabVisible(false);
  explorer.SelectPredictionsPageOnly();
  done(QDialog::Accepted);
  explorer.ImportQueryDataFileActionExecute();
}

// Cancel ends with Accepted just like the other two buttons, so a caller cannot tell from the
// result code which one was pressed.
void TMdWelcomeForm::CancelButtonClick() { done(QDialog::Accepted); }

}  // namespace orva
