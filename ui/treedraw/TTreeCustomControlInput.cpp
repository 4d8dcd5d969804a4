// Mouse and keyboard: a left click focuses the node, branch or name under the pointer, the arrow
// keys walk between nodes and branches, a double click on a name opens the in-place editor; the
// wheel scrolls by rows of taxa and Page Up/Down by a screen.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

#include "ui/core/MQtStrings.h"
#include "ui/treedraw/MTreeDrawMath.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

// ---- mouse ----

bool TTreeCustomControl::FocusAtPress(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y());
  const bool hit = ShowSelection && event->button() == Qt::LeftButton && FocusOnPoint(p);
  if (FNodeFocused || FBranchFocused) setFocus();
  return hit;
}

void TTreeCustomControl::mousePressEvent(QMouseEvent* event) {
  FPressFocused = FocusAtPress(event);
  // The surface's own press handling (focus, the start of a drag) only for a click on nothing.
  if (!FPressFocused) TEmfScrollbox::mousePressEvent(event);
  event->accept();
}

void TTreeCustomControl::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is a press as well; the editor opens over the name it hit.
  mousePressEvent(event);
  if (EditNameEnabled && HasNameFocus()) ShowNameEditor();
}

void TTreeCustomControl::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), p.x(), p.y());
  if (!FPressFocused) TEmfScrollbox::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) FPressFocused = false;
  event->accept();
}

void TTreeCustomControl::mouseMoveEvent(QMouseEvent* event) {
  // A press that focused something starts no drag of the picture.
  if (FPressFocused && (event->buttons() & Qt::LeftButton)) return;
  TEmfScrollbox::mouseMoveEvent(event);
}

// ---- keyboard ----

bool TTreeCustomControl::MoveFocusByKey(int key) {
  TNode* n = Node(FFocusedIndex);
  if (!n) return false;
  switch (key) {
    case Qt::Key_Home: FocusOnRoot(); return true;
    case Qt::Key_Left:
      if (FNodeFocused) {
        if (n != FRoot) FocusOnBranch(n->Index);
      } else {
        const TNode* p = n->Anc;
        while (p && p != FRoot && p->IsHidden) p = p->Anc;
        if (p) FocusOnNode(p->Index);
      }
      return true;
    case Qt::Key_Right:
      if (FBranchFocused) FocusOnNode(n->Index);
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (FBranchFocused) {
        FocusOnNode(n->Index);
      } else if (!n->IsOTU && !n->IsCompressed) {
        const bool up = key == Qt::Key_Up;
        const TNode* p = up ? n->Des1 : n->Des2;
        while (!p->IsOTU && p->IsHidden) p = up ? p->Des1 : p->Des2;
        FocusOnBranch(p->Index);
      }
      return true;
    default: return false;
  }
}

// ---- scrolling ----

int TTreeCustomControl::ScrollRowHeight() const {
  // One row of taxa of the rectangular styles; the round styles, whose picture has no rows, move
  // by a tenth of the window.
  const int rows = FTreeStyle == tsTraditional ? std::max(1, FNoOfOTUs) : 0;
  const int row = rows > 0 ? VirtualHeight() / rows : ClientHeight() / 10;
  return std::max(1, row);
}

void TTreeCustomControl::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    TEmfScrollbox::wheelEvent(event);
    return;
  }
  // A notch (120 eighths of a degree) scrolls the desktop's wheel lines (3) rows, as the grids do;
  // touchpads send parts of notches, which add up.
  QPoint delta = event->angleDelta();
  if (event->modifiers() & Qt::ShiftModifier) delta = QPoint(delta.y(), delta.x());
  FWheelRest += delta;
  const int lines = std::max(1, QApplication::wheelScrollLines());
  const int notchesY = FWheelRest.y() / 120, notchesX = FWheelRest.x() / 120;
  FWheelRest -= QPoint(notchesX * 120, notchesY * 120);
  int dx = -notchesX * lines * ScrollRowHeight(), dy = -notchesY * lines * ScrollRowHeight();
  if (dx != 0 || dy != 0) ScrollBy(dx, dy);
  event->accept();
}

bool TTreeCustomControl::ScrollByKey(int key) {
  int dx = 0, dy = 0;
  switch (key) {
    case Qt::Key_PageUp: dy = -std::max(1, ClientHeight() - ScrollRowHeight()); break;
    case Qt::Key_PageDown: dy = std::max(1, ClientHeight() - ScrollRowHeight()); break;
    default: return false;
  }
  ScrollBy(dx, dy);
  return true;
}

