// The distance data viewer and the taxa and groups dialog offscreen: opened as the loader opens
// them, driven through their actions, the mouse and keys, with screenshots of the main states.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "core/IResultWindows.h"
#include "data/MD_InputDistData.h"
#include "data/MDataSession.h"
#include "data/MOtuInfo.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "dispatch/MVS_DistDataExplorer.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/spreadsheet/FakeDesktopApps.h"
#include "tests/data/DistDataFixture.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/TDrawGrid.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/explorers/TTaxaGpsDlg.h"
#include "ui/explorers/TTaxaGpsTreeModel.h"
#include "ui/explorers/TV_DistDataExplorer.h"
#include "ui/results/TDisplayMatrixDlg.h"

namespace orva {
namespace {

using TViewTaxon = testing::TDistTaxonSpec;

void MakeActive(const std::vector<TViewTaxon>& taxa, const std::vector<std::vector<double>>& lower) {
  SetD_InputDistData(testing::MakeDistData(taxa, lower));
}

const std::vector<TViewTaxon> kTaxa = {{"Homo sapiens", "Apes"},   {"Pan troglodytes", "Apes"},
                                       {"Macaca mulatta", "Monkeys"}, {"Papio anubis", "Monkeys", false},
                                       {"Tarsius syrichta", ""},     {"Lemur catta", "outgroup"}};
const std::vector<std::vector<double>> kLower = {
    {}, {0.0123}, {0.0871, 0.0902}, {0.0911, 0.0934, 0.0312}, {0.2513, -1, 0.2476, 0.2501},
    {0.3125, 0.3088, 0.3011, 0.2987, 0.2842}};

class DistViewerTest : public ::testing::Test {
 protected:
  void Open(const std::vector<TViewTaxon>& taxa = kTaxa, const std::vector<std::vector<double>>& lower = kLower) {
    MakeActive(taxa, lower);
    Windows.InitTaxaGroupsDialog();
    Windows.OpenDistDataExplorer("");
    Viewer = Windows.DistDataExplorer();
    Viewer->resize(760, 300);
    QApplication::processEvents();
  }
  ~DistViewerTest() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TDisplayMatrixDlg*>(w)) delete w;
    SetD_InputDistData(nullptr);
  }
  TDrawGrid& Grid() { return *Viewer->Grid(); }
  TD_InputDistdata& Data() { return *D_InputDistData(); }
  void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  void Shot(const char* name) {
    Grid().viewport()->repaint();
    Settle();
    Grid().viewport()->repaint();
    testing::SaveScreenshot(Viewer, name);
  }
  // A click inside the tick box of grid row Row.
  void ClickBox(int row, int dx = 5) {
    const QRect cell = Grid().CellRect(0, row);
    const QPoint at(cell.left() + 1 + dx, cell.top() + cell.height() / 2);
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, at);
    Settle();
  }
  std::vector<std::string> RowNames() {
    std::vector<std::string> r;
    for (int i = 0; i < Data().DispTaxaList->Count(); ++i) r.push_back(Data().GetDisplayedTaxonName(i));
    return r;
  }

  testing::FakeUserDialogs Dialogs;
  TQtResultWindows Windows;
  TV_DistDataExplorer* Viewer = nullptr;
};

