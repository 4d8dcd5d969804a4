/*
 * Builds the tree explorer's designed QMenu tree and its popups out of the shared actions of the
 * action list, and makes the self-drawn bar and popups the user sees from those designs. The
 * constructor builds the designs first and then subscribes to the list, whose StatesApplied signal
 * drives the few items that belong to this object. CreateMenuBar and CreatePopups come later, once
 * a window exists, and load their content from the designs. A change to the structure of MainMenu
 * therefore needs ReloadMenuBar to reach the bar. The self-drawn widgets belong to the window and
 * are held through QPointer, so they may vanish at any time. Free functions at the end open the
 * help pages.
 */
#include "ui/treeexplorer/TTreeViewMenus.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <utility>

#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MHelpContext.h"
#include "ui/core/TZk5MainMenu.h"
#include "ui/core/TZk5PopupMenu.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeExplorerImages.h"

namespace orva {

namespace {

// The same object name goes on the menu and on the action that stands for it in the parent, so
// either one can be found by name. addMenu makes the new menu a child of the parent, so deleting
// the root frees the whole tree below it.
QMenu* NamedMenu(QMenu* parent, const char* name, const char* caption) {
  QMenu* m = parent->addMenu(QString::fromUtf8(caption));
  m->setObjectName(QString::fromLatin1(name));
  m->menuAction()->setObjectName(QString::fromLatin1(name));
  return m;
}

// Designed menus are never shown natively: no widget parent; the menus object deletes them.
QMenu* NamedPopup(const char* name) {
  auto* m = new QMenu;
  m->setObjectName(QString::fromLatin1(name));
  return m;
}

// The text overload of addAction creates an action owned by the menu, which dies with it. The
// list's actions are added by pointer instead, which only references them.
QAction* NamedItem(QMenu* menu, const char* name, const char* caption) {
  QAction* a = menu->addAction(QString::fromUtf8(caption));
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

}  // namespace

TTreeViewMenus::TTreeViewMenus(TTreeActionList& actions, QObject* parent)
    : QObject(parent), FActions(actions), FActionsAlive(&actions) {
  // The menus must exist before the connection below is made, because ApplyStates dereferences
  // their items without null checks.
  setObjectName(QStringLiteral("TreeViewMenus"));
  BuildMainMenu();
  BuildPopups();
  // Passing this as context lets Qt drop the connection when the menus object is destroyed.
  connect(&FActions, &TTreeActionList::StatesApplied, this,
          [this](const TTreeActionStates& states) { ApplyStates(states); });
  // A plain callback has no such automatic disconnection, so the destructor has to clear it, or
  // the list would call into a destroyed object.
  FActions.SetCloseMenus([this] { CloseAllMenus(); });
}

TTreeViewMenus::~TTreeViewMenus() {
  // The QPointer turns null when the list is destroyed first. FActions is a reference and would
  // then dangle, so it is touched only after this test.
  if (FActionsAlive) FActions.SetCloseMenus({});
  // Takes the sub-menus and the items made by NamedItem with it. Actions of the list are merely
  // detached, since a QMenu does not own actions added by pointer. The popups have no parent and
  // need a delete each.
  delete MainMenu;
  for (QMenu* m : {TreeOptionsPopup, TreeStylePopupMenu, TreePopupMenu, BranchStyleMenu, CharStatePopupMenu})
    delete m;
}

// The order of the calls is the order on screen. An action may be added to several menus, as
// ActionDisplayDivergenceTimes is in Subtree and in Show/Hide, and its enabled, checked and
// visible states then apply in both places.
void TTreeViewMenus::BuildMainMenu() {
  TTreeActionList& a = FActions;
  MainMenu = new QMenu;
  MainMenu->setObjectName(QStringLiteral("MainMenu"));

  FileMenu = NamedMenu(MainMenu, "FileMenu", "&File");
  FileMenu->addActions({a.ActionSaveSession, a.ActionExportCurrentTree, a.ActionExportCurrentTreeClock,
                        a.ActionExportTimetreeNexus, a.ActionExportAllTrees, a.ActionExportCurrentTreeCalibrations,
                        a.ActionExportAnalysisSummary, a.ActionExportPartitionList});
  FileMenu->addSeparator();
  FileMenu->addAction(a.ActionExportTreeTabular);
  FileMenu->addSeparator();
  FileMenu->addActions({a.ActionExportGpNames, a.ActionImportGpNames});
  FileMenu->addSeparator();
  FileMenu->addAction(a.ActionInfo);
  FileMenu->addSeparator();
  FileMenu->addActions({a.ActionPrint, a.ActionPrintSmall, a.ActionPrinterSetup});
  FileMenu->addSeparator();
  FileMenu->addAction(a.ActionQuit);

  SearchMenu = NamedMenu(MainMenu, "SearchMenu", "&Search");
  SearchMenu->addActions({a.ActionFindTaxaName, a.ActionSearchGeneDups});

  ImageMenu = NamedMenu(MainMenu, "ImageMenu", "&Image");
  ImageMenu->addAction(a.ActionCopy);
  ImageMenu->addSeparator();
  ImageMenu->addActions({a.ActionSaveImageToBmp, a.ActionSaveImageToPdf, a.ActionSaveImageToPng,
                         a.ActionSaveImageToSvg, a.ActionSaveImageToTIFF});
  ImageMenu->addSeparator();
  ImageMenu->addAction(a.ActionLoadImages);

  SubtreeMenu = NamedMenu(MainMenu, "SubtreeMenu", "S&ubtree");
  SubtreeMenu->addActions({a.ActionRootOnBranch, a.ActionFlip, a.ActionSwap, a.ActionCompress});
  SubtreeMenu->addSeparator();
  DrawOptionsItem = NamedMenu(SubtreeMenu, "DrawOptionsItem", "&Draw Options");
  DrawOptionsItem->addAction(a.ActionSubtreeOption);
  // These two items are not in the action list, so their enabled and checked states arrive through
  // ApplyStates.
  UseSubtreeAttribItem = NamedItem(DrawOptionsItem, "UseSubtreeAttribItem", "Use S&ubtree Draw Options");
  UseGroupAttribItem = NamedItem(DrawOptionsItem, "UseGroupAttribItem", "Use &Group Draw Options");
  // A QAction reports itself checked only while it is checkable, so the setChecked calls in
  // ApplyStates depend on this.
  UseSubtreeAttribItem->setCheckable(true);
  UseGroupAttribItem->setCheckable(true);
  SubtreeMenu->addSeparator();
  // One group: Divergence Times is hidden on trees without times, and a group of its own left two
  // separators in a row there (drawn as a blank item).
  SubtreeMenu->addAction(a.ActionDisplayDivergenceTimes);
  SubtreeMenu->addAction(a.ActionDisplaySeparately);

  ViewMenu = NamedMenu(MainMenu, "ViewMenu", "&View");
  ViewMenu->addAction(a.ActionTopology);
  ViewMenu->addSeparator();
  ViewMenu->addActions({a.ActionHideOverlappingTaxa, a.ActionRootOnMidpoint});
  ArrangeTaxaItem = NamedMenu(ViewMenu, "ArrangeTaxaItem", "&Arrange Taxa");
  ArrangeTaxaItem->addActions({a.ActionBalancedTree, a.ActionInputOrderTree});
  ViewMenu->addSeparator();
  TreeBranchStyleItem = NamedMenu(ViewMenu, "TreeBranchStyleItem", "Tree/Branch &Style");
  TraditionalItem = NamedMenu(TreeBranchStyleItem, "TraditionalItem", "&Traditional");
  TraditionalItem->addActions({a.ActionRectangular, a.ActionSlanted, a.ActionCurved});
  TreeBranchStyleItem->addActions({a.ActionRadial, a.ActionCircular});
  ShowHideItem = NamedMenu(ViewMenu, "ShowHideItem", "Sho&w/Hide");
  ShowHideItem->addActions({a.DisplayTaxaNamesAction, a.ActionMarkerDisplay, a.ActionDisplaySpeciesNames});
  ShowHideItem->addSeparator();
  ShowHideItem->addActions({a.ActionBranchInfoDisplay, a.ActionDataCoverageDisplay, a.ActionBranchLengthDisplay,
                            a.ActionNodeIdsDisplay, a.ActionDisplayGeneDupMarkers, a.ActionDisplaySpeciationMarkers,
                            a.ActionDisplayDivergenceTimes});
  ShowHideItem->addSeparator();
  ShowHideItem->addActions({a.ToggleTimescaleAction, a.ActionScaleBarDisplay});
  ViewMenu->addSeparator();
  FontsItem = NamedMenu(ViewMenu, "FontsItem", "&Fonts");
  FontsItem->addActions({a.ActionTaxonFont, a.ActionBranchInfoFont, a.ActionScaleBarFont, a.ActionAncStateFont});
  // "&Go To Node/Branch" and its separator show once a tree is loaded (the tabs are built).
  GoToNodeBranchSeparator = ViewMenu->addSeparator();
  GoToNodeBranchSeparator->setObjectName(QStringLiteral("GoToNodeBranchSeparator"));
  GoToNodeBranch1 = NamedItem(ViewMenu, "GoToNodeBranch1", "&Go To Node/Branch");
  // Both are hidden together. The separator added next is then the only visible one between Fonts
  // and ActionFormattingTools, while hiding just the item would leave two in a row.
  GoToNodeBranchSeparator->setVisible(false);
  GoToNodeBranch1->setVisible(false);
  ViewMenu->addSeparator();
  ViewMenu->addAction(a.ActionFormattingTools);

  ComputeMenu = NamedMenu(MainMenu, "ComputeMenu", "&Compute");
  ComputeMenu->addAction(a.ActionCondensed);
  ComputeMenu->addSeparator();
  ComputeMenu->addAction(a.ActionConsensus);
  ComputeMenu->addSeparator();
  // ActionReltime is the starting entry and matches FRecalibrate being false.
  // UseRecalibrateTimetree later puts the other timetree action in this same position, ahead of
  // the gene duplication search.
  ComputeMenu->addActions({a.ActionReltime, a.ActionLaunchGeneDupsSearch});

  ShowCharStateItem = NamedMenu(MainMenu, "ShowCharStateItem", "&Ancestors");
  ShowCharStateItem->addActions({a.ActionAncStateShowAll, a.ActionAncStateShowMost, a.ActionAncStateHideAmbiguous,
                                 a.ActionAncStateShowNone});
  ShowCharStateItem->addSeparator();
  ShowCharStateItem->addAction(a.ActionAncStateExtended);
  ShowCharStateItem->addSeparator();
  ShowCharStateItem->addActions(
      {a.ActionActStateExportMostProbableSequence, a.ActionActStateExportCurrentSite, a.ActionAncStateExportAllSites,
       a.ActionActStateExportChangesList, a.ActionActStateExportMostProbableSequenceCurrentNode,
       a.ActionAncStateExportPredictLivingSequence, a.ActionAncStateExportTextExport});

  CaptionMenu = NamedMenu(MainMenu, "CaptionMenu", "Caption");
  CaptionMenu->addActions({a.CaptionCopyToClipboardAction, a.CaptionPrintAction, a.CaptionSaveToTextAction,
                           a.CaptionZoomInAction, a.CaptionZoomOutAction, a.CaptionShowInNewWindowAction,
                           a.CaptionDockInTEAction, a.CaptionHideAction});

  // Added straight to the main menu as an action, with no drop-down behind it, so its click has to
  // be handled by itself.
  HelpMenu = NamedItem(MainMenu, "HelpMenu", "&Help");
  HelpMenu->setIcon(TreeExplorerIcon("HelpMenu"));
}

// Each popup is a root of its own and has to appear in the destructor's delete list. Entries taken
// from the action list share their state with the main menu, while those made by NamedItem exist
// only in their popup.
void TTreeViewMenus::BuildPopups() {
  TTreeActionList& a = FActions;
  TreeOptionsPopup = NamedPopup("TreeOptionsPopup");
  TreeStyleOptionsItem = NamedItem(TreeOptionsPopup, "TreeStyleOptionsItem", "Tree");
  FormatBranchesItem = NamedItem(TreeOptionsPopup, "FormatBranchesItem", "Branches");
  FormatLabelsItem = NamedItem(TreeOptionsPopup, "FormatLabelsItem", "Labels");
  FormatScaleItem = NamedItem(TreeOptionsPopup, "FormatScaleItem", "Scale");
  FormatCuttoffItem = NamedItem(TreeOptionsPopup, "FormatCuttoffItem", "Cutoff");

  // The tree-style popup of TreeStyleButton and BranchStyleMenu show the same entries.
  const auto styleMenu = [&](const char* name) {
    QMenu* m = NamedPopup(name);
    // Wrapping the literal in a string_view makes this compare characters, where two plain char
    // pointers would compare addresses. The two copies need different names for their sub-menus:
    // "BranchStyleMenu" gets BranchStyleTraditionalItem and "TreeStylePopupMenu" gets
    // TreeStyleTraditionalItem.
    QMenu* traditional = NamedMenu(m, name == std::string_view("BranchStyleMenu") ? "BranchStyleTraditionalItem"
                                                                                    : "TreeStyleTraditionalItem",
                                   "&Traditional");
    traditional->addActions({a.ActionRectangular, a.ActionSlanted, a.ActionCurved});
    m->addActions({a.ActionRadial, a.ActionCircular});
    return m;
  };
  TreeStylePopupMenu = styleMenu("TreeStylePopupMenu");
  BranchStyleMenu = styleMenu("BranchStyleMenu");

  TreePopupMenu = NamedPopup("TreePopupMenu");
  TreePopupMenu->addActions({a.ActionSwap, a.ActionFlip, a.ActionCompress});
  TreePopupMenu->addSeparator();
  TreePopupMenu->addAction(a.ActionRootOnBranch);

  CharStatePopupMenu = NamedPopup("CharStatePopupMenu");
  CharStatePopupMenu->addActions(
      {a.ActionAncStateShowAll, a.ActionAncStateShowMost, a.ActionAncStateHideAmbiguous, a.ActionAncStateShowNone});
  CharStatePopupMenu->addSeparator();
  // A separate item from ActionAncStateExtended, which the Ancestors menu uses for its entry, so a
  // state set on one does not reach the other.
  ExtendedCharFormatItem = NamedItem(CharStatePopupMenu, "ExtendedCharFormatItem", "&Extended character format");
}

void TTreeViewMenus::UseRecalibrateTimetree(bool recalibrate) {
  // Keeps exactly one of the two actions in the menu. Without this return a second call with true
  // would look for ActionReltime, no longer find it, and QWidget::insertAction would move the
  // recalibrate entry to the end of the menu.
  if (recalibrate == FRecalibrate) return;
  FRecalibrate = recalibrate;
  QAction* from = recalibrate ? FActions.ActionReltime : FActions.ActionRecalibrateTimetree;
  QAction* to = recalibrate ? FActions.ActionRecalibrateTimetree : FActions.ActionReltime;
  // The old action marks the position, so the new one is inserted before the old one is removed.
  // With true, the tail of the menu goes from Reltime, gene duplication search to Recalibrate,
  // gene duplication search.
  ComputeMenu->insertAction(from, to);
  ComputeMenu->removeAction(from);
  ReloadMenuBar();
}

void TTreeViewMenus::ApplyStates(const TTreeActionStates& states) {
  UseSubtreeAttribItem->setEnabled(states.UseSubtreeAttribEnabled);
  UseSubtreeAttribItem->setChecked(states.UseSubtreeAttribChecked);
  UseGroupAttribItem->setEnabled(states.UseGroupAttribEnabled);
  UseGroupAttribItem->setChecked(states.UseGroupAttribChecked);
  // For a sub-menu the state is set on its entry in the parent menu, which greys the header and
  // keeps the drop-down from opening.
  CaptionMenu->menuAction()->setEnabled(states.CaptionMenuEnabled);
  FormatCuttoffItem->setEnabled(states.CutoffEnabled);
  ShowCharStateItem->menuAction()->setEnabled(states.AncestorsMenuEnabled);
}

TZk5MainMenu* TTreeViewMenus::CreateMenuBar(QWidget* window, const TImageList* defaultImages,
                                            const TImageList* disabledImages) {
  // Removes the bar of an earlier call so that the window does not end up with two. On the first
  // call the pointer is null and delete does nothing.
  delete FBar.data();
  FBar = new TZk5MainMenu(window);
  FBar->setObjectName(QStringLiteral("DrawnMainMenu"));
  if (ApplyBarColors) ApplyBarColors(FBar);
  // Kept for ReloadMenuBar, which loads with the same images. They are plain pointers that this
  // object does not own, so the lists must outlive the bar's last reload.
  FBarDefaultImages = defaultImages;
  FBarDisabledImages = disabledImages;
  FBar->LoadMainMenu(MainMenu, FBarDefaultImages, nullptr, FBarDisabledImages);
  return FBar;
}

// FPopupOwner must be set beforehand, as it becomes the parent. The object name is derived from
// the design, so TreePopupMenu gives DrawnTreePopupMenu.
TZk5PopupMenu* TTreeViewMenus::MakeDrawnPopup(QMenu* menu, const TImageList* images) {
  auto* p = new TZk5PopupMenu(FPopupOwner);
  p->setObjectName(QStringLiteral("Drawn") + menu->objectName());
  if (images) p->SetDefaultImages(images);
  p->LoadMenuItems(menu);
  if (ApplyPopupColors) ApplyPopupColors(p);
  return p;
}

void TTreeViewMenus::CreatePopups(QWidget* window, const TImageList* defaultImages) {
  // Stored before the first popup is made because MakeDrawnPopup reads it, and kept so that
  // RebuildTreeOptionsPopup can make another one later.
  FPopupOwner = window;
  DrawnTreeOptionsPopup = MakeDrawnPopup(TreeOptionsPopup, nullptr);
  DrawnTreeStylePopup = MakeDrawnPopup(TreeStylePopupMenu, nullptr);
  DrawnTreePopup = MakeDrawnPopup(TreePopupMenu, nullptr);
  DrawnBranchStyleMenu = MakeDrawnPopup(BranchStyleMenu, defaultImages);
  DrawnCharStatePopup = MakeDrawnPopup(CharStatePopupMenu, nullptr);
}

TZk5MainMenu* TTreeViewMenus::MenuBar() const { return FBar.data(); }

void TTreeViewMenus::ReloadMenuBar() {
  // Lets UseRecalibrateTimetree run before a bar exists or after the window has deleted it.
  // CreateMenuBar loads the current MainMenu anyway, so nothing is lost.
  if (!FBar) return;
  FBar->ClearMenus();
  FBar->LoadMainMenu(MainMenu, FBarDefaultImages, nullptr, FBarDisabledImages);
}

TZk5PopupMenu* TTreeViewMenus::RebuildTreeOptionsPopup() {
  // Null before CreatePopups has run and after the window is gone, so callers must check the
  // result.
  if (!FPopupOwner) return nullptr;
  if (DrawnTreeOptionsPopup) {
    // Hidden now because the pointer is about to move to the new popup, after which CloseAllMenus
    // no longer reaches the old one. deleteLater keeps the old popup alive until control returns
    // to the event loop, in case one of its own handlers is still running.
    DrawnTreeOptionsPopup->HideMenu();
    DrawnTreeOptionsPopup->deleteLater();
  }
  DrawnTreeOptionsPopup = MakeDrawnPopup(TreeOptionsPopup, nullptr);
  return DrawnTreeOptionsPopup;
}

// The action list calls this through the callback set in the constructor, possibly before the bar
// and popups are made or after their window has deleted them, hence the null tests.
void TTreeViewMenus::CloseAllMenus() {
  if (FBar) FBar->CloseAllMenus();
  for (TZk5PopupMenu* p : {DrawnTreeOptionsPopup.data(), DrawnTreeStylePopup.data(), DrawnTreePopup.data(),
                           DrawnBranchStyleMenu.data(), DrawnCharStatePopup.data()})
    if (p) p->HideMenu();
}

// The contexts are stored as dynamic properties, to be read back by name. Search, Ancestors,
// Caption and Help get none here.
void TTreeViewMenus::SetHelpContexts(QWidget* window) {
  window->setProperty("helpContext", kWindowHelpContext);
  window->setProperty("helpKeyword", QString::fromStdString(kHelpKeyword));
  // On the menu for F1 in its open drop-down, on its entry for F1 on the header.
  const std::pair<QMenu*, int> contexts[] = {{FileMenu, kFileHelpContext},
                                             {ImageMenu, kImageHelpContext},
                                             {SubtreeMenu, kSubtreeHelpContext},
                                             {ViewMenu, kViewHelpContext},
                                             {ComputeMenu, kComputeHelpContext}};
  for (const auto& [menu, context] : contexts) {
    menu->setProperty("helpContext", context);
    menu->menuAction()->setProperty("helpContext", context);
  }
}

bool TreeExplorerFormHelp(int helpContext) {
  try {
    const std::vector<int> known = KnownHelpContexts();
    // An unknown context is not an error: the keyword's page opens in its place.
    const bool mapped = std::find(known.begin(), known.end(), helpContext) != known.end();
    BrowserWindows().ShowHelpPage(mapped ? MapHelpContextToPage(helpContext) : TTreeViewMenus::kHelpKeyword);
  } catch (const std::exception& e) {
    // The failure ends here in a message, so the function still returns true and the help request
    // counts as handled.
    MessageDlg(std::string("Oh no! Failed to initialize the help browser: ") + e.what(), mtError, {mbOK});
  }
  return true;
}

// Relies on 0 not being among the known contexts, so that the lookup misses and the keyword's page
// is shown.
void TreeExplorerHelpMenuClick() { TreeExplorerFormHelp(0); }

}  // namespace orva
