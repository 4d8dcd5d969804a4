/*
 * Draws a QMenu's entries as rows of a frameless window and runs them by mouse or keyboard.
 * Loading a menu records it as a source, builds a row per visible entry and ends in Reload, which
 * also follows later changes. A row with a submenu holds another window of the same class, linked
 * back through FParentMenu, so hiding, settings and the search for the first level walk that
 * chain. FRow is the row Enter acts on and FHotRow the highlighted one. LayoutMenu must have set
 * the column widths and row height before rows are hit-tested or painted.
 */
#include "ui/core/TZk5PopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "ui/core/MMenuGlyphs.h"
#include "ui/core/MSelfDrawnAccessible.h"
#include "ui/core/TImageList.h"

namespace orva {
namespace {

constexpr QRgb kSilver = 0xFFC0C0C0;

// Rounds as the design does: halves to even.
int RoundHalf(double v) { return static_cast<int>(std::lrint(v)); }

}  // namespace

// Walks the caption in pairs of characters. "&Open" gives "Open", and "R&&&D" gives "R&&D": the
// pair is copied whole, the third "&" is dropped and the final D is added after the loop.
QString RemoveAcceleratorMarkers(const QString& caption) {
  QString out;
  const qsizetype n = caption.size();
  qsizetype i = 0;
  while (i + 1 < n) {
    if (caption[i] == '&') {
      if (caption[i + 1] == '&') {
        out += "&&";
        i += 2;
      } else {
        ++i;
      }
    } else {
      out += caption[i++];
    }
  }
  // A caption that ends in "&&" leaves i equal to n, so there may be no last character to add. A
  // caption of one character skips the loop and is copied here.
  if (i < n) out += caption[i];
  return out;
}

// ---- rows ----

void TZk5PopupMenuItem::AssignMenuItem(QAction* item) {
  MenuItem = item;
  // The submenu case returns before Action is set. A null Action is what later keeps such a row
  // from being run and leaves its shortcut text empty.
  if (item->menu()) {
    SubMenu = std::make_unique<TZk5PopupMenu>(nullptr, nullptr);
    // LoadSubItems makes rows of its own through AddRow, which comes back here for deeper
    // submenus, so the whole tree of windows exists as soon as the first level is loaded.
    SubMenu->LoadSubItems(item);
    return;
  }
  Action = item;
  AutoCheck = item->isCheckable();
}

QString TZk5PopupMenuItem::Caption() const {
  if (IsSeparator()) return "-";
  QString caption;
  if (MenuItem) {
    const QVariant own = MenuItem->property("menuCaption");
    caption = own.isValid() ? own.toString() : MenuItem->text();
  }
  if (caption.trimmed().isEmpty() && Action) caption = Action->text();
  return caption;
}

bool TZk5PopupMenuItem::Checked() const {
  if (MenuItem) return MenuItem->isChecked();
  return Action && Action->isChecked();
}

bool TZk5PopupMenuItem::IsSeparator() const { return MenuItem && MenuItem->isSeparator(); }

bool TZk5PopupMenuItem::Enabled() const {
  // The run action decides when there is one; a sub-menu row falls back to its designed entry.
  // With both pointers cleared the row counts as enabled.
  if (Action) return Action->isEnabled();
  return !MenuItem || MenuItem->isEnabled();
}

QString TZk5PopupMenuItem::ShortcutText() const {
  if (!Action) return {};
  const QVariant own = Action->property("shortcutText");
  if (own.isValid()) return own.toString();
  return Action->shortcut().toString(QKeySequence::NativeText);
}

// ---- the menu ----

TZk5PopupMenu::TZk5PopupMenu(QWidget* owner, TZk5MenuSettings* settings)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  // FSettings points either at the caller's object, which must then outlive this menu, or at the
  // set held in FOwnedSettings. The other methods use FSettings and need not know which.
  if (settings) {
    FSettings = settings;
  } else {
    FOwnedSettings = std::make_unique<TZk5MenuSettings>();
    FSettings = FOwnedSettings.get();
  }
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  InstallSelfDrawnAccessibility();
  FRowHeight = DefaultRowHeight();
  hide();
  // A drop-down stays on top of every window: when another window of the program takes the
  // focus (a dialog the row opened, a result window the user clicked), it goes.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
    // A null window means that no window of the program has the focus, and the menu then stays up.
    // Each level has this connection, and whichever level notices the change hides the chain from
    // its root.
    if (window && isVisible() && !IsOwnWindow(QApplication::activeWindow())) RootMenu()->HideMenu();
  });
}

