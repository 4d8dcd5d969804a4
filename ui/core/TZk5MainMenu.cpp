/*
 * Draws a row of menu headers and opens a drop-down under the one chosen by mouse, Enter or Alt
 * plus a letter. LoadMainMenu turns the visible entries of a QMenu into headers through AddHeader,
 * and ComputeWidths then lays out one column per header plus a filler. Mouse handlers map a point
 * to a column with ColumnAt and pass it on to PressHeader or OpenMenu. Two columns are tracked
 * apart: the active one is highlighted and may be -1, while the selected one remembers which
 * header the mouse or Enter last worked with. The drop-downs receive a pointer to this bar's
 * settings, so they share its colours.
 */
#include "ui/core/TZk5MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <exception>

#include "core/IUserDialogs.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/MSelfDrawnAccessible.h"
#include "ui/core/TZk5PopupMenu.h"

namespace orva {

// A doubled "&" stands for a literal one and is skipped as a pair: "A&&B&C" gives 'C'. The loop
// stops one short of the end, so a lone trailing "&" yields the null character.
QChar AcceleratorOf(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return caption[i + 1];
  }
  return {};
}

// With accelerators shown, "&File" becomes an empty piece, an underlined "F" and "ile"; hidden, it
// is the single piece "File". The painter relies on the number of pieces to choose between centred
// text and piecewise drawing.
std::vector<TCaptionPiece> HeaderCaptionPieces(const QString& caption, bool showAccelerators) {
  const qsizetype amp = caption.indexOf('&');
  if (amp < 0) return {{caption, false}};
  if (showAccelerators) return {{caption.left(amp), false}, {caption.mid(amp + 1, 1), true}, {caption.mid(amp + 2), false}};
  if (caption.contains("&&")) return {{QString(caption).replace("&&", "&"), false}};
  return {{RemoveAcceleratorMarkers(caption), false}};
}

// The action is held by a guarded pointer, so a header whose entry has been deleted shows an empty
// caption instead of reading a dead object.
QString TZk5Menu::Caption() const { return MenuItem ? MenuItem->text() : QString(); }

int TZk5Menu::ItemCount() const { return DropDown ? DropDown->ItemCount() : 0; }

TZk5MainMenu::TZk5MainMenu(QWidget* owner) : QWidget(owner) {
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAutoFillBackground(false);
  setFixedHeight(DefaultRowHeight());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  InstallSelfDrawnAccessibility();
  ComputeWidths();
  // Keys of the whole window (Alt, Alt plus a letter) pass by here first.
  qApp->installEventFilter(this);
}

TZk5MainMenu::~TZk5MainMenu() {
  qApp->removeEventFilter(this);
  // The handlers use this object's header and width vectors, which are destroyed before the
  // QObject base drops its connections, so they are cut here first.
  for (auto& c : FConnections) disconnect(c);
}

int TZk5MainMenu::DefaultRowHeight() const { return Zk5DefaultRowHeight(font()); }

// Headers are appended to those already present, so reloading needs ClearMenus first, and the
// result is also true when only earlier headers exist. The image lists are kept as plain pointers
// and must outlive their use here; without a default list the other two are ignored.
bool TZk5MainMenu::LoadMainMenu(QMenu* mainMenu, const TImageList* defaultImages, const TImageList* hotImages,
                                const TImageList* disabledImages) {
  if (mainMenu) {
    for (QAction* item : mainMenu->actions()) {
      if (!item->isVisible()) continue;
      auto dropDown = std::make_unique<TZk5PopupMenu>(this, &FSettings);
      if (defaultImages) {
        FDefaultImages = defaultImages;
        FHotImages = hotImages;
        FDisabledImages = disabledImages;
        dropDown->SetDefaultImages(FDefaultImages);
        dropDown->SetHotImages(FHotImages);
        dropDown->SetDisabledImages(FDisabledImages);
      }
      // An entry without a sub-menu still gets a drop-down, but an empty one, which OpenMenu
      // declines to show.
      if (item->menu()) dropDown->LoadMenuItems(item->menu());
      AddHeader(item, std::move(dropDown));
      FMenus.back()->DropDown->hide();
    }
  }
  return !FMenus.empty();
}

