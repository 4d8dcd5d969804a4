// The Distance Explorer offscreen: what its first activation sets up for each kind of table,
// sorting, moving rows, precision and orientation driven through its actions (triggered as the
// menu and tool bar trigger them), the invalid-pairs
// list, a group-average window and an export through the (scripted) options page. Screenshots of
// each state go to the build's screenshots folder.
#include <gtest/gtest.h>

#include <QMenu>
#include <QtTest/QTest>
#include <QToolBar>

#include <QWebEnginePage>
#include <filesystem>

#include "core/MPageArchives.h"
#include "core/MPrivateFolder.h"
#include "core/MVersionInfo.h"
#include "dispatch/MD_DisplayMatrixCommands.h"
#include "tests/ui/results/BrowserTestHelpers.h"
#include "ui/results/THtmlOptionsDialog.h"
#include "ui/results/TOrvaWebPage.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/TDrawGrid.h"
#include "ui/results/TDisplayMatrixDlg.h"

namespace orva {
namespace {

struct TTable {
  std::shared_ptr<TD_DisplayMatrix> Data = std::make_shared<TD_DisplayMatrix>();
  std::shared_ptr<TVS_DisplayMatrix> State = std::make_shared<TVS_DisplayMatrix>();
};

// N taxa named after birds, in groups A/B/C by index, d(i, j) = 0.01 (i + j) + 0.003 i, one pair
// not computable; standard errors a tenth of the distance.
TTable Pairwise(int N, bool Groups, bool Test = false) {
  static const char* names[] = {"wren", "robin", "finch", "crow", "swift", "heron", "owl", "lark", "kite", "tern"};
  TTable t;
  TD_DisplayMatrix& d = *t.Data;
  d.SetVS_DisplayMatrix(t.State.get());
  d.SetDistType(gdPairwise);
  d.SetValueName(Test ? "Prob" : "d");
  d.SetValueName2(Test ? "Stat" : "S.E.");
  d.SetIsTest(Test);
  d.SetResultName(Test ? "Z-test" : "p-distance");
  d.SetTitle("Birds");
  d.SetDescription({"No. of Sites:300", "d:Estimate"});
  PDistanceMatrix m = CreateDistanceMatrix(N, false), s = CreateDistanceMatrix(N, false);
  for (int i = 1; i < N; ++i)
    for (int j = 0; j < i; ++j) {
      m[i][j] = Test ? 0.001 * (i * 7 + j * 3) : 0.01 * (i + j) + 0.003 * i;
      s[i][j] = Test ? 2.5 - 0.1 * i : m[i][j] / 10;
    }
  if (N > 4) m[4][2] = InvalidDistance;
  d.SetDistMatrix(std::move(m));
  d.SetStdErrMatrix(std::move(s));
  d.SetNoOfTaxa(N);
  for (int i = 0; i < N; ++i) d.SetTaxonName(i, names[i % 10] + std::string(i >= 10 ? std::to_string(i) : ""));
  if (Groups) {
    d.SetNoOfGps(3);
    for (int i = 0; i < N; ++i) d.SetItemName(i, std::string(1, static_cast<char>('A' + i % 3)));
  }
  d.Initialize();
  return t;
}

std::unique_ptr<TDisplayMatrixDlg> Open(const TTable& t, int Formats = kAllExportFormats) {
  auto w = std::make_unique<TDisplayMatrixDlg>();
  w->SetD_DisplayMatrix(t.Data);
  w->SetVS_DisplayMatrix(t.State);
  w->SetExportFormats(Formats);
  w->setWindowTitle("OX: Pairwise Distances (birds.orv)");
  w->show();
  EXPECT_TRUE(testing::RunEventsUntil([&w] { return w->isVisible(); }, 5000));
  QApplication::processEvents();
  return w;
}

double Cell(const TD_DisplayMatrix& d, int r, int c) {
  bool se = false, invalid = false;
  return d.GetValue(r, c, se, invalid);
}

TEST(DisplayMatrixDlg, PairwiseTableWithGroupsSortsMovesAndChangesPrecisionAndSide) {
  TTable t = Pairwise(8, true);
  auto w = Open(t);
  TD_DisplayMatrix& d = *t.Data;
  EXPECT_EQ(w->Grid()->RowCount(), 9);
  EXPECT_EQ(w->Grid()->ColCount(), 9);
  EXPECT_TRUE(w->AverageMenu->menuAction()->isVisible());
  EXPECT_TRUE(w->SortGpItem->isVisible());
  EXPECT_TRUE(w->ExportToOrvaAction->isVisible());
  EXPECT_EQ(t.State->Precision(), 4);  // smallest value 0.013
  EXPECT_EQ(w->GetRowLabel(2), "2. robin {B}");
  for (QAction* a : w->MainToolBar->actions()) {  // every button has its picture
    if (!a->isSeparator()) {
      EXPECT_FALSE(a->icon().pixmap(22).isNull()) << a->objectName().toStdString();
    }
  }
  testing::SaveScreenshot(w.get(), "distexplorer_pairwise_groups");

  // By name, then back to the producer's order.
  const double before = Cell(d, 3, 2);
  w->SortByNameItem->trigger();
  EXPECT_EQ(d.GetRowName(0), "crow");
  EXPECT_DOUBLE_EQ(Cell(d, 2, 1), 0.059);  // finch and crow: stored taxa 2 and 3
  EXPECT_EQ(w->GetRowLabel(1), "1. crow {A}");
  w->SortOriginalItem->trigger();
  EXPECT_EQ(Cell(d, 3, 2), before);
  // A row dragged from 1 to 3: the others move up.
  emit w->Grid()->RowMoved(1, 3);
  EXPECT_EQ(d.DisplayOrder(), (std::vector<std::int32_t>{1, 2, 0, 3, 4, 5, 6, 7}));
  EXPECT_EQ(w->GetRowLabel(3), "3. wren {A}");
  w->SortOriginalItem->trigger();

  for (int k = 0; k < 7; ++k) w->IncPrecisionAction->trigger();
  EXPECT_EQ(t.State->Precision(), 10);
  EXPECT_FALSE(w->IncPrecisionAction->isEnabled());
  for (int k = 0; k < 11; ++k) w->DecPrecisionAction->trigger();
  EXPECT_EQ(t.State->Precision(), 0);
  EXPECT_FALSE(w->DecPrecisionAction->isEnabled());
  EXPECT_EQ(DisplayCellText(d, 2, 1, 0), "0");

  w->Grid()->SetCurrent(1, 3);
  w->UpperRightAction->trigger();
  EXPECT_FALSE(d.LowerLeft());
  EXPECT_EQ(w->Grid()->Col(), 3);
  EXPECT_EQ(w->Grid()->Row(), 1);
  EXPECT_TRUE(w->UpperRightAction->isChecked());
  EXPECT_FALSE(w->LowerLeftAction->isChecked());
  EXPECT_EQ(w->StatusText(0), "d");
  EXPECT_EQ(w->StatusText(1), "[1,3] (wren-finch) / p-distance");
  w->LowerLeftAction->trigger();
  EXPECT_TRUE(d.LowerLeft());
}

TEST(DisplayMatrixDlg, InvalidPairsGroupAveragesAndExport) {
  testing::FakeUserDialogs dialogs;
  testing::FakeResultWindows windows;
  testing::FakeHtmlOptionsDialog page;
  TTable t = Pairwise(8, true);
  auto w = Open(t);
  w->ShowListofInvalidDistancesItemClick();
  ASSERT_EQ(windows.EditorPages.size(), 1u);
  EXPECT_EQ(windows.EditorPages[0].first, "List of Invalid Distances");
  EXPECT_EQ(windows.EditorPages[0].second,
            (std::vector<std::string>{"1 invalid distances for [3] finch", "1 invalid distances for [5] swift", "5,3"}));

  TDisplayMatrixDlg* avg = w->GpsAvgItemClick(w->WithinGpsAvgItem);
  ASSERT_NE(avg, nullptr);
  EXPECT_EQ(avg->windowTitle().toStdString(), GetShortProgramName() + ": Avg. within groups");
  EXPECT_EQ(avg->Data()->GetNoOfRows(), 3);
  EXPECT_EQ(avg->Data()->GetRowName(1), "B");
  EXPECT_FALSE(avg->ShowCaptionAction->isVisible());
  EXPECT_FALSE(avg->AverageMenu->menuAction()->isVisible());
  QApplication::processEvents();
  testing::SaveScreenshot(avg, "distexplorer_group_average");
  avg->close();

  // The page starts on the text format with the precision; the reply exports a text matrix.
  w->ExportTextAction->trigger();
  ASSERT_EQ(page.Pages.size(), 1u);
  EXPECT_EQ(page.Pages[0].RequestName, "visitdomproc-fetchdistmatrixexportoptions");
  EXPECT_NE(page.Pages[0].Script.find("$(\"#dist_export_file_format\").val(\"Text\").trigger(\"change\");"), std::string::npos);
  EXPECT_NE(page.Pages[0].Script.find("$(\"#dist_matrix_precision\").val(\"4\");"), std::string::npos);
  ASSERT_TRUE(page.Submit({"Text", "matrix", "lower_left", "opposite_sides", "", "false", "2"}));
  ASSERT_EQ(windows.EditorPages.size(), 2u);
  EXPECT_EQ(windows.EditorPages[1].first, "Distance Data");
  EXPECT_EQ(windows.EditorPages[1].second.front(), "Title: Birds");
  // A page that could not be read is reported, nothing opens.
  w->ExportTextAction->trigger();
  ASSERT_TRUE(page.Submit({"RENDER_PROCESS_ERROR: gone"}));
  EXPECT_EQ(windows.EditorPages.size(), 2u);
  ASSERT_FALSE(dialogs.Shown.empty());
  EXPECT_EQ(dialogs.Shown.back().Text, "Oh no! An error has occurred: RENDER_PROCESS_ERROR: gone");
}

TEST(DisplayMatrixDlg, TwoTaxaTestAndWithinTables) {
  {
    TTable t = Pairwise(2, false);
    auto w = Open(t);
    EXPECT_FALSE(w->ExportToOrvaAction->isVisible());
    EXPECT_FALSE(w->AverageMenu->menuAction()->isVisible());
    EXPECT_EQ(w->Grid()->RowCount(), 3);
  }
  {
    TTable t = Pairwise(6, false, true);
    auto w = Open(t);
    EXPECT_EQ(w->LowerLeftAction->toolTip(), "Prob in lower left");
    EXPECT_EQ(w->UpperRightAction->toolTip(), "Prob in upper right");
    EXPECT_FALSE(w->AverageMenu->menuAction()->isVisible());
    testing::SaveScreenshot(w.get(), "distexplorer_ztest");
  }
  {
    TTable t;
    TD_DisplayMatrix& d = *t.Data;
    d.SetVS_DisplayMatrix(t.State.get());
    d.SetDistType(gdWithinGroupMean);
    d.SetValueName("d");
    d.SetValueName2("S.E.");
    d.SetResultName("p-distance");
    d.SetNoOfGps(3);
    for (int g = 0; g < 3; ++g) d.SetItemName(g, std::string("group ") + static_cast<char>('A' + g));
    d.SetDistArray({0.0412, InvalidDistance, 0.1175});
    d.SetStdErrArray({0.0051, InvalidDistance, 0.0123});
    d.Initialize();
    auto w = Open(t, ExportFormatCsv | ExportFormatExcel | ExportFormatText);
    EXPECT_EQ(w->Grid()->ColCount(), 3);
    EXPECT_EQ(d.GetColumnHeader(0), "d");
    EXPECT_EQ(d.GetColumnHeader(1), "S.E.");
    EXPECT_FALSE(w->ShowPairNameItem->isEnabled());
    EXPECT_FALSE(w->LowerLeftAction->isEnabled());
    EXPECT_FALSE(w->UpperRightAction->isEnabled());
    EXPECT_FALSE(w->ExportToOrvaAction->isVisible());
    testing::SaveScreenshot(w.get(), "distexplorer_within_groups");
  }
}

// The export page in the real options dialog: the window's preset script applied, the reply in
// the positions the export reads.
TEST(DisplayMatrixDlg, ExportPageAnswersInTheOrderTheExportReads) {
  QObject loadGuard;  // the load handlers below go with the test, also when it stops early
  testing::FakeUserDialogs dialogs;
  CheckPageArchive(kWebDialogArchive);  // the page kit (script library, style sheet)
  const std::string path = GetPrivateFile(kDistExportPage, false);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::copy_file(std::string(ORVA_TEST_DATA_DIR) +
                                 "/../../resources/Private/OptionsDialogs/orva_web_dialogs/distdata_export.html",
                             path, std::filesystem::copy_options::overwrite_existing);
  THtmlOptionsDialog d;
  bool loaded = false;
  QObject::connect(d.Page, &QWebEnginePage::loadFinished, &loadGuard, [&](bool ok) { loaded = ok; });
  std::optional<TProcessMessage> reply;
  THtmlOptionsPage page{kDistExportPage, DistExportPresetScript(desText, true, 4), 3003, 390, 350,
                        "Distance Data Export Options", kDistExportRequest};
  d.LoadOptionsDialog(page, [&](const TProcessMessage& m) { reply = m; });
  ASSERT_TRUE(testing::RunEventsUntil([&] { return loaded; }));
  testing::RunScript(*d.Page, "$('#std_errors').prop('checked', true).trigger('change');");
  testing::SavePageScreenshot(&d, "distdata_export_page");
  d.OkButtonImgClick();
  ASSERT_TRUE(testing::RunEventsUntil([&] { return reply.has_value(); }));
  EXPECT_EQ(reply->Strings(),
            (std::vector<std::string>{"Text", "matrix", "lower_left", "opposite_sides", "true", "true", "4"}));
  TTable t = Pairwise(5, false);
  const TDistExportOptions o = DistExportOptionsFromReply(*t.Data, reply->Strings());
  EXPECT_EQ(o.OutputFormat, 4);
  EXPECT_TRUE(o.ExportStdErr);
  EXPECT_EQ(o.Precision, 4);
  d.hide();
}

// F1 with nothing highlighted asks for the window's context, which maps to no page, so the
// window's keyword opens; a menu's context opens its page.
TEST(DisplayMatrixDlg, HelpFallsBackToTheWindowKeyword) {
  testing::FakeHelp help;
  TTable t = Pairwise(5, false);
  auto w = Open(t);
  w->activateWindow();
  QTest::keyClick(w.get(), Qt::Key_F1);
  EXPECT_EQ(help.Pages, std::vector<std::string>{TDisplayMatrixDlg::kHelpKeyword});
  help.Pages.clear();
  w->FormHelp(3544);
  w->FormHelp(12345);
  EXPECT_EQ(help.Pages, (std::vector<std::string>{"Display_Menu_in_Distance_Matrix_Explorer.htm",
                                                  TDisplayMatrixDlg::kHelpKeyword}));
}

// Near the first column's right edge on a body row the split cursor shows and dragging sizes the
// column (not below 16 pixels) instead of moving the row; away from it rows still move.
TEST(DisplayMatrixDlg, FirstColumnSizesFromAnyRow) {
  TTable t = Pairwise(6, false);
  auto w = Open(t);
  TDrawGrid* g = w->Grid();
  QWidget* vp = g->viewport();
  const QRect name = g->CellRect(0, 3);
  ASSERT_FALSE(name.isEmpty());
  const int width = g->ColWidth(0);
  const QString label3 = w->GetRowLabel(3);
  const QPoint edge(name.right() - 3, name.center().y());
  QTest::mouseMove(vp, edge);
  EXPECT_EQ(vp->cursor().shape(), Qt::SplitHCursor);
  QTest::mouseMove(vp, QPoint(name.right() - 12, name.center().y()));
  EXPECT_EQ(vp->cursor().shape(), Qt::ArrowCursor);
  QTest::mousePress(vp, Qt::LeftButton, {}, edge);
  QTest::mouseMove(vp, edge + QPoint(30, g->DefaultRowHeight() * 2));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, edge + QPoint(30, g->DefaultRowHeight() * 2));
  EXPECT_EQ(g->ColWidth(0), width + 30);
  EXPECT_EQ(w->GetRowLabel(3), label3);  // the row did not move
  const QRect wide = g->CellRect(0, 3);
  const QPoint edge2(wide.right() - 2, wide.center().y());
  QTest::mousePress(vp, Qt::LeftButton, {}, edge2);
  QTest::mouseMove(vp, QPoint(1, edge2.y()));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(1, edge2.y()));
  EXPECT_EQ(g->ColWidth(0), 16);
}

}  // namespace
}  // namespace orva