TZk5PopupMenu* TZk5PopupMenu::RootMenu() {
  TZk5PopupMenu* root = this;
  while (root->FParentMenu) root = root->FParentMenu;
  return root;
}

bool TZk5PopupMenu::IsOwnWindow(const QWidget* window) {
  if (!window) return true;  // no widget window: a native dialog, the focus in flux
  // Any drop-down counts, even one of another chain, so moving the focus between levels does not
  // close them.
  if (qobject_cast<const TZk5PopupMenu*>(window)) return true;
  const QWidget* owner = RootMenu()->parentWidget();
  return owner && owner->window() == window;
}

TZk5PopupMenu::~TZk5PopupMenu() {
  // The links are cut here because QObject drops them only in its own destructor, which runs after
  // the rows and sources of this class are already destroyed.
  for (auto& c : FConnections) disconnect(c);
  for (auto& m : FWatched)
    if (m) m->removeEventFilter(this);
}

int TZk5PopupMenu::DefaultRowHeight() const { return Zk5DefaultRowHeight(font()); }

TZk5PopupMenuItem* TZk5PopupMenu::Items(int index) const {
  // Out-of-range indexes give null, so callers can pass the -1 that RowAt and FHotRow use for "no
  // row" and test just the result.
  if (index < 0 || index >= ItemCount()) return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

void TZk5PopupMenu::WatchMenu(QWidget* menu) {
  if (!menu) return;
  // A menu can be loaded more than once, which repeats its rows, but it is watched once.
  if (std::find(FWatched.begin(), FWatched.end(), menu) == FWatched.end()) {
    FWatched.emplace_back(menu);
    menu->installEventFilter(this);
  }
}

void TZk5PopupMenu::LoadMenuItems(QMenu* menu) {
  if (!menu) return;
  // The source is recorded before Reload runs, because Reload compares the rows with what the
  // sources ask for and would otherwise throw the new rows away. Loading a second menu appends its
  // rows to those already there.
  FSources.push_back({static_cast<QWidget*>(menu), nullptr, true});
  WatchMenu(menu);
  for (QAction* a : menu->actions())
    if (a->isVisible()) AddRow(a, true);
  Reload();  // connects the change signals and lays out
}

void TZk5PopupMenu::AddMenuItem(QAction* menuItem) {
  if (!menuItem) return;
  FSources.push_back({nullptr, menuItem, true});
  AddRow(menuItem, true);
  Reload();
}

void TZk5PopupMenu::LoadSubItems(QAction* menuItem) {
  if (!menuItem || !menuItem->menu()) return;
  QMenu* menu = menuItem->menu();
  FSources.push_back({static_cast<QWidget*>(menu), nullptr, false});
  WatchMenu(menu);
  for (QAction* a : menu->actions())
    if (a->isVisible()) AddRow(a, false);
  Reload();
}

void TZk5PopupMenu::AddRow(QAction* menuItem, bool topLevel) {
  auto item = std::make_unique<TZk5PopupMenuItem>();
  item->AssignMenuItem(menuItem);
  if (item->SubMenu) item->SubMenu->SetParentMenu(this);
  if (topLevel && item->SubMenu) {
    TZk5PopupMenu* sub = item->SubMenu.get();
    // Rows of the first level hand their image lists down at this moment. Lists set on this menu
    // later do not reach sub-menus that already exist, so set them before loading.
    sub->SetDefaultImages(FDefaultImages);
    sub->SetHotImages(FHotImages);
    sub->SetDisabledImages(FDisabledImages);
    // The window flags are passed again because setParent without them would turn the sub-menu
    // into a child widget drawn inside this window.
    sub->setParent(this, sub->windowFlags());
    sub->SetParentMenu(this);
    // The deeper levels were built by AssignMenuItem above, so this call reaches them too through
    // the recursion in ApplySettings.
    sub->ApplySettings(*FSettings);
  }
  // The row's unique_ptr owns the sub-menu although this widget is also its Qt parent. FItems is
  // destroyed before the QWidget base deletes its children, and a deleted child takes itself off
  // the parent's list, so it is freed once.
  FItems.push_back(std::move(item));
}

// Must yield the entries in the same order and by the same visibility test as ReplaySources, since
// Reload compares the two results one by one. A single entry is wanted even while it is hidden;
// one that has been destroyed is passed over.
std::vector<QAction*> TZk5PopupMenu::WantedEntries() const {
  std::vector<QAction*> wanted;
  for (const TSource& s : FSources) {
    if (s.Menu) {
      for (QAction* a : s.Menu->actions())
        if (a->isVisible()) wanted.push_back(a);
    } else if (s.Single) {
      wanted.push_back(s.Single);
    }
  }
  return wanted;
}

void TZk5PopupMenu::ReplaySources() {
  for (const TSource& s : FSources) {
    if (s.Menu) {
      for (QAction* a : s.Menu->actions())
        if (a->isVisible()) AddRow(a, s.TopLevel);
    } else if (s.Single) {
      AddRow(s.Single, s.TopLevel);
    }
  }
}

// Rebuilds the rows from the sources when the wanted entries differ from the rows, then watches
// every entry of the sources for changes.
void TZk5PopupMenu::Reload() {
  std::vector<QAction*> current;
  // A destroyed entry reads as null here, which no wanted list contains, so its row forces a
  // rebuild.
  for (const auto& item : FItems) current.push_back(item->MenuItem.data());
  const std::vector<QAction*> wanted = WantedEntries();
  if (current != wanted) {
    // The rows own their sub-menu windows, so the open ones are hidden before clearing the rows
    // destroys them.
    CloseSubMenus();
    FItems.clear();
    ReplaySources();
  }
  // These raw pointers are compared, not followed, so one whose action has been destroyed does no
  // harm here.
  FLoaded = wanted;
  // Old connections go first; otherwise each reload would add another call of OnDesignChanged per
  // change of an entry.
  for (auto& c : FConnections) disconnect(c);
  FConnections.clear();
  for (const TSource& s : FSources) {
    const QList<QAction*> actions = s.Menu ? s.Menu->actions() : QList<QAction*>{s.Single.data()};
    for (QAction* a : actions)
      if (a) FConnections.push_back(connect(a, &QAction::changed, this, &TZk5PopupMenu::OnDesignChanged));
  }
  // Keeps the selection inside the new rows. Going from five rows to three moves FRow from 4 to 2
  // and clears a highlight on row 4; with no rows left FRow is 0.
  if (FRow >= ItemCount()) FRow = std::max(0, ItemCount() - 1);
  if (FHotRow >= ItemCount()) FHotRow = -1;
  LayoutMenu();
  update();
}

void TZk5PopupMenu::OnDesignChanged() {
  // QAction::changed covers texts, check marks and visibility alike. A different list of visible
  // entries needs new rows; anything else needs just new measurements and a repaint, which leaves
  // an open sub-menu alone.
  if (WantedEntries() != FLoaded) {
    Reload();
    return;
  }
  LayoutMenu();
  update();
}

bool TZk5PopupMenu::eventFilter(QObject* watched, QEvent* event) {
  // Qt updates a menu's list before it announces the change, so the rows can follow at once.
  if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved) {
    for (const auto& m : FWatched)
      if (m == watched) {
        Reload();
        break;
      }
  }
  return QWidget::eventFilter(watched, event);
}

