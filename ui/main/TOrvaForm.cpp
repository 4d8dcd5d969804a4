/*
 * Builds the main window and runs its menus, toolbars, help key and citation page. Tables of
 * definitions become actions, actions are gathered into ordinary Qt menus, and those menus are the
 * source from which the drawn drop-downs and the main menu bar are loaded, so the steps must run
 * in that order. Tiles, bottom buttons and the publications link open their drop-downs by the same
 * pattern: note whether it was open, close everything, then open it if it was closed. Names tie
 * the parts together, since actions, menus and drop-downs are all looked up by their design name.
 */
#include "ui/main/TOrvaForm.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "core/IBrowserWindows.h"
#include "core/MHelpContext.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MExampleFiles.h"
#include "core/MVersionInfo.h"
#include "core/OrvaConsts.h"
#include "core/MRuntimeProgress.h"
#include "fileio/loaders/MAlignmentConcatenator.h"
#include "tree/MLoadTreeThread.h"
#include "tree/MTreeList.h"
#include "ui/core/MOrvaLook.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TPictureButton.h"
#include "ui/core/TZk5MainMenu.h"
#include "ui/core/TZk5PopupMenu.h"
#include "ui/main/MOrvaMenuDesign.h"
#include "ui/main/MSingleInstance.h"

namespace orva {
namespace {

// Used twice: as the fixed width of the first status panel, and as the amount taken from the
// window's width for the second.
constexpr int kStatusPanel0Width = 275;
const QColor kCenterPanelColor(0xF7, 0xF8, 0xF8);

// Tiles of the menu areas: the design name of their image list entry and its index.
struct TAreaTile {
  const char* Name;
  bool Wide;  // 78 pixels (Align, Diagnose), else 72
  int Index;
  const char* DropDown;
};
// Row order must follow TMenuArea, because an area's value is used directly as the row. Index
// counts inside the list that Wide selects, so the same number can occur twice: AlignMenuImg is
// entry 0 of the 78-pixel list and AncestorsMenuImg entry 0 of the 72-pixel list.
const TAreaTile kAreaTiles[TOrvaForm::kMenuAreaCount] = {
    {"AlignMenuImg", true, 0, "AlignPopupMenu"},         {"DataMenuImg", false, 2, "DataPopupMenu"},
    {"ModelsMenuImg", false, 5, "ModelsPopupMenu"},      {"DistanceMenuImg", false, 3, "DistancePopupMenu"},
    {"DiversityMenuImg", false, 4, "DiversityPopupMenu"}, {"PhylogenyMenuImg", false, 6, "PhylogenyPopupMenu"},
    {"UserTreeMenuImg", false, 9, "UserTreePopupMenu"},  {"AncestorsMenuImg", false, 0, "AncestorsPopupMenu"},
    {"SelectionMenuImg", false, 8, "SelectionPopupMenu"}, {"RatesMenuImg", false, 7, "RatesPopupMenu"},
    {"ClocksMenuImg", false, 1, "ClocksPopupMenu"},      {"DiagnoseMenuImg", true, 1, "DiagnosePopupMenu"},
};
// Same order as kAreaTiles: the action at an area's position shows or hides that area's tile.
const char* const kToolMenuItems[TOrvaForm::kMenuAreaCount] = {
    "AlignToolMenuItem", "DataToolMenuItem", "ModelsToolMenuItem", "DistanceToolMenuItem",
    "DiversityToolMenuItem", "PhylogenyToolMenuItem", "UserTreeToolMenuItem", "AncestorsToolMenuItem",
    "SelectionToolMenuItem", "RatesToolMenuItem", "ClocksToolMenuItem", "DiagnoseToolMenuItem"};
// Position is the button's bb constant and also its picture's index in the BtBlue and BtRed lists.
// The order on the screen is a separate one, given in CreateFrame.
const char* const kBottomButtonNames[TOrvaForm::kBottomButtonCount] = {
    "BugReportBtn", "CitationBtn", "ExamplesBtn", "HelpBtn", "LinksBtn", "PreferencesBtn", "ToolbarBtn", "UpdatesBtn"};

void ShowPlainMessage(const std::string& text) { MessageDlg(text, mtInformation, {mbOK}); }

// The trailing stretch keeps buttons to the left, provided they are inserted before it, as
// CloseDataBtn is at index 0.
QWidget* MakeToolbar(QWidget* parent, const char* name) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(name);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);
  layout->addStretch(1);
  bar->setMinimumHeight(34);
  return bar;
}

}  // namespace

// Strips the namespace from the class name: in "orva::TOrvaForm" the last "::" is at 4, so the
// text from 6 on, "TOrvaForm", is returned. A name without "::" comes back whole, and a null form
// gives an empty string.
QString TrayClassName(const QObject* form) {
  if (!form) return {};
  QString name = form->metaObject()->className();
  const qsizetype colon = name.lastIndexOf("::");
  return colon < 0 ? name : name.mid(colon + 2);
}