void TZk5MainMenu::AddHeader(QAction* item, std::unique_ptr<TZk5PopupMenu> dropDown) {
  auto header = std::make_unique<TZk5Menu>();
  header->MenuItem = item;
  // Only an entry that is neither a sub-menu nor a separator is run on a click; for the others
  // Action stays null.
  if (!item->menu() && !item->isSeparator()) header->Action = item;
  header->DropDown = std::move(dropDown);
  // A row that ran leaves no header highlighted: the pointer left the bar while the drop-down
  // was open, so no leave event will come.
  if (header->DropDown)
    header->DropDown->SetOnRowRun([this] {
      FActiveColumn = -1;
      update();
    });
  FMenus.push_back(std::move(header));
  // A new caption changes the width of its column and so the position of the headers after it,
  // which is why the widths are recomputed before the repaint.
  FConnections.push_back(connect(item, &QAction::changed, this, [this] {
    ComputeWidths();
    update();
  }));
  ComputeWidths();
  update();
}

void TZk5MainMenu::ClearMenus() {
  // Disconnecting comes first so that no action can call back for headers that are gone. The
  // selected column returns to 0, which Menus answers with null while the bar is empty.
  for (auto& c : FConnections) disconnect(c);
  FConnections.clear();
  FMenus.clear();
  FActiveColumn = -1;
  FSelectedColumn = 0;
  ComputeWidths();
  update();
}

void TZk5MainMenu::HideDropDowns() {
  for (auto& m : FMenus)
    if (m->DropDown) m->DropDown->HideMenu();
}

bool TZk5MainMenu::AnyDropDownShown() const {
  for (const auto& m : FMenus)
    if (m->DropDown && m->DropDown->isVisible()) return true;
  return false;
}

void TZk5MainMenu::CloseAllMenus() {
  HideDropDowns();
  FActiveColumn = -1;
  update();
}

// Out-of-range columns give null, so callers may pass the -1 or the filler column that ColumnAt
// returns.
TZk5Menu* TZk5MainMenu::Menus(int index) const {
  if (index < 0 || index >= MenuCount()) return nullptr;
  return FMenus[static_cast<size_t>(index)].get();
}

// Closes whatever is open before checking the column, so opening an invalid or empty header still
// leaves the bar with its drop-downs hidden. The new one appears at the bar's lower edge, 2 pixels
// in from the column's left.
void TZk5MainMenu::OpenMenu(int column) {
  HideDropDowns();
  TZk5Menu* header = Menus(column);
  if (!header || header->ItemCount() == 0) return;
  header->DropDown->PopupAtPoint(mapToGlobal(QPoint(ColumnLeft(column) + 2, DefaultRowHeight())));
}

// Keeps one width per header plus the filler at the end; painting indexes this vector by header,
// so it must be recomputed whenever a header is added or removed. The caption is measured with its
// "&" markers included, plus 8 pixels.
void TZk5MainMenu::ComputeWidths() {
  const QFontMetrics fm(font());
  FWidths.clear();
  for (const auto& m : FMenus) FWidths.push_back(fm.horizontalAdvance(m->Caption()) + 8);
  FWidths.push_back(kFillerWidth);
}

int TZk5MainMenu::ColumnWidth(int column) const {
  if (column < 0 || column >= static_cast<int>(FWidths.size())) return 0;
  return FWidths[static_cast<size_t>(column)];
}

int TZk5MainMenu::ColumnLeft(int column) const {
  int left = 0;
  for (int c = 0; c < column && c < static_cast<int>(FWidths.size()); ++c) left += FWidths[static_cast<size_t>(c)];
  return left;
}

