// The option dialog, the browser window and the help window, driven through their handlers.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEngineView>
#include <sys/socket.h>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "core/EOrvaError.h"
#include "core/MHelpContext.h"
#include "core/MPageArchives.h"
#include "core/MPrivateFolder.h"
#include "core/MResultOutputPrompt.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/results/BrowserTestHelpers.h"
#include "ui/results/TChromiumBrowser.h"
#include "ui/results/THtmlOptionsDialog.h"
#include "ui/results/TLazyHtmlOptionsDialog.h"
#include "ui/results/TOrvaWebPage.h"

namespace orva::testing {
namespace {

// Relative name with backslashes, turned into a real path by GetPrivateFile. The dialog's copies
// take their names from its stem, as in test_form-0.html.
constexpr const char* kTestPage = "Private\\OptionsDialogs\\orva_web_dialogs\\test_form.html";

// Reads a whole file as bytes. A file that cannot be opened gives an empty string, so callers can
// poll for a download that has not been written yet.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The handler is connected before the load starts, so the signal cannot be missed. guard is local
// and takes the connection with it, so a late loadFinished cannot write to a dead variable. A load
// that reports failure leaves the flag false, and the call then returns false when the wait runs
// out.
bool LoadHtml(TChromiumBrowser* w, const std::string& html) {
  bool loaded = false;
  QObject guard;
  QObject::connect(w->CurrentPage(), &QWebEnginePage::loadFinished, &guard, [&](bool ok) { loaded = ok; });
  w->LoadHtmlString(html);
  return RunEventsUntil([&] { return loaded; });
}

// A user's click (a file input opens its prompt only on one).
void ClickAt(QWidget* w, const QPoint& at) {
  // The press names the left button as held and the release names none, as in a real click.
  // sendEvent delivers both before it returns.
  const QPointF local(at), global(w->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

// The program's shared options dialog is made when it is first needed (its browser view starts
// the browser engine): forgetting, hiding and clearing make nothing; a handler or a page makes
// it, once, and later calls reach the same dialog.
TEST(LazyHtmlOptionsDialogTest, MadeOnFirstNeedOnly) {
  // The callback runs when the dialog is made, so made counts the dialogs and shows a second one
  // at once.
  int made = 0;
  TLazyHtmlOptionsDialog lazy([&](THtmlOptionsDialog&) { ++made; });
  lazy.Reset();
  lazy.HideDialog();
  // A null handler and a false flag count as clearing, unlike the real handler set further down,
  // which does make the dialog.
  lazy.SetOnDialogClosed(nullptr);
  lazy.SetShowWaitOnActivate(false);
  EXPECT_EQ(lazy.Made(), nullptr);
  EXPECT_EQ(made, 0);
  bool closed = false;
  lazy.SetOnDialogClosed([&] { closed = true; });
  THtmlOptionsDialog* dialog = lazy.Made();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(made, 1);
  ASSERT_TRUE(dialog->OnDialogClosed);
  dialog->OnDialogClosed();
  EXPECT_TRUE(closed);
  lazy.AddCallbacks(nullptr, nullptr);
  lazy.HideDialog();
  lazy.Reset();
  // Once made, the dialog survives hiding and resetting: the pointer is the same and the count
  // stays 1, but the closed handler is gone.
  EXPECT_EQ(lazy.Made(), dialog);
  EXPECT_EQ(made, 1);
  EXPECT_FALSE(dialog->OnDialogClosed);
}

// Covers the static helpers by themselves, with no dialog and no browser view made.
TEST(HtmlOptionsDialogRulesTest, PlaceholderAddressZoomAndFilter) {
  const std::string page = "a //ORVA_JS_TEMPLATE_PLACEHOLDER b //orva_js_template_placeholder c";
  // The placeholder is matched whatever its letter case, but only the first one is replaced: the
  // lower-case second one stays in the text.
  EXPECT_EQ(THtmlOptionsDialog::InsertPresetScript(page, "X();"), "a X(); b //orva_js_template_placeholder c");
  EXPECT_EQ(THtmlOptionsDialog::InsertPresetScript("//Orva_Js_Template_Placeholder", "Y"), "Y");
  // Backslashes become slashes, and the path's own leading slash supplies the third slash of the
  // address.
  EXPECT_EQ(THtmlOptionsDialog::PageFileToAddress("\\tmp\\x\\p-0.html"), "file:///tmp/x/p-0.html");
  EXPECT_EQ(THtmlOptionsDialog::PageFileToAddress("/tmp/p.html"), "file:///tmp/p.html");
  // With 96 as the first argument level 0 stays 0, and with 120 it becomes -1.15, while a level of
  // 0.5 comes back unchanged at 120.
  EXPECT_DOUBLE_EQ(THtmlOptionsDialog::CorrectedZoomLevel(96, 0), 0);
  EXPECT_DOUBLE_EQ(THtmlOptionsDialog::CorrectedZoomLevel(120, 0), -1.15);
  EXPECT_DOUBLE_EQ(THtmlOptionsDialog::CorrectedZoomLevel(120, 0.5), 0.5);
  // Each entry becomes a title and a pattern joined by a bar. "Trees|.nwk.tre" brings its own
  // title and gets a star before each dot, while ".txt" serves as both title and pattern.
  // Thirty-one characters reach just into the title of the image entry, so its long pattern list
  // need not be spelled out here.
  EXPECT_EQ(THtmlOptionsDialog::BuildFileFilter({"Trees|.nwk.tre", ".txt", "image/*"}).substr(0, 31),
            "Trees|*.nwk*.tre|*.txt|*.txt|Im");
  EXPECT_NE(THtmlOptionsDialog::BuildFileFilter({"image/*"}).find("Image Files|"), std::string::npos);
  EXPECT_NE(THtmlOptionsDialog::BuildFileFilter({"text/plain"}).find("*.txt"), std::string::npos);
  // An unknown type adds no entry, so a list of nothing else gives an empty filter.
  EXPECT_EQ(THtmlOptionsDialog::BuildFileFilter({"no/such-type"}), "");
}

// Puts a fresh copy of the test form where the program looks for its option pages, so the cases
// can load it by its relative name. Dialogs is a member, so it collects messages from before the
// case begins until after the case's own dialog has been destroyed.
class HtmlOptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PagePath = GetPrivateFile(kTestPage, false);
    std::filesystem::create_directories(std::filesystem::path(PagePath).parent_path());
    std::filesystem::copy_file(ToStd(FixturePage("test_form.html")), PagePath,
                               std::filesystem::copy_options::overwrite_existing);
    // Copies left by an interrupted earlier run would shift the numbers the cases expect.
    const std::filesystem::path folder = std::filesystem::path(PagePath).parent_path();
    // The dash matters: "test_form-" matches test_form-0.html but not test_form.html, the page
    // just copied in.
    const std::string stem = std::filesystem::path(PagePath).stem().string() + "-";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().starts_with(stem)) std::filesystem::remove(entry.path());
  }
  static std::string ToStd(const QString& s) { return s.toStdString(); }
  // Call it straight after LoadOptionsDialog. The handler is connected once the load has been
  // asked for, so events run in between could let the signal pass unseen. Any end of the load
  // counts, a failed one included, because the flag passed by the signal is ignored.
  bool WaitLoaded(THtmlOptionsDialog& d) {
    bool done = false;
    auto c = QObject::connect(d.Page, &QWebEnginePage::loadFinished, [&](bool) { done = true; });
    const bool ok = RunEventsUntil([&] { return done; });
    QObject::disconnect(c);
    return ok;
  }
  std::string PagePath;
  FakeUserDialogs Dialogs;
};

TEST_F(HtmlOptionsDialogTest, InvalidThenCorrectedOkGivesTheValuesAndCopiesGoAtTheEnd) {
  // Declared outside the inner block so that the names are still known after the dialog has been
  // destroyed.
  std::vector<std::string> copies;
  {
    THtmlOptionsDialog d;
    std::optional<TProcessMessage> values;
    int done = 0;
    d.AddCallbacks([] {}, [&] { ++done; });
    // The script in the page record picks "lower_left", which comes back as the third of the
    // values below. The last field names the request that fetches those values; without one, OK
    // reports an error.
    THtmlOptionsPage page{kTestPage, "$(\"#dist_matrix_layout1\").val(\"lower_left\");", 0, 390, 350,
                          "Distance Data Export Options", "visitdomproc-fetchdistmatrixexportoptions"};
    d.LoadOptionsDialog(page, [&](const TProcessMessage& m) { values = m; });
    ASSERT_TRUE(WaitLoaded(d));
    EXPECT_EQ(d.windowTitle(), "Distance Data Export Options");
    d.OkButtonImgClick();  // the precision is empty: the page's rules refuse it
    // A refused OK gives no signal to wait for, so the condition is never true and events simply
    // run for 800 ms before the checks.
    RunEventsUntil([] { return false; }, 800);
    EXPECT_FALSE(values.has_value());
    EXPECT_FALSE(d.IsValidated);
    // Fills the one field that was missing; the 3 comes back as the last value, which shows that
    // the second OK read the page afresh.
    RunScript(*d.Page, "document.getElementById('dist_matrix_precision').value = '3';");
    d.OkButtonImgClick();
    ASSERT_TRUE(RunEventsUntil([&] { return values.has_value(); }));
    EXPECT_TRUE(d.IsValidated);
    EXPECT_EQ(values->Strings(),
              (std::vector<std::string>{"Excel Workbook", "matrix", "lower_left", "opposite_sides", "true", "false", "3"}));
    // Two clicks on OK gave one call of the done callback, because the refused one did not count.
    // The list is empty afterwards, so the next load starts without it.
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(d.DoneCallbacks.empty());
    // The same page again: a second copy beside the first.
    d.LoadOptionsDialog(page, [&](const TProcessMessage& m) { values = m; });
    ASSERT_TRUE(WaitLoaded(d));
    copies = d.TempPageFiles;
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(std::filesystem::path(copies[0]).filename(), "test_form-0.html");
    EXPECT_EQ(std::filesystem::path(copies[1]).filename(), "test_form-1.html");
    for (const auto& c : copies) EXPECT_TRUE(std::filesystem::exists(c));
  }
  // The block has ended, so the dialog's destructor has run and has taken both of its copies with
  // it.
  for (const auto& c : copies) EXPECT_FALSE(std::filesystem::exists(c));
}

// No page is loaded here: the handlers are called directly and the replies are made up, so each
// answer can be tested without the browser's timing. The one call of LoadOptionsDialog is expected
// to throw.
TEST_F(HtmlOptionsDialogTest, CancelCloseAndBadInput) {
  THtmlOptionsDialog d;
  int cancelled = 0, done = 0, closed = 0;
  d.AddCallbacks([&] { ++cancelled; }, [&] { ++done; });
  d.SetOnDialogClosed([&] { ++closed; });
  d.show();
  // Cancel does three things at once: it runs the cancel callback, tells the closed handler and
  // hides the dialog.
  d.CancelButtonImgClick();
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(d.isVisible());
  // A late values reply calls no wizard method.
  d.Chromium1ProcessMessageReceived(TProcessMessage("visitdomproc-fetchdistmatrixexportoptions-complete"));
  EXPECT_EQ(done, 0);

  // Frame closed: OnDialogClosed only before validation, and it is kept.
  d.SetOnDialogClosed([&] { ++closed; });
  d.show();
  d.close();
  EXPECT_EQ(closed, 2);
  d.show();
  // Set by hand to the state that an accepted OK leaves behind. Closing is then no cancellation,
  // so the same handler that raised the count to 2 is not called again.
  d.IsValidated = true;
  d.close();
  EXPECT_EQ(closed, 2);

  // Validation answers: "True" is valid, "maybe" an error that hides the dialog.
  d.show();
  d.DomProcedure = "";
  d.Chromium1ProcessMessageReceived(TProcessMessage::FromStrings("visitdomproc-check-form-validated-complete", {"maybe"}));
  EXPECT_FALSE(d.isVisible());
  ASSERT_FALSE(Dialogs.Shown.empty());
  // rfind from position 0 can match only at the very start, so this tests the prefix and leaves
  // the rest of the message free.
  EXPECT_EQ(Dialogs.Shown.back().Text.rfind("Oh no! An error has occurred: ", 0), 0u);

  // A single space counts as no procedure, so OK ends in the message instead of a request to the
  // page.
  d.DomProcedure = " ";
  d.OkButtonImgClick();
  EXPECT_EQ(Dialogs.Shown.back().Text, "DOM procedure not set. This is a bug in the ORVA software");

  try {
    d.LoadOptionsDialog("Private\\OptionsDialogs\\orva_web_dialogs\\no_such_page.html", "", "x", 100, 100, 0);
    ADD_FAILURE() << "no error for a missing page";
  } catch (const EOrvaError& e) {
    // The message quotes the relative name as it was passed in, backslashes included, and not the
    // path it resolves to.
    EXPECT_EQ(std::string(e.what()),
              "Oh no! An options settings file (Private\\OptionsDialogs\\orva_web_dialogs\\no_such_page.html) is "
              "missing from your computer. Please restart ORVA to try and resolve this issue");
  }
}

// show() starts an exchange: the dialog gives way to PleaseWaitForm and comes back when that form
// is gone. The flag turns itself off on the way, so the wait belongs to one showing and has to be
// asked for again.
TEST_F(HtmlOptionsDialogTest, WaitWindowShowsTheDialogAgainAfterAboutASecond) {
  THtmlOptionsDialog d;
  d.ShowWaitOnActivate = true;
  QElapsedTimer t;
  t.start();
  d.show();
  ASSERT_TRUE(RunEventsUntil([&] { return d.PleaseWaitForm != nullptr; }, 2000));
  EXPECT_FALSE(d.isVisible());
  ASSERT_TRUE(RunEventsUntil([&] { return d.PleaseWaitForm == nullptr && d.isVisible(); }, 5000));
  EXPECT_GE(t.elapsed(), 1000);
  EXPECT_FALSE(d.ShowWaitOnActivate);
}

// The modes table: which of the window's actions each mode shows and enables.
TEST(ChromiumBrowserTest, ModesShowTheirTools) {
  // The character at index mode answers for that mode. For actPrev, "10011" and "00000" mean shown
  // in modes 0, 3 and 4 and enabled in none, because being shown and being enabled are set
  // separately.
  struct TRow {
    const char* Action;
    const char* Visible;  // per mode 0..4: '1' shown, '0' hidden
    const char* Enabled;
  };
  const TRow rows[] = {
      {"AddToAlignment", "10000", "10000"},     {"actPrev", "10011", "00000"},
      {"actNext", "10011", "00000"},            {"actReload", "10011", "10011"},
      {"actSaveToTextFile", "01100", "01100"},  {"actCopyToClipboard", "01100", "01100"},
      {"actPrint", "01100", "01100"},           {"actExportExcel", "00100", "00100"},
      {"actExportCsv", "00100", "00100"},       {"actNewWindow", "10001", "10001"},
      {"actOrvaWebsite", "10001", "10001"},     {"actCut", "10001", "10001"},
      {"actPaste", "10001", "10001"},           {"actCopy", "11111", "11111"},
      {"actNewTab", "10001", "10001"},          {"actCloseTab", "10001", "10001"},
  };
  for (int mode = 0; mode <= 4; ++mode) {
    // A new window for each mode, so that the table is checked against ApplyMode alone and not
    // against what an earlier mode left behind.
    auto* w = new TChromiumBrowser;
    w->ApplyMode(mode);
    for (const TRow& r : rows) {
      QAction* a = w->Action(r.Action);
      ASSERT_NE(a, nullptr) << r.Action;
      EXPECT_EQ(a->isVisible(), r.Visible[mode] == '1') << r.Action << " mode " << mode;
      EXPECT_EQ(a->isEnabled(), r.Enabled[mode] == '1') << r.Action << " mode " << mode;
    }
    EXPECT_EQ(w->StatusBar->isVisibleTo(w), mode == 0 || mode == 4) << mode;
    delete w;
  }
}

// The load handlers are called by hand with the view they concern, so the rules for tabs and
// loading need no network. Only the unresolvable host near the end goes through a real load.
TEST(ChromiumBrowserTest, TabsTimerZoomAndErrorPages) {
  QObject loadGuard;  // the load handlers below go with the test, also when it stops early
  // The window deletes itself when its last tab closes. QPointer turns null then, which the end of
  // the case waits for; a plain pointer would be left dangling.
  QPointer<TChromiumBrowser> w = CreateNewChromiumBrowser(bmWebBrowser, false);
  w->NewTab();
  EXPECT_EQ(w->TabCount(), 2);
  QWebEngineView* first = nullptr;
  // GetCurrentChromium follows the current tab, so each tab is selected before its view is
  // fetched.
  w->PageControl1->setCurrentIndex(0);
  first = w->GetCurrentChromium();
  w->PageControl1->setCurrentIndex(1);
  QWebEngineView* second = w->GetCurrentChromium();
  // A load of a tab that is not active leaves the window's state alone.
  w->crmLoadStart(first);
  EXPECT_FALSE(w->Loading());
  w->crmLoadStart(second);
  EXPECT_TRUE(w->Loading());
  w->crmLoadEnd(second, true, 0, "", QUrl());
  EXPECT_FALSE(w->Loading());
  // The second tab is the active one, so it goes and the first becomes current again.
  w->CloseActiveTab();
  EXPECT_EQ(w->TabCount(), 1);
  EXPECT_EQ(w->GetCurrentChromium(), first);

  QStringList ticks;
  for (int i = 0; i < 4; ++i) {
    w->Timer1Timer();
    ticks << w->StatusBar->currentMessage();
  }
  // The dots run 0, 1, 2 and then start over, so the fourth tick shows the bare word again.
  EXPECT_EQ(ticks, (QStringList{"Loading", "Loading.", "Loading..", "Loading"}));

  w->Action("actZoomIn")->trigger();
  w->Action("actZoomIn")->trigger();
  // Two steps add up to 1.0, so each step of the zoom is 0.5. The comparison leaves room for
  // rounding inside the browser.
  EXPECT_NEAR(w->ZoomLevel(), 1.0, 1e-6);
  w->Action("actZoomReset")->trigger();
  EXPECT_NEAR(w->ZoomLevel(), 0.0, 1e-6);

  // Code -3 gives an empty page text, -105 and -400 have wording of their own, and -7 falls
  // through to the general page. That page escapes the text passed in, so angle brackets and
  // ampersands appear as characters and do not act as markup.
  EXPECT_EQ(TChromiumBrowser::ErrorPageHtml(-3, "x"), "");
  EXPECT_NE(TChromiumBrowser::ErrorPageHtml(-105, "").find("<h1>Oops!</h1>"), std::string::npos);
  EXPECT_NE(TChromiumBrowser::ErrorPageHtml(-400, "").find("Try pressing F5"), std::string::npos);
  EXPECT_EQ(TChromiumBrowser::ErrorPageHtml(-7, "<b>&"), "<h1>How Embarrassing!</h1><br><p>Error: -7</p><p>&lt;b&gt;&amp;</p>");

  // A host that cannot resolve shows the "Oops!" page in place.
  auto* page = w->CurrentPage();
  bool shown = false;
  // Once true, the flag stays true: the failed load may report false before the error page reports
  // success, and neither order may undo the other.
  QObject::connect(page, &QWebEnginePage::loadFinished, &loadGuard, [&](bool ok) { shown = shown || ok; });
  // Names ending in .invalid are reserved, so no real host can answer to this one.
  w->LoadUrl("http://no-such-host.invalid/");
  ASSERT_TRUE(RunEventsUntil([&] { return shown; }, 20000));
  // A finished load does not promise that the text is in place, so the page is polled. The script
  // tests for a body first, because a document between two loads may have none.
  RunEventsUntil([&] { return RunScript(*page, "document.body ? document.body.innerText : ''").toString().contains("Oops"); }, 5000);
  EXPECT_TRUE(RunScript(*page, "document.body.innerText").toString().contains("Name Not Resolved"));
  SavePageScreenshot(w, "browser_error_105");

  w->CloseActiveTab();  // the last tab closes the window
  // The pointer turns null when the window is really deleted, which may take a few more rounds of
  // the event loop after the tab has closed.
  RunEventsUntil([&] { return w.isNull(); }, 2000);
  EXPECT_TRUE(w.isNull());
}

TEST(ChromiumBrowserTest, ResultWindowCopyAndSave) {
  QObject loadGuard;  // the load handlers below go with the test, also when it stops early
  FakeUserDialogs dialogs;
  auto* w = CreateNewChromiumBrowser(bmResults, false);
  bool loaded = false;
  QObject::connect(w->CurrentPage(), &QWebEnginePage::loadFinished, &loadGuard, [&](bool ok) { loaded = ok; });
  w->LoadHtmlString("<html><body><h1>Result</h1><table><tr><td>a</td><td>1.5</td></tr></table>"
                    "<img src='missing.png'></body></html>");
  ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
  EXPECT_EQ(w->CurrentPage()->url().scheme(), "local");
  SavePageScreenshot(w, "browser_results");
  QTemporaryDir dir;
  const std::string file = (dir.path() + "/out.txt").toStdString();
  // Takes the place of the file prompt: it checks the proposed name and hands back the target, so
  // no dialog has to be answered.
  w->ChooseSaveFile = [&](const std::string& proposed) {
    EXPECT_EQ(proposed, "Results.txt");
    return file;
  };
  w->Action("actSaveToTextFile")->trigger();
  // Waits for content and not just for the file, which may exist for a moment before its text is
  // written.
  ASSERT_TRUE(RunEventsUntil([&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) > 0; }));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Result"), std::string::npos);
  EXPECT_NE(text.find("1.5"), std::string::npos);
  w->close();