// With a lifecycle the commands are connected and FormCreate runs; without one the frame is
// completed by the sequence at the end. In that sequence InitMenuColors has to come before the two
// menu builders, which hand its colours to the menus, and BuildMainMenuBar needs the central
// widget and status bar made by CreateFrame.
TOrvaForm::TOrvaForm(QWidget* parent, const TFormLifecycle* lifecycle) : QMainWindow(parent) {
  setObjectName("OrvaForm");
  AskPrototypeDataType = [] { return -1; };
  FSide = NewSide(*this);
  FRouter = std::make_unique<TMainFormRouter>(*FSide);
  ExamplesDir = [] { return GetExamplesDir(); };
  CreateActions();
  CreateMenus();
  CreateFrame();
  if (lifecycle) {
    // The program's window has its commands; a frame-only window (the frame's tests) binds them
    // when asked.
    ConnectCommands();
    FormCreate(*lifecycle);
    ApplyRunModeImages();
    UpdateActionStates();
    resize(1010, 560);
    LayoutTopToolbar();
    return;
  }
  InitMenuColors();
  BuildPopupMenus();
  BuildMainMenuBar();
  LoadToolbarImages();
  InitStatusAndVersion();
  SetupHelpContexts();
  InitRecentFiles();
  LoadPreferenceItems();
  ApplyRunModeImages();
  UpdateActionStates();
  resize(1010, 560);
  // Qt holds back the resize event of a window that is not shown yet, so the tiles are placed here
  // without waiting for resizeEvent.
  LayoutTopToolbar();
}

TOrvaForm::~TOrvaForm() {
  StopUpdateChecks();
  // A Newick load still running ends here; its completion, queued or not, never reaches the window.
  for (const auto& load : FNewickLoads) load->Terminate();
  FNewickLoads.clear();
  // A running concatenation ends before its progress window goes.
  if (FConcatThread) {
    // Terminate is followed by a wait, so the thread has finished before the object and the
    // progress window are released.
    FConcatThread->Terminate();
    FConcatThread->WaitFor();
  }
  FConcatThread.reset();
  FConcatProgress.reset();
  if (FLifecycle) FormDestroy();
  // From here on HideMenuDropDowns still closes menus but no longer raises or repaints the window
  // being destroyed.
  FDestroying = true;
  // The installed handler captures this window, so it must be replaced before the window is gone.
  // The handler found at installation is put back.
  if (FTrayHandlerInstalled) SetTrayHandler(std::move(FPreviousTrayHandler));
  // The registration is swapped out to see whose it was. If it belonged to another object it is
  // put back, so this window withdraws no registration but its own.
  IPreferencesMenu* previous = SetPreferencesMenu(nullptr);
  if (previous != static_cast<IPreferencesMenu*>(this)) SetPreferencesMenu(previous);
  // The list saves itself; its menu items are ours and go with the window.
  FRecentFiles.reset();
  // The drop-downs go before the actions, so that none of them follows the actions' removal.
  FDropDowns.clear();
  if (FMainMenuBar) FMainMenuBar->ClearMenus();
}

// ---- actions and menus ----

void TOrvaForm::CreateActions() {
  // Empty strings and a zero help context in a definition mean "not given" and leave the action's
  // default. The loop must finish before the aliases are resolved, since an alias may name an
  // action from any row.
  for (const TActionDef& d : OrvaActionDefs()) {
    auto* a = new QAction(QString::fromUtf8(d.Caption), this);
    a->setObjectName(d.Name);
    // The portable form is read the same way whatever the user's language, unlike the native form
    // with its translated key names.
    if (*d.Shortcut) a->setShortcut(QKeySequence(QString::fromUtf8(d.Shortcut), QKeySequence::PortableText));
    // No native menu bar carries the shortcuts, so they belong to the whole window.
    a->setShortcutContext(Qt::WindowShortcut);
    if (d.HelpContext) a->setProperty("helpContext", d.HelpContext);
    if (*d.Hint) a->setStatusTip(QString::fromUtf8(d.Hint));
    if (*d.ShortcutText) a->setProperty("shortcutText", QString::fromUtf8(d.ShortcutText));
    a->setCheckable(d.Checkable);
    a->setChecked(d.Checked);
    const QIcon icon = TOrvaImages::ActionIcon(d.Name);
    if (!icon.isNull()) a->setIcon(icon);
    // The window itself holds the action as well, so its shortcut works even when the action sits
    // in no visible Qt menu.
    addAction(a);
    FActions[d.Name] = a;
  }
  for (const TMenuItemAlias& alias : OrvaMenuItemAliases()) {
    // Afterwards both names lead to the same QAction, so a change of state through one is seen
    // through the other. An alias for an unknown action throws std::out_of_range here.
    QAction* a = FActions.at(alias.Action);
    a->setProperty("menuItemName", alias.MenuItem);
    FActions[alias.MenuItem] = a;
  }
  // Designed states of the form.
  Action("SLACAction")->setVisible(false);
  Action("SLACAction")->setEnabled(false);
  Action("PredictLivingSequenceAction")->setVisible(IsDeveloper.load());
  Action("PredictLivingSequenceAction")->setEnabled(false);
  connect(Action("ShowOrvaBrowserMenuItem"), &QAction::triggered, Action("ShowBrowserAction"), &QAction::trigger);
  // Connected after the setChecked calls above: the tiles are made later, in CreateFrame, and a
  // toggled signal during this function would reach tiles that do not exist.
  for (int area = 0; area < kMenuAreaCount; ++area)
    connect(Action(kToolMenuItems[area]), &QAction::toggled, this, [this, area](bool checked) {
      MenuAreaImages[area]->setVisible(checked);
      LayoutTopToolbar();
    });
  auto* help = new QAction(this);
  help->setShortcut(QKeySequence(Qt::Key_F1));
  help->setShortcutContext(Qt::WindowShortcut);
  connect(help, &QAction::triggered, this, &TOrvaForm::OnHelpKey);
  addAction(help);
}

