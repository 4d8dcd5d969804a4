#pragma once
// The tree explorer's menus: the designed menu tree (nine menus) and five popups built from the
// action list, the menu items the action rules set, the self-drawn menu bar and popups made from
// them, and the help contexts of the window and its menus.

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace orva {

class TImageList;
class TTreeActionList;
class TZk5MainMenu;
class TZk5PopupMenu;
struct TTreeActionStates;

class TTreeViewMenus : public QObject {
  Q_OBJECT
 public:
  static constexpr int kWindowHelpContext = 5500;
  static constexpr int kFileHelpContext = 5502;
  static constexpr int kImageHelpContext = 5503;
  static constexpr int kSubtreeHelpContext = 5504;
  static constexpr int kViewHelpContext = 5505;
  static constexpr int kComputeHelpContext = 5506;
  inline static const std::string kHelpKeyword = "TreeExplorer_HC_files%2FTree_Explorer.htm";

  // Builds every designed menu from Actions (owned by this object) and follows the list's
  // StatesApplied to set the menu items.
  explicit TTreeViewMenus(TTreeActionList& actions, QObject* parent = nullptr);
  ~TTreeViewMenus() override;

  // ---- the designed menus ----
  QMenu* MainMenu = nullptr;  // its entries are the nine menus below, then HelpMenu
  QMenu *FileMenu = nullptr, *SearchMenu = nullptr, *ImageMenu = nullptr, *SubtreeMenu = nullptr,
        *ViewMenu = nullptr, *ComputeMenu = nullptr, *ShowCharStateItem = nullptr, *CaptionMenu = nullptr;
  QAction* HelpMenu = nullptr;  // "&Help": a header without drop-down (HelpMenuClick)
  // sub-menus
  QMenu *DrawOptionsItem = nullptr, *ArrangeTaxaItem = nullptr, *TreeBranchStyleItem = nullptr,
        *TraditionalItem = nullptr, *ShowHideItem = nullptr, *FontsItem = nullptr;
  // menu items that are not actions of the list
  QAction *UseSubtreeAttribItem = nullptr, *UseGroupAttribItem = nullptr;
  QAction *GoToNodeBranch1 = nullptr, *GoToNodeBranchSeparator = nullptr;
  // popups
  QMenu *TreeOptionsPopup = nullptr, *TreeStylePopupMenu = nullptr, *TreePopupMenu = nullptr,
        *BranchStyleMenu = nullptr, *CharStatePopupMenu = nullptr;
  QAction *TreeStyleOptionsItem = nullptr, *FormatBranchesItem = nullptr, *FormatLabelsItem = nullptr,
          *FormatScaleItem = nullptr, *FormatCuttoffItem = nullptr;
  QAction* ExtendedCharFormatItem = nullptr;  // "&Extended character format" of CharStatePopupMenu

  // The Compute menu's timetree entry: ActionRecalibrateTimetree instead of ActionReltime once a
  // timetree is shown; the self-drawn bar is reloaded.
  void UseRecalibrateTimetree(bool recalibrate);
  bool UsesRecalibrateTimetree() const { return FRecalibrate; }

  // Sets the menu items of the rules ("Use S&ubtree Draw Options", "Use &Group Draw Options",
  // "Caption", "Cutoff", "&Ancestors").
  void ApplyStates(const TTreeActionStates& states);

  // ---- the self-drawn menus ----
  // How the main window colours a bar or a popup (empty: the menus' own colours).
  std::function<void(TZk5MainMenu*)> ApplyBarColors;
  std::function<void(TZk5PopupMenu*)> ApplyPopupColors;
  // The bar on Window, loaded from MainMenu with the given image lists (any may be null).
  TZk5MainMenu* CreateMenuBar(QWidget* window, const TImageList* defaultImages = nullptr,
                              const TImageList* disabledImages = nullptr);
  // The five popups, owned by Window; BranchStyleMenu takes DefaultImages.
  void CreatePopups(QWidget* window, const TImageList* defaultImages = nullptr);
  // Clears and reloads the bar (hidden items are skipped when loading).
  void ReloadMenuBar();
  // A fresh self-drawn copy of TreeOptionsPopup, showing the items' current states.
  TZk5PopupMenu* RebuildTreeOptionsPopup();
  // Closes every open self-drawn menu (also an open tree-options popup).
  void CloseAllMenus();

  TZk5MainMenu* MenuBar() const;
  // Owned by the window they were made on (null once it deleted them).
  QPointer<TZk5PopupMenu> DrawnTreeOptionsPopup, DrawnTreeStylePopup, DrawnTreePopup, DrawnBranchStyleMenu,
      DrawnCharStatePopup;

  // ---- help ----
  // The help contexts of Window (5500) and of the File, Image, Subtree, View and Compute menus,
  // as the "helpContext" property.
  void SetHelpContexts(QWidget* window);

 private:
  void BuildMainMenu();
  void BuildPopups();
  // A self-drawn copy of Menu on the popups' window, in the main window's popup colours.
  TZk5PopupMenu* MakeDrawnPopup(QMenu* menu, const TImageList* images);

  TTreeActionList& FActions;
  QPointer<TTreeActionList> FActionsAlive;  // the list may go first when both belong to the window
  QPointer<TZk5MainMenu> FBar;
  QPointer<QWidget> FPopupOwner;
  const TImageList* FBarDefaultImages = nullptr;
  const TImageList* FBarDisabledImages = nullptr;
  bool FRecalibrate = false;
};

// The window's help: the page of HelpContext, or the help keyword's page when the context maps
// to none; failures show "Oh no! Failed to initialize the help browser: " + message. Always
// handled (true).
bool TreeExplorerFormHelp(int helpContext);
// "&Help": the page of the help keyword.
void TreeExplorerHelpMenuClick();

}  // namespace orva