void TZk5PopupMenu::ClearItems() {
  // Sub-menus are hidden and signals and filters removed while the rows and sources still exist,
  // and the lists are emptied afterwards.
  CloseSubMenus();
  for (auto& c : FConnections) disconnect(c);
  FConnections.clear();
  for (auto& m : FWatched)
    if (m) m->removeEventFilter(this);
  FWatched.clear();
  FSources.clear();
  FItems.clear();
  FLoaded.clear();
  FHotRow = -1;
  FRow = 0;
  LayoutMenu();
  update();
}

void TZk5PopupMenu::ApplySettings(const TZk5MenuSettings& settings) {
  if (!FSettings) {
    FOwnedSettings = std::make_unique<TZk5MenuSettings>();
    FSettings = FOwnedSettings.get();
  }
  // Assign copies into the object FSettings points at. When that object is shared, whoever else
  // uses it sees the new values as well.
  if (FSettings != &settings) FSettings->Assign(settings);
  for (auto& item : FItems)
    if (item->SubMenu) item->SubMenu->ApplySettings(settings);
  update();
}

// The colour setters write through FSettings, so with shared settings they change the caller's
// object. Just this window is repainted.
void TZk5PopupMenu::SetActiveBgColor(const QColor& c) { FSettings->SetActiveItemBgColor(c), update(); }
void TZk5PopupMenu::SetActiveFontColor(const QColor& c) { FSettings->SetActiveItemFontColor(c), update(); }
void TZk5PopupMenu::SetBgColor(const QColor& c) { FSettings->SetItemBgColor(c), update(); }
void TZk5PopupMenu::SetFontColor(const QColor& c) { FSettings->SetItemFontColor(c), update(); }
void TZk5PopupMenu::SetDividerColor(const QColor& c) { FSettings->SetDividerColor(c), update(); }

