// The caption panel and the caption windows with scripted browsers: copy (and the blank caption
// that is not reloaded), save to a text file and its failure, print, zoom, undock, dock, hide, a
// closed caption window that is made again, the window a tab change reaches, and the debug pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/IBrowserWindows.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TCaptionBrowser.h"
#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {
namespace {

// Drives a real TTreeViewForm through its action list and reads the outcome from fakes that record
// what they are asked to do. The fixture installs the browser factories before the form is
// constructed, so the form's caption browser is the fake one. SetUp then loads a tree, shows the
// panel and checks the dock action. Each caption test calls Show, triggers actions and compares
// counts, last loads and dialog texts. The fake browser calls its done callbacks inside the call,
// so results can be checked straight after trigger().
const std::string kCaptionTree = std::string(ORVA_TEST_DATA_DIR) + "/treeexplorer/woodmouse_nj.nwk";

// The docked browser: shows the HTML as rich text and copies its plain text.
class TFakeCaptionBrowser : public TCaptionBrowser {
 public:
  explicit TFakeCaptionBrowser(QWidget* parent) : TCaptionBrowser(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    View = new QTextBrowser(this);
    layout->addWidget(View);
  }
  // A reload after a copy is recorded like a first load, so tests tell the two apart by the number
  // of entries.
  void LoadHtml(const std::string& html) override {
    Loads.push_back(html);
    View->setHtml(QString::fromStdString(html));
  }
  // toPlainText drops the tags and decodes entities, so "&amp;amp;" in the caption reaches the
  // clipboard as "&amp;". Calling done at once makes the caller's follow-up, such as the reload or
  // the text file, finish before trigger() returns.
  void SelectAllAndCopy(std::function<void()> done) override {
    ++Copies;
    QApplication::clipboard()->setText(View->toPlainText());
    done();
  }
  // Nothing is rendered and no file is written. The output name proves that the printer set up in
  // OnAskPrinter arrived here, and PrintOk lets a test stage a failure.
  void PrintPage(QPrinter& printer, std::function<void(bool)> done) override {
    Printed = printer.outputFileName().toStdString();
    done(PrintOk);
  }
  // A flag set by the test decides this, so what ActionCopy copies does not depend on the
  // platform's real keyboard focus.
  bool BrowserHasFocus() const override { return Focused; }

  QTextBrowser* View = nullptr;
  std::vector<std::string> Loads;
  int Copies = 0;
  std::string Printed;
  bool PrintOk = true, Focused = false;
};

class TFakeCaptionWindow : public QMainWindow, public IBrowserWindow {
 public:
  explicit TFakeCaptionWindow(QWidget* owner) : QMainWindow(owner) {}
  void LoadHtmlString(const std::string& html) override { Loads.push_back(html); }
  void LoadUrl(const std::string&) override {}
  void SetMatrixExport(std::unique_ptr<IResultExport>) override {}
  void ShowWindow() override { show(); }
  void OpenDatabankQuery(bool) override {}
  void BlastSequence(const std::string&, bool) override {}
  std::vector<std::string> Loads;
};

struct TCaptionFactories {
  TCaptionFactories() {
    // The pointer is kept for the tests only; the parent widget owns the browser and deletes it.
    SetCaptionBrowserFactory([this](QWidget* parent) { return Docked = new TFakeCaptionBrowser(parent); });
    SetCaptionWindowFactory([this](QWidget* owner) {
      auto* w = new TFakeCaptionWindow(owner);
      // A widget with a parent is a separate top-level window only with this flag; the owner still
      // deletes it.
      w->setWindowFlag(Qt::Window);
      Windows.push_back(w);
      // One object is both the widget and the browser interface, so it fills both members.
      return TCaptionWindowRef{w, w};
    });
  }
  ~TCaptionFactories() {
    // The installed lambdas capture this object, so they are removed before it goes; a form made
    // by a later test would otherwise call into a destroyed one.
    SetCaptionBrowserFactory({});
    SetCaptionWindowFactory({});
  }
  TFakeCaptionBrowser* Docked = nullptr;
  // Entries are appended and never removed: the size counts the windows ever made, not the ones
  // still open.
  std::vector<TFakeCaptionWindow*> Windows;
};

class TreeCaptionPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    W.resize(800, 700);
    W.show();
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a loaded
    // tree.
    ASSERT_TRUE(W.ImportNewickFile(kCaptionTree));
    ASSERT_EQ(W.CaptionBrowser(), Views.Docked);
    // A Newick file brings no caption: the panel is shown as a result would show it.
    W.CaptionPanel()->show();
    // setChecked emits toggled but not triggered, so this sets the starting state without going
    // through a user's click.
    W.TreeActionList()->CaptionDockInTEAction->setChecked(true);
  }
  // The two calls together load the docked browser once, which the first test's count of 1 relies
  // on.
  void Show(const std::string& html) {
    W.SetCaptionHtml(html);
    W.ShowCaptionHtml(html);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> r;
    for (const auto& m : Dialogs.Shown) r.push_back(m.Text);
    return r;
  }

  // Members are built in this order and destroyed in reverse. W must stay last, so that the
  // profile, the fakes and the factories exist before the form and outlive it.
  testing::ScopedTempProfile Profile;
  testing::FakeUserDialogs Dialogs;
  testing::FakeResultWindows Editors;
  TCaptionFactories Views;
  QTemporaryDir Dir;
  TTreeViewForm W;
};