  // A web page's Copy All goes through the page text and collapses blank lines.
  auto* web = CreateNewChromiumBrowser(bmWebBrowser, false);
  loaded = false;
  QObject::connect(web->CurrentPage(), &QWebEnginePage::loadFinished, &loadGuard, [&](bool ok) { loaded = ok; });
  web->LoadHtmlString("<html><body><p>  one  </p><br><br><br><p>two</p></body></html>");
  ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
  web->Action("actCopyToClipboard")->setVisible(true);
  // The reply goes straight to the handler, so the copied text comes from this string and not from
  // the loaded page. Each line is trimmed, the three blank lines between the words shrink to one,
  // and the line ends become CR LF.
  web->crmProcessMessageReceived(TProcessMessage::FromStrings("visitdomproc-copyalltoclipboard-complete", {"  one  \n\n\n\ntwo  "}));
  EXPECT_EQ(web->LastCopiedText(), "one\r\n\r\ntwo\r\n");
  web->close();
}

// A page's file input is answered through the dialog's Open prompt with the page's types as its
// filter, and a page's download goes into the file chosen in the Save prompt.
TEST_F(HtmlOptionsDialogTest, FileInputAndDownloadGoThroughThePrompts) {
  // A page of its own, written into the private folder that SetUp has already created.
  const char* relative = "Private\\OptionsDialogs\\orva_web_dialogs\\files_form.html";
  {
    std::ofstream out(GetPrivateFile(relative, false), std::ios::binary);
    // With no body margin the file input covers 300 by 120 pixels from the top left corner, so the
    // click sent to (60, 40) below lands on it. Change the layout and that point has to move too.
    out << "<!DOCTYPE html><html><body style='margin:0'>"
           "<input type='file' id='tree' accept='.nwk,.tre' style='display:block;width:300px;height:120px'>"
           "<a id='save' href='data:text/plain;base64,c2F2ZWQgdHJlZQ==' download='../../x/tree.txt'>save</a>"
           "<input type='hidden' id='is_validated' value='false'></body></html>";
  }
  QTemporaryDir dir;
  const QString tree = dir.path() + "/t.nwk";
  {
    QFile f(tree);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("(a,b);");
  }
  THtmlOptionsDialog d;
  d.LoadOptionsDialog(relative, "", "Files", 420, 320, 0);
  ASSERT_TRUE(WaitLoaded(d));
  d.show();
  // The click goes by position, so the shown page first gets half a second to lay itself out.
  RunEventsUntil([] { return false; }, 500);
  QStringList filters;
  // Arranged before the click, so that the answer is ready when the prompt opens. The callback
  // keeps the prompt's filters for the checks below.
  AnswerFileDialog(d.OpenDialog, tree, [&](QFileDialog* dialog) { filters = dialog->nameFilters(); });
  // The web view receives its mouse input through a child widget, its focus proxy; a click sent to
  // the view itself would not reach the page.
  ClickAt(d.Chromium1->focusProxy(), QPoint(60, 40));
  ASSERT_TRUE(RunEventsUntil([&] {
    return RunScript(*d.Page, "var f = document.getElementById('tree').files; f.length ? f[0].name : ''").toString() ==
           "t.nwk";
  }, 15000));
  EXPECT_TRUE(filters.join('|').contains("*.nwk")) << filters.join('|').toStdString();
  EXPECT_TRUE(filters.join('|').contains("*.tre")) << filters.join('|').toStdString();

  // The download: proposed under the name last chosen, written where the user says.
  const QString target = dir.path() + "/saved.txt";
  QString proposed;
  AnswerFileDialog(d.SaveDialog, target,
                   [&](QFileDialog* dialog) { proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName(); });
  RunScript(*d.Page, "document.getElementById('save').click(); ''");
  ASSERT_TRUE(RunEventsUntil([&] { return ReadFile(target.toStdString()) == "saved tree"; }, 15000));
  // The link asks for tree.txt, but the name picked in the Open prompt, t.nwk, takes precedence
  // over it.
  EXPECT_EQ(proposed, "t.nwk");
}