// The list is kept as a bare pointer and must outlive the menu. The test compares pointers, so
// changing the same list in place and setting it again does no new layout.
void TZk5PopupMenu::SetDefaultImages(const TImageList* images) {
  if (images == FDefaultImages) return;
  FDefaultImages = images;
  LayoutMenu();
  update();
}

void TZk5PopupMenu::SetHotImages(const TImageList* images) {
  if (images == FHotImages) return;
  FHotImages = images;
  LayoutMenu();
  update();
}

void TZk5PopupMenu::SetDisabledImages(const TImageList* images) {
  if (images == FDisabledImages) return;
  FDisabledImages = images;
  LayoutMenu();
  update();
}

void TZk5PopupMenu::LayoutMenu() {
  const QFontMetrics fm(font());
  QString longestCaption;
  // The starting "C" keeps a minimum width for the shortcut column when no row has a shortcut.
  QString longestShortcut = "C";
  for (const auto& item : FItems) {
    const QString caption = item->Caption();
    if (caption.size() > longestCaption.size()) longestCaption = caption;
    const QString shortcut = item->ShortcutText();
    if (shortcut.size() > longestShortcut.size()) longestShortcut = shortcut;
  }
  // A list 16 pixels high gives an image column of 24; without a list the column has no width and
  // PaintCell skips it.
  FColWidths[0] = FDefaultImages ? FDefaultImages->Height() + 8 : 0;
  FColWidths[1] = fm.horizontalAdvance("   " + longestCaption + "  ");
  // With shortcuts turned off, 10 pixels remain for the sub-menu arrow, which shares this column.
  FColWidths[2] = FSettings->ShowShortcuts() ? fm.horizontalAdvance(" " + longestShortcut + " ") : 10;
  FColWidths[3] = 2;
  FRowHeight = DefaultRowHeight();
  if (FDefaultImages && FDefaultImages->Width() + 4 > FRowHeight) FRowHeight = FDefaultImages->Width() + 4;
  const int width = FColWidths[0] + FColWidths[1] + FColWidths[2] + FColWidths[3];
  // Three rows of 20 pixels give a window 64 high; the extra 4 pixels at the bottom belong to no
  // row.
  setFixedSize(width, FRowHeight * ItemCount() + 4);
}