// Walks the right edges: with widths 40, 50 and a filler of 64, x = 39 is column 0, x = 40 is
// column 1, x = 90 is the filler (equal to MenuCount()) and x = 154 is -1.
int TZk5MainMenu::ColumnAt(const QPoint& pos) const {
  if (pos.y() < 0 || pos.y() >= DefaultRowHeight() || pos.x() < 0) return -1;
  int left = 0;
  for (int c = 0; c < static_cast<int>(FWidths.size()); ++c) {
    left += FWidths[static_cast<size_t>(c)];
    if (pos.x() < left) return c;
  }
  return -1;
}

void TZk5MainMenu::SetShowAccelerators(bool show) {
  FShowAccelerators = show;
  update();
}

// The setters write to the settings object the drop-downs point to, but update() repaints only the
// bar itself.
void TZk5MainMenu::SetActiveItemBgColor(const QColor& c) { FSettings.SetActiveItemBgColor(c), update(); }
void TZk5MainMenu::SetActiveItemFontColor(const QColor& c) { FSettings.SetActiveItemFontColor(c), update(); }
void TZk5MainMenu::SetActiveHeaderBgColor(const QColor& c) { FSettings.SetActiveHeaderBgColor(c), update(); }
void TZk5MainMenu::SetActiveHeaderFontColor(const QColor& c) { FSettings.SetActiveHeaderFontColor(c), update(); }
void TZk5MainMenu::SetItemBgColor(const QColor& c) { FSettings.SetItemBgColor(c), update(); }
void TZk5MainMenu::SetItemFontColor(const QColor& c) { FSettings.SetItemFontColor(c), update(); }
void TZk5MainMenu::SetHeaderBgColor(const QColor& c) { FSettings.SetHeaderBgColor(c), update(); }

void TZk5MainMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FSettings.HeaderBgColor());
  const int h = DefaultRowHeight();
  int left = 0;
  for (int col = 0; col < MenuCount(); ++col) {
    const QRect cell(left, 0, FWidths[static_cast<size_t>(col)], h);
    left += cell.width();
    const bool active = col == FActiveColumn;
    p.fillRect(cell, active ? FSettings.ActiveHeaderBgColor() : FSettings.HeaderBgColor());
    p.setPen(active ? FSettings.ActiveHeaderFontColor() : FSettings.HeaderFontColor());
    const QString caption = FMenus[static_cast<size_t>(col)]->Caption();
    const std::vector<TCaptionPiece> pieces = HeaderCaptionPieces(caption, FShowAccelerators);
    if (pieces.size() == 1) {
      p.drawText(cell, Qt::AlignCenter, pieces[0].Text);
    } else {
      const QFontMetrics fm(font());
      // Centres the pieces as a whole by measuring the caption without markers: a cell of 60 and a
      // text of 40 start 10 pixels in. Each piece then begins where the previous one's advance
      // ended.
      int x = cell.left() +
              static_cast<int>(std::lrint((cell.width() - fm.horizontalAdvance(RemoveAcceleratorMarkers(caption))) * 0.5));
      const int y = cell.top() + 2;
      for (const TCaptionPiece& piece : pieces) {
        QFont f = font();
        f.setUnderline(piece.Underline);
        p.setFont(f);
        const int w = QFontMetrics(f).horizontalAdvance(piece.Text);
        p.drawText(QRect(x, y, w + 1, h - 2), Qt::AlignLeft | Qt::AlignTop, piece.Text);
        x += w;
      }
      p.setFont(font());
    }
    if (FSettings.HeaderBorderWidth() > 0) {
      p.setPen(QPen(FSettings.HeaderBorderColor(), FSettings.HeaderBorderWidth(), Qt::SolidLine));
      p.drawLine(cell.left(), cell.top(), cell.right(), cell.top());
      p.drawLine(cell.left(), cell.bottom() - 1, cell.right(), cell.bottom() - 1);
      // Only the first header gets a left edge; the others have just the top and bottom lines.
      // With the default border width of 0 none of this is drawn.
      if (col == 0) p.drawLine(cell.left(), cell.top(), cell.left(), cell.bottom());
    }
  }
}

