// The main window's commands: the binding of every designed action and control to its handler,
// the data and file actions, the links, help and information actions, the menu areas of the side
// panel and the minor handlers of the bottom bar and the tray preview.

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IFileDialogs.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IUserDialogs.h"
#include "core/MHttpClient.h"
#include "core/MExampleFiles.h"
#include "core/MHelpContext.h"
#include "core/MMenuPreferences.h"
#include "core/MPrivateFolder.h"
#include "core/MRuntimeProgress.h"
#include "core/MSharedHelpers.h"
#include "core/MStringUtils.h"
#include "core/MVersionInfo.h"
#include "core/OrvaConsts.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MDomainInfo.h"
#include "data/MOtuInfo.h"
#include "fileio/ProcessInputData.h"
#include "fileio/loaders/MAlignmentConcatenator.h"
#include "fileio/loaders/MInputDataOptions.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MTraceEditForm.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/MUrlOpener.h"
#include "ui/core/TAboutBox.h"
#include "ui/core/TPictureButton.h"
#include "ui/core/TZk5MainMenu.h"
#include "ui/core/TZk5PopupMenu.h"
#include "ui/explorers/MEditorForm.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/explorers/TGeneDomainDlg.h"
#include "ui/explorers/TSelectGeneticCodeDlg.h"
#include "ui/explorers/TTaxaGpsDlg.h"
#include "ui/explorers/TV_DistDataExplorer.h"
#include "ui/explorers/TV_SeqDataExplorer.h"
#include "ui/main/MAnalysisActions.h"
#include "ui/main/MMainActionTables.h"
#include "ui/main/MOrvaMenuDesign.h"
#include "ui/main/ThirdPartyToolsDlg.h"
#include "ui/main/TOrvaForm.h"
#include "ui/treeexplorer/MTreeInputForm.h"

namespace orva {
namespace {

constexpr const char* kPlainError = "Oh no! An error has occurred: ";
constexpr const char* kDataFilesFilter = "All Files|*.*|ORVA Files|*.orv";

// The answer of the dialog is dropped, because a box with just an OK button has nothing to decide.
// Commands that need a choice call MessageDlg themselves.
void CommandMessage(const std::string& text) { MessageDlg(text, mtInformation, {mbOK}); }
// Prefix and exception text are joined with nothing between them, so a prefix has to bring its own
// ending, such as the ": " of kPlainError.
void CommandFailure(const std::string& prefix, const std::exception& e) { CommandMessage(prefix + e.what()); }

// Gives null when the installed result windows are of another class. The callers test the pointer
// before they ask for an explorer or a dialog, so a command then skips that part.
TQtResultWindows* CommandResultWindows() { return dynamic_cast<TQtResultWindows*>(&ResultWindows()); }

// The extension comes back in lower case with its dot, taken after the last dot: "Apes.v2.ORV"
// gives ".orv". A name without a suffix gives an empty string, not a lone dot.
std::string LowerExtension(const std::string& fileName) {
  const QString suffix = QFileInfo(ToQString(fileName)).suffix();
  return suffix.isEmpty() ? std::string() : "." + ToStdString(suffix.toLower());
}

// Runs Handler on an event of a widget that has no signal for it (presses, releases, resizes).
class TMouseHandler : public QObject {
 public:
  // The handler is kept by value and the filter becomes a child of the given parent, so both live
  // until that widget is destroyed and nobody has to delete them.
  TMouseHandler(QObject* parent, QEvent::Type type, std::function<void(QEvent*)> handler)
      : QObject(parent), FType(type), FHandler(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The handler looks at the event without consuming it: the base class returns false, so the
    // widget still gets the event afterwards. That is why a button filtered here still emits
    // clicked.
    if (event->type() == FType) FHandler(event);
    return QObject::eventFilter(watched, event);
  }