// Notes each export as its type and bare file name, for instance "CSV new.csv". A name containing
// "full" throws before anything is noted, so a failed export leaves no entry.
class TRecordingExport : public IResultExport {
 public:
  explicit TRecordingExport(std::vector<std::string>* calls) : FCalls(calls) {}
  void DoExport(const std::string& type, const std::string& fileName) override {
    if (fileName.find("full") != std::string::npos) throw EOrvaError("disk full");
    FCalls->push_back(type + " " + std::filesystem::path(fileName).filename().string());
  }
  std::string GetDefaultName() const override { return "Distances.xls"; }

 private:
  // Not owned: the vector belongs to the test and must outlive the window, which takes ownership
  // of the exporter.
  std::vector<std::string>* FCalls;
};

// Export to Excel and CSV through the result-output prompt, with the overwrite question and the
// exporter's errors; Find Text, Print and a page's download in the same result window.
TEST(ChromiumBrowserTest, SpreadsheetExportFindPrintAndDownload) {
  FakeUserDialogs dialogs;
  FakeMainWindowHost host;
  host.FileName = "/data/sets/globins.meg";
  QTemporaryDir dir;
  const std::string existing = (dir.path() + "/old.xls").toStdString();
  std::ofstream(existing) << "old";
  std::vector<std::string> asked, exported;
  // One answer for each export triggered below, in that order: a new file, the existing file
  // twice, the file whose export fails, and an empty name for cancel. The prompt takes the front
  // without looking, so another export needs another answer here.
  std::deque<std::string> answers = {dir.path().toStdString() + "/new.csv", existing, existing,
                                     dir.path().toStdString() + "/full.xls", ""};
  // Records the proposal, then swaps in the next answer; returning false for an empty name means
  // the user cancelled. The lambda refers to locals of this case, so the earlier prompt is put
  // back as soon as the exports are done.
  TResultOutputPrompt previous = SetResultOutputPrompt([&](std::string& fileName, std::string& format) {
    asked.push_back(fileName + " " + format);
    fileName = answers.front();
    answers.pop_front();
    return !fileName.empty();
  });
  auto* w = CreateNewChromiumBrowser(bmResults, false);
  w->SetMatrixExport(std::make_unique<TRecordingExport>(&exported));
  w->Action("actExportCsv")->trigger();   // new file
  // The first export goes to a new file and asks nothing, so these answers belong to the two
  // attempts on old.xls. The failure on full.xls then makes the third message.
  dialogs.Answers = {mrNo, mrYes};
  w->Action("actExportExcel")->trigger();  // exists, No
  w->Action("actExportExcel")->trigger();  // exists, Yes
  w->Action("actExportExcel")->trigger();  // the exporter fails
  w->Action("actExportCsv")->trigger();    // cancelled
  SetResultOutputPrompt(previous);
  // The proposal joins the data file's base name, an underscore and the exporter's default name:
  // globins.meg gives globins_Distances.xls. The .xls ending stays even when CSV is asked for.
  const std::string csv = "globins_Distances.xls CSV", excel = "globins_Distances.xls Excel";
  EXPECT_EQ(asked, (std::vector<std::string>{csv, excel, excel, excel, csv}));
  EXPECT_EQ(exported, (std::vector<std::string>{"CSV new.csv", "Excel old.xls"}));
  ASSERT_EQ(dialogs.Shown.size(), 3u);
  EXPECT_EQ(dialogs.Shown[0].Caption, "Overwrite File?");
  EXPECT_EQ(dialogs.Shown[0].Text, "The specified file already exists. Do you want to overwrite it?");
  EXPECT_EQ(dialogs.Shown[2].Text, "Oh no! An error occurred: disk full");

  ASSERT_TRUE(LoadHtml(w, "<html><body><p>alpha Needle beta needle gamma</p>"
                          "<a id='d' href='data:text/plain;base64,aGVsbG8=' download='../../etc/notes.txt'>d</a>"
                          "</body></html>"));
  // Find Text: the dialog's text, case and direction.
  std::optional<QWebEngineFindTextResult> found;
  QObject::connect(w->CurrentPage(), &QWebEnginePage::findTextFinished,
                   [&](const QWebEngineFindTextResult& r) { found = r; });
  w->Action("actFindText")->trigger();
  EXPECT_TRUE(w->FindDialog1->isVisible());
  w->FindDialog1->findChild<QLineEdit*>("FindText")->setText("needle");
  // The search button is taken by its place, the first in the box, so the order of the buttons
  // matters here.
  QAbstractButton* next = w->FindDialog1->findChild<QDialogButtonBox*>()->buttons().value(0);
  ASSERT_NE(next, nullptr);
  next->click();
  ASSERT_TRUE(RunEventsUntil([&] { return found.has_value(); }));
  EXPECT_EQ(found->numberOfMatches(), 2);
  EXPECT_EQ(found->activeMatch(), 1);
  // Emptied before each search, or the wait would be satisfied at once by the previous result.
  found.reset();
  w->FindDialog1->findChild<QRadioButton*>("Up")->setChecked(true);  // backwards: the last one
  next->click();
  ASSERT_TRUE(RunEventsUntil([&] { return found.has_value(); }));
  // Going back from match 1 wraps round to the last one, which is 2 of 2.
  EXPECT_EQ(found->activeMatch(), 2);
  found.reset();
  w->FindDialog1->findChild<QCheckBox*>("MatchCase")->setChecked(true);
  w->FindDialog1->findChild<QLineEdit*>("FindText")->setText("Needle");
  next->click();
  ASSERT_TRUE(RunEventsUntil([&] { return found.has_value(); }));
  // With case respected only the capitalised word in "alpha Needle beta needle gamma" is left.
  EXPECT_EQ(found->numberOfMatches(), 1);
  w->FindDialog1->hide();

  // Print draws the view on the chosen printer.
  const QString pdf = dir.path() + "/page.pdf";
  // Stands in for the printer dialog: it directs the output to a PDF file, and true means the user
  // accepted.
  w->ChoosePrinter = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  w->Action("actPrint")->trigger();
  // Read straight after the trigger with no wait, so printing has to be complete when the action
  // returns. A PDF file begins with these four characters.
  EXPECT_EQ(ReadFile(pdf.toStdString()).substr(0, 4), "%PDF");
  EXPECT_GT(QFileInfo(pdf).size(), 1000);

  // A download is proposed under its own file name only, and written where the user says.
  const QString target = dir.path() + "/notes-copy.txt";
  QString proposed;
  AnswerFileDialog(w->SaveDialog, target,
                   [&](QFileDialog* d) { proposed = QFileInfo(d->selectedFiles().value(0)).fileName(); });
  RunScript(*w->CurrentPage(), "document.getElementById('d').click(); ''");
  ASSERT_TRUE(RunEventsUntil([&] { return ReadFile(target.toStdString()) == "hello"; }, 15000));
  EXPECT_EQ(proposed, "notes.txt");
  w->close();
}

