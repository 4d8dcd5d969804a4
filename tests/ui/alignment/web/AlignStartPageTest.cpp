// The explorer's start page in the real options dialog (Qt WebEngine, offscreen): each choice,
// made and submitted by script, reaches the window and runs New, Open session or Import.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWebEnginePage>

#include "core/IHtmlOptionsDialog.h"
#include "core/MPageArchives.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/results/BrowserTestHelpers.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/results/THtmlOptionsDialog.h"
#include "ui/results/TOrvaWebPage.h"

namespace orva {
namespace {

using testing::RunEventsUntil;

// One window and one dialog serve all three choices, so each pass first puts the grid back to
// empty and the prompt record grows from pass to pass.
TEST(AlignStartPage, EachChoiceReachesTheWindow) {
  testing::ScopedTempProfile profile;
  ASSERT_TRUE(CheckPageArchive(kWebDialogArchive));
  testing::FakeUserDialogs dialogs;
  THtmlOptionsDialog dialog;
  // The dialog is a local object, so the earlier one is kept here and put back before the test
  // ends; otherwise the global would point to a destroyed dialog.
  IHtmlOptionsDialog* previous = SetHtmlOptionsDialog(&dialog);
  TAlignmentDataTypeDlg::SetScriptedAnswer(mrYes);
  TAlignEditMainForm* w = GetAlignmentExplorer(false);
  std::vector<QString> asked;
  // Records the filter and answers with an empty name, so no file is chosen; the filter alone
  // shows which command asked.
  w->OnAskFileName = [&](const QString&, const QString& filter, const QString&, bool) {
    asked.push_back(filter);
    return QString();
  };
  struct TChoice {
    const char* Id;
    // A running total, because the record is not cleared between passes: 0 after New, 1 after Open
    // session, 2 after Import.
    int Asks;      // file prompts expected so far
    bool NewData;  // a blank alignment made
  };
  const TChoice choices[] = {{"create_new_alignment", 0, true},
                             {"open_saved_alignment", 1, false},
                             {"retrieve_sequence_from_file", 2, false}};
  for (const TChoice& c : choices) {
    SCOPED_TRACE(c.Id);
    // Without this the sequence made by an earlier choice could satisfy the count of 1 awaited
    // below.
    w->DnaGrid().Clear();
    w->DnaGrid().SetModified(false);
    bool loaded = false;
    // Connected before the page is requested, so the end of loading cannot be missed, and
    // disconnected after the wait because the lambda refers to a variable of this pass.
    auto conn = QObject::connect(dialog.Page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    w->ShowWelcomeDialog();
    ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
    QObject::disconnect(conn);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Alignment Editor");
    testing::RunScript(*dialog.Page, QString("document.getElementById('%1').click();").arg(c.Id));
    dialog.OkButtonImgClick();
    ASSERT_TRUE(RunEventsUntil([&] { return w->isVisible() && (static_cast<int>(asked.size()) == c.Asks) &&
                                            (!c.NewData || w->DnaGrid().NoOfSeqs() == 1); }));
    if (c.NewData) {
      EXPECT_EQ(w->DnaGrid().NoOfSeqs(), 1);
    }
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "Aln Session (*.qas *.qasx)");
  EXPECT_TRUE(asked[1].startsWith("FASTA ("));
  EXPECT_TRUE(dialogs.Shown.empty());
  w->DnaGrid().SetModified(false);
  w->close();
  // Carries out pending deleteLater calls now, while the local dialog and the captured prompt
  // record still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetHtmlOptionsDialog(previous);
  TAlignmentDataTypeDlg::SetScriptedAnswer(mrNone);
}

}  // namespace
}  // namespace orva
