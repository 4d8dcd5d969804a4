#pragma once
// A self-drawn menu bar in place of a native one: one cell per top-level entry of a designed
// QMenu ("header"), each opening a self-drawn drop-down of the entry's sub-items. It tracks the
// mouse across the headers as a native bar does, underlines accelerators while Alt is toggled
// on, and opens a header's drop-down on Alt plus its accelerator letter.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "ui/core/TZk5MenuSettings.h"

class QAction;
class QMenu;

namespace orva {

class TImageList;
class TZk5PopupMenu;

// One header.
class TZk5Menu {
 public:
  QPointer<QAction> Action;    // run when the header is clicked; null for a pure drop-down header
  QPointer<QAction> MenuItem;  // the designed top-level entry, whose caption the header shows
  bool OwnsAction = false;     // never set: designed entries always bring their action
  std::unique_ptr<TZk5PopupMenu> DropDown;

  QString Caption() const;
  int ItemCount() const;
};

class TZk5MainMenu : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFillerWidth = 64;

  explicit TZk5MainMenu(QWidget* owner = nullptr);
  ~TZk5MainMenu() override;

  // Adds a header for every visible top-level entry of MainMenu; true when the bar has a header.
  bool LoadMainMenu(QMenu* mainMenu, const TImageList* defaultImages = nullptr, const TImageList* hotImages = nullptr,
                    const TImageList* disabledImages = nullptr);
  void ClearMenus();
  void CloseAllMenus();
  void OpenMenu(int column);
  // What a click on the header does: runs its action, and opens its drop-down or closes it.
  void PressHeader(int column);
  TZk5Menu* Menus(int index) const;
  int MenuCount() const { return static_cast<int>(FMenus.size()); }
  // Hides every drop-down (with its sub-menus); the active column stays.
  void HideDropDowns();
  bool AnyDropDownShown() const;

  // Headers plus the filler column.
  int ColCount() const { return MenuCount() + 1; }
  int ColumnWidth(int column) const;
  int ColumnLeft(int column) const;
  int ActiveColumn() const { return FActiveColumn; }
  int SelectedColumn() const { return FSelectedColumn; }
  int DefaultRowHeight() const;

  bool ShowAccelerators() const { return FShowAccelerators; }
  void SetShowAccelerators(bool show);
  bool UseAccelerators() const { return FUseAccelerators; }
  void SetUseAccelerators(bool use) { FUseAccelerators = use; }

  TZk5MenuSettings& Settings() { return FSettings; }
  void SetActiveItemBgColor(const QColor& c);
  void SetActiveItemFontColor(const QColor& c);
  void SetActiveHeaderBgColor(const QColor& c);
  void SetActiveHeaderFontColor(const QColor& c);
  void SetItemBgColor(const QColor& c);
  void SetItemFontColor(const QColor& c);
  void SetHeaderBgColor(const QColor& c);
  // Stored only: shows at the next repaint.
  void SetHeaderFontColor(const QColor& c) { FSettings.SetHeaderFontColor(c); }

  const TImageList* DefaultImages() const { return FDefaultImages; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddHeader(QAction* item, std::unique_ptr<TZk5PopupMenu> dropDown);
  void ComputeWidths();
  int ColumnAt(const QPoint& pos) const;
  bool HandleAccelerator(QChar c);

  TZk5MenuSettings FSettings;
  std::vector<std::unique_ptr<TZk5Menu>> FMenus;
  std::vector<int> FWidths;
  std::vector<QMetaObject::Connection> FConnections;
  const TImageList* FDefaultImages = nullptr;
  const TImageList* FHotImages = nullptr;
  const TImageList* FDisabledImages = nullptr;
  int FActiveColumn = -1;
  int FSelectedColumn = 0;
  bool FShowAccelerators = false;
  bool FUseAccelerators = true;
};

// How a header caption is drawn: the whole text centred (one piece), or, while accelerators are
// shown, the text before the first "&", the character after it underlined, and the rest.
struct TCaptionPiece {
  QString Text;
  bool Underline = false;
};
std::vector<TCaptionPiece> HeaderCaptionPieces(const QString& caption, bool showAccelerators);

// The accelerator character of a caption (the character after its first single "&"), or a null
// character.
QChar AcceleratorOf(const QString& caption);

}  // namespace orva