TEST_F(DistViewerTest, OpensAsTheLoaderOpensItWithGroupsGreyAndMissingPairs) {
  Open();
  EXPECT_EQ(Viewer->State().Precision, 4);
  EXPECT_TRUE(Viewer->DispGpNamesItem->isChecked());
  EXPECT_TRUE(Viewer->State().DispGroupNames);
  EXPECT_EQ(Grid().RowCount(), 7);
  EXPECT_EQ(Grid().ColCount(), 7);
  EXPECT_EQ(Viewer->CellText(0, 3).toStdString(), "3. Macaca mulatta {Monkeys}");
  EXPECT_EQ(Viewer->CellText(0, 5).toStdString(), "5. Tarsius syrichta");
  EXPECT_EQ(Viewer->CellText(2, 5).toStdString(), "n/c");
  EXPECT_EQ(Viewer->CellText(1, 2).toStdString(), "0.0123 ");
  EXPECT_EQ(Viewer->CellText(2, 1).toStdString(), "");
  EXPECT_TRUE(Viewer->windowTitle().contains(": Distance Data Explorer ("));
  // The name column holds the longest name with its number and group, the box and a margin.
  const QFontMetrics fm(Grid().font());
  EXPECT_GE(Grid().ColWidth(0), fm.horizontalAdvance("3. Macaca mulatta {Monkeys}") + 16);
  // The focused cell names its pair.
  Grid().SetCurrent(3, 5);
  EXPECT_EQ(Viewer->StatusText().toStdString(), "Tarsius syrichta-Macaca mulatta");
  Shot("distviewer_groups_precision4");
  // The red "n/c": a pixel of the text's colour inside the missing pair's cell.
  const QImage img = Grid().viewport()->grab().toImage();
  const QRect nc = Grid().CellRect(2, 5);
  bool red = false;
  for (int x = nc.left(); x <= nc.right() && !red; ++x)
    for (int y = nc.top(); y <= nc.bottom() && !red; ++y) {
      const QColor c = img.pixelColor(x, y);
      red = c.red() > 180 && c.green() < 90 && c.blue() < 90;
    }
  EXPECT_TRUE(red);
}

TEST_F(DistViewerTest, PrecisionButtonsAndColumnWidths) {
  Open();
  Settle();
  const int wide = Grid().DefaultColWidth();
  for (int k = 0; k < 6; ++k) Viewer->DecPrecisionSBtn->trigger();
  EXPECT_EQ(Viewer->State().Precision, 0);
  EXPECT_FALSE(Viewer->DecPrecisionSBtn->isEnabled());
  EXPECT_EQ(Viewer->CellText(1, 6).toStdString(), "0 ");
  Shot("distviewer_precision0");
  // Lowering shrinks the columns to the widest text drawn + 10, never below 15.
  const QFontMetrics fm(Grid().font());
  // (the widest text drawn is the missing pair's "n/c")
  EXPECT_EQ(Grid().DefaultColWidth(),
            std::max({kShrunkColumnWidth, fm.horizontalAdvance("0 ") + 10, fm.horizontalAdvance("n/c") + 10}));
  EXPECT_LT(Grid().DefaultColWidth(), wide);
  for (int k = 0; k < 12; ++k) Viewer->IncPrecisionSBtn->trigger();
  EXPECT_EQ(Viewer->State().Precision, 10);
  EXPECT_FALSE(Viewer->IncPrecisionSBtn->isEnabled());
  EXPECT_EQ(Viewer->CellText(1, 2).toStdString(), "0.0123000000 ");
  Shot("distviewer_precision10");
  EXPECT_EQ(Grid().DefaultColWidth(), fm.horizontalAdvance("0.3125000000 ") + 10);
  EXPECT_EQ(Viewer->SpinEdit1->value(), 10);
  EXPECT_TRUE(Viewer->ViewChanged);
}

TEST_F(DistViewerTest, TickBoxesKeepTwoTaxaUsed) {
  Open({{"a", ""}, {"b", ""}, {"c", "", false}}, {{}, {0.1}, {0.2, 0.3}});
  ClickBox(1);
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, kTwoTaxaMessage);
  EXPECT_TRUE(Data().OtuInfos->Otu(0)->IsUsed);
  ClickBox(3);  // ticking an unused taxon is always allowed
  EXPECT_TRUE(Data().OtuInfos->Otu(2)->IsUsed);
  EXPECT_TRUE(Viewer->DataSubsetChanged);
  ClickBox(1, 40);  // beside the box: nothing
  EXPECT_TRUE(Data().OtuInfos->Otu(0)->IsUsed);
  ClickBox(1);
  EXPECT_FALSE(Data().OtuInfos->Otu(0)->IsUsed);
  EXPECT_EQ(Dialogs.Shown.size(), 1u);
  // Only used taxa shown: the unticked row goes.
  Viewer->DispSelTaxaItem->trigger();
  EXPECT_TRUE(Viewer->State().ShowOnlySelected());
  EXPECT_EQ(Grid().RowCount(), 3);
  // The data closed without new ones: the window keeps nothing of them to paint or change.
  SetD_InputDistData(nullptr);
  EXPECT_FALSE(Viewer->IsShowingActiveData());
  Grid().viewport()->repaint();
  ClickBox(1);
  for (QAction* a : {Viewer->DispSortAlphaItem, Viewer->DispSelTaxaItem, Viewer->AvgAllItem, Viewer->IncPrecisionSBtn})
    a->trigger();
  Grid().SetCurrent(1, 2);
  Grid().viewport()->repaint();
  EXPECT_EQ(Dialogs.Shown.size(), 1u);
}

