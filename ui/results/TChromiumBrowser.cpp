/*
 * Provides the browser window used for web pages, help, citations and results. The constructor
 * builds the actions, toolbar, menu and a first tab, and ApplyMode then shows the actions that
 * suit the mode. The tab control and FTabs run in parallel by index, and GetCurrentChromium leads
 * from the selected tab to its view. Loading reports back through crmLoadStart and crmLoadEnd,
 * while text requested from a page arrives later in crmProcessMessageReceived. Generated pages are
 * kept under a local address until the next one replaces them or the window is destroyed.
 */
#include "ui/results/TChromiumBrowser.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/IMainWindowHost.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MResultOutputPrompt.h"
#include "core/MStringUtils.h"
#include "core/MVersionInfo.h"
#include "dispatch/MBrowserImportController.h"
#include "core/MWindowTray.h"
#include "core/OrvaConsts.h"
#include "data/MSeqExportOptions.h"
#include "subprocess/MRenderProcessHandler.h"
#include "ui/core/MMenuBarHost.h"
#include "ui/core/MQtStrings.h"
#include "ui/results/MBrowserRuntime.h"
#include "ui/results/MDownloadTarget.h"
#include "ui/results/TOrvaWebPage.h"

namespace orva {

namespace {

// The window constructed last, whatever its mode; the destructor clears it, so it never points to
// a deleted window.
TChromiumBrowser* gMostRecent = nullptr;
// Turns null by itself when the help window is deleted, after which ShowHelpBrowser makes a new
// one.
QPointer<TChromiumBrowser> gHelp;

constexpr int kBrowserHelpContext = 2023;

void ShowText(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }

}  // namespace

TChromiumBrowser* MostRecentBrowser() { return gMostRecent; }
TChromiumBrowser* HelpBrowser() { return gHelp.data(); }

QAction* TChromiumBrowser::MakeAction(const char* name, const QString& caption, std::function<void()> run) {
  auto* a = new QAction(caption, this);
  a->setObjectName(QString::fromLatin1(name));
  // Errors are caught inside the slot, because Qt does not support exceptions that pass out
  // through its signal delivery. Code run by an action may therefore throw a std::exception, and
  // the user gets a message.
  connect(a, &QAction::triggered, this, [run] {
    try {
      run();
    } catch (const std::exception& e) {
      ShowText(std::string("Oh no! An error has occurred: ") + e.what());
    }
  });
  // The name is the key to the action from here on, so a second action under the same name would
  // take the place of the first.
  FActions.insert(a->objectName(), a);
  return a;
}

TChromiumBrowser::TChromiumBrowser(QWidget* owner) : QMainWindow(owner, Qt::Window) {
  // An accepted close deletes the window, so pointers held by others end with it; closeEvent keeps
  // the help window alive by refusing the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("ORVA Web Browser"));
  setProperty("helpContext", kBrowserHelpContext);
  gMostRecent = this;
  WebLinks = LoadWebLinks();

  MakeAction("actPrev", "&Back", [this] {
    QAction* a = Action("actPrev");
    a->setEnabled(false);
    if (auto* v = GetCurrentChromium()) {
      v->back();
      a->setEnabled(v->history()->canGoBack());
    }
  });
  MakeAction("actNext", "&Forward", [this] {
    if (auto* v = GetCurrentChromium()) v->forward();
  });
  MakeAction("actReload", "&Reload", [this] {
    if (auto* v = GetCurrentChromium()) FLoading ? v->stop() : v->reload();
  });
  MakeAction("actStop", "&Stop", [this] {
    if (auto* v = GetCurrentChromium()) v->stop();
  });
  AddToAlignment = MakeAction("AddToAlignment", "&Add To Alignment", [this] { AddToAlignmentExecute(); });
  MakeAction("actSaveToTextFile", "&Save to File", [this] { SaveToFile(); });
  MakeAction("actCopyToClipboard", "Copy &All to Clipboard", [this] { CopyAll(); });
  MakeAction("actPrint", "&Print", [this] { Print(); });
  MakeAction("actExportExcel", "E&xport to Excel", [this] { ExportSpreadsheet("Excel"); });
  MakeAction("actExportCsv", "Export to &CSV", [this] { ExportSpreadsheet("CSV"); });
  MakeAction("actNewTab", "New &Tab", [this] { NewTab(); });
  MakeAction("actCloseTab", "&Close Active Tab", [this] { CloseActiveTab(); });
  MakeAction("actNewWindow", "Open New &Window", [this] {
    // The mode -1 is outside the range ApplyMode accepts, so the window keeps the state the
    // constructor gave it.
    TChromiumBrowser* w = CreateNewChromiumBrowserWithOwner(-1, parentWidget(), false);
    w->move(pos() + QPoint(20, 20));
  });
  MakeAction("actDisplayHelpContents", "&Contents", [this] {
    BrowserWindows().ShowHelpContext(FMode == bmWebBrowser || FMode == bmWebPageViewer ? kBrowserHelpContext : 6000);
  });
  MakeAction("actOrvaWebsite", "ORVA &Website", [this] {
    if (auto* v = GetCurrentChromium()) v->load(QUrl(ToQString(GetWebsiteUrl())));
  });
  // On the address box when it has the focus, else on the page.
  auto onFocus = [this](QWebEnginePage::WebAction pageAction, const std::function<void(QLineEdit*)>& edit) {
    if (edAddress->hasFocus())
      edit(edAddress);
    else if (auto* p = CurrentPage())
      p->triggerAction(pageAction);
  };
  MakeAction("actCut", "C&ut", [onFocus] { onFocus(QWebEnginePage::Cut, [](QLineEdit* e) { e->cut(); }); });
  MakeAction("actCopy", "&Copy", [onFocus] { onFocus(QWebEnginePage::Copy, [](QLineEdit* e) { e->copy(); }); });
  MakeAction("actPaste", "&Paste", [onFocus] { onFocus(QWebEnginePage::Paste, [](QLineEdit* e) { e->paste(); }); });
  MakeAction("actSelectAll", "&Select All",
             [onFocus] { onFocus(QWebEnginePage::SelectAll, [](QLineEdit* e) { e->selectAll(); }); });
  MakeAction("actFindText", "&Find Text", [this] { FindDialog1->show(); });
  MakeAction("actDevToolsExecute", "&Dev Tools", [] { MessageDlg("not implemented", mtInformation, {mbOK}); });
  MakeAction("actExit", "&Exit", [this] { close(); });
  // A step of 0.5 multiplies the scale by the square root of 1.2, about 1.095.
  MakeAction("actZoomIn", "Zoom &In", [this] { SetZoom(ZoomLevel() + 0.5); });
  MakeAction("actZoomOut", "Zoom &Out", [this] { SetZoom(ZoomLevel() - 0.5); });
  MakeAction("actZoomReset", "Zoom &Default", [this] { SetZoom(0); });
  Action("actDevToolsExecute")->setVisible(IsDeveloper.load());
  Action("actDevToolsExecute")->setEnabled(IsDeveloper.load());

  ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->addAction(Action("actPrev"));
  ToolBar1->addAction(Action("actNext"));
  edAddress = new QLineEdit(ToolBar1);
  edAddress->setObjectName("edAddress");
  // The action that addWidget returns is kept as well, since a widget in a toolbar is shown and
  // hidden through its action; ApplyMode does so.
  FActions.insert("edAddress", ToolBar1->addWidget(edAddress));
  connect(edAddress, &QLineEdit::returnPressed, this, [this] {
    if (auto* v = GetCurrentChromium()) v->load(QUrl::fromUserInput(edAddress->text().trimmed()));
  });
  ToolBar1->addAction(Action("actReload"));
  ToolBar1->addAction(AddToAlignment);
  FExportSeparator = ToolBar1->addSeparator();
  ToolBar1->addAction(Action("actSaveToTextFile"));
  ToolBar1->addAction(Action("actExportExcel"));
  ToolBar1->addAction(Action("actCopyToClipboard"));
  ToolBar1->addAction(Action("actDevToolsExecute"));
  ToolBar1->addAction(Action("actPrint"));

  PageControl1 = new QTabWidget(this);
  PageControl1->setTabsClosable(true);
  setCentralWidget(PageControl1);
  connect(PageControl1, &QTabWidget::tabCloseRequested, this, [this](int index) {
    // The tab whose close button was clicked need not be the selected one, and CloseActiveTab
    // works on the selection.
    PageControl1->setCurrentIndex(index);
    CloseActiveTab();
  });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });
  CloseTabPopup = new QMenu(this);
  CloseTabPopup->addAction(Action("actCloseTab"));
  PageControl1->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PageControl1->tabBar(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { CloseTabPopup->popup(PageControl1->tabBar()->mapToGlobal(at)); });

  StatusBar = new QStatusBar(this);
  setStatusBar(StatusBar);
  Timer1 = new QTimer(this);
  Timer1->setInterval(200);
  connect(Timer1, &QTimer::timeout, this, &TChromiumBrowser::Timer1Timer);

  SaveDialog = new QFileDialog(this, QStringLiteral("Save"));
  SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
  SaveDialog->setAcceptMode(QFileDialog::AcceptSave);

  FindDialog1 = new QDialog(this);
  FindDialog1->setWindowTitle(QStringLiteral("Find"));
  {
    auto* text = new QLineEdit(FindDialog1);
    text->setObjectName("FindText");
    auto* caseBox = new QCheckBox(QStringLiteral("Match &case"), FindDialog1);
    caseBox->setObjectName("MatchCase");
    auto* wholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), FindDialog1);
    wholeWord->setEnabled(false);
    auto* up = new QRadioButton(QStringLiteral("&Up"), FindDialog1);
    up->setObjectName("Up");
    auto* down = new QRadioButton(QStringLiteral("&Down"), FindDialog1);
    down->setChecked(true);
    auto* box = new QDialogButtonBox(FindDialog1);
    box->addButton(QStringLiteral("&Find Next"), QDialogButtonBox::AcceptRole);
    box->addButton(QDialogButtonBox::Cancel);
    // Find Next runs the search without closing the dialog, so it can be pressed again for the
    // next match.
    connect(box, &QDialogButtonBox::accepted, this, [this] { FindText(); });
    connect(box, &QDialogButtonBox::rejected, FindDialog1, &QDialog::hide);
    auto* l = new QVBoxLayout(FindDialog1);
    for (QWidget* w : std::initializer_list<QWidget*>{text, caseBox, wholeWord, up, down, box}) l->addWidget(w);
  }

  // The profile is shared, so a download request reaches each open browser window; the comparison
  // of pages leaves it to the window whose tab asked for it.
  connect(BrowserProfile(), &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* d) {
    for (const auto& t : FTabs)
      if (d->page() == t->Chromium->page()) Download(d);
  });

  BuildMenu();
  // Comes after the actions and the toolbar, because adding the first tab signals a change of tab
  // and UpdateActions then looks the actions up by name; NewTab also clears the address box.
  NewTab();
}

