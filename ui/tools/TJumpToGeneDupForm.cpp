/*
 * Builds a small modeless window that steps a tree's focus from one marked node to the next, and
 * shows where the focus stands. The four step actions end up in Jump, which lets the tree find and
 * focus the node, then writes the ordinal, updates the status and passes the node number to the
 * callback. Showing the window reads the counts from the tree again through RefreshFromTree.
 * UpdateStatus has the last word on the labels, since it looks at the marks of the node that now
 * has the focus. With no tree set, jumps and refreshes do nothing.
 */
#include "ui/tools/TJumpToGeneDupForm.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/IUserDialogs.h"
#include "tree/TNode.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {

// The action is added to the owner as well as to a button, so its key works anywhere in the active
// window. The hint serves as tooltip and as status tip.
QAction* MakeAction(QWidget* owner, const QString& caption, const QKeySequence& key, const QString& hint) {
  auto* a = new QAction(caption, owner);
  a->setShortcut(key);
  a->setShortcutContext(Qt::WindowShortcut);
  a->setToolTip(hint);
  a->setStatusTip(hint);
  owner->addAction(a);
  return a;
}

QToolButton* ButtonOf(QAction* a, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setDefaultAction(a);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setMinimumWidth(80);
  return b;
}

QLabel* Value(QWidget* parent) {
  auto* l = new QLabel("-", parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setMinimumWidth(40);
  return l;
}

}  // namespace

TJumpToGeneDupForm::TJumpToGeneDupForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Jump to Gene Duplication/ Speciation Events");
  setModal(false);
  FNextGeneDup = MakeAction(this, "Next      ", QKeySequence(Qt::Key_F3), "Jump to the next gene duplication event");
  FPrevGeneDup = MakeAction(this, "Previous", QKeySequence(Qt::SHIFT | Qt::Key_F3), "Jump to the previous gene duplication event");
  FNextSpeciation = MakeAction(this, "Next       ", QKeySequence(Qt::Key_F5), "Jump to the next speciation event");
  FPrevSpeciation = MakeAction(this, "Previous", QKeySequence(Qt::SHIFT | Qt::Key_F5), "Jump to the previous speciation event");
  FQuit = MakeAction(this, "Done   ", QKeySequence(), "Close this dialog");
  connect(FNextGeneDup, &QAction::triggered, this, [this] { Jump(true, false); });
  connect(FPrevGeneDup, &QAction::triggered, this, [this] { Jump(true, true); });
  connect(FNextSpeciation, &QAction::triggered, this, [this] { Jump(false, false); });
  connect(FPrevSpeciation, &QAction::triggered, this, [this] { Jump(false, true); });
  connect(FQuit, &QAction::triggered, this, &QWidget::hide);

  // The labels come in as references to pointers because the lambda creates them and stores them
  // in the form's fields. The actions must exist before it runs, since the buttons take their text
  // and state from them. Each box has the count and Next in row 0, the current ordinal and
  // Previous in row 1.
  auto group = [this](const QString& title, QLabel*& count, QLabel*& current, QAction* next, QAction* prev) {
    auto* box = new QGroupBox(title, this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel("Count:", box), 0, 0);
    grid->addWidget(count = Value(box), 0, 1);
    grid->addWidget(new QLabel("Current:", box), 1, 0);
    grid->addWidget(current = Value(box), 1, 1);
    grid->addWidget(ButtonOf(next, box), 0, 2);
    grid->addWidget(ButtonOf(prev, box), 1, 2);
    return box;
  };
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group("Gene Duplication Events", FGeneDupCount, FGeneDupCurrent, FNextGeneDup, FPrevGeneDup));
  layout->addWidget(group("Speciation Events", FSpeciationsCount, FSpeciationsCurrent, FNextSpeciation, FPrevSpeciation));
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(ButtonOf(FQuit, this));
  layout->addLayout(bottom);
  // The bar goes in as an ordinary layout row, because a QDialog has no status bar of its own.
  FStatus = new QStatusBar(this);
  FStatus->setSizeGripEnabled(false);
  layout->addWidget(FStatus);
  // Wide enough for the longest status text.
  setMinimumWidth(std::max(sizeHint().width(), FStatus->fontMetrics().horizontalAdvance("Focused on gene duplication event") + 40));
}