TEST_F(DistViewerTest, NameColumnResizeRowDragSortAndFont) {
  Open();
  Settle();
  // The name column's right edge, dragged: the column follows and no box is toggled.
  const QRect name = Grid().CellRect(0, 2);
  const QPoint edge(name.right() - 1, name.center().y());
  QTest::mouseMove(Grid().viewport(), edge);
  QTest::mousePress(Grid().viewport(), Qt::LeftButton, {}, edge);
  QTest::mouseMove(Grid().viewport(), edge + QPoint(60, 0));
  QTest::mouseRelease(Grid().viewport(), Qt::LeftButton, {}, edge + QPoint(60, 0));
  Settle();
  EXPECT_NEAR(Grid().ColWidth(0), name.width() + 60, 2);
  EXPECT_TRUE(Data().OtuInfos->Otu(1)->IsUsed);
  EXPECT_TRUE(Viewer->ViewChanged);
  // A row dragged by its name cell.
  const QRect from = Grid().CellRect(0, 1), to = Grid().CellRect(0, 3);
  QTest::mousePress(Grid().viewport(), Qt::LeftButton, {}, from.center());
  QTest::mouseMove(Grid().viewport(), to.center());
  QTest::mouseRelease(Grid().viewport(), Qt::LeftButton, {}, to.center());
  Settle();
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"Pan troglodytes", "Macaca mulatta", "Homo sapiens", "Papio anubis",
                                                  "Tarsius syrichta", "Lemur catta"}));
  EXPECT_EQ(Viewer->CellText(1, 3).toStdString(), "0.0123 ");
  Viewer->DispSortAlphaItem->trigger();
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"Homo sapiens", "Lemur catta", "Macaca mulatta", "Pan troglodytes",
                                                  "Papio anubis", "Tarsius syrichta"}));
  Viewer->DispSortGpItem->trigger();
  EXPECT_EQ(RowNames().back(), "Tarsius syrichta");  // no group sorts last
  EXPECT_EQ(RowNames()[2], "Macaca mulatta");       // Apes, Monkeys, outgroup
  Viewer->DispAsInInputFileItem->trigger();
  EXPECT_EQ(RowNames().front(), "Homo sapiens");
  // Group names off: names alone, a narrower column.
  const int withGroups = Grid().ColWidth(0);
  Viewer->DispGpNamesItem->trigger();
  EXPECT_EQ(Viewer->CellText(0, 3).toStdString(), "Macaca mulatta");
  EXPECT_LT(Grid().ColWidth(0), withGroups);
  // A font chosen in the dialog: the grid, its cells and the state take it.
  const auto chooser = TV_DistDataExplorer::ChooseFont;
  TV_DistDataExplorer::ChooseFont = [](QFont& f, QWidget*) {
    f = QFont("DejaVu Serif", 12);
    return true;
  };
  Viewer->DispChangeFontItem->trigger();
  TV_DistDataExplorer::ChooseFont = chooser;
  EXPECT_EQ(Grid().font().family().toStdString(), "DejaVu Serif");
  EXPECT_EQ(Viewer->State().Font.Name, "DejaVu Serif");
  EXPECT_EQ(Viewer->State().Font.Size, 12);
  EXPECT_EQ(Grid().DefaultRowHeight(), QFontMetrics(Grid().font()).height() + 4);
}