TChromiumBrowser::~TChromiumBrowser() {
  // A newer window may have taken the place already, and that entry must stay.
  if (gMostRecent == this) gMostRecent = nullptr;
  // The text of the last generated page is held outside the window and would stay in memory after
  // it.
  ForgetLocalHtml(FLocalUrl);
}

void TChromiumBrowser::BuildMenu() {
  MainMenu1 = new QMenu(this);
  QMenu* file = MainMenu1->addMenu(QStringLiteral("&File"));
  for (const char* n : {"actSaveToTextFile", "actPrint"}) file->addAction(Action(n));
  file->addAction(Action("actExportExcel"));
  file->addAction(Action("actExportCsv"));
  FTabSeparator = file->addSeparator();
  for (const char* n : {"actNewTab", "actCloseTab", "actNewWindow"}) file->addAction(Action(n));
  file->addSeparator();
  file->addAction(Action("actExit"));
  QMenu* edit = MainMenu1->addMenu(QStringLiteral("&Edit"));
  for (const char* n : {"actCut", "actCopy", "actPaste", "actSelectAll", "actCopyToClipboard", "actFindText"})
    edit->addAction(Action(n));
  QMenu* view = MainMenu1->addMenu(QStringLiteral("&View"));
  FToolbarToggle = view->addAction(QStringLiteral("&Toolbar"));
  FToolbarToggle->setCheckable(true);
  FToolbarToggle->setChecked(true);
  connect(FToolbarToggle, &QAction::toggled, ToolBar1, &QWidget::setVisible);
  FStatusToggle = view->addAction(QStringLiteral("&Status Bar"));
  FStatusToggle->setCheckable(true);
  FStatusToggle->setChecked(true);
  // Switching the bar off shrinks it to one pixel instead of hiding it, which leaves its
  // visibility to ApplyMode.
  connect(FStatusToggle, &QAction::toggled, this, [this](bool on) { StatusBar->setFixedHeight(on ? 19 : 1); });
  view->addSeparator();
  for (const char* n : {"actZoomIn", "actZoomOut", "actZoomReset", "actDevToolsExecute"}) view->addAction(Action(n));
  FNavigateMenu = MainMenu1->addMenu(QStringLiteral("&Navigate"));
  for (const char* n : {"actPrev", "actNext", "actReload", "actStop"}) FNavigateMenu->addAction(Action(n));
  FNavigateMenu->addAction(AddToAlignment);
  FWebSearch = FNavigateMenu->addAction(QStringLiteral("&Web Search"));
  connect(FWebSearch, &QAction::triggered, this, [this] {
    if (auto* v = GetCurrentChromium()) v->load(QUrl(QStringLiteral("https://duckduckgo.com/")));
  });
  FHelpMenu = MainMenu1->addMenu(QStringLiteral("&Help"));
  FHelpMenu->addAction(Action("actDisplayHelpContents"));
  FHelpMenu->addAction(Action("actOrvaWebsite"));
  ShowMenuBar(this, MainMenu1);
}

