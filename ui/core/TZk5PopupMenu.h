#pragma once
// A self-drawn drop-down menu: a frameless top-level window that draws the entries of a designed
// QMenu, one row each, with its own colours, images, check marks, sub-menu arrows, shortcut texts
// and separator lines. Rows refer to the designed actions and read their caption, check mark,
// enabled state, shortcut and icon when they paint. A drop-down reloads its rows whenever an
// entry is added to or removed from a menu it was loaded from, or an entry is shown or hidden.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ui/core/TZk5MenuSettings.h"

class QAction;
class QMenu;

namespace orva {

class TImageList;
class TZk5PopupMenu;

// One row. The designed item is a QAction in a QMenu: an entry with a submenu becomes a row that
// opens a drop-down of its own; any other entry is run as the row's action.
class TZk5PopupMenuItem {
 public:
  QPointer<QAction> Action;    // the action the row runs; null for a sub-menu row
  bool AutoCheck = false;      // a click toggles the check mark
  QPointer<QAction> MenuItem;  // the designed entry
  std::unique_ptr<TZk5PopupMenu> SubMenu;
  bool OwnsAction = false;     // never set: designed entries always bring their action

  void AssignMenuItem(QAction* item);
  // The entry's caption ("menuCaption" property when set, else its text); blanks only: the action's.
  QString Caption() const;
  bool Checked() const;
  bool IsSeparator() const;
  bool Enabled() const;
  // The shortcut text shown in column 2 ("shortcutText" property when set, else the shortcut).
  QString ShortcutText() const;
};

class TZk5PopupMenu : public QWidget {
  Q_OBJECT
 public:
  // Settings given are shared, not owned; without them the menu owns a default set.
  explicit TZk5PopupMenu(QWidget* owner = nullptr, TZk5MenuSettings* settings = nullptr);
  ~TZk5PopupMenu() override;

  void LoadMenuItems(QMenu* menu);
  void AddMenuItem(QAction* menuItem);
  void LoadSubItems(QAction* menuItem);
  void ApplySettings(const TZk5MenuSettings& settings);
  // X, Y are screen coordinates.
  void Popup(int x, int y);
  void PopupAtPoint(const QPoint& p) { Popup(p.x(), p.y()); }
  void HideMenu();
  void CloseSubMenus();
  int ItemCount() const { return static_cast<int>(FItems.size()); }
  TZk5PopupMenuItem* Items(int index) const;
  // Removes every row (and the menus it was loaded from).
  void ClearItems();

  QColor ActiveBgColor() const { return FSettings->ActiveItemBgColor(); }
  QColor ActiveFontColor() const { return FSettings->ActiveItemFontColor(); }
  QColor BgColor() const { return FSettings->ItemBgColor(); }
  QColor FontColor() const { return FSettings->ItemFontColor(); }
  QColor DividerColor() const { return FSettings->DividerColor(); }
  void SetActiveBgColor(const QColor& c);
  void SetActiveFontColor(const QColor& c);
  void SetBgColor(const QColor& c);
  void SetFontColor(const QColor& c);
  void SetDividerColor(const QColor& c);
  TZk5MenuSettings& Settings() const { return *FSettings; }

  const TImageList* DefaultImages() const { return FDefaultImages; }
  const TImageList* HotImages() const { return FHotImages; }
  const TImageList* DisabledImages() const { return FDisabledImages; }
  void SetDefaultImages(const TImageList* images);
  void SetHotImages(const TImageList* images);
  void SetDisabledImages(const TImageList* images);
  TZk5PopupMenu* ParentMenu() const { return FParentMenu; }
  void SetParentMenu(TZk5PopupMenu* menu) { FParentMenu = menu; }
  // Called on the first level when a row of any level runs, after every level is hidden and
  // before the row's action (the menu bar lets its header go).
  void SetOnRowRun(std::function<void()> onRowRun) { FOnRowRun = std::move(onRowRun); }

  int Row() const { return FRow; }
  int Col() const { return FCol; }
  int HotRow() const { return FHotRow; }
  int ColumnWidth(int column) const { return FColWidths[static_cast<size_t>(column)]; }
  int RowHeight() const { return FRowHeight; }
  int DefaultRowHeight() const;
  // The row's rectangle in this window.
  QRect RowRect(int row) const;
  // The sub-menu of a row that is shown, or null.
  TZk5PopupMenu* OpenSubMenu() const;

  // What a click on the row does: a sub-menu row opens its sub-menu, any other runs its action.
  void PressRow(int row);

  // Recomputes the column widths, row height and window size.
  void LayoutMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TSource {
    // All visible entries of this menu; held as a widget, since a menu being destroyed
    // announces the removal of its entries when it is no longer a QMenu.
    QPointer<QWidget> Menu;
    QPointer<QAction> Single; // or this one entry
    bool TopLevel = true;     // rows made as AddMenuItem makes them (images, parent menu, settings)
  };

  // The first level of this menu's chain of sub-menus.
  TZk5PopupMenu* RootMenu();
  // Window is a drop-down, or the window the chain was opened from.
  bool IsOwnWindow(const QWidget* window);
  void AddRow(QAction* menuItem, bool topLevel);
  void ReplaySources();
  void Reload();
  void WatchMenu(QWidget* menu);
  void OnDesignChanged();
  std::vector<QAction*> WantedEntries() const;
  int RowAt(const QPoint& pos) const;
  void ShowSubMenu(int row, int top, bool focus);
  void SelectRow(int row);
  // Runs the row's action; InvertCheck: an automatic check mark is inverted afterwards.
  void RunRow(TZk5PopupMenuItem* item, bool invertCheck);
  void PaintCell(class QPainter& p, int column, int row, const QRect& rect);

  std::vector<std::unique_ptr<TZk5PopupMenuItem>> FItems;
  std::vector<TSource> FSources;
  std::vector<QPointer<QWidget>> FWatched;
  std::vector<QAction*> FLoaded;  // designed entries of the rows, to notice visibility changes
  std::vector<QMetaObject::Connection> FConnections;
  TZk5MenuSettings* FSettings = nullptr;
  std::unique_ptr<TZk5MenuSettings> FOwnedSettings;
  const TImageList* FDefaultImages = nullptr;
  const TImageList* FHotImages = nullptr;
  const TImageList* FDisabledImages = nullptr;
  TZk5PopupMenu* FParentMenu = nullptr;
  std::function<void()> FOnRowRun;
  int FHotRow = -1;
  int FRow = 0;
  int FCol = 0;
  int FColWidths[4] = {0, 0, 10, 2};
  int FRowHeight = 0;
};

// Removes accelerator markers: every single "&" goes, each "&&" pair stays as it is, and the
// last character is not looked at.
QString RemoveAcceleratorMarkers(const QString& caption);

}  // namespace orva