 private:
  QEvent::Type FType;
  std::function<void(QEvent*)> FHandler;
};

// Each call adds one more filter and replaces none. Qt runs the filter installed last first, so
// two handlers for the same event on one widget both run, the newer one before the older one.
void OnEvent(QWidget* widget, QEvent::Type type, std::function<void(QEvent*)> handler) {
  widget->installEventFilter(new TMouseHandler(widget, type, std::move(handler)));
}

// The path is appended as it stands and therefore has to start with its own slash, as in
// "/search/goto_timeline".
std::string TimeKnowledgeBasePage(std::string_view path) {
  std::string url = kTimeKnowledgeBaseUrl;
  url += path;
  return url;
}

}  // namespace

// ---- binding ----

void TOrvaForm::ConnectCommands() {
  // A second run would connect the lambdas again, so that one click ran its command twice, and
  // would build a second side panel, feedback link and preview close button.
  if (FCommandsConnected) return;
  FCommandsConnected = true;
  // Binds by design name. A name without an action is skipped silently, so a misspelt name shows
  // up only as a menu entry that does nothing. The inner lambda drops the checked argument of
  // triggered, and with the window as context the connection ends when the window goes.
  const auto on = [this](const char* name, std::function<void()> handler) {
    QAction* a = Action(name);
    if (a) connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
  };
  // The lambda passes just the action. RunAnalysisAction finds the row again through the action's
  // objectName, so that name has to equal the row's Action text.
  for (const TAnalysisActionRow& row : AnalysisActionRows())
    if (QAction* a = Action(row.Action)) connect(a, &QAction::triggered, this, [this, a] { RunAnalysisAction(a); });
  for (const TTimeTreeWizardRow& row : TimeTreeWizardRows()) {
    // A copy of the name goes into the lambda, which runs long after this loop has ended. The
    // action is looked up at the click, not now.
    const std::string name = row.Action;
    on(row.Action, [this, name] { RunTimeTreeWizardAction(name, Action(ToQString(name))); });
  }
  // The Datamonkey drop-down reaches the codon-selection wizard, whose own entry is hidden.
  on("DatamonkeySLACMenuItem", [this] { RunTimeTreeWizardAction("SLACAction", Action("SLACAction")); });
  // The two IQ-TREE entries share one method; the flag is true for model selection and false for
  // tree inference.
  on("IQTREEModelSelAction", [this] { RunIQTreeWizardAction(true, Action("IQTREEModelSelAction")); });
  on("IQTREETreeInfAction", [this] { RunIQTreeWizardAction(false, Action("IQTREETreeInfAction")); });
  on("GeneDupsAction", [this] { GeneDupsActionExecute(); });
  // JobQueueMenuItemClick catches nothing itself, so the guard stands here. An exception must not
  // leave a slot and run into Qt's event loop.
  on("JobQueueMenuItem", [this] {
    try {
      JobQueueMenuItemClick();
    } catch (const std::exception& e) {
      CommandFailure(kPlainError, e);
    }
  });
  for (const TCompositionRow& row : CompositionRows()) {
    const std::string name = row.Action;
    on(row.Action, [this, name] { RunCompositionAction(name); });
  }
  for (const TAlignerOptionsRow& row : AlignerOptionsRows()) {
    const std::string name = row.Action;
    on(row.Action, [this, name] { RunAlignerOptionsAction(name); });
  }

  // data and files
  on("OpenFileAction", [this] { OpenFileActionExecute(); });
  on("DataOpenAFileAction", [this] { DataOpenAFileActionExecute(); });
  on("OpenAlignmentAction", [this] { OpenAlignmentActionExecute(); });
  on("OpenTreeSessionAction", [this] { OpenTreeSessionActionExecute(); });
  on("DisplayNewickTreeAction", [this] { DisplayNewickTreeActionExecute(); });
  on("EditTreeAction", [this] { EditTreeActionExecute(); });
  on("EditSequencerAction", [this] { EditSequencerActionExecute(); });
  on("BuildAlignmentAction", [this] { BuildAlignmentActionExecute(); });
  on("SaveDataAction", [this] { SaveDataActionExecute(); });
  on("ExportDataAction", [this] { ExportDataActionExecute(); });
  on("ExploreDataAction", [this] { ExploreDataActionExecute(); });
  on("ConcatenateFilesAction", [this] { ConcatenateFilesActionExecute(); });
  on("SelectGeneticCodeAction",
     [this] { SelectGeneticCodeActionExecute("Oh no! An error occurred when selecting a genetic code: "); });
  on("DataSelectGeneticCodeAction", [this] { SelectGeneticCodeActionExecute(kPlainError); });
  on("SelectGeneDomainAction", [this] { SelectGeneDomainActionExecute(); });
  on("SelectTaxaGroupAction", [this] { SelectTaxaGroupActionExecute(); });
  on("OpenTextEditorAction", [this] { OpenTextEditorActionExecute(); });
  on("ConvertToOrvaFormatAction", [this] { ConvertToOrvaFormatActionExecute(); });
  on("DataPrinterSetupAction", [this] { DataPrinterSetupActionExecute(); });
  // Leaving goes through close(), so the menu entry passes the same closeEvent as the window's own
  // close button.
  on("DataExitAction", [this] { close(); });
  on("ExampleFilesAction", [this] { ExampleFilesActionExecute(); });

  // links, help and information
  on("DisplayHelpContentsAction", [this] { DisplayHelpContentsActionExecute(); });
  on("FirstTimeUserAction", [] { BrowserWindows().ShowHelpContext(6013); });
  on("TutorialAction", [] { BrowserWindows().ShowHelpContext(6000); });
  on("ORVAWebsiteAction", [this] { OpenLinkInBrowser(GetWebsiteUrl(), "failed to open url: "); });
  on("TimeKnowledgeBaseSiteAction", [this] { OpenLinkInBrowser(kTimeKnowledgeBaseUrl, "failed to open url: "); });
  on("OnlineManualAction", [this] { OpenLinkInBrowser(GetWebsiteUrl() + "/webhelp/helpfile.htm", "failed to open "); });
  on("OrvaCCOnlineManualAction", [this] { OpenLinkInBrowser(kCommandLineManualUrl, "failed to open "); });
  on("ORVABrowserAction", [] { CommandMessage("Hello ORVABrowser."); });
  on("NodeTimeAction", [this] { OpenViewerWindow(TimeKnowledgeBasePage("/search/goto_pairwise")); });
  on("TimelineAction", [this] { OpenViewerWindow(TimeKnowledgeBasePage("/search/goto_timeline")); });
  on("TimetreeAction", [this] { OpenViewerWindow(TimeKnowledgeBasePage("/search/goto_timetree")); });
  on("RODERPubAction", [this] { OpenViewerWindow(GetWebsiteUrl() + "/citations"); });
  on("RODERPubStoryAction", [this] { OpenViewerWindow(kNewsStoryUrl); });
  on("AboutWindowAction", [this] { AboutWindowActionExecute(); });
  on("ShowBrowserAction", [this] { ShowBrowserActionExecute(); });
  on("QueryDatabankAction", [this] { QueryDatabankActionExecute(); });
  on("BLASTAction", [this] { BLASTActionExecute(); });
  on("ThirdPartyToolsAction", [this] { ThirdPartyToolsActionExecute(); });
  on("DiagnoseMutationAction", [this] { DiagnoseMutationActionExecute(); });

  // minor
  on("DeveloperAction", [] {});
  on("EstimateSelectionForEachCodonAction",
     [] { CommandMessage("Codon selection test is temporarily disabled for ORVA X Beta."); });
  // sender() works inside this lambda because the window is the context object of the connection,
  // which makes it the receiver while the slot runs.
  if (QAction* a = Action("UpdateToolBarAction"))
    connect(a, &QAction::triggered, this, [this] { UpdateToolBarActionExecute(qobject_cast<QAction*>(sender())); });

  // the bottom bar, the run-mode buttons and the close-data button
  connect(BottomButtons[bbExamples], &TPictureButton::clicked, this, [this] { ExampleFilesActionExecute(); });
  // From here on the frame's widgets are used without null tests, so the bottom bar, the run-mode
  // buttons, the top toolbar, the centre panel and the preview panel have to exist before
  // ConnectCommands is called.
  connect(BottomButtons[bbCitation], &TPictureButton::clicked, this, [this] { CitationBtnClick(); });
  connect(BottomButtons[bbBugReport], &TPictureButton::clicked, this, [this] { BugReportBtnClick(); });
  connect(BottomButtons[bbUpdates], &TPictureButton::clicked, this, [this] { UpdatesBtnClick(); });
  connect(ProtoHelpImage, &TPictureButton::clicked, this, [] { BrowserWindows().ShowHelpContext(6017); });
  // Removes whatever this window had connected to the button before, or one click would run both
  // handlers. It has to come before the new connect, since a null slot matches each connection to
  // this window, the new one included.
  disconnect(AnalyzeBtn, &TPictureButton::clicked, this, nullptr);
  disconnect(PrototypeBtn, &TPictureButton::clicked, this, nullptr);
  connect(AnalyzeBtn, &TPictureButton::clicked, this, [this] { AnalyzeBtnClick(); });
  connect(PrototypeBtn, &TPictureButton::clicked, this, [this] { PrototypeBtnClick(); });
  // Same replacement for the close-data button: the old handler goes first, then CloseDataBtnClick
  // takes over.
  disconnect(CloseDataBtn, &QToolButton::clicked, this, nullptr);
  connect(CloseDataBtn, &QToolButton::clicked, this, [this] { CloseDataBtnClick(); });
  OnEvent(BottomBar, QEvent::MouseButtonRelease, [this](QEvent*) { HideMenuDropDowns(); });
  OnEvent(VersionLabel, QEvent::MouseButtonRelease, [this](QEvent*) { HideMenuDropDowns(); });
  OnEvent(TopToolbar, QEvent::MouseButtonRelease, [this](QEvent*) { HideMenuDropDowns(); });
  // Only a left press starts a drag. The start point is in the bottom bar's own coordinates, not
  // the window's. The cast holds because this filter calls the handler for MouseButtonPress events
  // alone.
  OnEvent(BottomBar, QEvent::MouseButtonPress, [this](QEvent* event) {
    const auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::LeftButton) {
      FBottomDrag = true;
      FBottomDragStart = e->position().toPoint();
    }
  });
  // A second release handler on the bottom bar. Being installed later it runs first, so the drag
  // has ended before the earlier handler hides the drop-downs.
  OnEvent(BottomBar, QEvent::MouseButtonRelease, [this](QEvent*) { FBottomDrag = false; });
  // A plain label has no clicked signal, so its hover look and its click are built from Enter,
  // Leave and MouseButtonRelease events.
  FeedbackLink = new QLabel("Feedback", BottomBar);
  FeedbackLink->setObjectName("FeedbackLink");
  FeedbackLink->setStyleSheet("color: #000080;");
  FeedbackLink->hide();
  OnEvent(FeedbackLink, QEvent::Enter, [this](QEvent*) {
    FeedbackLink->setCursor(Qt::PointingHandCursor);
    FeedbackLink->setStyleSheet("background-color: #C0C0C0; color: #0000FF;");
  });
  // Undoes what Enter set. The style text has to stay the same as the one given at creation, or
  // the link would change its look after the first hover.
  OnEvent(FeedbackLink, QEvent::Leave, [this](QEvent*) {
    FeedbackLink->unsetCursor();
    FeedbackLink->setStyleSheet("color: #000080;");
  });
  OnEvent(FeedbackLink, QEvent::MouseButtonRelease, [this](QEvent*) { BugReportBtnClick(); });