void TChromiumBrowser::ApplyMode(int mode) {
  // Relies on bmWebBrowser being the lowest and bmWebPageViewer the highest mode. Anything
  // outside, such as -1, changes nothing.
  if (mode < bmWebBrowser || mode > bmWebPageViewer) return;
  FMode = mode;
  setProperty("BrowserMode", mode);  // the window tray places browsers by their mode
  auto set = [this](const char* name, bool on) {
    QAction* a = Action(name);
    a->setVisible(on);
    a->setEnabled(on);
  };
  const bool nav = mode == bmWebBrowser || mode == bmHelp || mode == bmWebPageViewer;
  for (const char* n : {"AddToAlignment", "actPrev", "actNext", "actReload", "edAddress"}) set(n, nav);
  FNavigateMenu->menuAction()->setVisible(nav);
  if (nav) {
    Action("actPrev")->setEnabled(false);
    Action("actNext")->setEnabled(false);
  }
  // Has to follow the navigation loop, which has just switched this action on for these two modes.
  if (mode == bmHelp || mode == bmWebPageViewer) set("AddToAlignment", false);
  const bool text = mode == bmCitation || mode == bmResults;
  for (const char* n : {"actSaveToTextFile", "actCopyToClipboard", "actPrint"}) set(n, text);
  for (const char* n : {"actExportExcel", "actExportCsv"}) set(n, mode == bmResults);
  const bool web = mode == bmWebBrowser || mode == bmWebPageViewer;
  for (const char* n : {"actNewWindow", "actOrvaWebsite", "actCut", "actPaste"}) set(n, web);
  // Copy is switched on here but not off for the other modes, so citation, result and help windows
  // keep it.
  if (web) set("actCopy", true);
  // These windows show a single page, so the commands and close buttons for tabs go.
  if (text || mode == bmHelp) {
    for (const char* n : {"actNewTab", "actCloseTab"}) set(n, false);
    FTabSeparator->setVisible(false);
    PageControl1->setTabsClosable(false);
  }
  StatusBar->setVisible(web);
  FExportSeparator->setVisible(mode == bmResults);
  switch (mode) {
    case bmCitation:
      resize(700, 500);
      PageControl1->setTabText(0, QStringLiteral("Citation"));
      break;
    case bmResults:
      resize(700, 500);
      PageControl1->setTabText(0, QStringLiteral("Results"));
      break;
    case bmHelp:
      resize(1000, 500);
      ApplyHelpCaption();
      PageControl1->setTabText(0, QStringLiteral("ORVA Help"));
      FHelpMenu->menuAction()->setVisible(false);
      break;
    case bmWebPageViewer:
      for (const char* n : {"AddToAlignment", "actExportExcel", "actExportCsv", "actSaveToTextFile"})
        Action(n)->setEnabled(false);
      break;
    default:
      break;
  }
  ShowMenuBar(this, MainMenu1);
}