const char* const kCaption =
    "<html><body><p><b>Evolutionary relationships of taxa.</b> The evolutionary history was inferred by using the "
    "Neighbor-Joining method.</p><p>Second paragraph &amp; more.</p></body></html>";

TEST_F(TreeCaptionPanelTest, DockedCaptionShowsAndCopies) {
  Show(kCaption);
  ASSERT_EQ(Views.Docked->Loads.size(), 1u);
  EXPECT_EQ(W.CaptionLoadCount(), 1);
  QApplication::processEvents();
  testing::SaveScreenshot(&W, "treecaption_docked");

  W.TreeActionList()->CaptionCopyToClipboardAction->trigger();
  EXPECT_EQ(Views.Docked->Copies, 1);
  EXPECT_NE(QApplication::clipboard()->text().toStdString().find("Neighbor-Joining method."), std::string::npos);
  // The first entry is the load made by Show, the second the reload made by the copy.
  EXPECT_EQ(Views.Docked->Loads.size(), 2u) << "reloaded to clear the selection";

  // A blank caption is copied but not reloaded.
  Show("  \n\t ");
  // Taken after Show, so only a load caused by the copy itself could change it.
  const std::size_t loads = Views.Docked->Loads.size();
  W.TreeActionList()->CaptionCopyToClipboardAction->trigger();
  EXPECT_EQ(Views.Docked->Copies, 2);
  EXPECT_EQ(Views.Docked->Loads.size(), loads);

  // The window's Copy copies the caption when its browser has the focus, else the tree.
  Show(kCaption);
  Views.Docked->Focused = true;
  W.TreeActionList()->ActionCopy->trigger();
  EXPECT_EQ(Views.Docked->Copies, 3);
  Views.Docked->Focused = false;
  W.TreeActionList()->ActionCopy->trigger();
  EXPECT_EQ(Views.Docked->Copies, 3);
  // The tree is copied as an image, which the fake browser's text copy does not put on the
  // clipboard.
  EXPECT_FALSE(QApplication::clipboard()->image().isNull());
}

TEST_F(TreeCaptionPanelTest, SaveToTextWritesTheCopiedLines) {
  Show(kCaption);
  std::string askedFolder, askedName;
  const std::string file = (Dir.path() + "/caption out.txt").toStdString();
  W.OnAskCaptionFile = [&](const std::string& folder, const std::string& name) {
    askedFolder = folder;
    askedName = name;
    return file;
  };
  W.TreeActionList()->CaptionSaveToTextAction->trigger();
  // The streamed text is evaluated only when the check fails, when Shown has an entry, so front()
  // is not called on an empty vector.
  EXPECT_TRUE(Dialogs.Shown.empty()) << Messages().front();
  EXPECT_EQ(askedName, "Caption.txt");
  EXPECT_FALSE(askedFolder.empty());
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // The file holds exactly the copied text and one closing newline.
  EXPECT_EQ(text.str(), QApplication::clipboard()->text().toStdString() + "\n");
  EXPECT_NE(text.str().find("Second paragraph & more."), std::string::npos);
  ASSERT_FALSE(Editors.Calls.empty());
  EXPECT_EQ(Editors.Calls.back(), "OpenFileInEditorAt " + file + " 0 0");

  // The next dialog starts in the folder used last.
  W.TreeActionList()->CaptionSaveToTextAction->trigger();
  EXPECT_EQ(askedFolder, Dir.path().toStdString());

  // An unwritable place: the error, and nothing written.
  const std::string bad = (Dir.path() + "/no such folder/Caption.txt").toStdString();
  W.OnAskCaptionFile = [&](const std::string&, const std::string&) { return bad; };
  W.TreeActionList()->CaptionSaveToTextAction->trigger();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // reason after it free.
  EXPECT_EQ(Dialogs.Shown[0].Text.rfind("Oh no! An error has occurred: ", 0), 0u) << Dialogs.Shown[0].Text;
  EXPECT_FALSE(std::filesystem::exists(bad));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(bad).parent_path()));
}