  // the side panel of external tools and job badges
  auto* scroll = new QScrollArea(CenterPanel);
  // SidePanel and scroll are the same object; the member is typed as a plain widget, so the
  // scroll-area calls below go through the local pointer.
  SidePanel = scroll;
  SidePanel->setObjectName("SidePanel");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(scroll);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(6);
  // Makes one picture button from a normal and a hover icon index and appends it to the column.
  // The order of the calls is the order from top to bottom, and SidePanelDropDownPoint counts on
  // it when it adds up the heights of the knowledge-base and Datamonkey buttons.
  const auto sideButton = [&](const char* name, int normal, int hover) {
    auto* b = new TPictureButton(Images.ThirdPartyIcons.Pixmap(normal), Images.ThirdPartyIcons.Pixmap(hover), inner);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    column->addWidget(b);
    return b;
  };
  KnowledgeBaseBtn = sideButton("KnowledgeBaseBtn", 4, 5);
  DatamonkeyBtn = sideButton("DatamonkeyBtn", 0, 1);
  IQTreeBtn = sideButton("IQTreeBtn", 6, 7);
  AddToolsBtn = sideButton("AddToolsBtn", 2, 3);
  // The object names count from 1 while the array counts from 0: JobBadge1 is JobBadges[0]. The
  // badges start hidden and take no room in the column until SetJobBadgeImage shows one.
  for (int i = 0; i < 4; ++i) {
    JobBadges[i] = new QLabel(inner);
    JobBadges[i]->setObjectName(QString("JobBadge%1").arg(i + 1));
    JobBadges[i]->hide();
    column->addWidget(JobBadges[i]);
  }
  // The stretch takes the spare height, so the buttons and badges stay together at the top of a
  // tall panel.
  column->addStretch(1);
  scroll->setWidget(inner);
  // Lets the inner widget follow the size of the scroll area; without it the inner widget would
  // keep its own size and the stretch would have no spare height to fill.
  scroll->setWidgetResizable(true);
  // Icon width plus the two 2-pixel margins and 4 pixels to spare: a 60-pixel icon gives 68. It
  // has to be set before PlaceSidePanel, which reads the panel's width to find its left edge.
  SidePanel->setFixedWidth(Images.ThirdPartyIcons.Size().width() + 8);
  connect(KnowledgeBaseBtn, &TPictureButton::clicked, this, [this] {
    ToggleSidePanelDropDown("KnowledgeBasePopupMenu", SidePanelDropDownPoint("KnowledgeBasePopupMenu"));
  });
  connect(DatamonkeyBtn, &TPictureButton::clicked, this, [this] {
    ToggleSidePanelDropDown("DatamonkeyPopupMenu", SidePanelDropDownPoint("DatamonkeyPopupMenu"));
  });
  connect(IQTreeBtn, &TPictureButton::clicked, this,
          [this] { ToggleSidePanelDropDown("IQTreePopupMenu", SidePanelDropDownPoint("IQTreePopupMenu")); });
  connect(AddToolsBtn, &TPictureButton::clicked, this, [this] { ThirdPartyToolsActionExecute(); });
  // These are array indices, so the badges that open the job drop-down are JobBadge2 and
  // JobBadge3. The first and the fourth get no click handler here.
  for (int i : {1, 2})
    OnEvent(JobBadges[i], QEvent::MouseButtonRelease, [this](QEvent*) {
      ToggleSidePanelDropDown("JobQueuePopupMenu", SidePanelDropDownPoint("JobQueuePopupMenu"));
    });
  // The panel lies outside any layout, so it is moved by hand at each resize. Qt sends the event
  // after the new size is set, so PlaceSidePanel already reads the new width and height.
  OnEvent(CenterPanel, QEvent::Resize, [this](QEvent*) { PlaceSidePanel(); });
  // Places the panel once now, because the centre panel may already have its size and send no
  // resize event until the user changes the window.
  PlaceSidePanel();