void TChromiumBrowser::ApplyHelpCaption() { setWindowTitle(ToQString(GetVersionName() + " Help")); }

void TChromiumBrowser::UpdateActions() {
  QWebEngineView* v = GetCurrentChromium();
  auto upd = [this](const char* name, bool on) {
    QAction* a = Action(name);
    // An action hidden by ApplyMode is left alone, so it stays disabled and cannot be switched on
    // by a page that finishes loading.
    if (a->isVisible()) a->setEnabled(on);
  };
  upd("actPrev", v && v->history()->canGoBack());
  upd("actNext", v && v->history()->canGoForward());
  upd("actReload", v && !FLoading);
  if (FMode != bmWebPageViewer) upd("AddToAlignment", !FLoading);
}

QWebEngineView* TChromiumBrowser::GetCurrentChromium() const {
  const int i = PageControl1->currentIndex();
  if (i < 0 || i >= static_cast<int>(FTabs.size())) return nullptr;
  return FTabs[static_cast<size_t>(i)]->Chromium;
}

TOrvaWebPage* TChromiumBrowser::CurrentPage() const {
  QWebEngineView* v = GetCurrentChromium();
  // The cast is valid because NewTab puts a TOrvaWebPage into the view it makes; a view with
  // another page must not enter FTabs.
  return v ? static_cast<TOrvaWebPage*>(v->page()) : nullptr;
}

bool TChromiumBrowser::IsActive(QWebEngineView* view) const { return view != nullptr && view == GetCurrentChromium(); }

void TChromiumBrowser::SetStatus(const QString& text) { StatusBar->showMessage(text); }