// A server that resets the connection: the general error page with the code and the runtime's text.
TEST(ChromiumBrowserTest, ConnectionResetShowsTheErrorPage) {
  QTcpServer server;
  // No port is given, so the system picks a free one and the address below is built from
  // serverPort().
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        // Closing with the request unread and no linger sends a reset rather than an orderly close.
        const linger hard{1, 0};
        setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
        // This runs inside the socket's own signal, so the deletion is put off until control is
        // back in the event loop; deleting it here would destroy the sender in the middle of its
        // emission.
        socket->deleteLater();
      });
    }
  });
  auto* w = CreateNewChromiumBrowser(bmWebBrowser, false);
  w->LoadUrl("http://127.0.0.1:" + std::to_string(server.serverPort()) + "/result");
  QString text;
  // The text is polled, since the failed load and the error page that replaces it are separate
  // steps. The server lives in this same thread, so it can answer only while these waits run the
  // event loop.
  ASSERT_TRUE(RunEventsUntil([&] {
    text = RunScript(*w->CurrentPage(), "document.body ? document.body.innerText : ''").toString();
    return text.contains("How Embarrassing!");
  }, 20000)) << text.toStdString();
  EXPECT_TRUE(text.contains("Error: -101")) << text.toStdString();
  EXPECT_TRUE(text.contains("ERR_CONNECTION_RESET") || text.contains("reset")) << text.toStdString();
  w->close();
}

