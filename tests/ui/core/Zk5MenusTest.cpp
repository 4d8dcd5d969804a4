// The self-drawn menu bar and drop-downs, driven with QTest on a small designed menu tree.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "ui/core/MMenuGlyphs.h"
#include "ui/core/TImageList.h"
#include "ui/core/TPictureButton.h"
#include "ui/core/TZk5MainMenu.h"
#include "ui/core/TZk5MenuSettings.h"
#include "ui/core/TZk5PopupMenu.h"
#include "UiTestHelpers.h"

namespace orva {
namespace {

// A window with a designed menu: "&File" (Open, an automatic check item, a separator, a
// sub-menu), a hidden entry, "&Edit", and "A&&B", a top-level action without sub-items.
struct MenuFixture {
  // Declared first and so destroyed last. The bar is a child of this window, which means the
  // QMenus below are destroyed while the bar still exists.
  QWidget window;
  QMenu mainMenu;
  QMenu fileMenu{"&File"}, hiddenMenu{"Hidden"}, editMenu{"&Edit"}, subMenu{"Sub"};
  QAction* open = nullptr;
  QAction* autoCheck = nullptr;
  QAction* hiddenInSub = nullptr;
  QAction* plain = nullptr;
  // Each counter goes up once per triggered signal, so a test can tell "ran once" from "ran twice"
  // or "not at all".
  int opened = 0, plainRuns = 0, autoRuns = 0;
  // what the automatic check item's handler saw: triggered's argument and isChecked()
  std::vector<std::pair<bool, bool>> autoSeen;
  TZk5MainMenu* bar = nullptr;