void TChromiumBrowser::NewTab() {
  auto tab = std::make_unique<TTabComponents>();
  tab->Index = static_cast<int>(FTabs.size());
  auto* sheet = new QWidget;
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  tab->Chromium = new QWebEngineView(sheet);
  auto* page = new TOrvaWebPage(tab->Chromium);
  tab->Chromium->setPage(page);
  tab->Splitter = new QSplitter(Qt::Vertical, sheet);
  tab->Splitter->hide();
  tab->Debug = new QWebEngineView(tab->Splitter);
  tab->Debug->hide();
  layout->addWidget(tab->Chromium, 1);
  layout->addWidget(tab->Splitter);
  // The handlers below hold the view and not the tab's index, since indexes shift when an earlier
  // tab is closed.
  QWebEngineView* view = tab->Chromium;
  connect(page, &QWebEnginePage::loadStarted, this, [this, view] { crmLoadStart(view); });
  connect(page, &TOrvaWebPage::LoadEnded, this,
          [this, view](bool ok, int code, const QString& text, const QUrl& url) { crmLoadEnd(view, ok, code, text, url); });
  connect(page, &QWebEnginePage::linkHovered, this, [this](const QString& link) { SetStatus(link); });
  connect(page, &QWebEnginePage::titleChanged, this, [this, view](const QString& title) {
    // A title that changes in a background tab must not rename the window or the selected tab.
    if (!IsActive(view)) return;
    switch (FMode) {
      case bmWebBrowser:
        setWindowTitle("ORVA Web Browser: " + title);
        // A page title is text: '&' would mark a shortcut letter in a tab.
        PageControl1->setTabText(PageControl1->currentIndex(), QString(title).replace('&', QStringLiteral("&&")));
        break;
      case bmHelp: setWindowTitle(QStringLiteral("ORVA Help")); break;
      case bmWebPageViewer: setWindowTitle(QStringLiteral("ORVA Web Browser")); break;
      case bmCitation:
      case bmResults: setWindowTitle("ORVA Caption Expert: " + title); break;
      default: break;
    }
  });
  connect(page, &QWebEnginePage::urlChanged, this, [this, view](const QUrl& url) {
    if (IsActive(view) && url.scheme() != QLatin1String(kLocalScheme)) edAddress->setText(url.toString());
    UpdateActions();
  });
  // A page that asks for a new window gets a tab instead. CurrentPage then means the page of that
  // tab, because NewTab has selected it.
  page->CreateWindowHook = [this]() -> QWebEnginePage* {
    NewTab();
    return CurrentPage();
  };
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) { ShowPageMenu(view, at); });
  // The list grows before the tab control does: addTab can signal a change at once, and
  // UpdateActions then looks the view up by index.
  FTabs.push_back(std::move(tab));
  const int index = PageControl1->addTab(sheet, QStringLiteral("New Tab"));
  edAddress->clear();
  PageControl1->setCurrentIndex(index);
}

void TChromiumBrowser::CloseActiveTab() {
  CloseTabPopup->close();
  // The last tab is not removed; closing it closes the window, which in help mode only hides.
  if (PageControl1->count() < 2) {
    close();
    return;
  }
  const int i = PageControl1->currentIndex();
  QWidget* sheet = PageControl1->widget(i);
  // Taken out of the list before removeTab signals the change, so that both sides agree on the
  // indexes: with three tabs and i = 1, the view at 2 moves to 1 in the list and then in the tab
  // control.
  FTabs.erase(FTabs.begin() + i);
  PageControl1->removeTab(i);
  // removeTab leaves the sheet alive. Deleting it takes the view and the splitter along as its
  // children.
  delete sheet;
}

// The remainder decides the number of dots: 0, 1 and 2 give none, one and two, and a counter of 4
// gives one again.
QString TChromiumBrowser::LoadingText(int counter) { return QStringLiteral("Loading") + QString(counter % 3, '.'); }

void TChromiumBrowser::Timer1Timer() {
  SetStatus(LoadingText(FLoadingCounter));
  FLoadingCounter = (FLoadingCounter + 1) % 3;
}

void TChromiumBrowser::crmLoadStart(QWebEngineView* view) {
  FLoadingCounter = 0;
  Timer1->start();
  // FLoading and the actions speak for the selected tab, so a load in the background does not
  // touch them.
  if (!IsActive(view)) return;
  FLoading = true;
  SetStatus(QStringLiteral("Begin Loading"));
  UpdateActions();
}

std::string TChromiumBrowser::ErrorPageHtml(int code, const std::string& errorText) {
  const std::string c = std::to_string(code);
  switch (code) {
    // An empty text tells crmLoadEnd to leave the view as it is.
    case -3: return {};
    case -400:
      return "<h1>How Embarrassing!</h1><br><p>Error: " + c + " Cache Miss</p>" +
             "<p>This is most likely due to a page requiring a form submit.  Try pressing F5 or navigating to this page "
             "as you would normally.</p>";
    case -105:
      return "<h1>Oops!</h1><br><p>Error: " + c + " Name Not Resolved</p>" + "<p>This URL could not be resolved.</p>";
    // The error text is escaped because it goes into markup, where an angle bracket would start a
    // tag.
    default: return "<h1>How Embarrassing!</h1><br><p>Error: " + c + "</p>" + "<p>" + EscapeXmlChars(errorText) + "</p>";
  }
}

void TChromiumBrowser::crmLoadEnd(QWebEngineView* view, bool ok, int errorCode, const QString& errorText,
                                  const QUrl& url) {
  Timer1->stop();
  if (!ok) {
    const std::string html = ErrorPageHtml(errorCode, ToStdString(errorText));
    if (!html.empty()) view->page()->setHtml(ToQString(html), url);
  }
  if (!IsActive(view)) return;
  FLoading = false;
  SetStatus(QStringLiteral("Done"));
  UpdateActions();
  if (ok) SendToActive("visitdomproc-domvisitorcallback");
}

