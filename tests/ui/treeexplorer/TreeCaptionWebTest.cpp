// The caption panel's own browser (Qt WebEngine, offscreen): a caption shown docked under the tree,
// its text copied to the clipboard through the page's Select All and Copy, and printed into a PDF
// file through the page's printing. A screenshot of the docked caption goes to the build tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QPrinter>
#include <QWebEngineView>
#include <fstream>
#include <memory>

#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TCaptionBrowser.h"
#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {
namespace {

using testing::RunEventsUntil;

TEST(TreeCaptionWeb, DockedCaptionLoadsCopiesAndPrints) {
  testing::ScopedTempProfile profile;
  testing::FakeUserDialogs dialogs;
  TTreeViewForm w;
  w.resize(800, 700);
  w.show();
  ASSERT_NE(w.CaptionBrowser(), nullptr) << "the prepared runtime gives the panel its browser";
  const std::string file = profile.Root + "t.nwk";
  std::ofstream(file) << "((a:0.1,b:0.2):0.05,c:0.3,d:0.4);";
  ASSERT_TRUE(w.ImportNewickFile(file));
  w.CaptionPanel()->show();
  auto* view = w.CaptionBrowser()->findChild<QWebEngineView*>();
  ASSERT_NE(view, nullptr);
  bool loaded = false, loadedOk = false;
  QObject guard;
  QObject::connect(view, &QWebEngineView::loadFinished, &guard, [&](bool ok) {
    loaded = true;
    loadedOk = ok;
  });
  const std::string html =
      "<html><body><p><b>Evolutionary relationships of taxa.</b> The tree is drawn to scale &amp; rooted.</p>"
      "</body></html>";
  w.SetCaptionHtml(html);
  w.ShowCaptionHtml(html);
  ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
  ASSERT_TRUE(loadedOk) << view->url().toString().toStdString();
  QApplication::processEvents();
  testing::SaveScreenshot(&w, "treecaption_docked_web");

  QApplication::clipboard()->clear();
  loaded = false;
  w.TreeActionList()->CaptionCopyToClipboardAction->setEnabled(true);
  w.TreeActionList()->CaptionCopyToClipboardAction->trigger();
  ASSERT_TRUE(RunEventsUntil([] { return QApplication::clipboard()->text().contains("drawn to scale & rooted"); }))
      << QApplication::clipboard()->text().toStdString();
  EXPECT_TRUE(RunEventsUntil([&] { return loaded; })) << "reloaded after the copy";

  const QString pdf = QString::fromStdString(profile.Root + "caption.pdf");
  w.OnAskPrinter = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  // The print runs on the web engine's own thread and uses the window's printer until it reports
  // its end: the test waits for that, not for the first bytes of the file.
  int printsFinished = 0;
  for (QWebEngineView* printing : w.findChildren<QWebEngineView*>())
    QObject::connect(printing, &QWebEngineView::printFinished, &w, [&printsFinished](bool) { ++printsFinished; });
  w.TreeActionList()->CaptionPrintAction->setEnabled(true);
  w.TreeActionList()->CaptionPrintAction->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return printsFinished > 0; }));
  EXPECT_GT(QFile(pdf).size(), 0);
  EXPECT_TRUE(dialogs.Shown.empty()) << dialogs.Shown[0].Text;
}

// A window closed while its caption still prints leaves the printer to the web engine's print
// thread (which writes through it until it ends) instead of freeing it under that thread.
TEST(TreeCaptionWeb, WindowClosedWhileItsCaptionPrints) {
  testing::ScopedTempProfile profile;
  testing::FakeUserDialogs dialogs;
  auto w = std::make_unique<TTreeViewForm>();
  w->resize(800, 700);
  w->show();
  ASSERT_NE(w->CaptionBrowser(), nullptr);
  const std::string file = profile.Root + "t.nwk";
  std::ofstream(file) << "((a:0.1,b:0.2):0.05,c:0.3,d:0.4);";
  ASSERT_TRUE(w->ImportNewickFile(file));
  w->CaptionPanel()->show();
  auto* view = w->CaptionBrowser()->findChild<QWebEngineView*>();
  ASSERT_NE(view, nullptr);
  bool loaded = false;
  QObject guard;
  QObject::connect(view, &QWebEngineView::loadFinished, &guard, [&](bool) { loaded = true; });
  const std::string html = "<html><body><p>" + std::string(2000, 'x') + "</p></body></html>";
  w->SetCaptionHtml(html);
  w->ShowCaptionHtml(html);
  ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
  const QString pdf = QString::fromStdString(profile.Root + "closing.pdf");
  w->OnAskPrinter = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  w->TreeActionList()->CaptionPrintAction->setEnabled(true);
  w->TreeActionList()->CaptionPrintAction->trigger();
  // Closed as soon as the print has begun to write.
  ASSERT_TRUE(RunEventsUntil([&] { return QFile(pdf).size() > 0; }));
  w.reset();
  const QDeadlineTimer settle(2000);
  while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(dialogs.Shown.empty());
}

}  // namespace
}  // namespace orva