// Reads each definition as a small language: "-" is a separator, "-Name" a separator that can be
// looked up, ">Caption|Name" opens a submenu, "<" closes it, and anything else is the name of an
// action. With the entries ">More|MoreItem", "A", "<", "B", action A lands in the submenu and B
// after it in the root menu.
void TOrvaForm::CreateMenus() {
  for (const TMenuDef& def : OrvaMenuDefs()) {
    auto* root = new QMenu(this);
    root->setObjectName(def.Name);
    FMenus[def.Name] = root;
    // The top of the stack is the menu now being filled. Each "<" must answer an earlier ">",
    // because popping the root would leave the next entry without a menu.
    std::vector<QMenu*> stack{root};
    for (const char* entry : def.Entries) {
      const QString e = QString::fromUtf8(entry);
      QMenu* current = stack.back();
      if (e == "-") {
        current->addSeparator();
      } else if (e.startsWith('-')) {
        QAction* sep = current->addSeparator();
        sep->setObjectName(e.mid(1));
        FMenuEntries[e.mid(1)] = sep;
      } else if (e.startsWith('>')) {
        // Both parts are required: the caption comes before the bar and the name after it, and
        // parts[1] is read without a check.
        const QStringList parts = e.mid(1).split('|');
        auto* sub = new QMenu(parts[0], current);
        sub->setObjectName(parts[1]);
        sub->menuAction()->setObjectName(parts[1]);
        current->addMenu(sub);
        FMenus[parts[1]] = sub;
        FMenuEntries[parts[1]] = sub->menuAction();
        stack.push_back(sub);
      } else if (e == "<") {
        stack.pop_back();
      } else {
        // Actions must already exist; a misspelt entry ends start-up with std::out_of_range
        // instead of leaving a silent gap in the menu.
        current->addAction(FActions.at(e));
      }
    }
  }
  MainMenu1 = Menu("MainMenu1");
}

// Returns null for an unknown name, where the at() lookups used in building throw. Callers that
// use the result directly rely on the name being defined.
QAction* TOrvaForm::Action(const QString& name) const {
  const auto it = FActions.find(name);
  return it == FActions.end() ? nullptr : it->second;
}

QMenu* TOrvaForm::Menu(const QString& name) const {
  const auto it = FMenus.find(name);
  return it == FMenus.end() ? nullptr : it->second;
}

// Finds named separators and the actions that stand for submenus. Ordinary items are not kept
// here; they are found through Action.
QAction* TOrvaForm::MenuEntry(const QString& name) const {
  const auto it = FMenuEntries.find(name);
  return it == FMenuEntries.end() ? nullptr : it->second;
}

TZk5PopupMenu* TOrvaForm::DropDown(const QString& menuName) const {
  // The two lists run in parallel: the source name at position i belongs to the drop-down at
  // position i. An unknown name gives null.
  for (size_t i = 0; i < FDropDowns.size(); ++i)
    if (FDropDownSources[i] == menuName) return FDropDowns[i].get();
  return nullptr;
}

// ---- frame ----

TPictureButton* TOrvaForm::MakeAreaImage(TMenuArea area) {
  // Made without pictures, because LoadToolbarImages supplies them later. The click handler
  // captures the area by value and so stays valid after the creating loop ends.
  auto* img = new TPictureButton(QPixmap(), QPixmap(), TopToolbar);
  img->setObjectName(kAreaTiles[area].Name);
  connect(img, &TPictureButton::clicked, this, [this, area] { MenuAreaClick(area); });
  return img;
}