void TZk5MainMenu::mouseMoveEvent(QMouseEvent* event) {
  try {
    const TZk5Menu* selected = Menus(FSelectedColumn);
    // Must be read before HideDropDowns below, which would make it false; it decides whether the
    // newly entered header opens at once.
    const bool wasShown = selected && selected->DropDown && selected->DropDown->isVisible();
    const int col = ColumnAt(event->position().toPoint());
    // Over the filler or outside the columns only the highlight goes: an open drop-down stays
    // open, and the selected column is kept so that returning to another header can still switch
    // to it.
    if (col < 0 || col >= MenuCount()) {
      FActiveColumn = -1;
      update();
      return;
    }
    FActiveColumn = col;
    if (FSelectedColumn != col) {
      HideDropDowns();
      FSelectedColumn = col;
      if (wasShown) OpenMenu(col);
    }
    update();
  } catch (const std::exception& e) {
    MessageDlg(std::string("Main menu mouse move error: ") + e.what(), mtError, {mbOK});
  }
}

void TZk5MainMenu::mousePressEvent(QMouseEvent* event) {
  const int col = ColumnAt(event->position().toPoint());
  if (col >= 0 && col < MenuCount()) FSelectedColumn = col;
  QWidget::mousePressEvent(event);
}

void TZk5MainMenu::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  PressHeader(ColumnAt(event->position().toPoint()));
}

// Runs the header's action, if any, then toggles: a second press on an open header closes it,
// while any other press closes the rest and opens this one.
void TZk5MainMenu::PressHeader(int col) {
  TZk5Menu* header = Menus(col);
  if (!header) return;
  FActiveColumn = col;
  FSelectedColumn = col;
  if (header->Action) header->Action->trigger();
  if (header->DropDown && header->DropDown->isVisible())
    HideDropDowns();
  else
    OpenMenu(col);
  update();
}

void TZk5MainMenu::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // While a drop-down is open the highlight stays on its header, although the pointer has left the
  // bar to reach the rows.
  if (!AnyDropDownShown()) {
    FActiveColumn = -1;
    update();
  }
}

void TZk5MainMenu::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  HideDropDowns();
  if (Menus(FSelectedColumn)) OpenMenu(FSelectedColumn);
}

// The loop does not stop at the first match. Each match calls OpenMenu, which closes the previous
// drop-down, so when headers share a letter the last one decides. The result says whether a
// caption matched, not whether a drop-down appeared.
bool TZk5MainMenu::HandleAccelerator(QChar c) {
  if (!FUseAccelerators || c.isNull()) return false;
  bool any = false;
  for (int col = 0; col < MenuCount(); ++col) {
    const QChar accel = AcceleratorOf(FMenus[static_cast<size_t>(col)]->Caption());
    if (!accel.isNull() && accel.toUpper() == c.toUpper()) {
      OpenMenu(col);
      any = true;
    }
  }
  return any;
}

bool TZk5MainMenu::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  // The filter sees events for the whole application, so keys for other windows, or while the bar
  // is hidden, are let through untouched.
  if (!w || w->window() != window() || !isVisible()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Alt) {
    // Qt sends a ShortcutOverride ahead of the KeyPress, and a held key repeats; counting either
    // would toggle the underlines more than once per press.
    if (type == QEvent::KeyPress && !key->isAutoRepeat()) {
      SetShowAccelerators(!FShowAccelerators);
      return true;  // consumed, so that the key does not pass by again on its way up
    }
    return false;
  }
  // Ctrl is excluded because AltGr arrives as Ctrl+Alt on Windows, where it types characters.
  if ((key->modifiers() & Qt::AltModifier) && !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
    const int k = key->key();
    QChar c;
    // Qt's codes for A to Z and 0 to 9 equal their character codes, so the key converts directly;
    // any other key leaves c null, which HandleAccelerator refuses.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) c = QChar(k);
    if (HandleAccelerator(c)) {
      // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press instead of
      // firing a shortcut bound to the same combination.
      event->accept();
      return true;
    }
  }
  return false;
}

}  // namespace orva