void TChromiumBrowser::SendToActive(const std::string& request) {
  // A renderer that cannot be reached is not reported.
  SendProcessMessage(CurrentPage(), request, this, [this](const TProcessMessage& m) { crmProcessMessageReceived(m); });
}

void TChromiumBrowser::crmProcessMessageReceived(const TProcessMessage& message) {
  // Taken when the reply arrives, so it is the present mode that picks the clean-up, not the one
  // at the time of the request.
  const bool captionMode = FMode == bmCitation || FMode == bmResults;
  auto tidy = [captionMode](const std::string& text) {
    const std::string t = Trim(text);
    return captionMode ? TidyCaptionText(t) : CollapseBlankLines(t);
  };
  if (message.Name() == "visitdomproc-copyalltoclipboard-complete") {
    FLastCopied = tidy(message.GetString(0));
    QApplication::clipboard()->setText(ToQString(FLastCopied));
  } else if (message.Name() == "visitdomproc-fetchseqsfromhtml-export") {
    FImportController = ImportSequencesFromPageText(message.GetString(0));
  } else if (message.Name() == "visitdomproc-savecaptiontotext-complete") {
    try {
      const std::string text = tidy(message.GetString(0));
      const std::string name = ChooseSaveFile ? ChooseSaveFile("Caption.txt") : std::string();
      if (!name.empty()) SaveLines(text, name, false);
    } catch (const std::exception& e) {
      ShowText(std::string("Oh no! An error occurred when saving the caption text to a file: ") + e.what());
    }
  }
  // Every other reply (the load-end visit, the print caption) is not used here.
}

void TChromiumBrowser::CopyAll() {
  TOrvaWebPage* page = CurrentPage();
  if (page == nullptr) return;
  if (FMode == bmCitation || FMode == bmResults) {
    page->triggerAction(QWebEnginePage::SelectAll);
    page->triggerAction(QWebEnginePage::Copy);
    page->toPlainText([this](const QString& text) { FLastCopied = ToStdString(text); });
    // Loading the kept text afresh clears the selection that SelectAll left on the page. A page
    // loaded by address has no kept text and stays as it is.
    if (!Trim(FHtmlText).empty()) LoadHtmlString(FHtmlText);
  } else {
    // The clipboard is filled later, when the "-complete" reply reaches crmProcessMessageReceived.
    SendToActive("visitdomproc-copyalltoclipboard");
  }
}

void TChromiumBrowser::SaveLines(const std::string& text, const std::string& fileName, bool openEditor) {
  // Binary mode keeps the line ends as they are in the text; text mode on Windows would add a
  // carriage return to each newline.
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) throw EOrvaError("cannot create " + fileName);
  out << text;
  // Ends an unfinished last line: "a" is written as "a" and a line end, "a" with its newline stays
  // unchanged, and an empty text gives an empty file.
  if (!text.empty() && text.back() != '\n') out << "\r\n";
  out.close();
  // Checked after close(), which writes out what is still buffered, so a full disk shows up here.
  if (!out) throw EOrvaError("cannot write " + fileName);
  // Reached only after a complete write, so a failed save does not change the folder proposed next
  // time, here or for downloads.
  FSaveFolder = QFileInfo(ToQString(fileName)).absolutePath();
  if (openEditor) ResultWindows().OpenFileInEditorAt(fileName, 0, 0);
}