// Stacks the tile strip, the centre panel and the bottom bar in one column without gaps; the
// centre has the stretch and takes the spare height. The main menu bar is put on top later, at
// index 0, so nothing here may rely on the strip being the first item.
void TOrvaForm::CreateFrame() {
  auto* client = new QWidget(this);
  client->setObjectName("ClientArea");
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  setCentralWidget(client);

  TopToolbar = new QWidget(client);
  TopToolbar->setObjectName("TopToolbar");
  TopToolbar->setFixedHeight(90);
  TopToolbar->setAutoFillBackground(true);
  QPalette tp = TopToolbar->palette();
  tp.setColor(QPalette::Window, kCenterPanelColor);
  TopToolbar->setPalette(tp);
  for (int a = 0; a < kMenuAreaCount; ++a) MenuAreaImages[a] = MakeAreaImage(static_cast<TMenuArea>(a));
  EndCap = new QLabel(TopToolbar);
  EndCap->setObjectName("EndCap");
  EndCap->setAutoFillBackground(true);
  EndCap->setFrameShape(QFrame::NoFrame);
  EndCap->setStyleSheet("background-color: #F7F8F8; border-bottom: 1px solid #D8D8D8;");
  column->addWidget(TopToolbar);

  CenterPanel = new QWidget(client);
  CenterPanel->setObjectName("CenterPanel");
  CenterPanel->setAutoFillBackground(true);
  QPalette cp = CenterPanel->palette();
  cp.setColor(QPalette::Window, kCenterPanelColor);
  CenterPanel->setPalette(cp);
  // A plain QWidget has no clicked signal, so clicks on the panel are picked up in eventFilter.
  // The publications link and the preview image are handled the same way.
  CenterPanel->installEventFilter(this);
  auto* centre = new QVBoxLayout(CenterPanel);
  centre->setContentsMargins(8, 6, 8, 6);
  DeveloperNotice = new QLabel(CenterPanel);
  DeveloperNotice->setObjectName("DeveloperNotice");
  centre->addWidget(DeveloperNotice);
  TrayToolbar2 = MakeToolbar(CenterPanel, "TrayToolbar2");
  CloseDataBtn = new QToolButton(TrayToolbar2);
  CloseDataBtn->setObjectName("CloseDataBtn");
  CloseDataBtn->setText("Close Data");
  CloseDataBtn->setIcon(TOrvaImages::BreezeIcon("document-close"));
  CloseDataBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  CloseDataBtn->setAutoRaise(true);
  CloseDataBtn->hide();
  // Open menus are closed before the command starts, so none is left standing over what the
  // command shows.
  connect(CloseDataBtn, &QToolButton::clicked, this, [this] {
    HideMenuDropDowns();
    Action("CloseDataAction")->trigger();
  });
  static_cast<QHBoxLayout*>(TrayToolbar2->layout())->insertWidget(0, CloseDataBtn);
  centre->addWidget(TrayToolbar2);
  PinupsToolbar = MakeToolbar(CenterPanel, "PinupsToolbar");
  centre->addWidget(PinupsToolbar);
  centre->addStretch(1);
  PublicationsLink = new QLabel("RECENT PUBLICATIONS", CenterPanel);
  PublicationsLink->setObjectName("PublicationsLink");
  PublicationsLink->setStyleSheet("color: #717171;");
  PublicationsLink->setCursor(Qt::PointingHandCursor);
  PublicationsLink->installEventFilter(this);
  centre->addWidget(PublicationsLink);
  column->addWidget(CenterPanel, 1);

  // A child of the client area that is not added to the column: it has a fixed size, takes no room
  // from the other panels and starts hidden.
  PreviewPanel = new QWidget(client);
  PreviewPanel->setObjectName("PreviewPanel");
  PreviewPanel->setFixedSize(220, 150);
  PreviewPanel->setStyleSheet("background-color: #FFFFFF; border: 1px solid #C0C0C0;");
  PreviewImg = new QLabel(PreviewPanel);
  PreviewImg->setObjectName("PreviewImg");
  PreviewImg->setGeometry(4, 4, 212, 142);
  PreviewImg->installEventFilter(this);
  PreviewPanel->hide();

  BottomBar = new QWidget(client);
  BottomBar->setObjectName("BottomBar");
  BottomBar->setAutoFillBackground(true);
  BottomBar->setPalette(tp);
  auto* bottom = new QHBoxLayout(BottomBar);
  bottom->setContentsMargins(6, 2, 6, 2);
  bottom->setSpacing(0);
  // This list is the left-to-right order on the screen. Each value still serves as the index for
  // the name and the picture, so buttons can be reordered here without touching the tables.
  for (int i : {bbHelp, bbExamples, bbCitation, bbBugReport, bbUpdates, bbLinks, bbToolbar, bbPreferences}) {
    auto* b = new TPictureButton(QPixmap(), QPixmap(), BottomBar);
    b->setObjectName(kBottomButtonNames[i]);
    BottomButtons[i] = b;
    bottom->addWidget(b);
  }
  bottom->addStretch(1);
  VersionLabel = new QLabel(BottomBar);
  VersionLabel->setObjectName("VersionLabel");
  bottom->addWidget(VersionLabel);
  bottom->addSpacing(12);
  ProtoHelpImage = new TPictureButton(QPixmap(), QPixmap(), BottomBar);
  ProtoHelpImage->setObjectName("ProtoHelpImage");
  bottom->addWidget(ProtoHelpImage);
  AnalyzeBtn = new TPictureButton(QPixmap(), QPixmap(), BottomBar);
  AnalyzeBtn->setObjectName("AnalyzeBtn");
  AnalyzeBtn->setToolTip("Run ORVA in full GUI mode for analyzing data and exploring results with graphical tools");
  PrototypeBtn = new TPictureButton(QPixmap(), QPixmap(), BottomBar);
  PrototypeBtn->setObjectName("PrototypeBtn");
  PrototypeBtn->setToolTip("Use ORVA to generate a ORVA Analysis Options (.qao) file for running ORVA-CC");
  bottom->addWidget(AnalyzeBtn);
  bottom->addSpacing(4);
  bottom->addWidget(PrototypeBtn);
  column->addWidget(BottomBar);
  connect(AnalyzeBtn, &TPictureButton::clicked, this, [this] { SetRunMode(0); });
  connect(PrototypeBtn, &TPictureButton::clicked, this, [this] { SetRunMode(1); });
  const std::pair<int, const char*> buttonMenus[] = {
      {bbHelp, "HelpMenu"}, {bbLinks, "LinksPopupMenu"}, {bbToolbar, "ToolbarPopupMenu"},
      {bbPreferences, "PreferencesPopupMenu"}};
  for (const auto& [button, menu] : buttonMenus) {
    // The init-captures copy the loop's values, which the handler needs long after the loop has
    // ended. The drop-down is looked up at the click because it is not built yet when the frame is
    // made.
    connect(BottomButtons[button], &TPictureButton::clicked, this, [this, button = button, menu = menu] {
      TZk5PopupMenu* dd = DropDown(menu);
      const QPoint p = BottomButtons[button]->mapTo(this, QPoint(button == bbHelp ? 4 : 0, 0));
      // Opens upwards and overlaps the button by 10 pixels: with the button's top at 500 and a
      // menu 200 high, the menu starts at 310 and ends at 510.
      ToggleDropDownAt(dd, QPoint(p.x(), p.y() - dd->height() + 10));
    });
  }

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  for (int i = 0; i < 2; ++i) {
    StatusPanels[i] = new QLabel(StatusBar);
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
  }
  StatusPanels[0]->setFixedWidth(kStatusPanel0Width);
  StatusBar->addWidget(StatusPanels[0]);
  StatusBar->addWidget(StatusPanels[1], 1);
  setStatusBar(StatusBar);
}