TEST_F(DistViewerTest, OverallAndGroupAveragesWindows) {
  Open();
  Viewer->AvgAllItem->trigger();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, DistOverallAverageText(Data(), 4));
  EXPECT_EQ(Dialogs.Shown[0].Text.rfind("The overall average is 0.", 0), 0u);
  Viewer->BetweenGpsAvgItem->trigger();
  Settle();
  TDisplayMatrixDlg* w = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TDisplayMatrixDlg*>(top); d && d->isVisible()) w = d;
  ASSERT_NE(w, nullptr);
  // The used taxa's groups in order of first appearance (Papio is not used).
  EXPECT_EQ(w->Data()->GetNoOfGps(), 3);
  EXPECT_EQ(w->GetRowLabel(1).toStdString().find("Apes") != std::string::npos, true);
  bool se = false, invalid = false;
  EXPECT_NEAR(w->Data()->GetValue(2, 1, se, invalid), (0.0871 + 0.0902) / 2, 1e-12);
  EXPECT_FALSE(w->ShowCaptionAction->isVisible());
  w->resize(420, 220);
  QApplication::processEvents();
  testing::SaveScreenshot(w, "distviewer_group_averages");
  // One group: the message, no window.
  delete w;
  Dialogs.Shown.clear();
  for (int i = 0; i < Data().OtuInfos->NoOfOtus(); ++i)
    if (Data().OtuInfos->Otu(i)->GroupName != "Apes") Data().OtuInfos->Otu(i)->GroupName.clear();
  EXPECT_EQ(ShowInputDistGroupAverages('U'), nullptr);
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_NE(Dialogs.Shown[0].Text.find("At least two groups must be defined and selected."), std::string::npos);
}

TEST_F(DistViewerTest, ExportThroughTheOptionsPage) {
  Open();
  testing::FakeHtmlOptionsDialog page;
  testing::FakeResultWindows editor;
  // From the menu no format is preset; a format button presets its own.
  Viewer->SaveToFileItem->trigger();
  ASSERT_EQ(page.Pages.size(), 1u);
  EXPECT_EQ(page.Pages[0].Script.find("dist_export_file_format"), std::string::npos);
  EXPECT_EQ(page.Pages[0].Caption, "Distance Data Export Options");
  EXPECT_EQ(page.Pages[0].RequestName, "visitdomproc-fetchdistmatrixexportoptions");
  EXPECT_EQ(page.Pages[0].ClientWidth, 390);
  EXPECT_EQ(page.Pages[0].ClientHeight, 350);
  ASSERT_TRUE(page.Submit({"Text", "matrix", "lower_left", "same", "", "false", "2"}));
  ASSERT_EQ(editor.EditorPages.size(), 1u);
  EXPECT_EQ(editor.EditorPages[0].first, "Distance Data");
  const auto& lines = editor.EditorPages[0].second;
  EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("[2]  0.01 ", 0) == 0; }),
            lines.end());
  Viewer->ExportCSVTBtn->trigger();
  EXPECT_NE(page.Pages.back().Script.find("CSV (Comma Separated Values)"), std::string::npos);
  // A page that could not be read, or a value that is not what it must be: the message, nothing
  // written.
  for (const std::vector<std::string>& reply :
       {std::vector<std::string>{"RENDER_PROCESS_ERROR: renderer gone", "matrix", "", "", "", "false", "2"},
        std::vector<std::string>{"Text", "matrix", "", "", "", "perhaps", "2"},
        std::vector<std::string>{"Text", "matrix", "", "", "", "true", "two"}}) {
    Dialogs.Shown.clear();
    Viewer->ExportTextTBtn->trigger();
    page.Submit(reply);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text.rfind("Oh no! An error has occurred: ", 0), 0u) << Dialogs.Shown[0].Text;
    EXPECT_EQ(editor.EditorPages.size(), 1u);
  }
  EXPECT_FALSE(page.Visible);
}