void TChromiumBrowser::SaveToFile() {
  if (FMode != bmCitation && FMode != bmResults) {
    SendToActive("visitdomproc-savecaptiontotext");
    return;
  }
  TOrvaWebPage* page = CurrentPage();
  if (page == nullptr) return;
  CopyAll();
  const std::string proposed = FMode == bmCitation ? "Caption.txt" : "Results.txt";
  std::string name;
  if (ChooseSaveFile) {
    name = ChooseSaveFile(proposed);
  } else {
    // Download uses the same dialog with another filter, so the filters are set anew each time.
    SaveDialog->setNameFilters({QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*.*)")});
    SaveDialog->setDefaultSuffix(QStringLiteral("txt"));
    SaveDialog->setDirectory(FSaveFolder.isEmpty() ? QDir::homePath() : FSaveFolder);
    SaveDialog->selectFile(ToQString(proposed));
    if (SaveDialog->exec() == QDialog::Accepted && !SaveDialog->selectedFiles().isEmpty())
      name = ToStdString(SaveDialog->selectedFiles().first());
  }
  // An empty name means cancelled, whether it comes from ChooseSaveFile or from the dialog.
  if (name.empty()) return;
  // The page's own text, once it has arrived (the clipboard could still hold the old text).
  QPointer<TChromiumBrowser> self(this);
  page->toPlainText([self, name](const QString& text) {
    // The page delivers its text later; by then the window may have been closed and deleted, which
    // makes self null.
    if (!self) return;
    try {
      self->SaveLines(ToStdString(text), name, true);
    } catch (const std::exception& e) {
      ShowText(std::string("Oh no! An error occurred when saving the caption text to a file: ") + e.what());
    }
  });
}

void TChromiumBrowser::ExportSpreadsheet(const std::string& format) {
  try {
    if (!FExporter) return;
    // The data file's name before the exporter's own ("globins_" + "Distances.xls").
    std::string fileName = FExporter->GetDefaultName();
    // stem() drops the folder and the last extension, so "data/globins.v2.fas" gives "globins.v2".
    const std::string data = std::filesystem::path(MainWindowHost().DataFileName()).stem().string();
    if (!data.empty()) fileName = data + "_" + fileName;
    std::string chosenFormat = format;
    if (!PromptResultOutput(fileName, chosenFormat)) return;
    std::error_code ec;
    // With an error code given, exists() does not throw: a path that cannot be examined counts as
    // absent, and the export itself then meets the problem.
    if (std::filesystem::exists(fileName, ec) &&
        MessageDlg("The specified file already exists. Do you want to overwrite it?", mtConfirmation, {mbYes, mbNo}, 0,
                   "Overwrite File?") != mrYes)
      return;
    FExporter->DoExport(chosenFormat, fileName);
  } catch (const std::exception& e) {
    ShowText(std::string("Oh no! An error occurred: ") + e.what());
  }
}

void TChromiumBrowser::Print() {
  QWebEngineView* v = GetCurrentChromium();
  if (v == nullptr) return;
  QPrinter printer;
  if (ChoosePrinter) {
    if (!ChoosePrinter(printer)) return;
  } else {
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  QPainter painter(&printer);
  painter.drawPixmap(0, 0, v->grab());
}

void TChromiumBrowser::FindText() {
  TOrvaWebPage* page = CurrentPage();
  if (page == nullptr) return;
  // The boxes are found by the object names set in the constructor; a renamed one would give null
  // here.
  const QString text = FindDialog1->findChild<QLineEdit*>("FindText")->text();
  QWebEnginePage::FindFlags flags;
  if (FindDialog1->findChild<QCheckBox*>("MatchCase")->isChecked()) flags |= QWebEnginePage::FindCaseSensitively;
  if (FindDialog1->findChild<QRadioButton*>("Up")->isChecked()) flags |= QWebEnginePage::FindBackward;
  page->findText(text, flags);
}

double TChromiumBrowser::ZoomLevel() const {
  QWebEngineView* v = GetCurrentChromium();
  // The inverse of SetZoom: the factor is 1.2 to the power of the level, so 1.44 gives 2 and 1
  // gives 0.
  return v ? std::log(v->zoomFactor()) / std::log(1.2) : 0.0;
}

// Level 1 gives 1.2. The limits are met at levels of about 8.8 and -7.6, and as the next step
// starts from the real factor, presses beyond a limit do not add up.
void TChromiumBrowser::SetZoom(double level) {
  // Qt's own limits: 0.25 to 5 times.
  if (auto* v = GetCurrentChromium()) v->setZoomFactor(std::clamp(std::pow(1.2, level), 0.25, 5.0));
}

void TChromiumBrowser::OpenLinkInNewTab(const QString& url) {
  NewTab();
  if (auto* v = GetCurrentChromium()) v->load(QUrl::fromUserInput(url.trimmed()));
}

void TChromiumBrowser::ShowPageMenu(QWebEngineView* view, const QPoint& at) {
  // The status bar's text is the fallback; a valid link from the view's own menu request replaces
  // it.
  FLink = ToStdString(StatusBar->currentMessage());
  if (QWebEngineContextMenuRequest* r = view->lastContextMenuRequest(); r && r->linkUrl().isValid())
    FLink = ToStdString(r->linkUrl().toString());
  QMenu menu(this);
  const QString link = ToQString(FLink);
  menu.addAction(QStringLiteral("&Open Link in New Tab"), this, [this, link] { OpenLinkInNewTab(link); });
  menu.addAction(QStringLiteral("&Open Link in New Window"), this, [this, link] {
    TChromiumBrowser* w = CreateNewChromiumBrowserWithOwner(bmWebBrowser, parentWidget(), false);
    if (auto* v = w->GetCurrentChromium()) {
      v->stop();
      v->load(QUrl::fromUserInput(link.trimmed()));
    }
    w->show();
  });
  menu.addAction(QStringLiteral("&Copy Link to Clipboard"), this,
                 [link] { QApplication::clipboard()->setText(link); });
  menu.exec(view->mapToGlobal(at));
}

void TChromiumBrowser::Download(QWebEngineDownloadRequest* download) {
  SaveDialog->setNameFilters({QStringLiteral("All Files (*)")});
  const QString chosen = ChooseDownloadTarget(download, SaveDialog, FSaveFolder);
  if (chosen.isEmpty()) return;
  FSaveFolder = QFileInfo(chosen).absolutePath();
  // Only an interrupted transfer is reported; a finished or cancelled one passes silently. With
  // the window as context, the connection ends when the window does.
  connect(download, &QWebEngineDownloadRequest::stateChanged, this, [](QWebEngineDownloadRequest::DownloadState s) {
    if (s == QWebEngineDownloadRequest::DownloadInterrupted)
      ShowText("There was a problem downloading the file.  You may want to try again.");
  });
}

void TChromiumBrowser::LoadHtmlString(const std::string& html) {
  try {
    FHtmlText = html;
    const QUrl old = FLocalUrl;
    // Each text gets a new address, for example result-1.html and then result-2.html, so the view
    // sees a different page even when the text is the same.
    FLocalUrl = KeepLocalHtml(html);
    if (auto* v = GetCurrentChromium()) v->load(FLocalUrl);
    // Dropped last, after the view has been sent to the new address. On the first call the old
    // address is empty and is ignored.
    ForgetLocalHtml(old);
  } catch (const std::exception& e) {
    ShowText(std::string("Oh no! An error has occurred: ") + e.what());
  }
}

void TChromiumBrowser::LoadUrl(const std::string& url) {
  if (auto* v = GetCurrentChromium()) v->load(QUrl(ToQString(url)));
}

// The window owns the exporter from here on. With none set, ExportSpreadsheet returns without a
// prompt.
void TChromiumBrowser::SetMatrixExport(std::unique_ptr<IResultExport> exporter) { FExporter = std::move(exporter); }

void TChromiumBrowser::ShowWindow() {
  show();
  raise();
}

void TChromiumBrowser::OpenDatabankQuery(bool isNucleotide) { LoadUrl(DatabankQueryAddress(WebLinks, isNucleotide)); }

void TChromiumBrowser::QueryGenBankRecord(const std::string& gi, bool isNucleotide) {
  LoadUrl(GenBankRecordAddress(WebLinks, gi, isNucleotide));
}

void TChromiumBrowser::BlastSequence(const std::string& sequence, bool isNucleotide) {
  BlastQuerySequence = sequence;
  LoadUrl(BlastQueryAddress(WebLinks, sequence, isNucleotide));
}

void TChromiumBrowser::AddToAlignmentExecute() { SendToActive("visitdomproc-fetchseqsfromhtml"); }

void TChromiumBrowser::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Runs at each showing, so the tray hears of the help window again when it comes back from
  // hiding.
  AddWindowToTray(this);
}

void TChromiumBrowser::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }

