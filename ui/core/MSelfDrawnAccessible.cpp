/*
 * Describes widgets that paint their own contents to Qt's accessibility layer, so assistive tools
 * can read and press them. SelfDrawnFactory picks an interface by widget class: a button gets one
 * for itself, a menu bar or drop-down gets a host. The host makes child entries on demand, which
 * are known by widget and index and read their state afresh from the widget. Presses are posted
 * through Later and hold guarded pointers, since widget and interface may be gone by the time they
 * run.
 */
#include "ui/core/MSelfDrawnAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <map>
#include <utility>

#include "ui/core/TPictureButton.h"
#include "ui/core/TZk5MainMenu.h"
#include "ui/core/TZk5PopupMenu.h"

namespace orva {
namespace {

// Markers are removed first; a doubled ampersand still there stands for a literal one and becomes
// single.
QString PlainCaption(const QString& caption) { return RemoveAcceleratorMarkers(caption).replace("&&", "&"); }

// Actions run after the accessibility call has returned: a row may open a modal dialog, and the
// caller waits for its answer.
template <typename F>
void Later(QObject* context, F f) {
  // Queued on the context object, so Qt drops the call if that object is destroyed first.
  QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

class TPictureButtonAccessible final : public QAccessibleWidget {
 public:
  explicit TPictureButtonAccessible(TPictureButton* b) : QAccessibleWidget(b, QAccessible::Button) {}
  QString text(QAccessible::Text t) const override {
    // The caption is painted by the button, so QAccessibleWidget cannot find it; other kinds of
    // text are left to the base class.
    if (t == QAccessible::Name) return static_cast<const TPictureButton*>(widget())->Caption();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    auto* b = static_cast<TPictureButton*>(widget());
    // Enabled is checked when the request arrives, the button's existence again when the press
    // runs.
    if (name == pressAction() && b->isEnabled()) Later(b, [b = QPointer<TPictureButton>(b)] {
        if (b) b->Press();
      });
  }
};

// A virtual child: one row of a drop-down or one header of the bar, known by its index.
class TMenuEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TMenuEntryAccessible(QWidget* owner, int index) : FOwner(owner), FIndex(index) {}
  // An entry may outlive its row or its widget. The owner is tested first because the EntryCount
  // overrides dereference it.
  bool isValid() const override { return FOwner && FIndex < EntryCount(); }
  // An entry is painted, not a widget, so there is no QObject to give; callers reach it through
  // its parent.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return FOwner ? FOwner->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FOwner.data()); }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  // The sub-menu, if there is one, is the single child, and it answers with its own interface.
  int childCount() const override { return SubMenuOf() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && SubMenuOf() ? QAccessible::queryAccessibleInterface(SubMenuOf()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* c) const override {
    return c && SubMenuOf() && c->object() == SubMenuOf() ? 0 : -1;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override { return QAccessible::MenuItem; }
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override {
    if (!isValid()) return {};
    // An entry with a sub-menu offers "show menu", another one "press"; both run the same Presser,
    // and the widget decides what happens.
    return {SubMenuOf() ? showMenuAction() : pressAction()};
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  void doAction(const QString& name) override {
    // Ignores a stale entry, an action it does not offer and a disabled row, so a request cannot
    // do more than the entry announces.
    if (!isValid() || !actionNames().contains(name) || state().disabled) return;
    Later(FOwner.data(), Presser());
  }

 protected:
  virtual int EntryCount() const = 0;
  virtual QWidget* SubMenuOf() const = 0;
  // What a press does, kept apart from this interface, which may be gone when it runs.
  virtual std::function<void()> Presser() const = 0;

  QPointer<QWidget> FOwner;
  int FIndex;
};

class TPopupRowAccessible final : public TMenuEntryAccessible {
 public:
  using TMenuEntryAccessible::TMenuEntryAccessible;
  QString text(QAccessible::Text t) const override {
    const TZk5PopupMenuItem* item = Item();
    // Separators and rows that are gone have no text.
    if (!item || item->IsSeparator()) return {};
    if (t == QAccessible::Name) return PlainCaption(item->Caption());
    if (t == QAccessible::Accelerator) return item->ShortcutText();
    return {};
  }
  QAccessible::Role role() const override {
    const TZk5PopupMenuItem* item = Item();
    return item && item->IsSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    const TZk5PopupMenuItem* item = Item();
    if (!item) {
      s.invalid = true;
      return s;
    }
    s.disabled = !item->Enabled();
    s.invisible = !Menu()->isVisible();
    s.focusable = true;
    // The hot row is reported as focused and selected too, so a reader follows the highlight as it
    // moves.
    s.hotTracked = s.focused = s.selected = Menu()->HotRow() == FIndex;
    s.hasPopup = static_cast<bool>(item->SubMenu);
    // A row is checkable only through an action that is; without one no check state is reported.
    if (item->Action && item->Action->isCheckable()) {
      s.checkable = true;
      s.checked = item->Checked();
    }
    return s;
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = Menu()->RowRect(FIndex);
    // Rows are measured in the menu's coordinates, while accessibility wants screen positions.
    return QRect(Menu()->mapToGlobal(r.topLeft()), r.size());
  }

 private:
  // The cast holds because the factory pairs this entry type with TZk5PopupMenu widgets alone.
  TZk5PopupMenu* Menu() const { return static_cast<TZk5PopupMenu*>(FOwner.data()); }
  TZk5PopupMenuItem* Item() const { return FOwner ? Menu()->Items(FIndex) : nullptr; }
  int EntryCount() const override { return Menu()->ItemCount(); }
  QWidget* SubMenuOf() const override {
    const TZk5PopupMenuItem* item = Item();
    return item ? item->SubMenu.get() : nullptr;
  }
  std::function<void()> Presser() const override {
    // Captures the menu and the index rather than this entry, and does nothing if the menu is
    // gone.
    return [m = QPointer<TZk5PopupMenu>(Menu()), i = FIndex] {
      if (m) m->PressRow(i);
    };
  }
};

class THeaderAccessible final : public TMenuEntryAccessible {
 public:
  using TMenuEntryAccessible::TMenuEntryAccessible;
  QString text(QAccessible::Text t) const override {
    const TZk5Menu* header = Header();
    if (!header || t != QAccessible::Name) return {};
    return PlainCaption(header->Caption());
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    const TZk5Menu* header = Header();
    if (!header) {
      s.invalid = true;
      return s;
    }
    // A header without a MenuItem counts as enabled.
    s.disabled = header->MenuItem && !header->MenuItem->isEnabled();
    s.invisible = !Bar()->isVisible();
    s.focusable = true;
    s.hotTracked = s.selected = Bar()->ActiveColumn() == FIndex;
    s.hasPopup = header->DropDown != nullptr;
    // Expanded means that its drop-down is on screen now.
    s.expanded = header->DropDown && header->DropDown->isVisible();
    return s;
  }
  QRect rect() const override {
    if (!isValid()) return {};
    // A column at 60, 40 wide, on a bar at screen position (100, 200) gives a rectangle from (160,
    // 200), 40 wide and one default row high.
    const QRect r(Bar()->ColumnLeft(FIndex), 0, Bar()->ColumnWidth(FIndex), Bar()->DefaultRowHeight());
    return QRect(Bar()->mapToGlobal(r.topLeft()), r.size());
  }

 private:
  TZk5MainMenu* Bar() const { return static_cast<TZk5MainMenu*>(FOwner.data()); }
  TZk5Menu* Header() const { return FOwner ? Bar()->Menus(FIndex) : nullptr; }
  int EntryCount() const override { return Bar()->MenuCount(); }
  QWidget* SubMenuOf() const override {
    const TZk5Menu* header = Header();
    return header ? header->DropDown.get() : nullptr;
  }
  std::function<void()> Presser() const override {
    return [b = QPointer<TZk5MainMenu>(Bar()), i = FIndex] {
      if (b) b->PressHeader(i);
    };
  }
};

// A bar or a drop-down: its children are its entries, made on first use and kept (by index)
// until the widget goes.
template <typename TEntry>
class TEntryHostAccessible final : public QAccessibleWidget {
 public:
  // count is asked again on each call, so rows added or removed later are seen without rebuilding
  // the host.
  TEntryHostAccessible(QWidget* w, QAccessible::Role role, std::function<int()> count)
      : QAccessibleWidget(w, role), FCount(std::move(count)) {}
  // Registered entries belong to Qt's accessibility cache, so they are deleted through it by id.
  ~TEntryHostAccessible() override {
    for (const auto& [index, id] : FEntries) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return FCount(); }
  // An index out of range gives null. The first request for an index creates and registers the
  // entry, later ones find it by id. Entries past a shrunken count stay in the map and serve again
  // if the count grows back.
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= FCount()) return nullptr;
    auto it = FEntries.find(index);
    if (it == FEntries.end()) {
      auto* entry = new TEntry(widget(), index);
      it = FEntries.emplace(index, QAccessible::registerAccessibleInterface(entry)).first;
    }
    return QAccessible::accessibleInterface(it->second);
  }
  // Compares identity with the entries made so far; an interface that did not come from child()
  // gives -1.
  int indexOfChild(const QAccessibleInterface* c) const override {
    for (const auto& [index, id] : FEntries)
      if (QAccessible::accessibleInterface(id) == c) return index;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Takes screen coordinates, as rect() does, and creates entries on the way; the first one
    // containing the point is returned.
    for (int i = 0; i < FCount(); ++i)
      if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }
  QString text(QAccessible::Text t) const override {
    // Without an accessible name the widget's object name is read out instead of nothing.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return widget()->objectName();
    return QAccessibleWidget::text(t);
  }

 private:
  std::function<int()> FCount;
  mutable std::map<int, QAccessible::Id> FEntries;
};

// Returning null for other classes lets Qt go on to its other factories. The count lambdas hold
// guarded pointers and give 0 once the widget is gone.
QAccessibleInterface* SelfDrawnFactory(const QString&, QObject* object) {
  if (auto* b = qobject_cast<TPictureButton*>(object)) return new TPictureButtonAccessible(b);
  if (auto* m = qobject_cast<TZk5PopupMenu*>(object))
    return new TEntryHostAccessible<TPopupRowAccessible>(m, QAccessible::PopupMenu, [m = QPointer(m)] {
      return m ? m->ItemCount() : 0;
    });
  if (auto* bar = qobject_cast<TZk5MainMenu*>(object))
    return new TEntryHostAccessible<THeaderAccessible>(bar, QAccessible::MenuBar, [bar = QPointer(bar)] {
      return bar ? bar->MenuCount() : 0;
    });
  return nullptr;
}

}  // namespace

void InstallSelfDrawnAccessibility() {
  // The static initialiser runs once, so repeated calls install the factory a single time.
  static const bool installed = [] {
    QAccessible::installFactory(SelfDrawnFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace orva