TEST_F(TreeCaptionPanelTest, PrintGoesThroughTheBrowser) {
  Show(kCaption);
  W.OnAskPrinter = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Dir.path() + "/caption.pdf");
    return true;
  };
  W.TreeActionList()->CaptionPrintAction->trigger();
  EXPECT_EQ(Views.Docked->Printed, (Dir.path() + "/caption.pdf").toStdString());
  EXPECT_TRUE(Dialogs.Shown.empty());
  Views.Docked->PrintOk = false;
  W.TreeActionList()->CaptionPrintAction->trigger();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text.rfind("Oh no! An error occurred when printing the caption: ", 0), 0u);
}

// The steps share one form and build on each other: each block starts from the window and panel
// state the block before it left.
TEST_F(TreeCaptionPanelTest, UndockDockHideAndAClosedWindowMadeAgain) {
  Show(kCaption);
  TTreeActionList& a = *W.TreeActionList();
  a.CaptionShowInNewWindowAction->trigger();
  ASSERT_EQ(Views.Windows.size(), 1u);
  TFakeCaptionWindow* first = Views.Windows[0];
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(W.CaptionPanel()->isHidden());
  EXPECT_EQ(W.CurrentCaptionWindow(), first);
  EXPECT_EQ(W.CaptionWindow(0), first);
  EXPECT_TRUE(a.CaptionShowInNewWindowAction->isChecked());
  EXPECT_FALSE(a.CaptionDockInTEAction->isChecked());
  W.UpdateActionsNow();
  EXPECT_TRUE(a.CaptionShowInNewWindowAction->isChecked()) << "the rules see the visible window";

  // While undocked the caption goes to the current window, only while it is visible.
  Show("<p>one</p>");
  ASSERT_FALSE(first->Loads.empty());
  EXPECT_EQ(first->Loads.back(), "<p>one</p>");
  // With the window hidden, neither browser may receive "two", so the docked count is compared as
  // well.
  const std::size_t docked = Views.Docked->Loads.size();
  first->hide();
  Show("<p>two</p>");
  EXPECT_EQ(first->Loads.back(), "<p>one</p>");
  EXPECT_EQ(Views.Docked->Loads.size(), docked);
  // Another box current: the window chosen at the last undock still takes it.
  first->show();
  W.SetCurrentTree(W.BootTree());
  Show("<p>three</p>");
  EXPECT_EQ(first->Loads.back(), "<p>three</p>");
  W.SetCurrentTree(W.OriTree());

  // Closing the window empties its slot; undocking again makes a new one.
  first->close();
  // Lets work queued by the close run first. The pointer first is not used again after this.
  QApplication::processEvents();
  EXPECT_EQ(W.CaptionWindow(0), nullptr);
  EXPECT_EQ(W.CurrentCaptionWindow(), nullptr);
  a.CaptionShowInNewWindowAction->trigger();
  ASSERT_EQ(Views.Windows.size(), 2u);
  EXPECT_EQ(W.CurrentCaptionWindow(), Views.Windows[1]);
  EXPECT_TRUE(Views.Windows[1]->isVisible());

  // Dock: the window hides, the panel shows the caption again.
  a.CaptionDockInTEAction->trigger();
  EXPECT_FALSE(Views.Windows[1]->isVisible());
  EXPECT_FALSE(W.CaptionPanel()->isHidden());
  EXPECT_TRUE(a.CaptionDockInTEAction->isChecked());
  Show("<p>four</p>");
  EXPECT_EQ(Views.Docked->Loads.back(), "<p>four</p>");

  // Hide: the panel and a visible window go.
  a.CaptionShowInNewWindowAction->trigger();
  // Undocking has hidden the panel; showing it by hand makes both visible, so Hide has two things
  // to put away.
  W.CaptionPanel()->show();
  W.UpdateActionsNow();
  // A disabled action ignores trigger(), so the checks below would mean nothing if the rules had
  // not enabled it.
  ASSERT_TRUE(a.CaptionHideAction->isEnabled()) << "the rules offer Hide while the panel shows";
  a.CaptionHideAction->trigger();
  EXPECT_TRUE(W.CaptionPanel()->isHidden());
  EXPECT_FALSE(Views.Windows[1]->isVisible());
}

TEST_F(TreeCaptionPanelTest, DebugPagesGoToTheEditor) {
  W.TreeActionList()->DebugAction->trigger();
  // Calls counts from the start of the fixture, so 2 also shows that loading the tree opened no
  // editor.
  ASSERT_EQ(Editors.Calls.size(), 2u);
  EXPECT_EQ(Editors.Calls[0], "ShowStringsInEditor attr list shown");
  EXPECT_EQ(Editors.Calls[1], "ShowStringsInEditor tree data shown");
}

}  // namespace
}  // namespace orva