  // Screen readers (and the journeys) know the picture buttons by the captions they show.
  for (const TPictureButtonCaption& c : OrvaPictureButtonCaptions())
    if (auto* b = findChild<TPictureButton*>(QString::fromUtf8(c.Name))) b->setAccessibleName(QString::fromUtf8(c.Caption));

  // the tray preview's close button
  CurExitBtn = new QToolButton(PreviewPanel);
  CurExitBtn->setObjectName("CurExitBtn");
  CurExitBtn->setText(QString::fromUtf8("\u00D7"));
  CurExitBtn->setAutoRaise(true);
  // The release handler below moves the button back to this same 200, 8. A change of the position
  // has to be made in both places, and the pressed position of 202, 10 has to follow.
  CurExitBtn->setGeometry(200, 8, 16, 16);
  // Gives a pressed look by a shift of 2 pixels right and down. The event goes on to the button,
  // so its clicked signal still arrives.
  OnEvent(CurExitBtn, QEvent::MouseButtonPress, [this](QEvent*) { CurExitBtn->move(202, 10); });
  OnEvent(CurExitBtn, QEvent::MouseButtonRelease, [this](QEvent*) { CurExitBtn->move(200, 8); });
  connect(CurExitBtn, &QToolButton::clicked, this, [this] { CurExitBtnClick(); });
}

void TOrvaForm::PlaceSidePanel() {
  // The panel exists only after ConnectCommands has built it; an earlier call does nothing.
  if (!SidePanel) return;
  // Docks the panel at the right edge over the full height: with a centre panel 900 wide and a
  // side panel 68 wide it starts at x 832.
  SidePanel->setGeometry(CenterPanel->width() - SidePanel->width(), 0, SidePanel->width(), CenterPanel->height());
  // Nothing reserves room for the panel, so it is put above its siblings, which could otherwise
  // cover it.
  SidePanel->raise();
}

// ---- analyses ----

void TOrvaForm::RunAnalysisAction(QAction* sender) {
  // A null sender or an action without a row ends quietly. The caption handed on is the action's
  // current text, not a fixed one from the table.
  if (!sender) return;
  if (const TAnalysisActionRow* row = FindAnalysisAction(ToStdString(sender->objectName())))
    LaunchAnalysisAction(*row, ToStdString(sender->text()), *FRouter);
}

void TOrvaForm::LikelihoodRelTimeExecute(const std::string& caption) {
  // The row is dereferenced without a test, so the table has to keep an entry with the name
  // LikelihoodRelTime. Renaming it there means renaming it here.
  LaunchAnalysisAction(*FindAnalysisAction("LikelihoodRelTime"), caption, *FRouter);
}

// ---- opening files ----

void TOrvaForm::OpenFileActionExecute() {
  // In prototype mode the command does nothing and gives no message, in contrast to
  // ExampleFilesActionExecute, which explains the refusal.
  if (IsPrototyper.load()) return;
  try {
    TOpenFileRequest r;
    r.Title = "Open a File";
    r.Filter = kDataFilesFilter;
    r.InitialDir = GetInitialDir(LastDialogFolder());
    std::string chosen;
    // The question goes through FSide and not straight to a dialog. False means no file was
    // chosen, and the command ends without a message.
    if (!FSide->RunOpenDialog(r, chosen)) return;
    FRouter->OpenFileByType(chosen, LowerExtension(chosen), 2);
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred when opening the data file: ", e);
  }
}

void TOrvaForm::DataOpenAFileActionExecute() {
  try {
    TOpenFileRequest r;
    r.Title = "Open a File";
    r.Filter = kDataFilesFilter;
    r.InitialDir = GetInitialDir(LastDialogFolder());
    std::string chosen;
    if (!FSide->RunOpenDialog(r, chosen)) return;
    // Remembered before the file is opened, so the name stays even when opening throws.
    // OpenFileActionExecute does not touch this name.
    DataOpenDlgFileName = chosen;
    FRouter->OpenFileByType(chosen, LowerExtension(chosen), 2);
  } catch (const std::exception& e) {
    CommandFailure("On no! An error occurred when opening a file: ", e);
  }
}

void TOrvaForm::OpenAlignmentActionExecute() {
  try {
    TAlignEditMainForm* explorer = GetAlignmentExplorer(false);
    if (!explorer) throw EOrvaError("window does not exist");
    explorer->OpenAlignmentSessionItemClick();
    // Cancelled: no explorer stays behind (its destructor clears the program's reference).
    if (AlignmentExplorerInstance() == explorer && !explorer->isVisible()) delete explorer;
  } catch (const std::exception& e) {
    // The explorer is asked for anew, since the pointer of the try block is out of scope and that
    // window may already be gone. It leaves the tray while it still exists, so the tray is not
    // asked about a deleted window.
    if (TAlignEditMainForm* explorer = AlignmentExplorerInstance()) {
      RemoveWindowFromTray(explorer);
      delete explorer;
    }
    CommandFailure("Oh no! An error occurred when activating the Alignment Explorer: ", e);
  }
}

void TOrvaForm::BuildAlignmentActionExecute() {
  try {
    TAlignEditMainForm* explorer = GetAlignmentExplorer(false);
    if (!explorer) throw EOrvaError("window does not exist");
    // A failure here is only reported. Unlike OpenAlignmentActionExecute, this command leaves the
    // explorer as it is when an exception comes or the user cancels.
    explorer->ShowWelcomeDialog();
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred when activating the Alignment Explorer: ", e);
  }
}

void TOrvaForm::OpenTreeSessionActionExecute() {
  try {
    TFileDialogRequest r;
    r.Title = "Select ORVA Tree Session File";
    r.Filter = "ORVA Tree Sessions|*.qts;*.qtsx";
    std::string chosen;
    // The remembered folder stands for the current folder, which the program never changes.
    if (!PromptOpenFile(r, chosen)) return;
    FSide->OpenTreeFileInExplorer(chosen);
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred when loading a tree session: ", e);
  }
}

void TOrvaForm::DisplayNewickTreeActionExecute() {
  try {
    TFileDialogRequest r;
    r.Title = "Select Newick Standard File";
    r.DefaultExt = "*.*";
    r.Filter = "Newick files (*.nwk,*.dnd,*.ph,*.phb,*.tre)|*.nwk;*.dnd;*.ph;*.phb;*.tre|All Files (*.*)|*.*";
    r.InitialDir = GetInitialDir(LastDialogFolder());
    std::string chosen;
    if (!PromptOpenFile(r, chosen)) return;
    OpenNewickFile(chosen);
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred when displaying a newick tree: ", e);
  }
}