  // The designed tree is complete, hidden entries included, before LoadMainMenu reads it.
  MenuFixture() {
    window.resize(400, 200);
    open = fileMenu.addAction("&Open");
    open->setShortcut(QKeySequence("Ctrl+O"));
    QObject::connect(open, &QAction::triggered, [this] { ++opened; });
    autoCheck = fileMenu.addAction("Auto");
    autoCheck->setCheckable(true);
    QObject::connect(autoCheck, &QAction::triggered, [this](bool checked) {
      ++autoRuns;
      // Both values are stored while the handler runs; read later, isChecked() would show the
      // state after further toggles.
      autoSeen.push_back({checked, autoCheck->isChecked()});
    });
    fileMenu.addSeparator();
    subMenu.addAction("S1");
    hiddenInSub = subMenu.addAction("S2");
    hiddenInSub->setVisible(false);
    fileMenu.addMenu(&subMenu);
    editMenu.addAction("Undo");
    mainMenu.addMenu(&fileMenu);
    // addMenu returns the sub-menu's own action, and that is what gets hidden. The entry takes no
    // column, so "&Edit" is column 1, not 2.
    mainMenu.addMenu(&hiddenMenu)->setVisible(false);
    mainMenu.addMenu(&editMenu);
    plain = mainMenu.addAction("A&&B");
    QObject::connect(plain, &QAction::triggered, [this] { ++plainRuns; });
    bar = new TZk5MainMenu(&window);
    bar->setGeometry(0, 0, 400, bar->DefaultRowHeight());
    bar->LoadMainMenu(&mainMenu);
    window.show();
  }
  // Gives a point in the bar's own coordinates, as QTest expects. Columns count the visible
  // headers: 0 is File, 1 is Edit, 2 is "A&&B" and 3 is the filler.
  QPoint HeaderCentre(int column) const {
    return QPoint(bar->ColumnLeft(column) + bar->ColumnWidth(column) / 2, bar->DefaultRowHeight() / 2);
  }
  // Valid for columns 0 to 2; Menus() returns null for the filler column, which would be
  // dereferenced here.
  bool Shown(int column) const { return bar->Menus(column)->DropDown->isVisible(); }
};

// Four entries are designed and one is hidden, which leaves three menus; the filler makes the
// fourth column.
TEST(Zk5MainMenu, HeadersForTheVisibleEntriesPlusTheFiller) {
  MenuFixture f;
  ASSERT_EQ(f.bar->MenuCount(), 3);
  EXPECT_EQ(f.bar->ColCount(), 4);
  EXPECT_EQ(f.bar->Menus(0)->Caption(), "&File");
  EXPECT_EQ(f.bar->Menus(1)->Caption(), "&Edit");
  EXPECT_EQ(f.bar->Menus(2)->Caption(), "A&&B");
  EXPECT_EQ(f.bar->Menus(3), nullptr);
  const QFontMetrics fm(f.bar->font());
  // The width is measured on the raw caption, so the "&" counts even when it is not drawn, plus 8
  // pixels.
  EXPECT_EQ(f.bar->ColumnWidth(0), fm.horizontalAdvance("&File") + 8);
  EXPECT_EQ(f.bar->ColumnWidth(3), TZk5MainMenu::kFillerWidth);
  EXPECT_EQ(f.bar->ActiveColumn(), -1);
}

// An entry without sub-items still gets a header and a menu object, but with zero rows; the click
// goes straight to its action.
TEST(Zk5MainMenu, ATopLevelActionRunsAndOpensNothing) {
  MenuFixture f;
  QTest::mouseClick(f.bar, Qt::LeftButton, {}, f.HeaderCentre(2));
  EXPECT_EQ(f.plainRuns, 1);
  EXPECT_EQ(f.bar->Menus(2)->ItemCount(), 0);
  EXPECT_FALSE(f.bar->AnyDropDownShown());
}

TEST(Zk5MainMenu, TheMouseCarriesAnOpenMenuAcrossHeadersAndOnlyHighlightsOtherwise) {
  MenuFixture f;
  QTest::mouseClick(f.bar, Qt::LeftButton, {}, f.HeaderCentre(0));
  EXPECT_TRUE(f.Shown(0));
  QTest::mouseMove(f.bar, f.HeaderCentre(1));
  EXPECT_TRUE(f.Shown(1));
  EXPECT_FALSE(f.Shown(0));
  // A second click closes it; moving across the headers then only highlights them.
  QTest::mouseClick(f.bar, Qt::LeftButton, {}, f.HeaderCentre(1));
  EXPECT_FALSE(f.bar->AnyDropDownShown());
  QTest::mouseMove(f.bar, f.HeaderCentre(0));
  EXPECT_EQ(f.bar->ActiveColumn(), 0);
  EXPECT_FALSE(f.bar->AnyDropDownShown());
  // Five pixels into the last column, which has no menu, so the highlight is dropped instead of
  // moving there.
  QTest::mouseMove(f.bar, QPoint(f.bar->ColumnLeft(3) + 5, 5));  // the filler
  EXPECT_EQ(f.bar->ActiveColumn(), -1);
}

// The pointer left the bar for the drop-down, so no leave event lets the header go: the row's run does.
TEST(Zk5MainMenu, ARowThatRanLeavesNoHeaderHighlighted) {
  MenuFixture f;
  QTest::mouseMove(f.bar, f.HeaderCentre(0));
  QTest::mouseClick(f.bar, Qt::LeftButton, {}, f.HeaderCentre(0));
  ASSERT_TRUE(f.Shown(0));
  EXPECT_EQ(f.bar->ActiveColumn(), 0);
  // A borrowed pointer: the bar's menu keeps the drop-down, and the test uses it while the bar is
  // still loaded.
  TZk5PopupMenu* drop = f.bar->Menus(0)->DropDown.get();
  QTest::mouseMove(drop, drop->RowRect(0).center());
  QTest::mouseClick(drop, Qt::LeftButton, {}, drop->RowRect(0).center());
  EXPECT_EQ(f.opened, 1);
  EXPECT_FALSE(f.bar->AnyDropDownShown());
  EXPECT_EQ(f.bar->ActiveColumn(), -1);
  // and a header clicked next opens and is highlighted as before
  QTest::mouseClick(f.bar, Qt::LeftButton, {}, f.HeaderCentre(1));
  ASSERT_TRUE(f.Shown(1));
  EXPECT_EQ(f.bar->ActiveColumn(), 1);
}

// Covers the three ways a caption is read: split into pieces for drawing, stripped of its markers,
// and searched for its accelerator letter.
TEST(Zk5MainMenu, CaptionPiecesAndMarkerRemoval) {
  struct Case {
    QString caption;
    bool shown;
    std::vector<std::pair<QString, bool>> pieces;
  };
  // The flag says whether accelerators are shown. When they are, a caption with a marker splits
  // into the text before it, the underlined character and the rest, and an empty first piece is
  // kept: "&File" gives "", "F", "ile". In "A&&B" the first "&" marks the second.
  const Case cases[] = {
      {"A&&B", false, {{"A&B", false}}},
      {"A&&B", true, {{"A", false}, {"&", true}, {"B", false}}},
      {"&File", false, {{"File", false}}},
      {"&File", true, {{"", false}, {"F", true}, {"ile", false}}},
      {"Plain", true, {{"Plain", false}}},
  };
  for (const Case& c : cases) {
    const auto pieces = HeaderCaptionPieces(c.caption, c.shown);
    // Must stop the test on a mismatch, because the loop below indexes the expected pieces by the
    // actual count.
    ASSERT_EQ(pieces.size(), c.pieces.size()) << c.caption.toStdString();
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].Text, c.pieces[i].first) << c.caption.toStdString();
      EXPECT_EQ(pieces[i].Underline, c.pieces[i].second) << c.caption.toStdString();
    }
  }
  EXPECT_EQ(RemoveAcceleratorMarkers("Save&"), "Save&");  // the last character is not looked at
  // Single markers go but a doubled one stays doubled, unlike in HeaderCaptionPieces, where "A&&B"
  // without accelerators becomes "A&B".
  EXPECT_EQ(RemoveAcceleratorMarkers("&a&&b&c"), "a&&bc");
  // A doubled "&" stands for a literal one, so there is no accelerator and a null QChar comes
  // back.
  EXPECT_EQ(AcceleratorOf("A&&B"), QChar());
  EXPECT_EQ(AcceleratorOf("Anal&ysis"), QChar('y'));
}

