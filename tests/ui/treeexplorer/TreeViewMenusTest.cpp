// The tree explorer's menus and popups: every caption in order, the timetree entry of Compute,
// the menu items the rules set, the self-drawn bar and popups, help contexts and help pages.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <stdexcept>
#include <string>

#include "tests/core/FakeHelp.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/TZk5MainMenu.h"
#include "ui/core/TZk5PopupMenu.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeViewMenus.h"

namespace orva {
namespace {

// A menu as "caption|caption|-|submenu(caption|...)".
std::string Outline(const QMenu* menu) {
  // Walks the actions in order and calls itself for submenus. Hidden actions are listed too, which
  // is why "&Go To Node/Branch" appears in the View outline although it is invisible without a
  // tree.
  std::string out;
  for (QAction* a : menu->actions()) {
    if (!out.empty()) out += '|';
    if (a->isSeparator()) {
      out += '-';
    } else {
      out += a->text().toStdString();
      if (a->menu()) out += "(" + Outline(a->menu()) + ")";
    }
  }
  return out;
}

// Lists only the top level, without descending into the menus as Outline does.
std::string Headers(const QMenu* menu) {
  std::string out;
  for (QAction* a : menu->actions()) out += (out.empty() ? "" : "|") + a->text().toStdString();
  return out;
}

// The expected strings contain the ampersands that mark the shortcut letters, so moving a shortcut
// fails the test just as renaming or reordering an entry does.
TEST(TreeViewMenus, MenusAndPopupsHoldEveryCaptionInOrder) {
  TTreeActionList list;
  TTreeViewMenus m(list);
  EXPECT_EQ(Headers(m.MainMenu), "&File|&Search|&Image|S&ubtree|&View|&Compute|&Ancestors|Caption|&Help");
  // Help is a plain entry on the bar with no drop-down of its own.
  EXPECT_EQ(m.HelpMenu->menu(), nullptr);
  EXPECT_EQ(Outline(m.FileMenu),
            "&Save Current Session|Export Current Tree (&Newick)|Export &Timetree (Tabular)|Export Timetree (Ne&xus)|"
            "Export A&ll Trees (Newick)|Export &Calibrations|Export Anal&ysis Summary|Exp&ort Partition List|-|"
            "&Write Tree in a Table Format|-|&Export Group Names|&Import Group Names|-|Show In&fo|-|&Print|"
            "Print in a S&heet|Printer Set&up...|-|&Quit Tree Explorer");
  EXPECT_EQ(Outline(m.SearchMenu), "&Find Taxa Name|&Gene Duplication/Speciation Events");
  EXPECT_EQ(Outline(m.ImageMenu),
            "&Copy to Clipboard|-|Save as BMP file|Save as PDF file|Save as PNG file|Save as SVG file|"
            "Save as &TIFF File|-|&Load Taxon Images from a Folder");
  EXPECT_EQ(Outline(m.SubtreeMenu),
            "&Root|&Flip|&Swap|&Compress/Expand|-|&Draw Options(Selected S&ubtree|Use S&ubtree Draw Options|"
            "Use &Group Draw Options)|-|Divergence &Times|Display in a &Window");
  EXPECT_EQ(Outline(m.ViewMenu),
            "&Topology Only|-|&Hide Overlapping Taxa|Root on &Midpoint|&Arrange Taxa(For &Balanced Shape|"
            "By &Input Order)|-|Tree/Branch &Style(&Traditional(&Rectangular|&Straight|&Curved)|R&adiation|&Circle)|"
            "Sho&w/Hide(Taxa &Names|Taxon &Marker|S&pecies Names|-|&Stats/Frequency|&Data Coverage|&Branch Lengths|"
            "Node &IDs|&Gene Duplication Markers|S&peciation Markers|Divergence &Times|-|&Timescale|Scale &Bar)|-|"
            "&Fonts(&Taxon Name|&Branch Information|&Scale Bar|&Ancestral State)|-|&Go To Node/Branch|-|&Options");
  EXPECT_EQ(Outline(m.ComputeMenu), "&Condensed Tree|-|Con&sensus Tree|-|&Timetree|&Find Gene Duplications");
  // This is the menu behind the "&Ancestors" header.
  EXPECT_EQ(Outline(m.ShowCharStateItem),
            "Show &All|Show &Most Probable|&Hide Ambiguous|&None|-|&Extended Character Format|-|"
            "Export most &probable sequences|Export current &site ancestors|Export A&ll Site Ancestors|"
            "Export &changes list|Export most probable sequence for currently selected node|Predict Living Sequence|"
            "&Detailed text export");
  EXPECT_EQ(Outline(m.CaptionMenu),
            "&Copy to Clipboard|&Print Caption|&Save to Text File|Zoom &In|Zoom &Out|Show in &New Window|"
            "Show in &Tree Explorer|&Hide Caption");

  EXPECT_EQ(Outline(m.TreeStylePopupMenu), "&Traditional(&Rectangular|&Straight|&Curved)|R&adiation|&Circle");
  // Both style menus have to offer the same entries, so one is compared with the other and not
  // with a second copy of the text.
  EXPECT_EQ(Outline(m.BranchStyleMenu), Outline(m.TreeStylePopupMenu));
  EXPECT_EQ(Outline(m.TreePopupMenu), "&Swap|&Flip|&Compress/Expand|-|&Root");
  EXPECT_EQ(Outline(m.CharStatePopupMenu),
            "Show &All|Show &Most Probable|&Hide Ambiguous|&None|-|&Extended character format");
  EXPECT_EQ(Outline(m.TreeOptionsPopup), "Tree|Branches|Labels|Scale|Cutoff");

  // Menus point to the list's actions; "&Go To Node/Branch" waits for a tree.
  EXPECT_EQ(m.TreePopupMenu->actions()[0], list.ActionSwap);
  EXPECT_FALSE(m.GoToNodeBranch1->isVisible());
  EXPECT_FALSE(m.GoToNodeBranchSeparator->isVisible());
}

TEST(TreeViewMenus, TimetreeEntryBecomesRecalibrate) {
  TTreeActionList list;
  TTreeViewMenus m(list);
  m.UseRecalibrateTimetree(true);
  m.UseRecalibrateTimetree(true);  // a repeated switch changes nothing
  // The new caption stands exactly where "&Timetree" stood, and the repeated call has not added a
  // second entry.
  EXPECT_EQ(Outline(m.ComputeMenu), "&Condensed Tree|-|Con&sensus Tree|-|&Recalibrate Timetree|&Find Gene Duplications");
  m.UseRecalibrateTimetree(false);
  EXPECT_EQ(Outline(m.ComputeMenu), "&Condensed Tree|-|Con&sensus Tree|-|&Timetree|&Find Gene Duplications");
}

TEST(TreeViewMenus, RulesSetTheMenuItems) {
  TTreeActionList list;
  TTreeViewMenus m(list);
  TTreeActionInputs in;
  // The provider reads the local variable each time it is asked, so changes to it take effect at
  // the next UpdateNow and not before.
  list.SetInputsProvider([&] { return in; });
  in.HasAnalysisInfo = true;
  in.SubtreeAttribCount = 2;
  in.UseSubtreeAttrib = false;
  in.GroupAttribCount = 0;
  in.Condensed = true;
  in.HasAncProcShowAll = true;
  ASSERT_TRUE(list.UpdateNow());
  // The number of attributes decides whether an entry is enabled and the use flag whether it is
  // checked. Two subtree attributes with the flag off give enabled and unchecked, while no group
  // attributes still leave that entry checked but disabled.
  EXPECT_TRUE(m.UseSubtreeAttribItem->isEnabled());
  EXPECT_FALSE(m.UseSubtreeAttribItem->isChecked());
  EXPECT_FALSE(m.UseGroupAttribItem->isEnabled());
  EXPECT_TRUE(m.UseGroupAttribItem->isChecked());
  EXPECT_TRUE(m.CaptionMenu->menuAction()->isEnabled());
  EXPECT_TRUE(m.FormatCuttoffItem->isEnabled());
  EXPECT_FALSE(m.ShowCharStateItem->menuAction()->isEnabled());  // condensed: no states drawn

  // Two inputs change before a single update: the condensed display ends, and the selection now
  // comes from the root. The caption and cutoff entries go off, and the ancestral menu, which was
  // blocked before, comes on.
  in.Condensed = false;
  in.RootSelection = true;
  ASSERT_TRUE(list.UpdateNow());
  EXPECT_FALSE(m.CaptionMenu->menuAction()->isEnabled());
  EXPECT_FALSE(m.FormatCuttoffItem->isEnabled());
  EXPECT_TRUE(m.ShowCharStateItem->menuAction()->isEnabled());
}

TEST(TreeViewMenus, SelfDrawnBarSkipsHiddenMenusAndReloads) {
  QWidget window;
  TTreeActionList list;
  TTreeViewMenus m(list);
  // Counts the calls of both color hooks together. The hooks are set before the bar and the popups
  // are created, so that those calls are seen.
  int colored = 0;
  m.ApplyBarColors = [&](TZk5MainMenu*) { ++colored; };
  m.ApplyPopupColors = [&](TZk5PopupMenu*) { ++colored; };
  TZk5MainMenu* bar = m.CreateMenuBar(&window);
  ASSERT_EQ(bar, m.MenuBar());
  // One menu for each of the nine headers; counted from 0, "&Ancestors" is 6 and "&Help" is 8.
  ASSERT_EQ(bar->MenuCount(), 9);
  EXPECT_EQ(bar->Menus(6)->Caption(), QStringLiteral("&Ancestors"));
  EXPECT_EQ(bar->Menus(8)->Caption(), QStringLiteral("&Help"));

  m.ShowCharStateItem->menuAction()->setVisible(false);
  // After the reload the hidden menu takes no place on the bar, so "Caption" moves up from 7 to 6.
  m.ReloadMenuBar();
  ASSERT_EQ(bar->MenuCount(), 8);
  EXPECT_EQ(bar->Menus(6)->Caption(), QStringLiteral("Caption"));

  m.CreatePopups(&window);
  // Six fits one call for the bar and one for each of the five popups below, with none added by
  // the reload.
  EXPECT_EQ(colored, 6);
  // Checked before any of these pointers is used.
  for (TZk5PopupMenu* p : {m.DrawnTreeOptionsPopup, m.DrawnTreeStylePopup, m.DrawnTreePopup, m.DrawnBranchStyleMenu,
                           m.DrawnCharStatePopup})
    ASSERT_NE(p, nullptr);
  EXPECT_EQ(m.DrawnTreeOptionsPopup->ItemCount(), 5);
  // The rebuild refills the existing popup: the pointer stays the same, and five items, not ten,
  // show that the old ones were removed first.
  TZk5PopupMenu* rebuilt = m.RebuildTreeOptionsPopup();
  EXPECT_EQ(rebuilt, m.DrawnTreeOptionsPopup);
  EXPECT_EQ(rebuilt->ItemCount(), 5);
}

TEST(TreeViewMenus, AnActionClosesOpenSelfDrawnMenus) {
  QWidget window;
  window.show();
  TTreeActionList list;
  TTreeViewMenus m(list);
  m.CreateMenuBar(&window);
  m.CreatePopups(&window);
  m.DrawnTreePopup->Popup(10, 10);
  m.DrawnTreeStylePopup->Popup(40, 10);
  // Showing a popup may need the event loop, so the test waits for it, for at most five seconds.
  ASSERT_TRUE(testing::RunEventsUntil([&] { return m.DrawnTreePopup->isVisible(); }, 5000));
  // No events are processed between the trigger and the checks, so the menus have to be closed
  // within the trigger call itself.
  list.ActionCopy->trigger();
  EXPECT_FALSE(m.DrawnTreePopup->isVisible());
  EXPECT_FALSE(m.DrawnTreeStylePopup->isVisible());
}

// The window owns both: whichever goes first, nothing is left pointing at it.
TEST(TreeViewMenus, ListAndMenusGoInEitherOrder) {
  {
    QWidget window;
    // Qt deletes a window's children in the order they were added, so creating the list first
    // makes it go first.
    auto* list = new TTreeActionList(&window);
    auto* menus = new TTreeViewMenus(*list, &window);
    menus->CreateMenuBar(&window);
    menus->CreatePopups(&window);
  }  // the list is deleted first, then the menus, then the self-drawn menus
  // The opposite order: the menus are deleted by hand while the list lives on and can still be
  // triggered. Nothing is compared in this test; it passes when no step touches a deleted object.
  QWidget window;
  auto* list = new TTreeActionList(&window);
  auto* menus = new TTreeViewMenus(*list, &window);
  menus->CreatePopups(&window);
  delete menus;
  list->ActionCopy->trigger();  // no menus to close any more
  auto* again = new TTreeViewMenus(*list, &window);
  again->CreatePopups(&window);
  // One popup is deleted behind the menus' back, and closing all menus has to cope with the gap.
  delete again->DrawnTreePopup.data();
  again->CloseAllMenus();
}

TEST(TreeViewMenus, HelpContextsAndPages) {
  QWidget window;
  TTreeActionList list;
  TTreeViewMenus m(list);
  m.SetHelpContexts(&window);
  // The help numbers are stored as a dynamic Qt property, so they can be read from windows, menus
  // and actions alike.
  EXPECT_EQ(window.property("helpContext").toInt(), 5500);
  EXPECT_EQ(m.FileMenu->property("helpContext").toInt(), 5502);
  EXPECT_EQ(m.ImageMenu->property("helpContext").toInt(), 5503);
  EXPECT_EQ(m.SubtreeMenu->property("helpContext").toInt(), 5504);
  EXPECT_EQ(m.ViewMenu->property("helpContext").toInt(), 5505);
  // For Compute the number is read from the menu's action, while the menus above carry it
  // themselves.
  EXPECT_EQ(m.ComputeMenu->menuAction()->property("helpContext").toInt(), 5506);

  // Records the pages that are asked for; it has to exist before the first help call.
  testing::FakeHelp help;
  EXPECT_TRUE(TreeExplorerFormHelp(5502));
  EXPECT_TRUE(TreeExplorerFormHelp(5500));
  EXPECT_TRUE(TreeExplorerFormHelp(0));  // no context: the page of the help keyword
  TreeExplorerHelpMenuClick();
  // Four calls give four pages in call order: the File menu's page for 5502, then the general page
  // for 5500, for 0 and for the Help menu.
  EXPECT_EQ(help.Pages, (std::vector<std::string>{"TreeExplorer_HC_files%2FFile_Menu_in_Tree_Explorer.htm",
                                                  "TreeExplorer_HC_files%2FTree_Explorer.htm",
                                                  "TreeExplorer_HC_files%2FTree_Explorer.htm",
                                                  "TreeExplorer_HC_files%2FTree_Explorer.htm"}));
}

TEST(TreeViewMenus, HelpFailureIsShown) {
  // Stands in for a help system that cannot open a page. As in the test above, creating the object
  // is enough for the help calls to reach it.
  struct BrokenHelp : testing::FakeHelp {
    void ShowHelpPage(const std::string&) override { throw std::runtime_error("no help site"); }
  } help;
  testing::FakeUserDialogs dialogs;
  // The call still returns true although the page failed: the exception does not leave the
  // function but becomes the one message checked below, a fixed text followed by the exception's
  // own.
  EXPECT_TRUE(TreeExplorerFormHelp(5503));
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Oh no! Failed to initialize the help browser: no help site");
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// Pictures of the self-drawn bar and of the View menu and the tree-style popup, with the action
// states of a typical window, for a person to look at.
TEST(TreeViewMenus, Screenshots) {
  QWidget window;
  window.resize(900, 60);
  TTreeActionList list;
  TTreeViewMenus m(list);
  TTreeActionInputs in;
  in.HasAnalysisInfo = true;
  in.BranchLengths = true;
  in.Statistics = true;
  in.ShowStats = true;
  list.SetInputsProvider([&] { return in; });
  // The action states are set before the bar and popups are made, so the pictures show them.
  ASSERT_TRUE(list.UpdateNow());
  TZk5MainMenu* bar = m.CreateMenuBar(&window);
  // The window has no layout, so the bar is placed by hand, one row high with four extra pixels.
  bar->setGeometry(0, 0, 900, bar->DefaultRowHeight() + 4);
  m.CreatePopups(&window);
  window.show();
  // A picture taken before the window is on screen could be blank.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  testing::SaveScreenshot(bar, "treeexplorer_menubar");
  bar->OpenMenu(4);  // "&View"
  // The bar keeps ownership of the drop-down, so this pointer is only good while the bar and its
  // menu exist.
  TZk5PopupMenu* view = bar->Menus(4)->DropDown.get();
  ASSERT_TRUE(testing::RunEventsUntil([&] { return view->isVisible(); }, 5000));
  testing::SaveScreenshot(view, "treeexplorer_view_menu");
  // The View menu is closed first so that it is not open together with the style popup.
  bar->CloseAllMenus();
  m.DrawnTreeStylePopup->Popup(10, 40);
  ASSERT_TRUE(testing::RunEventsUntil([&] { return m.DrawnTreeStylePopup->isVisible(); }, 5000));
  testing::SaveScreenshot(m.DrawnTreeStylePopup, "treeexplorer_tree_style_popup");
  m.CloseAllMenus();
}

}  // namespace
}  // namespace orva
