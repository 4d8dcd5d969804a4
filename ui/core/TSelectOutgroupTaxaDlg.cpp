/*
 * Lets the user split a set of taxa into two lists, by moving selected rows or by importing names
 * from a text file. SetTaxa fills the ingroup list first; after that, buttons and double-clicks go
 * through MoveSelected, and the import rewrites both lists from plain string vectors. The list
 * widgets hold the working state, and the two result lists are copies of it. Code that changes a
 * widget must therefore end with UpdateResults, or the accessors return the lists as they were
 * before the change.
 */
#include "ui/core/TSelectOutgroupTaxaDlg.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/MOutgroupImport.h"
#include "core/MPrivateFolder.h"
#include "core/MSharedHelpers.h"
#include "core/MStringUtils.h"
#include "ui/core/TPictureButton.h"

namespace orva {
namespace {

// Copies the row texts as UTF-8 strings in row order, the form the import routine works on;
// changing the copy leaves the widget alone until SetItems writes it back.
std::vector<std::string> ItemsOf(const QListWidget* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
  return items;
}

// Rebuilds the rows from scratch, so any selection in the list is lost and earlier item pointers
// become invalid.
void SetItems(QListWidget* list, const std::vector<std::string>& items) {
  list->clear();
  for (const std::string& s : items) list->addItem(QString::fromStdString(s));
}

QStringList TextsOf(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

void ShowFailure(const std::string& message) {
  ShowErrorMessage(EOrvaError("Oh no! An error has occurred: " + message));
}

// The button takes its text, tool tip and enabled state from the action and triggers it when
// clicked, so changes belong on the action, not on the button.
QToolButton* ActionButton(QAction* action, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setDefaultAction(action);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

}  // namespace

TSelectOutgroupTaxaDlg::TSelectOutgroupTaxaDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(FormatWindowCaption("Select Outgroup Taxa")));

  OutgroupListBox = new QListWidget(this);
  IngroupListBox = new QListWidget(this);
  for (QListWidget* l : {OutgroupListBox, IngroupListBox}) {
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setMinimumSize(200, 260);
  }

  MoveLeftAction = new QAction(QStringLiteral("<< Outgroup"), this);
  MoveLeftAction->setToolTip(QStringLiteral("Move the selected ingroup taxa to the outgroup"));
  MoveRightAction = new QAction(QStringLiteral("Ingroup >>"), this);
  MoveRightAction->setToolTip(QStringLiteral("Move the selected outgroup taxa to the ingroup"));
  ImportGroupsAction = new QAction(QStringLiteral("&Import OutGroup"), this);
  ImportGroupsAction->setToolTip(QStringLiteral("Import group names from a text file"));
  // The target list is the second argument: moving left takes rows from the ingroup list on the
  // right and appends them to the outgroup list on the left.
  connect(MoveLeftAction, &QAction::triggered, this, [this] { MoveSelected(IngroupListBox, OutgroupListBox); });
  connect(MoveRightAction, &QAction::triggered, this, [this] { MoveSelected(OutgroupListBox, IngroupListBox); });
  connect(ImportGroupsAction, &QAction::triggered, this, [this] { ImportGroupsActionExecute(); });
  // A double-click passes no item on; it moves whatever is selected in that list, which after a
  // plain double-click is the row under the mouse.
  connect(IngroupListBox, &QListWidget::itemDoubleClicked, this,
          [this] { MoveSelected(IngroupListBox, OutgroupListBox); });
  connect(OutgroupListBox, &QListWidget::itemDoubleClicked, this,
          [this] { MoveSelected(OutgroupListBox, IngroupListBox); });