// The keys are sent to the window, not to the bar, so the bar has to pick up key events of the
// window it sits in.
TEST(Zk5MainMenu, AltTogglesTheUnderliningAndAltLetterOpensOnlyWhileAcceleratorsAreUsed) {
  MenuFixture f;
  QTest::keyClick(&f.window, Qt::Key_Alt);
  EXPECT_TRUE(f.bar->ShowAccelerators());
  QTest::keyClick(&f.window, Qt::Key_Alt);
  EXPECT_FALSE(f.bar->ShowAccelerators());
  QTest::keyClick(&f.window, Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(f.Shown(1));
  // Edit must be closed first; left open, it would make the later check that nothing is shown fail
  // for the wrong reason.
  f.bar->CloseAllMenus();
  f.bar->SetUseAccelerators(false);
  QTest::keyClick(&f.window, Qt::Key_E, Qt::AltModifier);
  EXPECT_FALSE(f.bar->AnyDropDownShown());
  QTest::keyClick(&f.window, Qt::Key_Alt);
  // Switching accelerators off stops Alt+letter from opening a menu, but Alt alone still turns the
  // underlining on.
  EXPECT_TRUE(f.bar->ShowAccelerators());
}

TEST(Zk5MainMenu, EnterOpensTheSelectedHeader) {
  MenuFixture f;
  QTest::mouseMove(f.bar, f.HeaderCentre(1));
  // A release without a press is enough: the header opens when Enter is let go.
  QTest::keyRelease(f.bar, Qt::Key_Return);
  EXPECT_TRUE(f.Shown(1));
}

// ---- drop-downs ----

TZk5PopupMenuItem* RowOf(TZk5PopupMenu& m, const QString& caption) {
  // Captions are compared whole, marker included, so "&Open" is found and "Open" is not. With
  // duplicates the first row wins.
  for (int i = 0; i < m.ItemCount(); ++i)
    if (m.Items(i)->Caption() == caption) return m.Items(i);
  // Tests read null as "no such row"; one that dereferences the result relies on the row being
  // there.
  return nullptr;
}

// Loads a second, free-standing drop-down from the fixture's File menu. It is declared after the
// fixture, so it is destroyed before the QMenu it follows.
TEST(Zk5PopupMenu, RowsFollowTheDesignedEntries) {
  MenuFixture f;
  TZk5PopupMenu menu;
  menu.LoadMenuItems(&f.fileMenu);
  ASSERT_EQ(menu.ItemCount(), 4);  // Open, Auto, separator, Sub
  EXPECT_TRUE(menu.Items(2)->IsSeparator());
  EXPECT_EQ(menu.Items(2)->Caption(), "-");
  TZk5PopupMenu* sub = menu.Items(3)->SubMenu.get();
  // Checked with ASSERT because the next lines dereference the pointer.
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->ItemCount(), 1);  // the hidden S2 has no row
  EXPECT_EQ(sub->ParentMenu(), &menu);
  // Hidden entries have no row; showing one adds it, and so does a new entry.
  f.autoCheck->setVisible(false);
  // The rows follow the QMenu without another LoadMenuItems: hiding Auto leaves 3, and showing it
  // again plus adding "Late" makes 5.
  EXPECT_EQ(menu.ItemCount(), 3);
  f.autoCheck->setVisible(true);
  f.fileMenu.addAction("Late");
  EXPECT_EQ(menu.ItemCount(), 5);
  EXPECT_NE(RowOf(menu, "Late"), nullptr);
  // A caption of blanks shows the action's caption.
  f.open->setProperty("menuCaption", "   ");
  EXPECT_EQ(RowOf(menu, "&Open")->Caption(), "&Open");
  f.open->setProperty("menuCaption", "Opener");
  // A "menuCaption" property with real text replaces the action's own text on the row.
  EXPECT_NE(RowOf(menu, "Opener"), nullptr);
}