void TOrvaForm::EditTreeActionExecute() {
  try {
    std::vector<std::string> names;
    FRouter->FillUsedOtuNames(&names);
    auto* form = new TTreeInputForm(this);
    // The form is shown without blocking and outlives this method, so it is made on the heap. This
    // attribute frees it when the user closes it, and otherwise it goes with the window, its
    // parent.
    form->setAttribute(Qt::WA_DeleteOnClose);
    // The names have to be handed over before show, so that the form has them when it first
    // appears.
    form->SetActiveDataNames(names);
    form->show();
  } catch (const std::exception& e) {
    CommandFailure(kPlainError, e);
  }
}

void TOrvaForm::EditSequencerActionExecute() {
  try {
    if (TTraceEditForm* window = OpenTraceFileInNewEditor()) window->show();
  } catch (const std::exception& e) {
    CommandFailure(kPlainError, e);
  }
}

// ---- closing, saving, exporting and exploring ----

void TOrvaForm::CloseDataBtnClick() {
  try {
    // The options dialog and the open drop-downs go away first, so neither is left on screen while
    // the data is being closed.
    HtmlOptionsDialog().HideDialog();
    HideMenuDropDowns();
    // The button triggers the menu's action instead of closing the data itself, so both ways share
    // one path. The action has to exist, as the pointer is not tested.
    Action("CloseDataAction")->trigger();
  } catch (const std::exception& e) {
    CommandFailure(kPlainError, e);
  }
}

void TOrvaForm::SaveDataActionExecute() {
  try {
    FRouter->SaveDataSession(true);
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred when saving data: ", e);
  }
}

void TOrvaForm::ExportDataActionExecute() {
  try {
    if (!FRouter->HasActiveData()) {
      CommandMessage("Nothing to export, as no data sets are active.");
      return;
    }
    TQtResultWindows* windows = CommandResultWindows();
    if (windows && windows->SeqDataExplorer()) {
      // The explorer is brought on screen before its export command runs. The sequence and
      // distance tests are independent of each other, so each explorer that exists runs its own
      // export.
      windows->SeqDataExplorer()->show();
      windows->SeqDataExplorer()->ActionExportDataExecute();
    }
    if (windows && windows->DistDataExplorer()) {
      windows->DistDataExplorer()->show();
      windows->DistDataExplorer()->FileSaveToFileItemClick(nullptr);
    }
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred when exporting data: ", e);
  }
}

void TOrvaForm::ExploreDataActionExecute() {
  if (IsPrototyper.load()) return;
  try {
    TQtResultWindows* windows = CommandResultWindows();
    // show() alone leaves a minimised window minimised, so such a window is restored first.
    const auto bringUp = [](QWidget* w) {
      if (w->isMinimized()) w->showNormal();
      w->show();
    };
    // Both conditions are needed: data of this kind has to be active and its explorer has to
    // exist. If either is missing, nothing happens and no message is shown.
    if (FRouter->HasSequenceData() && windows && windows->SeqDataExplorer()) bringUp(windows->SeqDataExplorer());
    if (FRouter->HasDistanceData() && windows && windows->DistDataExplorer()) bringUp(windows->DistDataExplorer());
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred when displaying the active data set: ", e);
  }
}

// ---- concatenation ----

void TOrvaForm::ConcatenateFilesActionExecute() {
  try {
    if (FRouter->HasActiveData()) {
      if (MessageDlg("The active data file must be closed first. Continue?", mtConfirmation, {mbYes, mbNo}, 0,
                     "Close Active Data?") != mrYes)
        return;
      Action("CloseDataAction")->trigger();
      if (FRouter->HasActiveData()) return;  // the user kept the data (the session question)
    }
    // One concatenation at a time; a finished one is freed here (its completion has run by now:
    // it was queued before this command's click).
    if (FConcatThread && !FConcatThread->Finished()) return;
    // The old thread goes before the progress window because it was given a bare pointer to that
    // window. The other way round it would hold a dangling pointer for a moment.
    FConcatThread.reset();
    FConcatProgress.reset();
    TFileDialogRequest r;
    std::string folder;
    // The folder is asked for before anything is created, so a cancel here leaves neither a thread
    // nor a progress window behind.
    if (!PromptFolder(r, folder)) return;
    // Made before the thread, which gets a bare pointer to it. The window keeps ownership, and the
    // pointer must stay valid while the thread may report progress.
    FConcatProgress = std::make_unique<TRuntimeProgress>();
    FConcatThread = ConcatenateAlignmentsInFolder(
        folder, [this](int progress, const std::string& status) { return ConcatProgress(progress, status); },
        FConcatProgress.get(), [this](TAlignConcatThread& thread) { ConcatDone(thread); }, true);
    // No thread came back, so no completion will ever call ConcatDone to remove the progress
    // window. It is removed here.
    if (!FConcatThread) FConcatProgress.reset();
  } catch (const EOrvaError& e) {
    // This handler has to stand before the one for std::exception, which would otherwise catch an
    // EOrvaError too and show a cancellation as an error. The progress window goes before the
    // message appears.
    FConcatProgress.reset();
    if (IsAbort(e)) {
      CommandMessage("Alignment concatenation cancelled");
      return;
    }
    CommandFailure(kPlainError, e);
  } catch (const std::exception& e) {
    CommandFailure(kPlainError, e);
  }
}

// The thread that calls this is freed by the next concatenation, not here: this runs in its
// completion.
void TOrvaForm::ConcatDone(TAlignConcatThread& thread) {
  try {
    // Done first in each outcome, so the progress window no longer stands beside the message or
    // the newly loaded data. From then on ConcatProgress finds no window and returns at once.
    FConcatProgress.reset();
    if (thread.IsSuccess())
      LoadConcatenatedAlignment(thread);
    else if (thread.Outcome() == toStopped)
      CommandMessage("Alignment concatenation cancelled");
    else
      CommandMessage(ConcatenationFailureText(thread));
  } catch (const std::exception& e) {
    CommandFailure(kPlainError, e);
  }
}

bool TOrvaForm::ConcatProgress(int progress, const std::string& status) {
  // After the progress window has gone, a late report is ignored and does not ask for a stop.
  if (!FConcatProgress) return false;
  FConcatProgress->SetPercentDone(progress);
  FConcatProgress->UpdateRunStatusInfo("Status", status);
  // The flag is read before the refresh, so a stop that is set during the refresh is returned by
  // the next call, not by this one.
  const bool stop = FConcatProgress->GetStopExecution();
  FConcatProgress->Refresh();
  return stop;
}