  SaveBtn = new TPictureButton(TPictureButton::MakePicture(QStringLiteral("OK"), QColor(0x3c, 0x8d, 0x40)),
                               TPictureButton::MakePicture(QStringLiteral("OK"), QColor(0x5c, 0xb8, 0x5c)), this);
  CancelBtn = new TPictureButton(TPictureButton::MakePicture(QStringLiteral("Cancel"), QColor(0x9e, 0x9e, 0x9e)),
                                 TPictureButton::MakePicture(QStringLiteral("Cancel"), QColor(0xc6, 0xc6, 0xc6)),
                                 this);
  // Neither button touches the lists. Cancel does not undo moves, so after a rejection the
  // accessors still return the lists as last changed and the caller has to ignore them.
  connect(SaveBtn, &TPictureButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &TPictureButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("OUTGROUP TAXA"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("INGROUP TAXA"), this), 0, 2);
  grid->addWidget(OutgroupListBox, 1, 0);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(ActionButton(MoveLeftAction, this));
  middle->addWidget(ActionButton(MoveRightAction, this));
  middle->addSpacing(24);
  middle->addWidget(ActionButton(ImportGroupsAction, this));
  middle->addStretch();
  grid->addLayout(middle, 1, 1);
  grid->addWidget(IngroupListBox, 1, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SaveBtn);
  buttons->addWidget(CancelBtn);

  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addLayout(buttons);
}

void TSelectOutgroupTaxaDlg::SetTaxa(const QStringList& names) {
  OutgroupListBox->clear();
  IngroupListBox->clear();
  IngroupListBox->addItems(names);
  UpdateResults();
}

// Takes each selected row out of one list and appends it to the other. takeItem hands ownership of
// the item to this code until addItem gives it to the target list. The index advances only past
// rows that stay, because a removal shifts the next row into the same position: with A and B
// selected in A, B, C, both are taken at index 0, then C is passed and the loop ends.
void TSelectOutgroupTaxaDlg::MoveSelected(QListWidget* from, QListWidget* to) {
  // In list order, whatever order the user selected them in.
  for (int i = 0; i < from->count();) {
    if (from->item(i)->isSelected()) {
      QListWidgetItem* item = from->takeItem(i);
      item->setSelected(false);
      to->addItem(item);
    } else {
      ++i;
    }
  }
  UpdateResults();
}

void TSelectOutgroupTaxaDlg::ImportGroupsActionExecute() {
  QString fileName;
  if (FChooseFile) {
    fileName = FChooseFile();
  } else {
    const QString start = FLastFolder.isEmpty() ? QDir::currentPath() : FLastFolder;
    fileName = QFileDialog::getOpenFileName(this, QString(), QString::fromStdString(GetInitialDir(start.toStdString())),
                                            QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
  }
  if (fileName.isEmpty()) return;
  // Remembered before the file is read, so the next dialog starts in this folder even when the
  // import fails.
  FLastFolder = QFileInfo(fileName).absolutePath();
  ImportGroupsFromFile(fileName);
}

void TSelectOutgroupTaxaDlg::ImportGroupsFromFile(const QString& fileName) {
  // Binary mode keeps the bytes as they are in the file, so any line-end handling is left to
  // SplitLines.
  std::ifstream in(fileName.toStdString(), std::ios::binary);
  if (!in) {
    ShowFailure("Unable to read the file " + fileName.toStdString());
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<std::string> ingroup = ItemsOf(IngroupListBox), outgroup = ItemsOf(OutgroupListBox);
  std::string failure;
  try {
    ImportOutgroupLines(SplitLines(text.str()), ingroup, outgroup);
  } catch (const EOrvaError& e) {
    // The message is only kept here and shown at the end, after the lists and results have been
    // written back; the user then sees the error over the lists as they now stand. Exceptions of
    // other types are not caught and would skip that write-back.
    failure = e.Message();
  }
  SetItems(IngroupListBox, ingroup);
  SetItems(OutgroupListBox, outgroup);
  // The results follow the lists even after a failed import, so OK returns what the user sees.
  UpdateResults();
  if (!failure.empty()) ShowFailure(failure);
}

void TSelectOutgroupTaxaDlg::UpdateResults() {
  FOutgroupTaxa = TextsOf(OutgroupListBox);
  FIngroupTaxa = TextsOf(IngroupListBox);
}

}  // namespace orva