TEST(Zk5PopupMenu, ARemovedEntryTakesItsRowWithIt) {
  MenuFixture f;
  TZk5PopupMenu menu;
  menu.LoadMenuItems(&f.fileMenu);
  auto* doomed = f.fileMenu.addAction("Doomed");
  ASSERT_EQ(menu.ItemCount(), 5);
  // Deleting a QAction removes it from its QMenu, and the row has to go in the same moment: the
  // count is checked with no event loop turn in between.
  delete doomed;
  EXPECT_EQ(menu.ItemCount(), 4);
  EXPECT_EQ(RowOf(menu, "Doomed"), nullptr);
  menu.Popup(10, 10);
  menu.grab();  // paints without the freed entry
}

// Widths are computed from the font and the loaded rows, and change when images or a shortcut
// arrive after loading.
TEST(Zk5PopupMenu, ColumnWidthsAndRowHeight) {
  QMenu design;
  design.addAction("&Open");
  TZk5PopupMenu menu;
  menu.LoadMenuItems(&design);
  const QFontMetrics fm(menu.font());
  EXPECT_EQ(menu.ColumnWidth(0), 0);  // no images
  // Three blanks before and two after the caption are part of the measured text, and so is the
  // "&".
  EXPECT_EQ(menu.ColumnWidth(1), fm.horizontalAdvance("   &Open  "));
  EXPECT_EQ(menu.ColumnWidth(2), fm.horizontalAdvance(" C "));  // shortcuts shown, none set
  EXPECT_EQ(menu.ColumnWidth(3), 2);
  EXPECT_EQ(menu.RowHeight(), menu.DefaultRowHeight());
  // One row plus 4 pixels that belong to no row.
  EXPECT_EQ(menu.height(), menu.RowHeight() + 4);
  TImageList big(QSize(40, 40));
  menu.SetDefaultImages(&big);
  // A 40 pixel image gives 40 + 8 = 48 in width. The row needs 40 + 4 = 44 in height, unless the
  // font's default row is taller already.
  EXPECT_EQ(menu.ColumnWidth(0), 48);
  EXPECT_EQ(menu.RowHeight(), std::max(44, menu.DefaultRowHeight()));
  design.actions()[0]->setShortcut(QKeySequence("Ctrl+Shift+D"));
  EXPECT_EQ(menu.ColumnWidth(2), fm.horizontalAdvance(" Ctrl+Shift+D "));
}