void TChromiumBrowser::closeEvent(QCloseEvent* event) {
  // Refusing the event keeps WA_DeleteOnClose from deleting the window, so gHelp and its page stay
  // valid.
  if (FMode == bmHelp) {
    // The help window stays for the next request.
    event->ignore();
    hide();
    return;
  }
  // The listener is told while the window is still whole; its deletion follows once the event is
  // accepted.
  if (OnCloseNotify) OnCloseNotify(this);
  RemoveWindowFromTray(this);
  event->accept();
}

TChromiumBrowser* CreateNewChromiumBrowserWithOwner(int mode, QWidget* owner, bool hidden) {
  auto* w = new TChromiumBrowser(owner);
  // Applied before show(), so the window appears at once with its final size and actions.
  w->ApplyMode(mode);
  if (!hidden) w->show();
  return w;
}

TChromiumBrowser* CreateNewChromiumBrowser(int mode, bool hidden) {
  // A help window closes by hiding, so one made here would stay after it is closed. Help mode
  // therefore gives an ordinary window, and ShowHelpBrowser makes the shared one.
  return CreateNewChromiumBrowserWithOwner(mode == bmHelp ? -1 : mode, nullptr, hidden);
}

TChromiumBrowser* ShowHelpBrowser(const std::string& address) {
  try {
    if (!gHelp) {
      gHelp = new TChromiumBrowser(nullptr);
      gHelp->ApplyMode(bmHelp);
    }
    std::string path = address;
    std::string fragment;
    // Split off first, because fromLocalFile would take "#" for part of the file name.
    // "help/index.htm#t=a.htm" gives the path "help/index.htm" and the fragment "t=a.htm".
    if (const size_t hash = path.find('#'); hash != std::string::npos) {
      fragment = path.substr(hash + 1);
      path.resize(hash);
    }
    // The fragment is already cut off, so backslashes in it are kept.
    std::replace(path.begin(), path.end(), '\\', '/');
    QUrl url = QUrl::fromLocalFile(ToQString(path));
    // Taken as already encoded, so "%2F" in a topic reaches the page unchanged.
    if (!fragment.empty()) url.setFragment(ToQString(fragment), QUrl::TolerantMode);
    gHelp->show();
    gHelp->raise();
    if (auto* v = gHelp->GetCurrentChromium()) v->load(url);
    return gHelp.data();
  } catch (const std::exception& e) {
    ShowText(std::string("Oh no! An error occurred when initializing the help browser: ") + e.what());
    return gHelp.data();
  }
}

}  // namespace orva