// Closing the help window only hides it: HelpBrowser() still gives the same pointer, and a second
// ShowHelpBrowser with another topic brings that window back instead of making a new one.
TEST(ChromiumBrowserTest, HelpWindowStaysAndOpensTheTopic) {
  QTemporaryDir dir;
  const QString index = dir.path() + "/index.htm";
  {
    QFile f(index);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body><p>Help index</p></body></html>");
  }
  const std::string page = "Part_II_Assembling_Data_For_Analysis%2FWeb_Browser_and_Data_Miner.htm";
  TChromiumBrowser* help = ShowHelpBrowser(index.toStdString() + "#t=" + page);
  ASSERT_NE(help, nullptr);
  bool loaded = false;
  QObject guard;  // the help window outlives this test: the connection must not
  QObject::connect(help->CurrentPage(), &QWebEnginePage::loadFinished, &guard, [&](bool ok) { loaded = ok; });
  ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
  // The topic has to arrive unchanged, with its encoded slash still written as %2F, because the
  // hash is compared as plain text.
  EXPECT_EQ(RunScript(*help->CurrentPage(), "location.hash").toString().toStdString(), "#t=" + page);
  EXPECT_EQ(help->Mode(), bmHelp);
  help->close();
  EXPECT_FALSE(help->isVisible());
  EXPECT_EQ(HelpBrowser(), help);
  EXPECT_EQ(ShowHelpBrowser(index.toStdString() + "#t=" + std::string(kDefaultHelpPage)), help);
  EXPECT_TRUE(help->isVisible());
  // Hidden and not deleted: the window is shared by the whole program, and main deletes it after
  // the last case.
  help->hide();
}

}  // namespace
}  // namespace orva::testing