TEST(Zk5PopupMenu, ACheckedRowShowsTheCheckGlyphInsteadOfItsImage) {
  QMenu design;
  // Pure red serves as a probe: hasRed looks for exactly this colour.
  QPixmap red(16, 16);
  red.fill(Qt::red);
  QAction* a = design.addAction(QIcon(red), "Checked");
  a->setCheckable(true);
  // Declared before the menu and so destroyed after it, since the menu is handed a pointer to this
  // list.
  TImageList images(QSize(16, 16));
  TZk5PopupMenu menu;
  menu.SetDefaultImages(&images);
  menu.LoadMenuItems(&design);
  menu.Popup(0, 0);
  auto hasRed = [&] {
    // grab() renders the widget afresh, so each call sees the current check state without waiting
    // for a paint event.
    const QImage img = menu.grab(QRect(0, 0, menu.ColumnWidth(0), menu.RowHeight())).toImage();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, y) == QColor(Qt::red)) return true;
    return false;
  };
  // Proves that the image is drawn and can be found at all; without this the later EXPECT_FALSE
  // could pass on an empty column.
  EXPECT_TRUE(hasRed());
  a->setChecked(true);
  EXPECT_FALSE(hasRed());
  const QImage img = menu.grab(QRect(0, 0, menu.ColumnWidth(0), menu.RowHeight())).toImage();
  // Repeats the centring of the 9 pixel glyph. lrint rounds halves to the even number by default:
  // a width of 24 gives 7.5 and so 8, while 22 gives 6.5 and so 6.
  const int gx = static_cast<int>(std::lrint((menu.ColumnWidth(0) - 9) * 0.5));
  const int gy = static_cast<int>(std::lrint((menu.DefaultRowHeight() - 9) * 0.5));
  // Row 4 counted from one is offset 3, and the second character of the pattern is set, hence
  // offset 1 across.
  EXPECT_EQ(img.pixelColor(gx + 1, gy + 3), QColor(Qt::black));  // row 4 of the glyph: ".#...###."
  EXPECT_EQ(CheckmarkGlyph().pixelColor(7, 1), QColor(Qt::black));
  EXPECT_EQ(CheckmarkGlyph().pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(TriangleGlyph().pixelColor(7, 4), QColor(Qt::black));
  EXPECT_EQ(TriangleGlyph().pixelColor(8, 4).alpha(), 0);
}

// A drop-down that is already shown, with sub-menus on rows 0 and 1 and a plain action on row 2.
// The menu is declared last, so it is destroyed before the QMenus it was loaded from.
struct SubMenuFixture {
  QMenu design, sub1{"One"}, sub2{"Two"};
  QAction* plainRow = nullptr;
  TZk5PopupMenu menu;
  SubMenuFixture() {
    sub1.addAction("1a");
    sub2.addAction("2a");
    design.addMenu(&sub1);
    design.addMenu(&sub2);
    plainRow = design.addAction("Plain");
    menu.LoadMenuItems(&design);
    menu.Popup(20, 20);
  }
  QPoint RowCentre(int row) const { return menu.RowRect(row).center(); }
  // Meant for rows 0 and 1, the ones designed with a sub-menu.
  TZk5PopupMenu* Sub(int row) const { return menu.Items(row)->SubMenu.get(); }
};

TEST(Zk5PopupMenu, TheMouseOpensOneSubMenuAtATime) {
  SubMenuFixture f;
  QTest::mouseMove(&f.menu, f.RowCentre(0));
  EXPECT_TRUE(f.Sub(0)->isVisible());
  // The sub-menu of row 0 starts at the parent's right edge, level with its top: a parent at (20,
  // 20) that is 100 wide puts it at (120, 20).
  EXPECT_EQ(f.Sub(0)->pos(), QPoint(f.menu.x() + f.menu.width(), f.menu.y()));
  QTest::mouseMove(&f.menu, f.RowCentre(1));
  EXPECT_FALSE(f.Sub(0)->isVisible());
  EXPECT_TRUE(f.Sub(1)->isVisible());
  // Row 2 has no sub-menu to open. Hovering it moves the hot row but leaves the sub-menu of row 1
  // standing.
  QTest::mouseMove(&f.menu, f.RowCentre(2));
  EXPECT_TRUE(f.Sub(1)->isVisible());
  EXPECT_EQ(f.menu.HotRow(), 2);
}

TEST(Zk5PopupMenu, RightOpensTheSubMenuAndMovesTheSelectionDown) {
  SubMenuFixture f;
  // A fresh popup starts on row 0, so one Down reaches row 1.
  QTest::keyClick(&f.menu, Qt::Key_Down);
  EXPECT_EQ(f.menu.HotRow(), 1);
  QTest::keyClick(&f.menu, Qt::Key_Right);
  EXPECT_TRUE(f.Sub(1)->isVisible());
  // Right opens the sub-menu of row 1 and also moves the parent's selection on to row 2, while the
  // sub-menu itself starts at row 0.
  EXPECT_EQ(f.menu.Row(), 2);
  EXPECT_EQ(f.Sub(1)->Row(), 0);
  // Left in the sub-menu returns to the parent.
  QTest::keyClick(f.Sub(1), Qt::Key_Left);
  EXPECT_FALSE(f.Sub(1)->isVisible());
  // Closing clears the hot row, so no stale highlight remains in the hidden sub-menu.
  EXPECT_EQ(f.Sub(1)->HotRow(), -1);
}