QRect TZk5PopupMenu::RowRect(int row) const { return QRect(0, row * FRowHeight, width(), FRowHeight); }

int TZk5PopupMenu::RowAt(const QPoint& pos) const {
  if (ItemCount() == 0 || FRowHeight <= 0 || pos.x() < 0 || pos.x() >= width() || pos.y() < 0) return -1;
  const int row = pos.y() / FRowHeight;
  // With three rows of 20 pixels, y = 61 gives row 3, which does not exist, so the strip below the
  // last row reports -1.
  return row < ItemCount() ? row : -1;
}

TZk5PopupMenu* TZk5PopupMenu::OpenSubMenu() const {
  for (const auto& item : FItems)
    if (item->SubMenu && item->SubMenu->isVisible()) return item->SubMenu.get();
  return nullptr;
}

void TZk5PopupMenu::Popup(int x, int y) {
  move(x, y);
  // Measured again on each opening, before the window is shown, so that it appears at the right
  // size for the current captions.
  LayoutMenu();
  show();
  setEnabled(true);
  setFocus();
  update();
  raise();
  activateWindow();
}

void TZk5PopupMenu::HideMenu() {
  CloseSubMenus();
  hide();
}

void TZk5PopupMenu::CloseSubMenus() {
  // HideMenu and CloseSubMenus call each other, one level deeper each time, and stop at a level
  // with no visible sub-menu.
  for (auto& item : FItems)
    if (item->SubMenu && item->SubMenu->isVisible()) item->SubMenu->HideMenu();
}

void TZk5PopupMenu::ShowSubMenu(int row, int top, bool focus) {
  // The row must exist and have a sub-menu; both callers test this first.
  TZk5PopupMenu* sub = Items(row)->SubMenu.get();
  sub->Popup(x() + width(), top);
  if (focus) sub->setFocus();
  sub->FRow = 0;
  sub->FCol = 1;
  sub->update();
}

void TZk5PopupMenu::SelectRow(int row) {
  FRow = row;
  FCol = 1;
  FHotRow = row;
}

void TZk5PopupMenu::mouseMoveEvent(QMouseEvent* event) {
  const int row = RowAt(event->position().toPoint());
  if (row < 0) return;
  FHotRow = row;
  if (FRow != row) {
    FRow = row;
    FCol = 1;
  }
  TZk5PopupMenuItem* item = Items(row);
  // An open sub-menu stays up while the pointer crosses plain rows, and is replaced on reaching
  // another row that has one.
  if (item->SubMenu && !item->SubMenu->isVisible()) {
    CloseSubMenus();
    ShowSubMenu(row, y() + RowRect(row).top(), true);
  }
  update();
}

void TZk5PopupMenu::mousePressEvent(QMouseEvent* event) {
  const int row = RowAt(event->position().toPoint());
  if (row >= 0) SelectRow(row);
  FCol = 1;
  update();
}

void TZk5PopupMenu::mouseReleaseEvent(QMouseEvent* event) {
  // Any button's release closes the open sub-menus, but just the left one goes on to press the
  // row. A release outside the rows passes -1, which PressRow ignores.
  CloseSubMenus();
  if (event->button() != Qt::LeftButton) return;
  PressRow(RowAt(event->position().toPoint()));
}

void TZk5PopupMenu::PressRow(int row) {
  TZk5PopupMenuItem* item = Items(row);
  if (!item) return;
  CloseSubMenus();
  if (item->SubMenu) {
    item->SubMenu->Popup(x() + width(), y() + RowRect(row).bottom() + 1);
    item->SubMenu->raise();
    return;
  }
  // A separator also carries an Action, because it has no submenu, so it must be refused by name
  // here.
  if (!item->Action || item->IsSeparator()) return;
  HideMenu();
  RunRow(item, true);
}