void TOrvaForm::InitMenuColors() {
  ItemBgColor = QColor(0xF7, 0xF8, 0xF8);
  ActiveItemBgColor = OrvaPalette().color(QPalette::Button);
  ItemFontColor = QColor(0x33, 0x33, 0x33);
  ActiveItemFontColor = QColor(0xC7, 0x41, 0x36);
  HeaderBgColor = QColor(0xF7, 0xF8, 0xF8);
  HeaderFontColor = QColor(0x33, 0x33, 0x33);
  ActiveHeaderBgColor = QColor(0xC7, 0x41, 0x36);
  ActiveHeaderFontColor = QColor(0xFF, 0xFF, 0xFF);
}

void TOrvaForm::BuildPopupMenus() {
  // Both lists are emptied and refilled together, so the function can run again without their
  // positions drifting apart.
  FDropDowns.clear();
  FDropDownSources.clear();
  for (const char* source : OrvaDropDownSources()) {
    auto dd = std::make_unique<TZk5PopupMenu>(this, nullptr);
    dd->hide();
    dd->SetBgColor(ItemBgColor);
    dd->SetActiveBgColor(ActiveItemBgColor);
    dd->SetDefaultImages(&Images.DefaultIcons);
    dd->SetFontColor(ItemFontColor);
    dd->SetActiveFontColor(ActiveItemFontColor);
    // Loaded from the Qt menu of the same name, so CreateMenus must have run.
    dd->LoadMenuItems(Menu(source));
    FDropDowns.push_back(std::move(dd));
    FDropDownSources.emplace_back(source);
  }
}