TEST(Zk5PopupMenu, ChoosingRows) {
  MenuFixture f;
  TZk5PopupMenu menu;
  menu.LoadMenuItems(&f.fileMenu);
  // Shows the menu anew for each choice, because running a row hides it. The row is then taken by
  // mouse or by keyboard.
  auto choose = [&](int row, bool byEnter) {
    menu.Popup(0, 0);
    const QPoint p = menu.RowRect(row).center();
    if (byEnter) {
      // The Up keys bring the selection to row 0 whatever was selected before, so the Down keys
      // can count from there: row 1 is four Ups and one Down.
      for (int i = 0; i < menu.ItemCount(); ++i) QTest::keyClick(&menu, Qt::Key_Up);
      for (int i = 0; i < row; ++i) QTest::keyClick(&menu, Qt::Key_Down);
      QTest::keyRelease(&menu, Qt::Key_Return);
    } else {
      // The pointer is moved on to the row before the click, as a real mouse would be.
      QTest::mouseMove(&menu, p);
      QTest::mouseClick(&menu, Qt::LeftButton, {}, p);
    }
  };
  choose(1, false);  // the automatic check item by click: toggled
  EXPECT_EQ(f.autoRuns, 1);
  EXPECT_TRUE(f.autoCheck->isChecked());
  EXPECT_FALSE(menu.isVisible());
  choose(1, true);  // by Enter: runs, not toggled
  EXPECT_EQ(f.autoRuns, 2);
  EXPECT_TRUE(f.autoCheck->isChecked());
  choose(1, false);  // a click again: unchecked
  EXPECT_FALSE(f.autoCheck->isChecked());
  // The handler sees the row's new state as the signal's argument and in isChecked() (handlers
  // such as "Root on Midpoint" act only when checked).
  const std::vector<std::pair<bool, bool>> seen{{true, true}, {true, true}, {false, false}};
  EXPECT_EQ(f.autoSeen, seen);
  f.open->setEnabled(false);  // a disabled row runs nothing
  choose(0, false);
  choose(0, true);
  EXPECT_EQ(f.opened, 0);
  f.open->setEnabled(true);
  choose(0, false);
  EXPECT_EQ(f.opened, 1);
  choose(2, false);  // a separator: nothing
  // The total stays at 4, one run of Open and three of Auto, so the separator ran neither.
  EXPECT_EQ(f.opened + f.autoRuns, 4);
}