TJumpToGeneDupForm::~TJumpToGeneDupForm() = default;

QString TJumpToGeneDupForm::GeneDupCountText() const { return FGeneDupCount->text(); }
QString TJumpToGeneDupForm::GeneDupCurrentText() const { return FGeneDupCurrent->text(); }
QString TJumpToGeneDupForm::SpeciationsCountText() const { return FSpeciationsCount->text(); }
QString TJumpToGeneDupForm::SpeciationsCurrentText() const { return FSpeciationsCurrent->text(); }
QString TJumpToGeneDupForm::StatusText() const { return FStatus->currentMessage(); }

// The tree may have changed while the window was hidden, so the numbers are read again on show.
void TJumpToGeneDupForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RefreshFromTree();
}

// With no speciations the count reads "-" and both speciation steps are disabled, while a
// duplication count of zero is shown as 0. UpdateStatus must come last: it replaces the
// duplication ordinal set here with "-" when the focus is not on a duplication.
void TJumpToGeneDupForm::RefreshFromTree() {
  if (!FTree) return;
  FGeneDupCount->setText(QString::number(FTree->NumGeneDups()));
  FGeneDupCurrent->setText(QString::number(FTree->CountEventsUpToFocus(true)));
  const int speciations = FTree->NumSpeciations();
  FSpeciationsCount->setText(speciations < 1 ? QString("-") : QString::number(speciations));
  FNextSpeciation->setEnabled(speciations >= 1);
  FPrevSpeciation->setEnabled(speciations >= 1);
  UpdateStatus();
}

// The tree fills in ordinal and node when it finds an event. If a duplication jump returns ordinal
// 2, the duplication label reads 2 and UpdateStatus then turns the speciation label to "-", unless
// the node carries both marks. When nothing is found, the labels and the stored event stay as they
// were and a message is shown.
void TJumpToGeneDupForm::Jump(bool GeneDuplication, bool Backward) {
  if (!FTree) return;
  int ordinal = 0, node = 0;
  if (FTree->FocusOnNextEventNode(GeneDuplication, Backward, ordinal, node)) {
    FCurrentEvent = ordinal;
    FFocusedNode = node;
    (GeneDuplication ? FGeneDupCurrent : FSpeciationsCurrent)->setText(QString::number(ordinal));
    UpdateStatus();
    if (OnJumpToNode) OnJumpToNode(node);
    return;
  }
  if (!GeneDuplication)
    MessageDlg("Oops! No speciation events found in the tree", mtInformation, {mbOK});
  else if (!Backward)
    MessageDlg("Oops! No gene duplications found in the tree", mtInformation, {mbOK});
  else
    MessageDlg("Oops! No gene duplication events found in the tree", mtInformation, {mbOK});
}

// This clears the ordinal of a kind the focused node does not have, but does not write a number;
// that is left to the callers. A null tree or node counts as no event, so both labels become "-"
// and the status text is cleared.
void TJumpToGeneDupForm::UpdateStatus() {
  const TNode* focused = FTree ? FTree->Node(FTree->FocusedIndex()) : nullptr;
  const bool dup = focused && focused->IsGeneDuplication;
  const bool speciation = focused && focused->IsSpeciation;
  if (dup)
    FStatus->showMessage("Focused on gene duplication event");
  else
    FGeneDupCurrent->setText("-");
  if (speciation)
    FStatus->showMessage("Focused on speciation event");
  else
    FSpeciationsCurrent->setText("-");
  if (!dup && !speciation) FStatus->clearMessage();
}

}  // namespace orva