void TTreeCustomControl::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier && ScrollByKey(event->key())) {
    event->accept();
    return;
  }
  // The keys move the focus only with nothing held; otherwise they scroll the picture.
  const bool plain = event->modifiers() == Qt::NoModifier && QApplication::mouseButtons() == Qt::NoButton;
  if (FFocusedIndex > 0 && plain)
    MoveFocusByKey(event->key());
  else
    TEmfScrollbox::keyPressEvent(event);
  viewport()->update();
}

// ---- the in-place name editor ----

void TTreeCustomControl::SetUpNameEditor() {
  QLineEdit* e = NameEditor();
  connect(e, &QLineEdit::textEdited, this, [this] { NameEditChange(); });
  e->installEventFilter(this);
}

bool TTreeCustomControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == NameEditor()) {
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      const bool undo = k->key() == Qt::Key_Z && (k->modifiers() & Qt::ControlModifier);
      if (k->key() == Qt::Key_Escape || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || undo) {
        NameEditKeyDown(k->key(), k->modifiers());
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving the editor keeps what was typed (the name follows every edit) and closes it.
      NameEditor()->hide();
    }
  }
  return TEmfScrollbox::eventFilter(watched, event);
}

void TTreeCustomControl::ShowNameEditor() {
  TNode* n = Node(FFocusedNameIndex);
  if (!n || !EditNameEnabled || FFocusedNameIndex > FNoOfOTUs) return;
  QLineEdit* e = NameEditor();
  const TNodeAttrib& attrib = *AttribOf(n);
  TFont font = attrib.Font;
  if (n->IsHighlighted) font.Color = FHighlightColor;
  e->setFont(ToQFont(font));
  QPalette palette = e->palette();
  palette.setColor(QPalette::Text, ToQColor(font.Color == clWindowText ? clBlack : font.Color));
  e->setPalette(palette);
  e->setText(ToQString(n->Name.empty() ? std::string(" ") : n->Name));
  const bool corners = n->IsCompressed && !n->IsOTU;
  std::int64_t left = static_cast<std::int64_t>(corners ? n->Des1->X : n->X) + FLeftMargin + TextWidth(FCanvas.Font, " ") +
                      BranchPenWidth(n) / 2;
  TNodeMarker marker;
  if (MarkerOf(n, marker) && ShowOTUMarker()) left += 5 * FontHeight(attrib.Font);
  if (ShowCharState()) left += TextWidth(CharStateFont, n->CharState) + FontHeight(CharStateFont);
  const int y = corners ? (n->Des1->Y + n->Des2->Y) / 2 : n->Y;
  // The frame's few pixels above and below keep the text on the name's row.
  const int frame = 3;
  const std::int64_t top = static_cast<std::int64_t>(y) + FTopMargin - QFontMetrics(e->font()).height() / 2 - frame;
  // Always placed in client coordinates, so that it sits over the name wherever the view is scrolled.
  const int cx = static_cast<int>(left - ScrollX()), cy = static_cast<int>(top - ScrollY());
  const int width = std::max(1, std::min(n->LabelWidths[0] + n->LabelWidths[1], ClientWidth() - cx));
  e->setGeometry(cx, cy, width, QFontMetrics(e->font()).height() + 2 * frame);
  e->show();
  e->selectAll();
  e->setFocus();
}

void TTreeCustomControl::NameEditChange() {
  TNode* n = Node(FFocusedNameIndex);
  if (!n || FFocusedNameIndex > FNoOfOTUs) return;
  QLineEdit* e = NameEditor();
  n->Name = ToStdString(e->text());
  const int wanted = QFontMetrics(e->font()).horizontalAdvance(e->text() + "00");
  if (wanted > e->width()) e->resize(std::min(wanted, std::max(e->width(), ClientWidth() - e->x())), e->height());
}

void TTreeCustomControl::NameEditKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  QLineEdit* e = NameEditor();
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
    ClearFocus();
    e->hide();
    setFocus();
  } else if (key == Qt::Key_Z && (modifiers & Qt::ControlModifier)) {
    const TNode* n = Node(FFocusedNameIndex);
    if (!n || FFocusedNameIndex > FNoOfOTUs) return;
    e->setText(ToQString(n->LoadedName));
    e->selectAll();
    // The restored text is the name, as if it had been typed.
    NameEditChange();
  }
}

}  // namespace orva