// Pins which settings Assign copies: the item background and header font colours cross over, while
// the shortcut flag and the header border's width and colour keep the target's values.
TEST(Zk5MenuSettings, DefaultsAndAssign) {
  TZk5MenuSettings s;
  EXPECT_EQ(s.HeaderBorderWidth(), 0);
  EXPECT_TRUE(s.ShowShortcuts());
  EXPECT_EQ(s.HeaderBorderColor(), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(s.ItemFontColor(), QColor(Qt::black));
  struct NoShortcuts : TZk5MenuSettings {
    // Sets the inherited fields from inside a subclass, to values unlike the defaults, so that
    // copying them by mistake would show in the target.
    NoShortcuts() { FShowShortcuts = false, FHeaderBorderColor = Qt::red; }
  } source;
  source.SetHeaderBorderWidth(3);
  source.SetItemBgColor(QColor("#F7F8F8"));
  source.SetHeaderFontColor(QColor("#333333"));
  TZk5MenuSettings target;
  target.Assign(source);
  EXPECT_TRUE(target.ShowShortcuts());
  EXPECT_EQ(target.HeaderBorderWidth(), 0);
  EXPECT_EQ(target.HeaderBorderColor(), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(target.ItemBgColor(), QColor("#F7F8F8"));
  EXPECT_EQ(target.HeaderFontColor(), QColor("#333333"));
}

// A colour set on the bar after loading is passed to its drop-downs but goes no deeper.
TEST(Zk5MainMenu, TheBarsColoursReachItsDropDownsAndSubMenusKeepTheirCopy) {
  MenuFixture f;
  f.bar->SetItemBgColor(QColor("#F7F8F8"));
  TZk5PopupMenu* file = f.bar->Menus(0)->DropDown.get();
  EXPECT_EQ(file->BgColor(), QColor("#F7F8F8"));
  TZk5PopupMenu* sub = file->Items(3)->SubMenu.get();
  EXPECT_NE(sub->BgColor(), QColor("#F7F8F8"));
  // The pointers taken above lead into the bar's menus and are not used past this call. The filler
  // column is all that remains.
  f.bar->ClearMenus();
  EXPECT_EQ(f.bar->ColCount(), 1);
}

// A drop-down two levels deep (Deep under Two): a row on any level closes every level before
// its action runs, Escape closes every level, and another window taking the focus closes them.
struct DeepMenuFixture {
  QMenu design, two{"Two"}, deep{"Deep"};
  QWidget owner;  // goes first, with the drop-down it owns
  QAction* deepRow = nullptr;
  // Starts as true, so a test expecting false also fails when the action never runs.
  bool shownWhenRun = true;
  TZk5PopupMenu* menu = nullptr;
  DeepMenuFixture() {
    deepRow = deep.addAction("Deepest");
    two.addMenu(&deep);
    design.addMenu(&two);
    design.addAction("Plain");
    owner.resize(200, 100);
    owner.show();
    // Owned by its parent widget, hence no delete in the fixture.
    menu = new TZk5PopupMenu(&owner);
    menu->LoadMenuItems(&design);
    QObject::connect(deepRow, &QAction::triggered, [this] {
      // Visibility is sampled inside the handler, the one place that shows whether the levels
      // closed before or after the action ran.
      shownWhenRun = menu->isVisible() || Two()->isVisible() || Deep()->isVisible();
    });
    // Each level is popped up directly, parent first and 100 pixels apart, so the tests do not
    // depend on hovering to open them.
    menu->Popup(20, 20);
    Two()->Popup(120, 20);
    Deep()->Popup(220, 20);
  }
  // Two and Deep each sit on row 0 of their parent. Both accessors need LoadMenuItems to have run.
  TZk5PopupMenu* Two() const { return menu->Items(0)->SubMenu.get(); }
  TZk5PopupMenu* Deep() const { return Two()->Items(0)->SubMenu.get(); }
  bool AnyShown() const { return menu->isVisible() || Two()->isVisible() || Deep()->isVisible(); }
};

TEST(Zk5PopupMenu, ARowDeepDownClosesEveryLevelBeforeItsActionRuns) {
  DeepMenuFixture f;
  // Without this check the test would pass with nothing ever shown.
  ASSERT_TRUE(f.Deep()->isVisible());
  QTest::mouseClick(f.Deep(), Qt::LeftButton, {}, f.Deep()->RowRect(0).center());
  EXPECT_FALSE(f.shownWhenRun);
  EXPECT_FALSE(f.AnyShown());
}

TEST(Zk5PopupMenu, EscapeClosesEveryLevel) {
  DeepMenuFixture f;
  ASSERT_TRUE(f.Deep()->isVisible());
  // The key goes to the deepest level, so closing has to travel up to the root menu.
  QTest::keyClick(f.Deep(), Qt::Key_Escape);
  EXPECT_FALSE(f.AnyShown());
  // and opens again at once
  f.menu->Popup(20, 20);
  EXPECT_TRUE(f.menu->isVisible());
}

TEST(Zk5PopupMenu, AnotherWindowTakingTheFocusClosesTheMenus) {
  DeepMenuFixture f;
  ASSERT_TRUE(f.Deep()->isVisible());
  // the owner window itself may take the focus back (a click on its tiles or headers)
  f.owner.activateWindow();
  // Activation is settled by the window system in its own time, so the test waits for it before
  // looking at the menu.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.owner));
  EXPECT_TRUE(f.menu->isVisible());
  QWidget dialog;
  dialog.resize(100, 80);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // Lets events still queued by the change of focus run before visibility is checked.
  QApplication::processEvents();
  EXPECT_FALSE(f.AnyShown());
}

// Accessibility: the bar, its headers, the rows and the picture buttons, by caption and role,
// pressed through the action interface.
TEST(Zk5Accessibility, TheBarAndItsRowsAreNamedMenuItemsThatCanBePressed) {
  MenuFixture f;
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(f.bar);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->role(), QAccessible::MenuBar);
  // The filler is not exposed: three children although ColCount() is 4.
  ASSERT_EQ(bar->childCount(), 3);
  QStringList headers;
  for (int i = 0; i < bar->childCount(); ++i) headers << bar->child(i)->text(QAccessible::Name);
  // The names are what a user would hear: single markers are gone and "A&&B" becomes "A&B".
  EXPECT_EQ(headers, (QStringList{"File", "Edit", "A&B"}));
  QAccessibleInterface* file = bar->child(0);
  EXPECT_EQ(file->role(), QAccessible::MenuItem);
  EXPECT_EQ(bar->indexOfChild(file), 0);
  // rect() is in screen coordinates, and column 0 starts at the bar's top left corner.
  EXPECT_EQ(file->rect().topLeft(), f.bar->mapToGlobal(QPoint(0, 0)));
  ASSERT_NE(file->actionInterface(), nullptr);
  file->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  QApplication::processEvents();
  ASSERT_TRUE(f.Shown(0));

  QAccessibleInterface* drop = file->child(0);
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(drop->role(), QAccessible::PopupMenu);
  ASSERT_EQ(drop->childCount(), 4);
  EXPECT_EQ(drop->child(0)->text(QAccessible::Name), "Open");
  // Compared as native text, because the spelling of Ctrl differs between platforms.
  EXPECT_EQ(drop->child(0)->text(QAccessible::Accelerator), QKeySequence("Ctrl+O").toString(QKeySequence::NativeText));
  EXPECT_TRUE(drop->child(1)->state().checkable);
  EXPECT_EQ(drop->child(2)->role(), QAccessible::Separator);
  EXPECT_TRUE(drop->child(3)->state().hasPopup);
  // childAt takes screen coordinates, as rect() returns them, and must hand back the very same
  // interface object, not an equal new one.
  EXPECT_EQ(drop->childAt(drop->child(0)->rect().center().x(), drop->child(0)->rect().center().y()), drop->child(0));
  drop->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(f.opened, 0);  // runs after the call has returned
  QApplication::processEvents();
  EXPECT_EQ(f.opened, 1);
  EXPECT_FALSE(f.Shown(0));
  f.open->setEnabled(false);
  EXPECT_TRUE(drop->child(0)->state().disabled);
  // The press is accepted as a call but has no effect on a disabled row: the count stays at 1 even
  // after the events have run.
  drop->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QApplication::processEvents();
  EXPECT_EQ(f.opened, 1);
}

TEST(Zk5Accessibility, APictureButtonIsANamedButtonWhoseClicksStayWithIt) {
  QWidget bar;
  int barReleases = 0, barPresses = 0, clicks = 0;
  // Counts the mouse events that reach the bar itself. Qt passes a mouse event on to the parent
  // when the child does not accept it, so a button that ignored one would raise a counter.
  struct TCount : QObject {
    int& Releases;
    int& Presses;
    TCount(int& r, int& p) : Releases(r), Presses(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonRelease) ++Releases;
      if (e->type() == QEvent::MouseButtonPress) ++Presses;
      // False lets the event carry on to the bar, so the filter watches without changing what
      // happens.
      return false;
    }
  } count(barReleases, barPresses);
  bar.installEventFilter(&count);
  bar.resize(200, 60);
  auto* b = new TPictureButton(TPictureButton::MakePicture("Tile", Qt::gray), TPictureButton::MakePicture("Tile", Qt::red), &bar);
  // An accessible name set by hand wins over "Tile", the text of the picture.
  b->setAccessibleName("Phylogeny");
  QObject::connect(b, &TPictureButton::clicked, [&] { ++clicks; });
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  EXPECT_EQ(clicks, 1);
  // the tool bar's own release handler closes every drop-down: it must not see the tile's
  EXPECT_EQ(barReleases, 0);
  // The press must stay with the button as well, not just the release.
  EXPECT_EQ(barPresses, 0);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_EQ(a->text(QAccessible::Name), "Phylogeny");
  ASSERT_NE(a->actionInterface(), nullptr);
  EXPECT_EQ(a->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // Like a menu row's press, the click is looked for after an event loop turn; it brings the count
  // from 1 to 2.
  QApplication::processEvents();
  EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace orva
