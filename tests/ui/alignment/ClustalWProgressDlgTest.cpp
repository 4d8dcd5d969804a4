/*
 * Runs a real alignment behind its progress dialog and stops it with the Cancel button. The dialog
 * is installed and fetched before the run, then the test polls its two bars while qWait keeps the
 * Qt event loop turning, so that progress and the completion callback can arrive. The cancel has
 * to hit the multiple stage, so the input must be large enough to still be running by then.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "core/IMainThread.h"
#include "engines/alignment/MClustalW.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/alignment/MAlnProgress.h"
#include "ui/core/MQtMainThread.h"

namespace orva {
namespace {

// Lines before the first header are dropped. With fewer than two sequences read, 13 generated ones
// are appended, each a suffix three residues shorter than the last: 900, 897, down to 864.
TStringList TropomyosinOrFallback() {
  TStringList seqs;
  std::ifstream f("/usr/share/EMBOSS/test/data/tropomyosin.fasta");
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line[0] == '>') seqs.emplace_back();
    else if (!seqs.empty()) seqs.back() += line;
  }
  if (seqs.size() < 2) {
    std::string s;
    for (int i = 0; i < 900; ++i) s += "ACDEFGHIKLMNPQRSTVWY"[(i * 7 + i / 13) % 20];
    for (int k = 0; k < 13; ++k) seqs.push_back(s.substr(static_cast<std::size_t>(k * 3)));
  }
  return seqs;
}

TEST(ClustalWProgressDlg, ShowsBothStagesAndCancelEndsTheRun) {
  TQtMainThread mainThread;
  InstallClustalWProgressDialog();
  TClustalW clustal;
  SetClustalWProgressFactory({});
  ASSERT_TRUE(clustal.ShowProgress());
  auto* dlg = dynamic_cast<TClustalWProgressDlg*>(clustal.ProgressDlg());
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->size(), QSize(363, 201));
  EXPECT_EQ(dlg->windowTitle(), "ClustalW Progress");
  EXPECT_EQ(dlg->Label3->text(), "Multiple Sequence Alignment by ClustalW");
  EXPECT_EQ(dlg->Label1->text(), "Pairwise Alignment");
  EXPECT_EQ(dlg->Label2->text(), "Multiple Alignment");
  EXPECT_EQ(dlg->CancelBtn->text(), "Cancel");
  EXPECT_TRUE(dlg->PairwiseProgressBar->isTextVisible());
  EXPECT_EQ(dlg->ProgressBar1->maximum(), 0);  // busy indicator

  clustal.NumThreads = 1;
  clustal.SetSequences(TropomyosinOrFallback());
  bool done = false;
  clustal.OnAlignmentDone = [&](TClustalWThread&) { done = true; };
  clustal.Align();
  QElapsedTimer t;
  // One timer serves the three waits below, so their limits count from the start of the run and do
  // not add up.
  t.start();
  while (!dlg->isVisible() && t.elapsed() < 20000) QTest::qWait(10);
  ASSERT_TRUE(dlg->isVisible());
  while (dlg->PairwiseProgressBar->value() <= 0 && t.elapsed() < 60000) QTest::qWait(20);
  EXPECT_GT(dlg->PairwiseProgressBar->value(), 0);
  testing::SaveScreenshot(dlg, "clustalw_progress_pairwise");

  // Let the run reach the multiple stage, then cancel it.
  while (dlg->MultipleProgressBar->value() <= 0 && !done && t.elapsed() < 240000) QTest::qWait(20);
  ASSERT_FALSE(done);
  EXPECT_EQ(dlg->PairwiseProgressBar->value(), dlg->PairwiseProgressBar->maximum());
  testing::SaveScreenshot(dlg, "clustalw_progress_multiple");
  QElapsedTimer c;
  c.start();
  QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
  while (!done && c.elapsed() < 5000) QTest::qWait(5);
  EXPECT_TRUE(done);
  // The wait above allows 5 seconds, so a slow cancel fails here with its measured time.
  EXPECT_LT(c.elapsed(), 200);
  EXPECT_FALSE(clustal.AlignmentSucceeded);
  EXPECT_FALSE(dlg->isVisible());
}

}  // namespace
}  // namespace orva