void TOrvaForm::BuildMainMenuBar() {
  auto* client = centralWidget();
  FMainMenuBar = new TZk5MainMenu(client);
  FMainMenuBar->setObjectName("MainMenuBar");
  FMainMenuBar->SetActiveItemBgColor(ActiveItemBgColor);
  FMainMenuBar->SetItemBgColor(ItemBgColor);
  FMainMenuBar->SetItemFontColor(ItemFontColor);
  FMainMenuBar->SetActiveItemFontColor(ActiveItemFontColor);
  FMainMenuBar->SetActiveHeaderBgColor(ActiveHeaderBgColor);
  FMainMenuBar->SetActiveHeaderFontColor(ActiveHeaderFontColor);
  FMainMenuBar->SetHeaderBgColor(kCenterPanelColor);
  FMainMenuBar->SetHeaderFontColor(QColor(0x33, 0x33, 0x33));
  FMainMenuBar->LoadMainMenu(MainMenu1, &Images.DefaultIcons, nullptr, &Images.DisabledIcons);
  // Index 0 puts the bar above the tile strip.
  static_cast<QVBoxLayout*>(client->layout())->insertWidget(0, FMainMenuBar);
  StatusBar->hide();
  // Read after the menu is loaded, so the bevels get the height of the filled bar. They lie
  // outside the layout, which is why resizeEvent has to move the right one.
  const int h = FMainMenuBar->height();
  LeftBevel = new QFrame(client);
  LeftBevel->setObjectName("LeftBevel");
  static_cast<QFrame*>(LeftBevel)->setFrameShape(QFrame::VLine);
  LeftBevel->setGeometry(0, 0, 2, h);
  LeftBevel->raise();
  RightBevel = new QFrame(client);
  RightBevel->setObjectName("RightBevel");
  static_cast<QFrame*>(RightBevel)->setFrameShape(QFrame::VLine);
  RightBevel->setGeometry(width() - 2, 0, 2, h);
  RightBevel->raise();
}

void TOrvaForm::RebuildMainMenuBar() {
  // Keeps the same bar widget and fills it afresh from MainMenu1. BuildMainMenuBar must have run,
  // as the pointer is used unchecked.
  FMainMenuBar->ClearMenus();
  FMainMenuBar->LoadMainMenu(MainMenu1, &Images.DefaultIcons, nullptr, &Images.DisabledIcons);
}

void TOrvaForm::LoadToolbarImages() {
  for (int a = 0; a < kMenuAreaCount; ++a) {
    const TAreaTile& t = kAreaTiles[a];
    // Normal and hover pictures come from the same position in two matching lists, so both lists
    // of a width must keep the same order.
    const TImageList& normal = t.Wide ? Images.Default78x90 : Images.Default72x90;
    const TImageList& hover = t.Wide ? Images.Hover78x90 : Images.Hover72x90;
    MenuAreaImages[a]->SetPictures(normal.Pixmap(t.Index), hover.Pixmap(t.Index));
  }
  for (int i = 0; i < kBottomButtonCount; ++i)
    BottomButtons[i]->SetPictures(Images.BtBlue.Pixmap(i), Images.BtRed.Pixmap(i));
  ProtoHelpImage->SetPictures(Images.HotIcons.Pixmap(68), Images.DefaultIcons.Pixmap(68));
  AnalyzeBtn->SetPictures(Images.RunModeImages.Pixmap(2), Images.RunModeImages.Pixmap(1));
  PrototypeBtn->SetPictures(Images.RunModeImages.Pixmap(3), Images.RunModeImages.Pixmap(4));
}

void TOrvaForm::LayoutTopToolbar() {
  int x = 0;
  for (TPictureButton* img : MenuAreaImages) {
    // isHidden tells whether the tile itself was hidden. isVisible would be false for every tile
    // until the window is shown, and a layout made before that would place none.
    if (img->isHidden()) continue;
    img->move(x, 0);
    // Tiles 78, 72 and 72 pixels wide therefore start at 0, 77 and 148.
    x += img->width() - 1;  // neighbours overlap by one pixel
  }
  // Fills the rest of the strip up to 2 pixels from its right edge: in a strip of 1000 with x at
  // 148 the cap is 850 wide. The lower bound of 0 covers a window narrower than its tiles.
  EndCap->setGeometry(x, 0, std::max(0, TopToolbar->width() - x - 2), TopToolbar->height());
}

void TOrvaForm::HideMenuDropDowns() {
  // Painting is held back while the menus close, so that the window is redrawn once at the end.
  setUpdatesEnabled(false);
  for (auto& dd : FDropDowns) dd->HideMenu();
  // The bar may not exist yet, since the frame is made before it.
  if (FMainMenuBar) FMainMenuBar->CloseAllMenus();
  if (!FDestroying) raise();
  setUpdatesEnabled(true);
  if (!FDestroying) update();
}

int TOrvaForm::GetMenuDropDownTop() const {
  // Lies 20 pixels above the strip's lower edge, so a menu overlaps the foot of its tile. With the
  // strip at 30 and 90 high the result is 100.
  return TopToolbar->mapTo(this, QPoint(0, 0)).y() + TopToolbar->height() - 20;
}

TZk5PopupMenu* TOrvaForm::AreaDropDown(TMenuArea area) const {
  // In prototype mode the Align tile opens a menu of its own; the other areas keep the one in the
  // table.
  if (area == maAlign && IsPrototyper.load()) return DropDown("AlignProtoPopupMenu");
  return DropDown(kAreaTiles[area].DropDown);
}