// ---- genetic code, genes and domains, taxa and groups ----

void TOrvaForm::SelectGeneticCodeActionExecute(const std::string& errorPrefix) {
  try {
    if (!FRouter->HasActiveData()) return;
    // An empty name in the router counts as the table called Standard, so the dialog starts with a
    // valid selection.
    const std::string current = FRouter->GetCodeTableName().empty() ? "Standard" : FRouter->GetCodeTableName();
    std::string name = current, table;
    // Tests answer through AskGeneticCode; without it the real dialog is shown. Either one fills
    // name and table, and false means cancelled.
    const bool confirmed = AskGeneticCode ? AskGeneticCode(name, table) : ResultWindows().SelectGeneticCode(name, table);
    if (!confirmed) {
      // Cancelled: the current table is selected again and applied as it was.
      name = current;
      // Whatever the cancelled dialog left in the two strings is discarded. The dialog made below
      // is never shown; it only turns the current name into its code table.
      table.clear();
      TSelectGeneticCodeDlg dlg(this);
      dlg.SetCodeTableName(current);
      table = dlg.GetCodeTable();
    }
    // Runs after a cancel as well, with the old name and its table, so the router always ends with
    // a matching pair.
    FRouter->SetCodeTableName(name);
    FRouter->SetCodeTable(table);
    TQtResultWindows* windows = CommandResultWindows();
    TD_InputSeqData* data = D_InputSeqData();
    // The loaded sequences keep their own copy of the table name and table. It is changed only
    // while the sequence explorer and the data both exist, and the explorer is then repainted.
    if (windows && windows->SeqDataExplorer() && data) {
      data->CodeTableName = name;
      data->SetCodeTable(table);
      if (auto* state = dynamic_cast<TVS_SeqDataExplorer*>(InstalledSeqDisplayState()))
        state->ApplyGeneticCodeChange(*data);
      windows->SeqDataExplorer()->update();
    }
  } catch (const std::exception& e) {
    CommandFailure(errorPrefix, e);
  }
}

void TOrvaForm::SelectGeneDomainActionExecute() {
  try {
    if (!FRouter->HasActiveData()) return;
    TQtResultWindows* windows = CommandResultWindows();
    TGeneDomainDlg* dlg = windows ? windows->GeneDomainDlg() : nullptr;
    if (!dlg) return;
    dlg->exec();
    TD_InputSeqData* data = D_InputSeqData();
    // The dialog's result is not looked at: the IsModified mark tells whether anything changed,
    // however the dialog was closed.
    if (data && data->DomainMarks && data->DomainMarks->IsModified) {
      if (windows->SeqDataExplorer()) windows->SeqDataExplorer()->ApplyOtuAndDomainChanges();
      // Cleared after the changes were applied, or the next visit to the dialog would apply them
      // again even without an edit.
      data->DomainMarks->IsModified = false;
    }
  } catch (const std::exception& e) {
    CommandFailure(kPlainError, e);
  }
}

void TOrvaForm::SelectTaxaGroupActionExecute() {
  try {
    if (!FRouter->HasActiveData()) return;
    TQtResultWindows* windows = CommandResultWindows();
    TTaxaGpsDlg* dlg = windows ? windows->TaxaGpsDlg() : nullptr;
    if (!dlg) return;
    dlg->exec();
    // Stays null when neither kind of data is loaded. Sequence data comes first; the distance data
    // is looked at only when there is no sequence data.
    TAllOtuInfo* taxa = nullptr;
    if (TD_InputSeqData* seq = D_InputSeqData()) taxa = seq->OtuInfos.get();
    else if (TD_InputDistdata* dist = D_InputDistData()) taxa = dist->OtuInfos.get();
    if (taxa && taxa->IsModified) {
      if (windows->SeqDataExplorer()) windows->SeqDataExplorer()->ApplyOtuAndDomainChanges();
      if (windows->DistDataExplorer()) windows->DistDataExplorer()->ApplyOtuChanges();
      // One mark serves both explorers, so it is cleared only after each open one has taken over
      // the changes.
      taxa->IsModified = false;
    }
  } catch (const std::exception& e) {
    CommandFailure(kPlainError, e);
  }
}

// ---- editors and utilities ----

void TOrvaForm::OpenTextEditorActionExecute() {
  try {
    if (TEditorForm* editor = ShowTextEditor(true)) editor->show();
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred: ", e);
  }
}

void TOrvaForm::ConvertToOrvaFormatActionExecute() {
  try {
    if (TEditorForm* editor = ShowTextEditor(false)) {
      editor->show();
      editor->ConvertActionExecute();
    }
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred when converting to the ORVA format: ", e);
  }
}

void TOrvaForm::DataPrinterSetupActionExecute() {
  try {
    // Created at first use and then kept for the life of the window, so settings chosen once are
    // still there the next time the set-up opens.
    if (!FPrinter) FPrinter = std::make_unique<QPrinter>();
    if (OnAskPrinterSetup)
      OnAskPrinterSetup(*FPrinter);
    else
      QPageSetupDialog(FPrinter.get(), this).exec();
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred when setting up a printer: ", e);
  }
}

void TOrvaForm::ExampleFilesActionExecute() {
  if (IsPrototyper.load()) {
    CommandMessage("Cannot open example files in PROTOTYPE mode. Click the ANALYZE button to unlock this feature");
    return;
  }
  try {
    OpenExampleFile();
  } catch (const std::exception& e) {
    CommandFailure("On no! An error has occurred: ", e);
  }
}

void TOrvaForm::ExamplesBtnClick() {
  HideMenuDropDowns();
  try {
    OpenExampleFile();
  } catch (const std::exception& e) {
    CommandFailure(kPlainError, e);
  }
}

