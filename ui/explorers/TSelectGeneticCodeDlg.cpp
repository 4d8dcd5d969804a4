/*
 * Lists the genetic code tables as radio buttons in a scrolling box and gives back the chosen name
 * and table. Button ids in NamesGroup and rows in the hidden CodesLBx are parallel: the same index
 * must mean the same code in both. FormCreate fills them in one loop, and the checked button is
 * the only record of the choice. Callers can preselect a code by name with SetCodeTableName, which
 * throws if there is no match.
 */
#include "ui/explorers/TSelectGeneticCodeDlg.h"

#include <algorithm>

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/MCodeTables.h"
#include "core/EOrvaError.h"
#include "core/MVersionInfo.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TPictureButton.h"
#include "ui/explorers/MExplorerButtons.h"

namespace orva {

namespace {
constexpr int kSelectGeneticCodeHelp = 3056;
}

TSelectGeneticCodeDlg::TSelectGeneticCodeDlg(QWidget* parent) : QDialog(parent) {
  // The top panel's speed buttons have no command: the panel is kept, empty and hidden.
  TopPanel = new QWidget(this);
  TopPanel->setObjectName(QStringLiteral("TopPanel"));
  TopPanel->hide();

  // Made without a parent because setWidget below hands it to the scroll area, which then owns it.
  NamesLBx = new QGroupBox(QStringLiteral("SELECT A GENETIC CODE"));
  NamesLBx->setObjectName(QStringLiteral("NamesLBx"));
  NamesLBx->setAutoFillBackground(true);
  QPalette white = NamesLBx->palette();
  white.setColor(QPalette::Window, Qt::white);
  NamesLBx->setPalette(white);
  NamesGroup = new QButtonGroup(this);
  NamesGroup->setExclusive(true);
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setWidgetResizable(true);
  ScrollBox1->setWidget(NamesLBx);

  // Never seen by the user: it only stores the table text for each radio button.
  CodesLBx = new QListWidget(this);
  CodesLBx->setObjectName(QStringLiteral("CodesLBx"));
  CodesLBx->setFixedSize(0, 0);
  CodesLBx->hide();

  BottomPanel = new QWidget(this);
  HelpBtn = MakeHelpPictureButton(BottomPanel);
  CancelBtn = MakeCancelPictureButton(BottomPanel);
  OkBtn = MakeOkPictureButton(BottomPanel);
  auto* buttons = new QHBoxLayout(BottomPanel);
  buttons->addWidget(HelpBtn);
  buttons->addStretch();
  buttons->addWidget(CancelBtn);
  buttons->addWidget(OkBtn);
  connect(OkBtn, &TPictureButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &TPictureButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &TPictureButton::clicked, this, [] {
    ShowExplorerHelp(kSelectGeneticCodeHelp, "Oh no! An error occurred when initializing the help browser: ");
  });

  auto* top = new QVBoxLayout(this);
  top->addWidget(TopPanel);
  top->addWidget(ScrollBox1, 1);
  top->addWidget(BottomPanel);
  // Comes last because it fills NamesLBx, NamesGroup and CodesLBx, which must exist by then.
  FormCreate();
}

// The rows are built only while CodesLBx is empty, so another call would just reset the selection,
// title and size.
void TSelectGeneticCodeDlg::FormCreate() {
  if (CodesLBx->count() == 0) {
    auto* list = new QVBoxLayout(NamesLBx);
    int index = 0;
    // One reading of the file gives both columns, so row i of each always belongs together.
    for (const TCodeTableEntry& e : GetCodeTableEntries()) {
      auto* item = new QRadioButton(ToQString(e.Name), NamesLBx);
      // Explicit ids from 0 are needed; left to itself, QButtonGroup hands out negative ids that
      // match no row.
      NamesGroup->addButton(item, index++);
      list->addWidget(item);
      CodesLBx->addItem(ToQString(e.Table));
    }
  }
  SelectItem(0);
  setWindowTitle(ToQString(GetShortProgramName() + ": Select Genetic Code"));
  // The height is the larger of the layout's own hint and a text estimate: 20 names at 16 pixels
  // give 20 * 16 + 30 = 350.
  const int n = CodesLBx->count();
  // Every name gets its row; the scroll box scrolls when the window is smaller.
  NamesLBx->setMinimumHeight(std::max(NamesLBx->sizeHint().height(), QFontMetrics(CodesLBx->font()).height() * n + 30));
  resize(360, 480);
}

// An index with no button changes nothing, which also covers an empty list. Checking one button
// unchecks the former one, as the group is exclusive.
void TSelectGeneticCodeDlg::SelectItem(int index) {
  if (QAbstractButton* b = NamesGroup->button(index)) b->setChecked(true);
}

// Gives -1 when no button is checked.
int TSelectGeneticCodeDlg::ItemIndex() const { return NamesGroup->checkedId(); }
int TSelectGeneticCodeDlg::Count() const { return CodesLBx->count(); }

// Returns an empty string when nothing is checked, as GetCodeTableName does.
std::string TSelectGeneticCodeDlg::GetCodeTable() const {
  const int i = ItemIndex();
  return i >= 0 && i < CodesLBx->count() ? ToStdString(CodesLBx->item(i)->text()) : std::string();
}

std::string TSelectGeneticCodeDlg::GetCodeTableName() const {
  const QAbstractButton* b = NamesGroup->checkedButton();
  return b ? ToStdString(b->text()) : std::string();
}

// Rebuilds the entries from the widgets, so that position i in them is also button id i. A name
// that isn't found throws before the selection is touched.
void TSelectGeneticCodeDlg::SetCodeTableName(const std::string& name) {
  std::vector<TCodeTableEntry> entries;
  for (int i = 0; i < Count(); ++i)
    entries.push_back({ToStdString(NamesGroup->button(i)->text()), ToStdString(CodesLBx->item(i)->text())});
  std::string found, table;
  if (!FindCodeTableIn(entries, name, found, table)) throw EOrvaError("Code Table : " + name + " was not found.");
  // Compares with the name the search returned, not the one passed in. If two entries share that
  // name, the first is selected.
  for (int i = 0; i < Count(); ++i)
    if (entries[static_cast<size_t>(i)].Name == found) {
      SelectItem(i);
      return;
    }
}

void TSelectGeneticCodeDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowExplorerHelp(kSelectGeneticCodeHelp, "Oh no! Failed to initialize the help browser: ");
    event->accept();
    return;
  }
  // Other keys go to QDialog, which handles Escape and Enter.
  QDialog::keyPressEvent(event);
}

}  // namespace orva