TEST_F(DistViewerTest, SessionKeepsTheFontAndAsksAboutTheNameItWrites) {
  Open();
  const auto dir = std::filesystem::temp_directory_path() / "orva_distviewer_session";
  std::filesystem::create_directories(dir);
  const std::string existing = (dir / "run.qdsx").string();
  std::ofstream(existing) << "keep";
  testing::FakeDesktopApps apps;
  // "run" beside "run.qdsx": the question names run.qdsx, and No leaves it alone.
  apps.Answers = {(dir / "run").string()};
  Dialogs.Answers = {mrNo};
  Viewer->SaveSession->trigger();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, existing + " already exists.\nDo you want to replace it?");
  EXPECT_EQ(std::filesystem::file_size(existing), 4u);
  // With another font, saved and opened again.
  const auto chooser = TV_DistDataExplorer::ChooseFont;
  TV_DistDataExplorer::ChooseFont = [](QFont& f, QWidget*) {
    f = QFont("DejaVu Serif", 13);
    return true;
  };
  Viewer->DispChangeFontItem->trigger();
  TV_DistDataExplorer::ChooseFont = chooser;
  Viewer->IncPrecisionSBtn->trigger();
  apps.Answers = {(dir / "font.qdsx").string()};
  Viewer->SaveSession->trigger();
  ASSERT_TRUE(std::filesystem::exists(dir / "font.qdsx"));
  SetD_InputDistData(nullptr);
  ASSERT_TRUE(OpenDataSessionFile((dir / "font.qdsx").string()));
  Viewer = Windows.DistDataExplorer();
  ASSERT_NE(Viewer, nullptr);
  Viewer->show();
  Settle();
  EXPECT_EQ(Grid().font().family().toStdString(), "DejaVu Serif");
  EXPECT_EQ(Grid().font().pointSize(), 13);
  EXPECT_EQ(Viewer->State().Precision, 5);
  EXPECT_TRUE(Viewer->DispGpNamesItem->isChecked());
  EXPECT_EQ(Viewer->CellText(1, 2).toStdString(), "0.01230 ");
  std::filesystem::remove_all(dir);
}

// ---- the taxa and groups dialog ----