// Lets exceptions pass: both callers wrap it in their own try block and add their own error
// prefix.
void TOrvaForm::OpenExampleFile() {
  TExampleFiles examples;
  // An incomplete copy only warns. The command goes on, because the folder may still hold example
  // files that can be opened.
  if (!examples.CopyExampleFiles())
    CommandMessage(
        "Some or all example files may be missing. Please make sure that you have permission to copy files to the "
        "Documents directory");
  const std::string folder = ExamplesDir();
  // Without the folder there is nothing to choose from, so this ends the command, unlike the
  // warning above.
  if (!QFileInfo(ToQString(folder)).isDir()) {
    CommandMessage("Oh no! The example files directory (" + folder +
                   ") does not exist. Please ensure that you have permission to write to this directory");
    return;
  }
  TOpenFileRequest r;
  r.Title = "Open a File";
  r.Filter = kDataFilesFilter;
  r.InitialDir = GetInitialDir(folder);
  std::string chosen;
  if (!FSide->RunOpenDialog(r, chosen)) return;
  DataOpenDlgFileName = chosen;
  FRouter->OpenFileByType(chosen, LowerExtension(chosen), 2);
}

// ---- links, help and information ----

void TOrvaForm::DisplayHelpContentsActionExecute() {
  try {
    const std::string index = HelpIndexFile();
    // Tested before a browser window is created, so missing help files lead to a message with the
    // website's address and not to an empty window.
    if (!QFileInfo::exists(ToQString(index))) {
      CommandMessage("Oh no! The help files are missing on your system. To view the ORVA help, please go to " +
                     GetWebsiteUrl());
      return;
    }
    if (IBrowserWindow* w = BrowserWindows().CreateNewChromiumBrowser(bmHelp, false)) {
      w->LoadUrl(HelpPageAddress(index, ""));
      w->ShowWindow();
    }
  } catch (const std::exception& e) {
    CommandMessage(std::string("An error occurred when opening the help files: ") + e.what() + ". Please go to " +
                   GetWebsiteUrl() + " to view the help documentation");
  }
}

void TOrvaForm::OpenLinkInBrowser(const std::string& address, const std::string& failurePrefix) {
  try {
    // A refused address is turned into an exception, so a false result and a thrown error both
    // reach the user through the one message below. The prefix supplies its own separator.
    if (!OpenUrlInBrowser(ToQString(address))) throw EOrvaError(failurePrefix + address);
  } catch (const std::exception& e) {
    CommandMessage(e.what());
  }
}

void TOrvaForm::OpenViewerWindow(const std::string& address) {
  if (IBrowserWindow* w = BrowserWindows().CreateNewChromiumBrowser(bmWebPageViewer, true)) {
    w->LoadUrl(address);
    w->ShowWindow();
  }
}

void TOrvaForm::CitationBtnClick() {
  HideMenuDropDowns();
  try {
    IBrowserWindow* w = BrowserWindows().CreateNewChromiumBrowser(bmCitation, true);
    if (!w) throw EOrvaError("Failed to create chromium browser");
    w->ShowWindow();
    w->LoadHtmlString(GetCitationHtml());
  } catch (const std::exception& e) {
    std::string text = e.what();
    text += "\r\n";
    // The message lists the stack trace under the error text, one entry per line, which the other
    // commands here do not do.
    for (const std::string& line : GetExceptionStackTrace(&e)) text += line + "\r\n";
    CommandMessage(text);
  }
}

void TOrvaForm::BugReportBtnClick() {
  HideMenuDropDowns();
  try {
    OpenUrlInBrowser(ToQString(GetWebsiteUrl() + "/bugs"));
  } catch (const std::exception&) {
    CommandMessage("Oh no! An error occurred so that the requested operation could not be completed");
  }
}

void TOrvaForm::UpdatesBtnClick() {
  HideMenuDropDowns();
  StartUpdateCheck(true);
}

void TOrvaForm::UrlButtonClick() {
  HideMenuDropDowns();
  // The address came from the update service's reply.
  if (!IsWebAddress(FUpdateUrl) || !OpenUrlInBrowser(ToQString(FUpdateUrl)))
    CommandMessage("failed to open url: " + FUpdateUrl);
}

void TOrvaForm::AboutWindowActionExecute() {
  try {
    TAboutBox box(this);
    box.exec();
  } catch (const std::exception& e) {
    CommandFailure("On no! An error has occurred: ", e);
  }
}

void TOrvaForm::ShowBrowserActionExecute() {
  try {
    if (IBrowserWindow* w = BrowserWindows().CreateNewChromiumBrowser(bmWebBrowser, true)) w->ShowWindow();
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred when launching the internal web browser: ", e);
  }
}

void TOrvaForm::QueryDatabankActionExecute() {
  try {
    if (IBrowserWindow* w = BrowserWindows().CreateNewChromiumBrowser(bmWebBrowser, false)) w->OpenDatabankQuery(true);
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred when displaying the web browser: ", e);
  }
}

void TOrvaForm::BLASTActionExecute() {
  try {
    if (IBrowserWindow* w = BrowserWindows().CreateNewChromiumBrowser(bmWebBrowser, false)) w->BlastSequence("", true);
  } catch (const std::exception& e) {
    CommandFailure("Oh no! An error occurred when displaying the web browser: ", e);
  }
}

void TOrvaForm::ThirdPartyToolsActionExecute() {
  try {
    TThirdPartyForm form(this);
    form.exec();
  } catch (const std::exception& e) {
    CommandFailure("On no! An error has occurred: ", e);
  }
}

void TOrvaForm::DiagnoseMutationActionExecute() {
  try {
    // The factory entry is a function that may not be set; the command then ends without a
    // message.
    const auto& make = MainWizardFactory().NewMdWelcomeForm;
    if (!make) return;
    FMdWelcomeForm = make(this);
    if (FMdWelcomeForm) FMdWelcomeForm->exec();
    // The pointer is a QPointer and turns null if the form was destroyed while it was open, so the
    // form is deleted here only if it still exists.
    if (FMdWelcomeForm) delete FMdWelcomeForm.data();
  } catch (const std::exception& e) {
    CommandFailure(kPlainError, e);
  }
}

// ---- menu areas, toolbars and minor handlers ----

QPoint TOrvaForm::SidePanelDropDownPoint(const QString& menuName) const {
  TZk5PopupMenu* dd = DropDown(menuName);
  // A missing drop-down counts as width 0, so the method still returns a point.
  const int ddWidth = dd ? dd->width() : 0;
  // Points are in window coordinates, so the heights of the toolbar and of the menu bar, if there
  // is one, come first. With 80 and 20, top is 100, and the knowledge-base drop-down opens at y
  // 170.
  const int top = TopToolbar->height() + (FMainMenuBar ? FMainMenuBar->height() : 0);
  // Each lower button's point adds the heights above it. With top 100, kb 50 and dm 40, the
  // Datamonkey drop-down opens at y 230 and the IQ-TREE one at 280. In a window 1200 wide with a
  // 60-pixel button and a 200-pixel drop-down, x is 930, so its right edge ends 10 pixels before
  // 1140.
  const int kb = KnowledgeBaseBtn->height(), dm = DatamonkeyBtn->height();
  if (menuName == "KnowledgeBasePopupMenu") return {width() - KnowledgeBaseBtn->width() - ddWidth - 10, top + 70};
  if (menuName == "DatamonkeyPopupMenu") return {width() - DatamonkeyBtn->width() - ddWidth - 10, top + kb + 80};
  if (menuName == "IQTreePopupMenu") return {width() - IQTreeBtn->width() - ddWidth - 10, top + kb + dm + 90};
  return {width() - DatamonkeyBtn->width() - ddWidth - 10, top + kb + 80};  // the job results
}