void TOrvaForm::MenuAreaClick(TMenuArea area) {
  TZk5PopupMenu* dd = AreaDropDown(area);
  // Must be read before everything is closed, or a second click on the tile would reopen the menu
  // instead of closing it. The prototype checks come after the closing, so a refused click still
  // clears open menus.
  const bool wasVisible = dd->isVisible();
  HideMenuDropDowns();
  if (IsPrototyper.load() && area == maData) {
    ShowPlainMessage("Data menu not available in PROTOTYPE mode. To unlock this feature, click the ANALYZE button");
    return;
  }
  if (IsPrototyper.load() && area == maDiagnose) {
    ShowPlainMessage(
        "Mutation Diagnosis utility is not available in PROTOTYPE mode. Click the ANALYZE button to unlock this "
        "feature");
    return;
  }
  if (wasVisible) return;
  const QPoint p(MenuAreaImages[area]->mapTo(this, QPoint(0, 0)).x(), GetMenuDropDownTop() + 2);
  dd->PopupAtPoint(mapToGlobal(p));
}

void TOrvaForm::ToggleDropDownAt(TZk5PopupMenu* menu, const QPoint& clientPoint) {
  // A name that DropDown does not know arrives here as null and the click then does nothing,
  // leaving open menus as they are.
  if (!menu) return;
  const bool wasVisible = menu->isVisible();
  HideMenuDropDowns();
  if (wasVisible) return;
  menu->PopupAtPoint(mapToGlobal(clientPoint));
}

void TOrvaForm::UpdateVersionLabel() {
  VersionLabel->setText(ToQString(GetVersionBanner()).replace("\r\n", "\n"));
  VersionLabel->setStyleSheet("color: #C0C0C0;");
  VersionLabel->update();
}

void TOrvaForm::ShowDeveloperNotice() {
  DeveloperNotice->setVisible(IsDeveloper.load());
  // isVisibleTo(this) gives the right answer before the window is on the screen, when isVisible
  // would still be false and the styling would be skipped.
  if (DeveloperNotice->isVisibleTo(this)) {
    DeveloperNotice->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    DeveloperNotice->setStyleSheet("color: #800000; margin-top: 5px;");
    DeveloperNotice->setWordWrap(true);
  }
}

void TOrvaForm::InitStatusAndVersion() {
  UpdateVersionLabel();
  ShowDeveloperNotice();
  setWindowTitle(ToQString(GetFullProgramTitle()));
  StatusPanels[0]->setText(ToQString("Build #" + GetBuildString() + " Linux"));
  StatusPanels[1]->clear();
  // Installed once: a second pass would save this window's own handler as the previous one, and
  // the destructor would then restore a handler that points to a destroyed window.
  if (!FTrayHandlerInstalled) {
    FPreviousTrayHandler = SetTrayHandler([this](const TOrvaTrayItem& item) { TrayIdleHandler(item); });
    FTrayHandlerInstalled = true;
  }
  try {
    MainWindowHost().CopyExampleFiles();
  } catch (...) {
    // The example files are a convenience; a failure to copy them must not stop the start.
  }
  update();
}

void TOrvaForm::SetupHelpContexts() {
  // The window's own context is the fallback that OnHelpKey uses when no widget on the way up from
  // the focus has one.
  setProperty("helpContext", 3000);
  Menu("DataPopupMenu")->setProperty("helpContext", 3009);
  for (const TActionDef& d : OrvaActionDefs())
    if (d.HelpContext) Action(d.Name)->setProperty("helpContext", d.HelpContext);
}

bool TOrvaForm::FormHelp(int helpContext) {
  // A std::exception from the lookup or the browser is shown as a message, and the result is true
  // either way, so it does not tell whether a page was opened.
  try {
    const std::string page = MapHelpContextToPage(helpContext);
    if (!QString::fromStdString(page).trimmed().isEmpty())
      BrowserWindows().ShowHelpPage(page);
    else
      BrowserWindows().ShowHelpPage("");  // the window's help keyword, emptied at creation
  } catch (const std::exception& e) {
    ShowPlainMessage(std::string("Oh no! Failed to initialize the help browser: ") + e.what());
  }
  return true;
}

void TOrvaForm::OnHelpKey() {
  int context = 0;
  // Climbs from the focused widget through its parents and stops at the first context that is not
  // zero. A widget without the property yields 0 and is passed over; with no focus at all the loop
  // does not run.
  for (QWidget* w = QApplication::focusWidget(); w && !context; w = w->parentWidget())
    context = w->property("helpContext").toInt();
  FormHelp(context ? context : property("helpContext").toInt());
}

void TOrvaForm::ApplyMainMenuColors(TZk5MainMenu* menu) const {
  menu->SetItemBgColor(ItemBgColor);
  menu->SetItemFontColor(ItemFontColor);
  menu->SetActiveItemBgColor(ActiveItemBgColor);
  menu->SetActiveItemFontColor(ActiveItemFontColor);
  menu->SetHeaderBgColor(QColor(0xF7, 0xF8, 0xF8));
  menu->SetHeaderFontColor(HeaderFontColor);
  menu->SetActiveHeaderBgColor(ActiveHeaderBgColor);
  menu->SetActiveHeaderFontColor(ActiveHeaderFontColor);
}