class TaxaGpsDlgTest : public DistViewerTest {
 protected:
  TTaxaGpsDlg& Dlg() { return *Windows.TaxaGpsDlg(); }
  TGpNode* Node(const std::string& text) {
    for (TGpNode* n : Dlg().Model().AllNodes())
      if (n->Text == text) return n;
    ADD_FAILURE() << "no node " << text;
    return nullptr;
  }
  QModelIndex Index(const std::string& text) { return Dlg().TreeModel->IndexOf(Node(text)); }
  void ShowDialog() {
    Dlg().resize(640, 460);
    Dlg().show();
    Dlg().GroupTreeView->expandAll();
    Settle();
  }
  // A drop of MIME data on the tree's item Text (on its text, or at X from the item's left).
  void DropOn(QMimeData* mime, const std::string& text, int x = -1) {
    const QRect r = Dlg().GroupTreeView->visualRect(Index(text));
    const QPoint at(x < 0 ? r.left() + 40 : r.left() + x, r.center().y());
    QWidget* vp = Dlg().GroupTreeView->viewport();
    QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(vp, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(vp, &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(vp, &drop);
    Settle();
    delete mime;
  }
};

TEST_F(TaxaGpsDlgTest, GroupsPageShowsTheStatesAndIconsToggleThem) {
  Open();
  ShowDialog();
  // Apes all used, Monkeys half (Papio is not), the outgroup node ticked.
  EXPECT_EQ(Node("Apes")->Image, giAllUsed);
  EXPECT_EQ(Node("Monkeys")->Image, giSomeUsed);
  EXPECT_EQ(Node("outgroup")->Image, giOutAllUsed);
  EXPECT_EQ(Dlg().TaxaList->count(), 1);
  // A new group, named in place.
  Dlg().GroupTreeView->setCurrentIndex(Index("All"));
  Dlg().AddGroupAction->trigger();
  Settle();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  Settle();
  EXPECT_NE(Node("Gp 1"), nullptr);
  // The outgroup's icon: none of its taxa used, an empty box.
  QTest::mouseClick(Dlg().GroupTreeView->viewport(), Qt::LeftButton, {},
                    Dlg().GroupTreeView->IconRect(Index("outgroup")).center());
  Settle();
  EXPECT_EQ(Node("outgroup")->Image, giOutNoneUsed);
  EXPECT_FALSE(D_InputDistData()->OtuInfos->Otu(5)->IsUsed);
  testing::SaveScreenshot(&Dlg(), "taxagps_groups_page");
  // The icon of the half group: every taxon used.
  const QRect icon = Dlg().GroupTreeView->IconRect(Index("Monkeys"));
  QTest::mouseClick(Dlg().GroupTreeView->viewport(), Qt::LeftButton, {}, icon.center());
  Settle();
  EXPECT_TRUE(D_InputDistData()->OtuInfos->Otu(3)->IsUsed);
  EXPECT_EQ(Node("Monkeys")->Image, giAllUsed);
  EXPECT_EQ(Dlg().NoOfGpTaxaPanel->text().toStdString(), "2 taxa in the group");
  // A taxon's icon unticks it; the group turns half.
  QTest::mouseClick(Dlg().GroupTreeView->viewport(), Qt::LeftButton, {},
                    Dlg().GroupTreeView->IconRect(Index("Papio anubis")).center());
  Settle();
  EXPECT_FALSE(D_InputDistData()->OtuInfos->Otu(3)->IsUsed);
  EXPECT_EQ(Node("Monkeys")->Image, giSomeUsed);
  EXPECT_EQ(Dlg().NoOfGpTaxaPanel->text().toStdString(), "0 taxa in the group");
  // Closed: the viewer applies the change and the display order is stored.
  Dlg().CloseFormAction->trigger();
  EXPECT_FALSE(Dlg().isVisible());
  EXPECT_EQ(Viewer->State().GetTaxonOrder(0), 2);  // All 0, Apes 1, Homo sapiens 2
}

TEST_F(TaxaGpsDlgTest, DragsRenamesAndAnImport) {
  Open();
  ShowDialog();
  // A taxon dropped on a grouped taxon lands right after it, with that group.
  DropOn(Dlg().TreeModel->mimeData({Index("Tarsius syrichta")}), "Homo sapiens");
  EXPECT_EQ(D_InputDistData()->OtuInfos->Otu(4)->GroupName, "Apes");
  ASSERT_EQ(Node("Apes")->Children.size(), 3u);
  EXPECT_EQ(Node("Apes")->Children[1]->Text, "Tarsius syrichta");
  // A group dropped into a group's taxon: nothing.
  DropOn(Dlg().TreeModel->mimeData({Index("Monkeys")}), "Homo sapiens");
  EXPECT_EQ(Node("Monkeys")->Parent, &Dlg().Model().Root());
  // Data that do not name a node of this tree are refused.
  auto* forged = new QMimeData;
  forged->setData(kGpNodeMime, "12345");
  DropOn(forged, "Apes");
  // Ungrouped taxa dragged from the list onto a group.
  Dlg().Run([this] { Dlg().Model().DropNode(Node("Tarsius syrichta"), &Dlg().Model().Root(), false); });
  Dlg().TaxaList->item(0)->setSelected(true);
  auto* list = new QMimeData;
  list->setData(kUngroupedTaxaMime, "");
  DropOn(list, "Monkeys");
  EXPECT_EQ(D_InputDistData()->OtuInfos->Otu(4)->GroupName, "Monkeys");
  // Renaming in place: a taken name is refused with the message; a free one renames the taxa.
  Dlg().GroupTreeView->setCurrentIndex(Index("Homo sapiens"));
  Dlg().EditNameAction->trigger();
  ASSERT_TRUE(Dlg().IsEditing());
  // Closing while editing keeps the dialog open.
  Dlg().CloseFormAction->trigger();
  EXPECT_TRUE(Dlg().isVisible());
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->setText("Apes");
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_EQ(Dialogs.Shown.back().Text, "Name : Apes is not unique. Please give a unique name.");
  EXPECT_EQ(D_InputDistData()->OtuInfos->Otu(0)->Name, "Homo sapiens");
  Dlg().GroupTreeView->setCurrentIndex(Index("Apes"));
  Dlg().EditNameAction->trigger();
  editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->setText("Hominids");
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  EXPECT_EQ(D_InputDistData()->OtuInfos->Otu(1)->GroupName, "Hominids");
  // An import through the open dialog: the file's groups, the status bar cleared after.
  const auto file = std::filesystem::temp_directory_path() / "orva_taxagps_dlg.grp";
  std::ofstream(file) << "Homo_sapiens=Great_apes\nLemur_catta=\nnobody=x\n";
  const auto chooser = TTaxaGpsDlg::ChooseGroupFile;
  TTaxaGpsDlg::ChooseGroupFile = [&file](QWidget*, const QString&) { return QString::fromStdString(file.string()); };
  Dlg().ImportGroupsAction->trigger();
  TTaxaGpsDlg::ChooseGroupFile = chooser;
  std::filesystem::remove(file);
  EXPECT_EQ(D_InputDistData()->OtuInfos->Otu(0)->GroupName, "Great apes");
  EXPECT_EQ(D_InputDistData()->OtuInfos->Otu(5)->GroupName, "");
  EXPECT_EQ(Node("Lemur catta")->Parent, &Dlg().Model().Root());
  EXPECT_TRUE(Dlg().StatusBar1->currentMessage().isEmpty());
  // An unreadable file: its reason, the groups as they were.
  Dialogs.Shown.clear();
  Dlg().ImportGroupsFromFile("/nonexistent/orva/groups.grp");
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_NE(Dialogs.Shown[0].Text.find("groups.grp"), std::string::npos);
  EXPECT_EQ(D_InputDistData()->OtuInfos->Otu(0)->GroupName, "Great apes");
}

TEST_F(TaxaGpsDlgTest, OutgroupModeAndItsCloseButton) {
  Open({{"a", ""}, {"b", ""}, {"c", "", false}, {"d", "G"}, {"e", ""}}, {{}, {1}, {2, 3}, {4, 5, 6}, {7, 8, 9, 10}});
  TTaxaGpsDlg& dlg = Dlg();
  dlg.FillGroupTree(true);
  dlg.ShowOutgroupPage();
  dlg.SaveOutgroupOnClose() = true;
  ShowDialog();
  // Unused and grouped taxa are not offered; the first is selected.
  ASSERT_EQ(dlg.AvailableOutgroupTaxaLb->count(), 3);
  EXPECT_EQ(dlg.AvailableOutgroupTaxaLb->currentRow(), 0);
  dlg.AvailableOutgroupTaxaLb->setCurrentRow(1);
  dlg.AddTaxaToOutgroupBtn->trigger();
  Settle();
  EXPECT_EQ(dlg.TaxaInOutgroupLb->count(), 1);
  EXPECT_EQ(dlg.TaxaInOutgroupLb->item(0)->text().toStdString(), "b");
  EXPECT_TRUE(D_InputDistData()->OtuInfos->Otu(1)->IsOutgroup);
  EXPECT_NE(Node("outgroup"), nullptr);
  testing::SaveScreenshot(&dlg, "taxagps_outgroup_page");
  // The window's close button: OK all the same, the flags stay.
  dlg.close();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(D_InputDistData()->OtuInfos->HasOutgroupMembers());
  EXPECT_EQ(D_InputDistData()->OtuInfos->Otu(1)->GroupName, "outgroup");
}

}  // namespace
}  // namespace orva