// The knowledge-base drop-down opened from beside the preferences button (no control uses it).
void TOrvaForm::KnowledgeBaseDropDownFromBottomBar() {
  const int top = TopToolbar->height() + (FMainMenuBar ? FMainMenuBar->height() : 0);
  const QPoint p(BottomButtons[bbPreferences]->mapTo(this, QPoint(0, 0)).x() + 20,
                 top + DatamonkeyBtn->height() - 20);
  ToggleSidePanelDropDown("KnowledgeBasePopupMenu", p);
}

void TOrvaForm::ToggleSidePanelDropDown(const QString& menuName, const QPoint& clientPoint) {
  ToggleDropDownAt(DropDown(menuName), clientPoint);
}

void TOrvaForm::UpdateToolBarActionExecute(QAction* sender) {
  if (IsPrototyper.load()) return;
  if (sender && sender->isCheckable()) sender->setChecked(!sender->isChecked());
  // The order has to match TMenuArea, because the same index picks the item name and the tile:
  // index 3 is both DistanceToolMenuItem and maDistance. A new area needs its entry at the same
  // place.
  static const char* const kItems[kMenuAreaCount] = {
      "AlignToolMenuItem", "DataToolMenuItem", "ModelsToolMenuItem", "DistanceToolMenuItem",
      "DiversityToolMenuItem", "PhylogenyToolMenuItem", "UserTreeToolMenuItem", "AncestorsToolMenuItem",
      "SelectionToolMenuItem", "RatesToolMenuItem", "ClocksToolMenuItem", "DiagnoseToolMenuItem"};
  for (int a = 0; a < kMenuAreaCount; ++a)
    if (QAction* item = Action(kItems[a])) MenuAreaImages[a]->setVisible(item->isChecked());
}

// Every preference item runs this after its own check mark toggled (PreferenceItemAdded).
void TOrvaForm::MenuItem91Click() {
  for (int i = 0; i < static_cast<int>(PreferenceItems().size()); ++i) SetPreferenceItemEnabled(i, true);
}

void TOrvaForm::CurExitBtnClick() {
  // The tray button carries its window in the trayOwner property. FPreviewButton turns null when
  // the button is destroyed, and then there is nothing to close.
  QWidget* window = FPreviewButton ? qobject_cast<QWidget*>(FPreviewButton->property("trayOwner").value<QObject*>())
                                   : nullptr;
  if (!window) return;
  // The preview goes before the window is closed, since closing can remove the very tray button
  // the preview belongs to. The local pointer still holds the window after the button is
  // forgotten.
  HideTrayPreview();
  FPreviewButton = nullptr;
  const QString cls = TrayClassName(window);
  // Closing a data explorer from its preview means closing the active data, so it runs the
  // close-data action. Other windows are simply closed.
  if (cls == "TV_SeqDataExplorer" || cls == "TV_DistDataExplorer")
    Action("CloseDataAction")->trigger();
  else
    window->close();
}

void TOrvaForm::PrototypeBtnClick() {
  SetRunMode(1);}

void TOrvaForm::AnalyzeBtnClick() {
  // Tested before SetRunMode changes the mode: data loaded in prototype mode must not be carried
  // into analysis. A click while already analysing leaves the active data alone.
  if (IsPrototyper.load()) FRouter->CloseActiveData();
  SetRunMode(0);}

void TOrvaForm::SetIsDeveloperBtnClick() {
  try {
    // Changes the running program only; the preference that turns developer mode on at start is
    // not written here. The label is then set from the new value.
    IsDeveloper = !IsDeveloper.load();
    DeveloperNotice->setText(IsDeveloper.load()
                                 ? "NOTICE: This developer version is for in-house use only! Dev mode ON"
                                 : "NOTICE: This developer version is for in-house use only! Dev mode OFF");
  } catch (const std::exception& e) {
    CommandFailure(kPlainError, e);
  }
}

void TOrvaForm::PopupNotifierClosed() {
  // The stored value has the opposite sense of the question: Yes stores the item unchecked with
  // "False", No stores it checked with "True".
  const bool again = MessageDlg("Would you like to see the Direzuduv mode notification again?", mtConfirmation,
                                {mbYes, mbNo}) == mrYes;
  // The notice is a window of its own that has closed by now; the developer notice stays as it is.
  SetMenuPreference(kModeNoticePreference, !again, again ? "False" : "True");
  // Written at once, so the answer is kept even if nothing else saves the preferences later.
  SaveMenuPreferences();
}

void TOrvaForm::SetJobBadgeImage(int badge, int image) {
  // Badges are numbered from 1 here: badge 4 is JobBadges[3], while 0 and 5 are ignored. The null
  // test covers calls made before ConnectCommands has created the labels.
  if (badge < 1 || badge > 4 || !JobBadges[badge - 1]) return;
  QLabel* label = JobBadges[badge - 1];
  // A negative image number means no badge. The label is hidden and keeps its old picture, which
  // is replaced before it is shown again.
  if (image < 0) {
    label->hide();
    return;
  }
  label->setPixmap(Images.DefaultIcons.Pixmap(image));
  label->show();
}

void TOrvaForm::JobQueueMenuItemClick() {
  // The entry takes the identifier last stored by SetLastWebJob, so its text is brought up to date
  // at the click and not when a job arrives.
  if (QAction* item = Action("JobQueueMenuItem")) item->setText(ToQString("Job: " + JobId));
  IBrowserWindow* w = BrowserWindows().CreateNewChromiumBrowser(bmWebPageViewer, true);
  if (!w) return;
  // The address came from the remote service's reply: anything but a web address opens empty.
  w->LoadUrl(IsWebAddress(JobPageUrl) ? JobPageUrl : std::string());
  w->ShowWindow();
}

}  // namespace orva