namespace orva::testing {
namespace {

// The real help site: each topic of the table opens in the content frame with its own hash, and a
// topic outside the site shows the not-found page.
TEST(HelpSiteTest, TopicsOpenAndStrangersAreNotFound) {
  // Stops the case at once when the help archive does not pass its check, before the waits below
  // could run out one by one.
  ASSERT_TRUE(CheckPageArchive(kHelpArchive));
  TChromiumBrowser* help = ShowHelpBrowser(HelpIndexFile() + "#t=Sequence_Data_Explorer.htm");
  TOrvaWebPage* page = help->CurrentPage();
  // Topics open in an inner frame, so the outer page's loadFinished would not tell when one is
  // there. The script gives an empty string while the frame or its document is missing, and the
  // wait goes on until the topic's title appears.
  ASSERT_TRUE(RunEventsUntil([&] {
    return RunScript(*page, "(function(){var f=document.getElementById('content');"
                            "return f && f.contentDocument && f.contentDocument.title || '';})()")
               .toString() == "Sequence Data Explorer";
  }));
  SavePageScreenshot(help, "help_sequence_data_explorer");
  // Goes through the pages inside the browser in one call. For each it sets the hash and fires
  // hashchange by hand, so the frame's source is updated before the next statement reads it. The
  // hash must match exactly, the source after decoding; mismatches come back one to a line, and an
  // empty string means that every topic opened.
  const QString check = QStringLiteral(
      "(function(pages){var bad=[];for (var i=0;i<pages.length;++i){location.hash='#t='+pages[i];"
      "window.dispatchEvent(new HashChangeEvent('hashchange'));"
      "var src=decodeURIComponent(document.getElementById('content').getAttribute('src'));"
      "if (location.hash!=='#t='+pages[i] || src!==decodeURIComponent(pages[i])) bad.push(pages[i]+' '+src);}"
      "return bad.join('\\n');})(%1)");
  QStringList pages;
  for (const std::string& p : HelpPageNames()) pages << "\"" + QString::fromStdString(p) + "\"";
  // The quoted names become a script array in place of %1. A single arg() call does not look
  // through the text it inserts, so a %2F in a name survives; a second call chained to it would
  // take that %2 for a marker.
  EXPECT_EQ(RunScript(*page, check.arg("[" + pages.join(',') + "]")).toString(), "");
  // Four ways to leave the table: a path going up, an encoded web address, a well-formed name that
  // is no topic, and an encoded absolute path. Each must put the not-found page into the frame.
  for (const char* stranger : {"../x", "http:%2F%2Fexample.com%2F", "No_Such_Topic.htm", "%2Fetc%2Fpasswd"}) {
    const QString src = RunScript(*page, QStringLiteral("location.hash='#t=%1';window.dispatchEvent(new HashChangeEvent('hashchange'));"
                                                        "document.getElementById('content').getAttribute('src')")
                                             .arg(stranger))
                            .toString();
    EXPECT_EQ(src, "not_found.htm") << stranger;
  }
  help->hide();
}

// Mostly here for the pictures, with the window titles checked on the way. It does not use the
// dialog fixture, so it copies the test form into place itself.
TEST(BrowserScreenshotsTest, DialogCaptionAndTabs) {
  QObject loadGuard;  // the load handlers below go with the test, also when it stops early
  FakeUserDialogs dialogs;
  const std::string pagePath = GetPrivateFile(kTestPage, false);
  std::filesystem::create_directories(std::filesystem::path(pagePath).parent_path());
  std::filesystem::copy_file(FixturePage("test_form.html").toStdString(), pagePath,
                             std::filesystem::copy_options::overwrite_existing);
  THtmlOptionsDialog d;
  bool loaded = false;
  QObject::connect(d.Page, &QWebEnginePage::loadFinished, &loadGuard, [&](bool ok) { loaded = ok; });
  d.LoadOptionsDialog(kTestPage, "", "Distance Data Export Options", 350, 390, 3003);
  ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
  SavePageScreenshot(&d, "options_dialog");

  auto* caption = CreateNewChromiumBrowser(bmCitation, false);
  loaded = false;
  QObject::connect(caption->CurrentPage(), &QWebEnginePage::loadFinished, &loadGuard, [&](bool ok) { loaded = ok; });
  caption->LoadHtmlString("<html><head><title>Tree caption</title></head><body><h3>Evolutionary analysis</h3>"
                          "<p>The tree was inferred by the Neighbor-Joining method.</p><p>1. A reference</p></body></html>");
  ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
  // The title may arrive after the load has finished. The result of this wait is ignored on
  // purpose, because the comparison below fails with the actual title in its message.
  RunEventsUntil([&] { return caption->windowTitle().contains("Tree caption"); }, 3000);
  EXPECT_EQ(caption->windowTitle(), "ORVA Caption Expert: Tree caption");
  SavePageScreenshot(caption, "caption_window");
  caption->close();

  auto* web = CreateNewChromiumBrowser(bmWebBrowser, false);
  web->LoadHtmlString("<html><head><title>First</title></head><body><p>First tab</p></body></html>");
  // The new tab becomes the current one, so CurrentPage() below is its page and the flag follows
  // the second load only. The title must then be the second tab's.
  web->NewTab();
  loaded = false;
  QObject::connect(web->CurrentPage(), &QWebEnginePage::loadFinished, &loadGuard, [&](bool ok) { loaded = ok; });
  web->LoadHtmlString("<html><head><title>Second</title></head><body><p>Second tab</p></body></html>");
  ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
  RunEventsUntil([&] { return web->windowTitle() == "ORVA Web Browser: Second"; }, 3000);
  EXPECT_EQ(web->windowTitle(), "ORVA Web Browser: Second");
  SavePageScreenshot(web, "web_page_tabs");
  web->close();
}

}  // namespace
}  // namespace orva::testing