void TOrvaForm::ApplyPopupMenuColors(TZk5PopupMenu* menu) const {
  menu->SetActiveBgColor(ActiveItemBgColor);
  menu->SetBgColor(ItemBgColor);
  menu->SetFontColor(ItemFontColor);
  menu->SetActiveFontColor(ActiveItemFontColor);
}

std::string TOrvaForm::GetCitationHtml() {
  // Texts are escaped before they enter the page, so "A & B" becomes "A &amp; B" and shows as
  // written. Quotes are escaped too, which keeps the link's href attribute whole.
  auto esc = [](const char* s) { return ToStdString(QString::fromUtf8(s).toHtmlEscaped()); };
  std::string h;
  h += "<html><head>";
  h += "<style type=\"text/css\">";
  h += std::string("body { font-family: ") + "Arial, Helvetica, sans-serif" + "; " + "color:#333333;" +
       "background-color: #FFFFFF;" + "font-size: 14px; " + "margin: 2px 0px 2px 0px; }";
  h += "</style>";
  h += "</head><body>";
  h += "<h4>Citing ORVA in Publications</h4>";
  h += "<p>If you wish to cite ORVA in your publications, we suggest the following:";
  h += "<ul>";
  h += "<li>When referring to ORVA in the main text of your publication, you may choose a format such as:</br>";
  h += "<blockquote>" + esc(kCitationInTextMention) + "</blockquote></li>";
  h += "<li>When including a ORVA citation in the Literature Cited/Bibliography section, you may use the following:";
  h += "<blockquote>" + esc(kCitationAuthors) + " " + esc(kCitationTitle) + " <i>" + esc(kCitationJournal) +
       "</i> <b>" + esc(kCitationVolume) + "</b>:" + esc(kCitationPages) + ".";
  h += "</blockquote></li></p>";
  h += "</ul>";
  h += "<p>Publication PDF available at: <b>";
  h += "<a href=\"" + esc(kCitationsUrl) + "\">" + ToStdString(ToQString(GetWebsiteUrl()).toHtmlEscaped());
  h += "</a></b></blockquote></p>";
  h += "</body></html>";
  return h;
}

void TOrvaForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Drop-downs are opened at a fixed point worked out from the old layout, so they are closed
  // instead of being left in the wrong place. moveEvent does this for the same reason.
  HideMenuDropDowns();
  StatusPanels[0]->setFixedWidth(kStatusPanel0Width);
  // At a width of 1010 the second panel gets at least 735 pixels; below 275 the minimum stays at
  // 0.
  StatusPanels[1]->setMinimumWidth(std::max(0, width() - kStatusPanel0Width));
  // The bevel is null until BuildMainMenuBar has run.
  if (RightBevel) RightBevel->move(width() - 2, 0);
  // The end cap keeps reaching to the right edge.
  LayoutTopToolbar();
}

void TOrvaForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  HideMenuDropDowns();
}

void TOrvaForm::mouseReleaseEvent(QMouseEvent* event) {
  // Qt keeps override cursors on a stack and this removes one of them, so a cursor set twice needs
  // two releases.
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  QMainWindow::mouseReleaseEvent(event);
}

bool TOrvaForm::eventFilter(QObject* watched, QEvent* event) {
  // The branches react to an event but do not consume it: each one falls through to the base
  // class, whose answer is returned, so the watched widget still gets its normal handling.
  if (watched == CenterPanel && event->type() == QEvent::MouseButtonRelease) {
    CenterPanelClick();
  } else if (watched == PublicationsLink) {
    if (event->type() == QEvent::Enter) PublicationsLink->setStyleSheet("color: #1F9D9C;");
    if (event->type() == QEvent::Leave) PublicationsLink->setStyleSheet("color: #717171;");
    if (event->type() == QEvent::MouseButtonRelease) {
      TZk5PopupMenu* dd = DropDown("PublicationsPopupMenu");
      // The x is the link's left edge; the y lies 20 pixels above the height of one bottom button,
      // measured from the window's lower edge.
      ToggleDropDownAt(dd, QPoint(PublicationsLink->mapTo(this, QPoint(0, 0)).x(),
                                  height() - BottomButtons[bbHelp]->height() - 20));
    }
  } else if (watched == PreviewImg && event->type() == QEvent::MouseButtonRelease) {
    RestoreTrayWindow(PreviewImg);
  } else if (auto* button = qobject_cast<QToolButton*>(watched);
             button && event->type() == QEvent::MouseMove && button->property("trayOwner").isValid()) {
    // Tool buttons are recognised by their trayOwner property, so a button without it, such as
    // CloseDataBtn as made here, is passed over.
    TrayButtonMouseMove(button);
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace orva