void TZk5PopupMenu::RunRow(TZk5PopupMenuItem* item, bool invertCheck) {
  // The action may change the menus (and so these rows): keep what the run needs.
  QPointer<QAction> action = item->Action;
  const bool autoCheck = item->AutoCheck;
  const bool wasChecked = item->Checked();
  // Every level goes before the action runs: it may open a dialog, and a level left shown would
  // stay drawn on top of it.
  TZk5PopupMenu* root = RootMenu();
  root->HideMenu();
  if (root->FOnRowRun) root->FOnRowRun();
  // The row decides the new state (a click inverts, Enter does not), and the handlers see it
  // both as triggered's argument and in isChecked(): trigger() inverts a checkable action, so it
  // starts, quietly, from the other state.
  if (autoCheck) {
    // Clicking an unchecked row makes now true: the action is set to false quietly and trigger()
    // turns it to true. Enter on a checked row also gives true: it is set to false first and
    // trigger() restores it.
    const bool now = invertCheck ? !wasChecked : wasChecked;
    const QSignalBlocker quiet(action.data());
    action->setChecked(!now);
  }
  action->trigger();
}

void TZk5PopupMenu::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // While a sub-menu is shown the pointer may be on its way there, so this level stays. Otherwise
  // the real cursor position decides, since a leave event can also arrive with the pointer still
  // inside.
  if (OpenSubMenu()) return;
  const QPoint p = mapFromGlobal(QCursor::pos());
  if (p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height()) HideMenu();
}

void TZk5PopupMenu::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & Qt::ShiftModifier) {
    QWidget::keyPressEvent(event);
    return;
  }
  // An empty menu gives -1, so the keys below cannot move FRow past 0.
  const int last = ItemCount() - 1;
  switch (event->key()) {
    case Qt::Key_Escape: {
      // Closes every level and gives the keys back to the window the menu belongs to.
      TZk5PopupMenu* root = RootMenu();
      root->HideMenu();
      if (QWidget* owner = root->parentWidget()) owner->window()->activateWindow();
      return;
    }
    case Qt::Key_Right: {
      TZk5PopupMenuItem* hot = Items(FHotRow);
      if (hot && hot->SubMenu) ShowSubMenu(FHotRow, y() + RowRect(FHotRow).top(), true);
      if (FRow < last) ++FRow;
      break;
    }
    case Qt::Key_Left:
      if (FRow > 0) --FRow;
      // In a sub-menu Left goes back one level: the parent takes the focus before this window
      // hides. On the first level it just moves the selection up.
      if (FParentMenu) {
        FHotRow = -1;
        if (FParentMenu->isVisible()) FParentMenu->setFocus();
        HideMenu();
        return;
      }
      break;
    case Qt::Key_Up:
      if (FRow > 0) --FRow;
      break;
    case Qt::Key_Down:
      if (FRow < last) ++FRow;
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // The highlight follows the keys, so mouse and keyboard share one visible selection.
  FHotRow = FRow;
  update();
}

void TZk5PopupMenu::keyReleaseEvent(QKeyEvent* event) {
  if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
      (event->modifiers() & Qt::ShiftModifier)) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  TZk5PopupMenuItem* item = Items(FRow);
  if (!item) return;
  // Hiding comes before the sub-menu is opened, because HideMenu also closes this level's
  // sub-menus and would take the new one away again.
  HideMenu();
  if (item->SubMenu) {
    item->SubMenu->Popup(x() + width(), y() + RowRect(FRow).bottom() + 1);
    item->SubMenu->raise();
    return;
  }
  if (!item->Action || item->IsSeparator()) return;
  RunRow(item, false);
}

