/*
 * Drives the dialog that asks how many evolutionary paths to follow at a site, then the two
 * factories that hand such windows to the parsimony computation. The first cases build the dialog
 * directly: SetMaxPaths comes before it is shown, and the outcome is read from result(), MaxPaths
 * and AskAgain. The branch-length case lets the computation open its own modal dialogs and answers
 * them from a timer, because the call does not return before they are closed. The last case looks
 * for the wait box among the application's top-level windows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/MResidueCodes.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/parsimony/TEvoPathsDlg.h"

namespace orva {
namespace {

TEST(EvoPathsDlgTest, ShowsTheQuestionWithItsCountdown) {
  TEvoPathsDlg dlg;
  dlg.SetMaxPaths(1000);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(dlg.windowTitle(), "Current site has many possible evolutionary paths");
  EXPECT_TRUE(dlg.Label2->wordWrap());
  EXPECT_TRUE(dlg.Label2->text().startsWith("The number of possible evolutionary paths"));
  EXPECT_EQ(dlg.Label3->text() + " " + dlg.CountLabel->text() + " " + dlg.Label4->text(), "Continuing in 30 seconds");
  EXPECT_TRUE(dlg.ContinueBtn->isVisible());
  EXPECT_EQ(dlg.ContinueBtn->text(), "Continue At This Site");
  EXPECT_TRUE(dlg.SkipBtn->isVisible());
  EXPECT_EQ(dlg.SkipBtn->text(), "Go To Next Site");
  EXPECT_TRUE(dlg.CheckBox1->isChecked());
  EXPECT_FALSE(dlg.InvalidPathsLabel->isVisible());
  testing::SaveScreenshot(&dlg, "evo_paths_dialog");
}

// The tick handler is called by hand, so the case takes no real half minute. open() returns at
// once and the loop runs no events itself; 29 calls bring the count from 30 to 1, and the
// thirtieth closes the dialog with mrOk.
TEST(EvoPathsDlgTest, ThirtyTicksContinueWithTheLimitUnchanged) {
  TEvoPathsDlg dlg;
  dlg.SetMaxPaths(500);
  dlg.NumPathsEdit->setText("7");  // typed but never confirmed
  dlg.CheckBox1->setChecked(false);
  dlg.open();
  for (int i = 0; i < 29; ++i) dlg.Timer1Timer();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.CountLabel->text(), "1");
  dlg.Timer1Timer();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), mrOk);
  // Running out of time does not read the edit: the typed 7 is dropped and 500 stays, while the
  // cleared check box still reaches AskAgain.
  EXPECT_EQ(dlg.MaxPaths, 500);
  EXPECT_FALSE(dlg.AskAgain);
  EXPECT_FALSE(dlg.Timer1->isActive());
}

// Refusal is tried on Continue and acceptance on Skip. Skipping takes the number too: 25 is stored
// although the result is mrAbort.
TEST(EvoPathsDlgTest, OnlyANumberOfAtLeastOneIsTaken) {
  TEvoPathsDlg dlg;
  dlg.SetMaxPaths(1000);
  dlg.open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  for (const char* bad : {"", "0"}) {
    dlg.NumPathsEdit->setText(bad);
    QTest::mouseClick(dlg.ContinueBtn, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible()) << bad;
    EXPECT_TRUE(dlg.InvalidPathsLabel->isVisible()) << bad;
    EXPECT_TRUE(dlg.InvalidPathsLabel->font().bold() || dlg.InvalidPathsLabel->styleSheet().contains("bold"));
    EXPECT_EQ(dlg.MaxPaths, 1000);
  }
  dlg.NumPathsEdit->setText("25");
  QTest::mouseClick(dlg.SkipBtn, Qt::LeftButton);
  EXPECT_FALSE(dlg.isVisible());
  // isVisibleTo tells whether the label would show if the dialog did; isVisible() would be false
  // for a child of any closed dialog and prove nothing.
  EXPECT_FALSE(dlg.InvalidPathsLabel->isVisibleTo(&dlg));
  EXPECT_EQ(dlg.result(), mrAbort);
  EXPECT_EQ(dlg.MaxPaths, 25);
}

// Through the averaged branch lengths: two sites of eight states each on eight taxa, one path
// before each prompt. The first prompt of each site is answered with "Ask again" off, so each
// site asks once; the second site gets a dialog of its own.
TEST(EvoPathsDlgTest, AskAgainOffEndsThePromptsOfTheSite) {
  const std::vector<std::string> seqs = {"AA", "CC", "GG", "TT", "AA", "CC", "GG", "TT"};
  std::vector<std::vector<std::uint32_t>> codes;
  for (const std::string& s : seqs) {
    codes.emplace_back();
    for (char c : s) codes.back().push_back(NucleotideCharToBits(c));
  }
  TTreeData tree(8, false, false, false);
  // Taxa are 0 to 7 and entry i describes node 8 + i, so {8, 9} joins the first two pairs as node
  // 12 and {12, 13} is the root, 14.
  const std::vector<TInternalNode> nodes = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}};
  std::copy(nodes.begin(), nodes.end(), tree.NodeArray().begin());
  TComputeParsimInfo info;
  info.SetIsNucData(true);
  info.NoOfSites = 2;
  info.SetSeqs(&codes);
  info.SetTreeData(tree);
  info.InitialMaxPathsPerSite = 1;
  info.PathsPrompt = MakeEvoPathsPrompt(nullptr, info);
  int prompts = 0;
  std::vector<bool> checkedAtStart;  // a new dialog per site starts with "Ask again" on
  QTimer answer;
  answer.setInterval(5);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    // Timers keep firing inside the dialog's modal loop. A tick that finds no visible dialog does
    // nothing.
    auto* d = qobject_cast<TEvoPathsDlg*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    ++prompts;
    checkedAtStart.push_back(d->CheckBox1->isChecked());
    d->CheckBox1->setChecked(false);
    QTest::mouseClick(d->ContinueBtn, Qt::LeftButton);
  });
  answer.start();
  std::vector<double> blens;
  info.ComputeAvgBranchLengths(blens);
  answer.stop();
  EXPECT_EQ(prompts, 2);
  EXPECT_EQ(checkedAtStart, std::vector<bool>({true, true}));
  EXPECT_EQ(info.CompletedSites, 2);
}

// The wait box carries the computation's caption and message while it runs.
TEST(EvoPathsDlgTest, WaitWindowShowsTheComputation) {
  const TParsimWaitWindow make = MakeParsimWaitWindow(nullptr);
  auto w = make("Parsimony Analysis", "Computing tree length...");
  QWidget* box = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowTitle() == "Parsimony Analysis") box = top;
  ASSERT_NE(box, nullptr);
  bool found = false;
  for (QLabel* l : box->findChildren<QLabel*>()) found = found || l->text() == "Computing tree length...";
  EXPECT_TRUE(found);
  // The handle owns the box, so resetting it must take the window off the screen.
  w.reset();
  for (QWidget* top : QApplication::topLevelWidgets())
    EXPECT_FALSE(top->isVisible() && top->windowTitle() == "Parsimony Analysis");
}

}  // namespace
}  // namespace orva