void TZk5PopupMenu::paintEvent(QPaintEvent*) {
  if (!isVisible() || ItemCount() == 0) return;
  QPainter p(this);
  p.fillRect(rect(), FSettings->ItemBgColor());
  for (int row = 0; row < ItemCount(); ++row) {
    int x = 0;
    for (int col = 0; col < 4; ++col) {
      const QRect cell(x, row * FRowHeight, FColWidths[col], FRowHeight);
      PaintCell(p, col, row, cell);
      x += FColWidths[col];
    }
  }
}

void TZk5PopupMenu::PaintCell(QPainter& p, int column, int row, const QRect& rect) {
  TZk5PopupMenuItem* item = Items(row);
  // The designed entry may have been destroyed since the rows were built; its row then stays plain
  // background.
  if (!item || !item->MenuItem) return;
  const bool separator = item->IsSeparator();
  QColor bg = FSettings->ItemBgColor();
  QColor fg = FSettings->ItemFontColor();
  if (row == FHotRow && !separator) {
    bg = FSettings->ActiveItemBgColor();
    fg = FSettings->ActiveItemFontColor();
  }
  if (!item->Enabled()) fg = QColor::fromRgb(kSilver);
  p.fillRect(rect, bg);
  const int defaultRow = DefaultRowHeight();
  auto drawGlyph = [&](const QImage& glyph) {
    const int gx = rect.left() + RoundHalf((rect.width() - glyph.width()) * 0.5);
    // The vertical place is measured in the default row height from the top of the row, whatever
    // height the images give the row.
    const int gy = rect.top() + RoundHalf((defaultRow - glyph.height()) * 0.5);
    p.drawImage(gx, gy, glyph);
  };
  switch (column) {
    case 0: {
      if (rect.width() <= 0) return;
      // A check mark takes the place of the row's image.
      if (item->Checked()) {
        drawGlyph(CheckmarkGlyph());
        return;
      }
      QAction* a = item->Action ? item->Action.data() : item->MenuItem.data();
      const bool enabled = item->Enabled();
      const TImageList* list = nullptr;
      // A disabled row uses the disabled list if there is one, the selected row the hot list, and
      // the rest the default list. A missing list falls through to the next choice.
      if (!enabled && FDisabledImages) list = FDisabledImages;
      else if (row == FRow && FHotImages) list = FHotImages;
      else list = FDefaultImages;
      if (!list) return;
      const QIcon::Mode mode = list == FDisabledImages ? QIcon::Disabled : list == FHotImages ? QIcon::Active : QIcon::Normal;
      const QVariant index = a->property("imageIndex");
      QPixmap pm;
      // A non-negative "imageIndex" picks from the list; otherwise the action's own icon is drawn
      // at the list's size.
      if (index.isValid() && index.toInt() >= 0) pm = list->Icon(index.toInt()).pixmap(list->Size(), mode);
      else if (!a->icon().isNull()) pm = a->icon().pixmap(list->Size(), mode);
      if (pm.isNull()) return;
      // The size without the screen's scale is used for centring: a 32-pixel picture at scale 2
      // counts as 16 and sits 2 pixels down in a row of 20.
      const QSize logical = pm.deviceIndependentSize().toSize();
      p.drawPixmap(rect.left() + 4, rect.top() + (rect.height() - logical.height()) / 2, pm);
      return;
    }
    case 1:
      if (separator) {
        p.setPen(QPen(FSettings->DividerColor(), 1, Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        const int y = rect.top() + RoundHalf(rect.height() * 0.5);
        p.drawLine(rect.left(), y, rect.right(), y);
      } else {
        p.setPen(fg);
        p.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   "  " + QString(item->Caption()).remove('&'));
      }
      return;
    case 2:
      if (item->SubMenu) {
        drawGlyph(TriangleGlyph());
      } else if (FSettings->ShowShortcuts() && !separator) {
        p.setPen(fg);
        p.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item->ShortcutText());
      }
      return;
    default:
      return;
  }
}

}  // namespace orva
