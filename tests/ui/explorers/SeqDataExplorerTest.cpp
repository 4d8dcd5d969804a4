// The Sequence Data Explorer offscreen: its actions, the mouse rules on the grid and the strip,
// searching, editing and exporting, with screenshots of the main views.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

#include "core/IHtmlOptionsDialog.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MVS_SeqDataExplorerCells.h"
#include "dispatch/MVS_SeqDataExplorerSession.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "tests/core/spreadsheet/FakeDesktopApps.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/MV_Columns.h"
#include "ui/core/TDrawGrid.h"
#include "data/MDataSession.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/explorers/TV_SeqDataExplorer.h"

namespace orva {
namespace {

using testing::TRecordSpec;
using testing::TTaxonSpec;

// Runs the sequence explorer window offscreen on small alignments and checks it through its
// actions, grid cells, status texts and exported files. Most tests call the fixture's Open, which
// makes the data active and builds a window on it, then trigger an action or send mouse and key
// events and read back the window state, the grid and the data. Prompts are answered by fakes, so
// an answer has to be queued before the command that asks for it. The active data is global, and
// the fixture clears it after each test.
const std::vector<TTaxonSpec> kNuc = {{"Homo sapiens", "ACGTACGTAACCGGTTACGT", "Primates"},
                                      {"Pan troglodytes", "ACGTACCTAACCGGTTACGA", "Primates"},
                                      {"Mus musculus", "ACTTACGTAAGCGGATACGT", "Rodents"},
                                      {"Rattus norvegicus", "ACTTACGTAAGCGGATTCGT", "Rodents"},
                                      {"Gallus gallus", "GCGTACGTTACCGG-TACGT", "Outgroup"}};

// Three sequences of 18 sites, six codons each, ending in the stop codons TAA, TAG and TGA. The
// first reads ATG AAA CCC GGG TTT TAA, which is MKPGF* under the standard code.
const std::vector<TTaxonSpec> kCoding = {{"a", "ATGAAACCCGGGTTTTAA"}, {"b", "ATGAAGCCAGGTTTCTAG"},
                                         {"c", "ATGCAACCTGGATTTTGA"}};

// The explorer of data made active, as the loader opens it.
class SeqExplorerTest : public ::testing::Test {
 protected:
  // May be called again within a test. The old window goes first because it was built on
  // references to the previous data and state. The new state is initialized from the data after
  // the window, and UpdateActionStates follows so that the checks and enabling match it. Showing
  // the window and processing events gives the grid its real layout, which the mouse tests depend
  // on.
  void Open(const std::vector<TTaxonSpec>& taxa, const std::vector<TRecordSpec>& records = {}) {
    Window.reset();
    TVS_SeqDataExplorer& state = Sessions.NewState();
    SetD_InputSeqData(testing::MakeRefreshedSeqData(taxa, true, records));
    Data = D_InputSeqData();
    Window = std::make_unique<TV_SeqDataExplorer>(*Data, state);
    Window->resize(900, 420);
    Window->Initialize();
    state.Initialize(*Data);
    Window->UpdateActionStates();
    Window->show();
    QApplication::processEvents();
  }
  // Taken down in the reverse of the order of use: the window refers to both the state and the
  // data, so it has to be gone before either is dropped.
  ~SeqExplorerTest() override {
    Window.reset();
    Sessions.DropState();
    SetD_InputSeqData(nullptr);
  }
  // Goes through the window, so it can't be called before Open, and a reference kept from it
  // belongs to the window that was open then.
  TVS_SeqDataExplorer& State() { return Window->State(); }
  TDrawGrid& Grid() { return *Window->DataGrid(); }
  QAction* A(const char* name) { return Window->Action(name); }
  std::string Status(int i) { return Window->StatusPanel(i)->text().toStdString(); }
  void Shot(const char* name) {
    QApplication::processEvents();
    testing::SaveScreenshot(Window.get(), name);
  }
  // A click at a point of a cell (offset from its top-left corner).
  void Click(int col, int row, QPoint offset = {30, 5}, Qt::MouseButton b = Qt::LeftButton,
             Qt::KeyboardModifiers mods = {}) {
    // The row is a grid row: 0 is the header and row r shows displayed taxon r - 1. The default
    // offset of 30 pixels lands on the name, to the right of the tick box; tests that want the box
    // pass x = 5.
    const QPoint at = Grid().CellRect(col, row).topLeft() + offset;
    QTest::mouseClick(Grid().viewport(), b, mods, at);
  }
  // Lists the names in display order, so the sorting and row moving tests can compare the order
  // before and after.
  std::vector<std::string> Names() {
    std::vector<std::string> n;
    for (int r = 0; r < Data->DispTaxaList->Count(); ++r) n.push_back(Data->GetTaxaName(r));
    return n;
  }

  testing::FakeUserDialogs Dialogs;
  TSeqExplorerSessions Sessions;
  // A plain pointer to the active data, fetched again by each Open; the fixture never deletes it
  // directly.
  TD_InputSeqData* Data = nullptr;
  std::unique_ptr<TV_SeqDataExplorer> Window;
};

// Every tool bar button shows a picture from the compiled-in icons, except the site classes,
// which show their letters; a missing resource would leave an empty or captioned button.
TEST_F(SeqExplorerTest, ToolbarButtonsShowPicturesOrClassLetters) {
  Open(kCoding, {{"gene", 0, 17, true, true}});
  auto* bar = Window->findChild<QToolBar*>("MainToolbar");
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> letters;
  int pictured = 0;
  for (QToolButton* b : bar->findChildren<QToolButton*>()) {
    // Qt adds this overflow button to a tool bar by itself, so it is no action of the explorer and
    // would spoil the counts.
    if (b->objectName() == "qt_toolbar_ext_button") continue;
    if (b->icon().isNull()) {
      letters.push_back(b->text().toStdString());
      continue;
    }
    EXPECT_FALSE(b->icon().pixmap(QSize(22, 22)).isNull()) << b->objectName().toStdString();
    ++pictured;
  }
  EXPECT_EQ(pictured, 12);
  // The order matters as well as the set: the letters are collected as findChildren returns the
  // buttons.
  EXPECT_EQ(letters, (std::vector<std::string>{"C", "V", "Pi", "S", "0", "2", "4"}));
  // The menus keep the full captions.
  EXPECT_EQ(A("ActionConserved")->text().toStdString(), "&Conserved Sites");
  QApplication::processEvents();
  testing::SaveScreenshot(bar, "seqexplorer_toolbar");
}

TEST_F(SeqExplorerTest, NucleotideViewWithNamesGroupsIdentityColoursAndHighlight) {
  Open(kNuc);
  EXPECT_EQ(Window->NameColumns(), 2);  // names and groups
  // Two name columns plus one column for each of the 20 sites; the rows are five taxa and the
  // header.
  EXPECT_EQ(Grid().ColCount(), 2 + 20);
  EXPECT_EQ(Grid().RowCount(), 6);
  EXPECT_TRUE(A("ActionUseIdenticalSymbol")->isChecked());
  EXPECT_EQ(HeaderSiteChar(*Data, State(), 0), 'A');
  A("ActionColorCells")->trigger();
  EXPECT_TRUE(State().ColorCells);
  A("ActionVariable")->trigger();
  EXPECT_TRUE(A("ActionVariable")->isChecked());
  // The variable sites, counted from 1, are 1, 3, 7, 9, 11, 15, 17 and 20. Site 15 has T, A and a
  // gap, and still counts because two different bases remain.
  EXPECT_EQ(Status(1), "Variable: 8/20");
  EXPECT_TRUE(A("ActionUseOnlyHighlighted")->isEnabled());
  Shot("seqexplorer_nucleotide_variable");
  // The same class again switches it off.
  A("ActionVariable")->trigger();
  EXPECT_FALSE(A("ActionVariable")->isChecked());
  EXPECT_EQ(Status(1), "Highlighted: None");
  EXPECT_FALSE(A("ActionUseOnlyHighlighted")->isEnabled());
  // Codon actions belong to coding data.
  EXPECT_FALSE(A("ActionTranslate")->isEnabled());
  EXPECT_FALSE(A("ActionFourFold")->isEnabled());
  EXPECT_TRUE(A("ActionNucComposition")->isEnabled());
}

TEST_F(SeqExplorerTest, CodingDataShowCodonBracketsAndTranslateBothWays) {
  Open(kCoding, {{"gene", 0, 17, true, true}});
  EXPECT_EQ(HeaderCodonMark(*Data, 0), cmFirst);
  EXPECT_TRUE(A("ActionTranslate")->isEnabled());
  // Column offset 7 is site 8, the middle of the third codon. Translating maps it to offset 7 / 3
  // = 2, and going back gives 2 * 3 = 6, so the cursor returns to the codon's first site and not
  // to where it started.
  Grid().SetCol(Window->NameColumns() + 7);
  Shot("seqexplorer_coding_brackets");
  A("ActionTranslate")->trigger();
  EXPECT_TRUE(State().Translated);
  EXPECT_EQ(Grid().ColCount(), Window->NameColumns() + 6);
  EXPECT_EQ(Grid().Col(), Window->NameColumns() + 2);  // the codon holding site 8
  // The length of 6 is passed explicitly: after translation only the first six characters, one per
  // codon, are of interest here.
  EXPECT_EQ(std::string(Data->GetSequence(0), 6), "MKPGF*");
  EXPECT_EQ(Status(1), "Highlighted: None");
  EXPECT_FALSE(A("ActionFourFold")->isEnabled());
  EXPECT_TRUE(A("ActionAminoAcidComposition")->isEnabled());
  EXPECT_EQ(A("ActionTranslate")->toolTip(), "Display nucleotides");
  Shot("seqexplorer_translated");
  A("ActionTranslate")->trigger();
  EXPECT_FALSE(State().Translated);
  EXPECT_EQ(Grid().ColCount(), Window->NameColumns() + 18);
  EXPECT_EQ(Grid().Col(), Window->NameColumns() + 6);  // the codon's first site
  EXPECT_EQ(A("ActionTranslate")->toolTip(), "Translate Sequences");
}

TEST_F(SeqExplorerTest, NoFullCodonKeepsTheNucleotideView) {
  // The gene covers sites 0 to 1, one short of a codon, so there would be no amino acid column to
  // show. The action has to uncheck itself again, or the button would disagree with the view.
  Open({{"a", "AT"}, {"b", "AC"}}, {{"g", 0, 1, true, true}});
  A("ActionTranslate")->trigger();
  EXPECT_FALSE(State().Translated);
  EXPECT_FALSE(A("ActionTranslate")->isChecked());
  EXPECT_EQ(Grid().ColCount(), Window->NameColumns() + 2);
}

TEST_F(SeqExplorerTest, SearchPanelMarksMotifsAndFindsNames) {
  Open(kNuc);
  A("ActionShowFind")->trigger();
  EXPECT_TRUE(Window->SearchPanel()->isVisible());
  EXPECT_EQ(Window->SearchTypeBox()->currentText(), "Motif");
  // The class actions have single-letter shortcuts such as V, which would take the letter away
  // from the search box. They are cleared while the panel is open and restored when it is hidden.
  EXPECT_TRUE(A("ActionVariable")->shortcut().isEmpty());  // letters go to the box
  Window->SearchBox()->setEditText("ACGT");
  Window->SearchButtonClick();
  EXPECT_EQ(State().MotifText, "ACGT");
  EXPECT_EQ(Grid().Row(), 1);
  // The first sequence starts ACGTACGT, so the search hits offset 0 and FindNext hits offset 4.
  EXPECT_EQ(Grid().Col(), Window->NameColumns());
  EXPECT_EQ(Window->SearchBox()->itemText(0), "ACGT");
  EXPECT_TRUE(MotifMarksShown(State(), true));
  Window->FindNext();
  EXPECT_EQ(Grid().Col(), Window->NameColumns() + 4);
  Shot("seqexplorer_motif_marks");

  // Motif -> Name: the marks go.
  Window->SearchTypeBox()->setCurrentIndex(0);
  EXPECT_TRUE(State().MotifText.empty());
  Window->SearchBox()->setEditText("Mus");
  // The motif search left the cursor in row 1 too, but the name search is given its start
  // explicitly. Mus musculus is the third taxon and so grid row 3, below the header.
  Grid().SetRow(1);
  Window->SearchButtonClick();
  EXPECT_EQ(Window->FoundName(), "Mus musculus");
  EXPECT_EQ(State().SelectedFirst, 3);
  Shot("seqexplorer_found_name");
  Window->FindNext();
  // Running out after a hit and finding nothing at all have different messages; the second is
  // tested below with a name that isn't in the data.
  EXPECT_EQ(Dialogs.Shown.back().Text, "No more instances of the query name were found.");
  // From row 1 nothing found: no question.
  Grid().SetRow(1);
  Window->SearchBox()->setEditText("Danio");
  Window->SearchButtonClick();
  EXPECT_EQ(Dialogs.Shown.back().Text, "Query name not found.");
  A("ActionHideFind")->trigger();
  EXPECT_FALSE(Window->SearchPanel()->isVisible());
  EXPECT_EQ(A("ActionVariable")->shortcut(), QKeySequence("V"));
  EXPECT_TRUE(Window->FoundName().empty());

  // A motif longer than the sites finds nothing.
  State().MotifText = std::string(25, 'A');
  EXPECT_FALSE(Window->FindMotif(0, 0));
  EXPECT_EQ(Dialogs.Shown.back().Text, "There are no more matches to the motif.");
}

TEST_F(SeqExplorerTest, MotifSearchSkipsGapsAndUnusedTaxa) {
  // Without its gap, a would read ACGT and match, but its last field marks it unused. In b the gap
  // is at offset 0 and the match begins at offset 1, so the gap must not count as its start.
  Open({{"a", "AC-GT", "", false}, {"b", "-ACGT"}, {"c", "ACGTA"}});
  State().MotifText = "ACG";
  ASSERT_TRUE(Window->FindMotif(0, 0));
  EXPECT_EQ(Grid().Row(), 2);  // not in unused a, and not starting on b's gap
  EXPECT_EQ(Grid().Col(), Window->NameColumns() + 1);
  // Backwards from the last site of c, offset 4, the A there has no room for ACG, which leaves the
  // match at offset 0.
  ASSERT_TRUE(Window->FindPrevMotif(2, 4));
  EXPECT_EQ(Grid().Row(), 3);
  EXPECT_EQ(Grid().Col(), Window->NameColumns());
}

TEST_F(SeqExplorerTest, TickBoxesHeaderSortSelectionAndRowDrag) {
  Open(kNuc);
  // Ticks: a data row's box, then the header's select-all box.
  Click(0, 2, {5, 8});
  EXPECT_FALSE(Data->IsTaxonUsed(1));
  EXPECT_EQ(State().NoOfUsedTaxa, 4);
  // Press and release are sent separately because the header box has a pressed look that lasts
  // only between them. The ticks are set on release: one taxon was off, so the box turns all five
  // on.
  QTest::mousePress(Grid().viewport(), Qt::LeftButton, {}, Grid().CellRect(0, 0).topLeft() + QPoint(5, 8));
  EXPECT_TRUE(State().SelectAllPressed);
  Shot("seqexplorer_selectall_pressed");
  QTest::mouseRelease(Grid().viewport(), Qt::LeftButton, {}, Grid().CellRect(0, 0).topLeft() + QPoint(5, 8));
  EXPECT_EQ(Data->OtuInfos->NoOfUsedOtus(), 5);
  Click(0, 0, {5, 8});
  // With all of them ticked the same box clears them, but one taxon has to stay in use, so the
  // first displayed one is kept. Unticking that one by hand is refused for the same reason.
  EXPECT_EQ(Data->OtuInfos->NoOfUsedOtus(), 1);  // all off but the first displayed
  EXPECT_TRUE(Data->IsTaxonUsed(0));
  Click(0, 1, {5, 8});
  EXPECT_EQ(Dialogs.Shown.back().Text, "Sorry, you cannot unselect all sequences");
  EXPECT_TRUE(Data->IsTaxonUsed(0));
  Click(0, 0, {5, 8});

  // The name header: ascending, descending, ascending.
  std::vector<int> orders;
  for (int i = 0; i < 3; ++i) {
    Click(0, 0, {40, 8});
    orders.push_back(Window->Columns().GetItem(0).SortOrder);
  }
  // SortOrder is 1 for ascending, 2 for descending and 0 for none. An odd number of clicks ends
  // ascending, which puts Gallus first.
  EXPECT_EQ(orders, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(Names().front(), "Gallus gallus");
  Click(1, 0, {20, 8});  // group: the name's order is forgotten
  EXPECT_EQ(Window->Columns().GetItem(0).SortOrder, 0);
  EXPECT_EQ(Window->Columns().GetItem(1).SortOrder, 1);

  // Rows: a click selects, Shift extends, the same start again clears.
  Click(0, 2);
  EXPECT_EQ(State().SelectedFirst, 2);
  Click(0, 4, {30, 5}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(std::make_pair(State().SelectedFirst, State().SelectedLast), std::make_pair(2, 4));
  // Shift extends from the first row of the selection, here 2, and not from its last row. Clicking
  // row 1 therefore gives 1 to 2 and drops rows 3 and 4.
  Click(0, 1, {30, 5}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(std::make_pair(State().SelectedFirst, State().SelectedLast), std::make_pair(1, 2));
  Click(0, 1);
  EXPECT_FALSE(State().HasSelectedRows());

  // A dragged row moves its taxon.
  const std::vector<std::string> before = Names();
  // The signal uses grid rows, so this moves taxon 0 to index 2. The two between shift up by one:
  // the old second name is now first.
  emit Grid().RowMoved(1, 3);
  const std::vector<std::string> after = Names();
  EXPECT_EQ(after[2], before[0]);
  EXPECT_EQ(after[0], before[1]);
}

TEST_F(SeqExplorerTest, ResizingANameColumnBelowSixteenPixelsOffersToHideIt) {
  Open(kNuc);
  const QRect group = Grid().CellRect(1, 2);
  // Queued before the press, because the question comes up inside the mouse move itself.
  Dialogs.Answers.push_back(mrYes);
  // Two pixels inside the right edge is close enough to count as grabbing the column border.
  QTest::mousePress(Grid().viewport(), Qt::LeftButton, {}, QPoint(group.right() - 2, group.center().y()));
  EXPECT_TRUE(State().ResizingColumn);
  // Built by hand so that the event reports the left button as held during the move. The width
  // follows the pointer's distance from the column's left edge: 40 pixels here, then 10, which is
  // under the limit and brings up the question.
  QMouseEvent move(QEvent::MouseMove, QPointF(group.left() + 40, group.center().y()), QPointF(), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Grid().viewport(), &move);
  EXPECT_EQ(Grid().ColWidth(1), 40);
  QMouseEvent narrow(QEvent::MouseMove, QPointF(group.left() + 10, group.center().y()), QPointF(), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Grid().viewport(), &narrow);
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_EQ(Dialogs.Shown.back().Text, "Hide column Group Names?");
  EXPECT_FALSE(State().DispGroupNames);
  EXPECT_EQ(Window->NameColumns(), 1);
  // Only the name column is left beside the 20 sites.
  EXPECT_EQ(Grid().ColCount(), 21);
  QTest::mouseRelease(Grid().viewport(), Qt::LeftButton, {}, QPoint(group.left() + 10, group.center().y()));
}

TEST_F(SeqExplorerTest, ArrowKeysWithTheButtonHeldMoveTheSelectionsLeftEdge) {
  Open(kNuc);
  Grid().setFocus();
  Grid().SetCurrent(5, 2);
  const QPoint at = Grid().CellRect(5, 2).center();
  // The button stays down across the key presses. Right moves the left edge from 5 to 6, and two
  // presses of Left take it to 4.
  QTest::mousePress(Grid().viewport(), Qt::LeftButton, {}, at);
  QTest::keyClick(&Grid(), Qt::Key_Right);
  EXPECT_EQ(Grid().Selection().left(), 6);
  QTest::keyClick(&Grid(), Qt::Key_Left);
  QTest::keyClick(&Grid(), Qt::Key_Left);
  EXPECT_EQ(Grid().Selection().left(), 4);
  QTest::mouseRelease(Grid().viewport(), Qt::LeftButton, {}, at);
}

TEST_F(SeqExplorerTest, SummaryStripWithThreeGenesFollowsClicksAndDrags) {
  std::vector<TTaxonSpec> wide;
  // Five copies of each sequence give 100 sites, more than the window can show at once, so that
  // scrolling has an effect. The three genes cover them without gaps: 0-29, 30-59 and 60-99.
  for (const TTaxonSpec& t : kNuc) wide.push_back({t.Name, t.Residues + t.Residues + t.Residues + t.Residues + t.Residues, t.Group});
  Open(wide, {{"alpha", 0, 29}, {"beta", 30, 59}, {"gamma", 60, 99}});
  Window->resize(700, 420);
  QApplication::processEvents();
  EXPECT_TRUE(Window->Bird()->isVisible());
  EXPECT_TRUE(A("ActionDispBirdsEyeView")->isChecked());
  EXPECT_EQ(Window->Bird()->ColCount(), 3);
  Shot("seqexplorer_summary_strip");
  TDrawGrid& strip = *Window->Bird();
  const int w = strip.viewport()->width();
  // Three quarters along the strip stands for about site 75 of 100, inside the last gene. The
  // checks below allow some slack, because the columns that fit depend on the window's width.
  QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, QPoint(w * 3 / 4, 10));
  const int left = Grid().LeftCol();
  EXPECT_GT(left, Window->NameColumns() + 40);
  EXPECT_GE(Grid().Col(), Window->NameColumns() + 60);
  // A drag that starts inside the bracket moves it with the mouse.
  const TStripBracket b = StripBracket(Grid().LeftCol() - Window->NameColumns(), Grid().VisibleColCount(), 100, w);
  QTest::mousePress(strip.viewport(), Qt::LeftButton, {}, QPoint(b.Left + 2, 10));
  // A quarter of the strip is about 25 sites, enough to show a clear move to the left.
  QMouseEvent move(QEvent::MouseMove, QPointF(b.Left + 2 - w / 4, 10), QPointF(), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(strip.viewport(), &move);
  QTest::mouseRelease(strip.viewport(), Qt::LeftButton, {}, QPoint(b.Left + 2 - w / 4, 10));
  EXPECT_LT(Grid().LeftCol(), left);

  // Fewer than two runs: no strip.
  Open(kNuc);
  EXPECT_FALSE(Window->Bird()->isVisible());
  EXPECT_FALSE(A("ActionDispBirdsEyeView")->isChecked());
}

TEST_F(SeqExplorerTest, GeneDomainPopupEnablingAndDomainEdits) {
  // As the readers leave them: domains, two of them naming their gene.
  Open(kNuc, {{"d1", 2, 5, false, false, true, 0, "g1"}, {"d2", 6, 9, false, false, true, 0, "g1"},
              {"free", 12, 14, false, false}});
  // One digit per action, in the order of the list: add gene, delete gene, edit domain, add
  // domain, delete domain. So 01101 means that the gene can be deleted and the domain edited or
  // deleted, but nothing added.
  auto enabled = [&] {
    std::string s;
    for (const char* a : {"ActionAddGene", "ActionDeleteGene", "ActionEditDomain", "ActionAddDomain", "ActionDeleteDomain"})
      s += A(a)->isEnabled() ? '1' : '0';
    return s;
  };
  TDomainInfo* d1 = Data->GetSiteDomain(3);
  ASSERT_NE(d1, nullptr);
  Window->PrepareGeneDomainPopup(3);
  ASSERT_NE(d1->ParentGene, nullptr);
  EXPECT_EQ(enabled(), "01101");  // a domain of a gene
  Window->PrepareGeneDomainPopup(13);
  EXPECT_EQ(enabled(), "00101");  // a domain of no gene
  Window->PrepareGeneDomainPopup(17);
  EXPECT_EQ(enabled(), "10010");  // nothing
  // The edit commands take no site: they act on what the popup was last prepared for. Without this
  // call they would still refer to the empty site 17.
  Window->PrepareGeneDomainPopup(3);
  QMenu* popup = Window->Popup("AddEditGeneDomains");
  popup->popup(Window->mapToGlobal(QPoint(200, 150)));
  QApplication::processEvents();
  testing::SaveScreenshot(popup, "seqexplorer_genes_domains_popup");
  popup->hide();

  // Deleting the domain asks first; No keeps it.
  Dialogs.Answers.push_back(mrNo);
  Window->DeleteDomainInfo();
  EXPECT_EQ(Dialogs.Shown.back().Caption, "Confirm Deletion");
  EXPECT_EQ(Data->GetSiteDomain(3), d1);
  Dialogs.Answers.push_back(mrYes);
  Window->DeleteDomainInfo();
  EXPECT_NE(Data->GetSiteDomain(3), d1);
  TDomainInfo* d2 = Data->GetSiteDomain(7);
  ASSERT_NE(d2, nullptr);
  ASSERT_NE(d2->ParentGene, nullptr);
  // The gene outlives the deleted domain, and its child list must no longer hold it.
  EXPECT_EQ(d2->ParentGene->ChildDomains, std::vector<TDomainInfo*>{d2});
  // Deleting the gene takes its domains.
  Window->PrepareGeneDomainPopup(7);
  Dialogs.Answers.push_back(mrYes);
  Window->DeleteGeneInfo();
  EXPECT_EQ(Dialogs.Shown.back().Text, "Are you sure you want to delete the gene named g1");
  EXPECT_EQ(Data->GetSiteDomain(7), nullptr);
  // A domain outside the gene is left alone.
  EXPECT_EQ(Data->GetSiteDomain(13)->Name, "free");
}

TEST_F(SeqExplorerTest, GroupsSpeciesAndOutgroupFromThePopups) {
  Open(kNuc);
  // The range prompt refuses bad answers and changes nothing.
  for (const char* bad : {"3-1", "0"}) {
    Dialogs.InputAnswers.push_back(std::string(bad));
    Window->AddGroupName();
    EXPECT_NE(Dialogs.Shown.back().Text.find("Invalid row or range."), std::string::npos);
  }
  EXPECT_EQ(Data->GetGroupName(0), "Primates");
  Dialogs.InputAnswers.push_back(std::string("1-2"));
  // The group name decides the outgroup mark: naming a group OUTGROUP sets it on its taxa, and a
  // later change to another name takes it off again.
  Dialogs.InputAnswers.push_back(std::string("OUTGROUP"));
  Window->AddGroupName();
  EXPECT_EQ(Dialogs.Inputs.back().Prompt, "Group Name");
  EXPECT_TRUE(Data->OtuInfos->Otu(Data->DispTaxaList->Items(0))->IsOutgroup);
  // Menu captions carry an ampersand for their access key; it must be stripped, or it would become
  // part of the group name.
  Window->ChangeLabel(1, "&Rodents");
  EXPECT_EQ(Data->GetGroupName(1), "Rodents");
  EXPECT_FALSE(Data->OtuInfos->Otu(Data->DispTaxaList->Items(1))->IsOutgroup);
  // An empty optional stands for a cancelled prompt, which is answered with a message rather than
  // passed over.
  Dialogs.InputAnswers.push_back(std::nullopt);
  Window->AddGroupName();
  EXPECT_EQ(Dialogs.Shown.back().Text, "Group has not been added.");
  // Species without a selection act on the row last clicked.
  State().SelectedFirst = State().SelectedLast = -1;
  Click(0, 4);
  // The second click clears the selection but leaves row 4 as the last one clicked, so the species
  // goes to taxon 3.
  Click(0, 4);  // selected, then cleared again
  Dialogs.InputAnswers.push_back(std::string("norvegicus"));
  Window->AddSpecies(false);
  EXPECT_EQ(Data->GetSpeciesName(3), "norvegicus");
  Dialogs.InputAnswers.push_back(std::nullopt);
  Window->AddSpecies(true);
  EXPECT_EQ(Dialogs.Shown.back().Text, "Population has not been added.");
}

TEST_F(SeqExplorerTest, EdgeCasesOfTheWindow) {
  // One taxon: its tick box stays.
  Open({{"only", "ACGT"}});
  Click(0, 1, {5, 8});
  EXPECT_TRUE(Data->IsTaxonUsed(0));
  EXPECT_EQ(Dialogs.Shown.back().Text, "Sorry, you cannot unselect all sequences");
  // No groups: group names off once shown, their column hidden.
  EXPECT_FALSE(A("ActionDispGroupNames")->isChecked());
  EXPECT_EQ(Window->NameColumns(), 1);
  // Select all while only selected sequences are shown.
  A("ActionShowOnlySelected")->trigger();
  Click(0, 0, {5, 8});
  EXPECT_EQ(Dialogs.Shown.back().Text,
            "The \"Select All\" option is not available when \"Show Only Selected Sequences\" is turned on.");
  // A class without sites switches highlighting off.
  A("ActionParsimInfo")->trigger();
  EXPECT_FALSE(A("ActionParsimInfo")->isChecked());
  EXPECT_EQ(Status(1), "Highlighted: None");
  // Coverage: the percentage is asked until it is 1-100; cancelling keeps what was on.
  Open(kNuc);
  // 0 is out of range and x is no number, so both are asked again, and 80 is taken. The limit is
  // inclusive: site 15 has a base in four of five sequences, exactly 80%, which is why the count
  // reaches 20/20.
  Dialogs.InputAnswers = {std::string("0"), std::string("x"), std::string("80")};
  A("ActionCoverage")->trigger();
  EXPECT_EQ(State().HighlightAttribute, saCoverage);
  EXPECT_EQ(A("ActionCoverage")->text(), "Coverage (80%)");
  EXPECT_EQ(Status(1), "Coverage (80%): 20/20");
  A("ActionConserved")->trigger();
  // Conserved is on when the percentage prompt is cancelled, so it has to remain both in the state
  // and as the checked action.
  Dialogs.InputAnswers = {std::nullopt};
  A("ActionPercentConservation")->trigger();
  EXPECT_EQ(State().HighlightAttribute, saUsedConst);
  EXPECT_TRUE(A("ActionConserved")->isChecked());
  // Jumping outside the sites goes to the nearest end.
  Window->JumpToSite(500);
  EXPECT_EQ(Grid().Col(), Grid().ColCount() - 1);
  Window->JumpToSite(-3);
  EXPECT_EQ(Grid().Col(), Window->NameColumns());
  // "not yet implemented"
  A("ActionMismatchDistribution")->trigger();
  EXPECT_EQ(Dialogs.Shown.back().Text, "not yet implemented");
}

TEST_F(SeqExplorerTest, ExportThroughThePageWithTheToolbarPresetAndTheSaveNames) {
  testing::FakeHtmlOptionsDialog page;
  // The page is a local object installed globally; the earlier dialog is kept and put back at the
  // end, or later tests would reach a destroyed one.
  IHtmlOptionsDialog* previous = SetHtmlOptionsDialog(&page);
  testing::FakeDesktopApps desktop;
  testing::ScratchFolder scratch;
  Open(kNuc);
  QObject* csv = Window->findChild<QObject*>("ExportCSVTBtn");
  ASSERT_NE(csv, nullptr);
  // The button is passed as the sender, and the page opens with that button's format chosen by the
  // script checked below.
  Window->ActionExportDataExecute(csv);
  ASSERT_EQ(page.Pages.size(), 1u);
  EXPECT_EQ(page.Pages[0].RequestName, "visitdomproc-seqdataexportoptions");
  EXPECT_EQ(page.Pages[0].Caption, "Sequence Data Export Options");
  EXPECT_EQ(page.Pages[0].HelpContext, 3501);
  EXPECT_NE(page.Pages[0].Script.find("CSV (Comma Separated Values)\").trigger(\"change\")"), std::string::npos);

  // The answer: FASTA to a name typed with another extension.
  desktop.Answers.push_back(scratch.File("out.txt"));
  Dialogs.Answers.push_back(mrNo);  // do not view
  // The answers are positional, so their order and number matter; the third is the format.
  ASSERT_TRUE(page.Submit({"title", "", "Fasta", "60", "true", "None", "true", "true", "true", "true", "", "All Sites"}));
  // Events are run until both the file and the message are there, since checking straight after
  // Submit could come too early.
  ASSERT_TRUE(testing::RunEventsUntil([&] { return std::filesystem::exists(scratch.File("out.fas")) && !Dialogs.Shown.empty(); }));
  EXPECT_EQ(Dialogs.Shown.back().Caption, "Data Exported Successfully");
  // The 13 characters are the > and the 12 of the name, whose space has become an underscore.
  EXPECT_EQ(testing::ScratchFolder::Read(scratch.File("out.fas")).substr(0, 13), ">Homo_sapiens");
  // A bad format is named.
  Window->ExportAnswer({"t", "", "Clustal", "60", "true", "None", "true", "true", "true", "true", "", "All Sites"});
  EXPECT_EQ(Dialogs.Shown.back().Text, "Oh no! An error has occurred: Invalid export format: Clustal");

  // Session names get ".qdsx".
  desktop.Answers.push_back(scratch.File("run"));
  Window->ActionSaveSessionExecute();
  EXPECT_TRUE(std::filesystem::exists(scratch.File("run.qdsx")));
  // The prompts name no folder, so they offer the one last used, not the process's; the
  // session's has its title.
  for (const TSaveFileRequest& r : desktop.Requests) EXPECT_EQ(r.InitialDir, "");
  EXPECT_EQ(desktop.Requests.back().Title, "Please Choose a name for your Orva Data Session file");
  SetHtmlOptionsDialog(previous);
}

TEST_F(SeqExplorerTest, DiagnoseRefusesAnUnsafeAccession) {
  Open(kNuc);
  Window->SetAccessions("NM_1/../../x", "NP_x");
  Window->DiagnoseClick("All");
  EXPECT_NE(Dialogs.Shown.back().Text.find("An error occurred when querying mutation data: "), std::string::npos);
  // The message quotes the refused value, which tells the user which of the two accessions it was.
  EXPECT_NE(Dialogs.Shown.back().Text.find("NM_1/../../x"), std::string::npos);
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

TEST_F(SeqExplorerTest, StatisticsToAWorkbookWithoutItsApplicationWriteTheFileAndSayWhere) {
  testing::FakeDesktopApps desktop;
  testing::ScratchFolder scratch;
  Open(kNuc);
  EXPECT_EQ(A("ActionVariable")->property("helpContext").toInt(), 3520);
  EXPECT_EQ(A("ActionFourFold")->property("helpContext").toInt(), 3524);
  EXPECT_EQ(Window->property("helpContext").toInt(), 3500);
  // The output choices exclude one another: choosing the workbook unchecks text.
  A("ActionStatXls")->trigger();
  EXPECT_TRUE(State().StatToXls);
  EXPECT_FALSE(A("ActionStatText")->isChecked());
  desktop.Answers.push_back(scratch.File("comp.txt"));  // the extension becomes the format's
  A("ActionNucComposition")->trigger();
  ASSERT_EQ(desktop.Requests.size(), 1u);
  EXPECT_EQ(desktop.Requests[0].DefaultExt, "*.xls");
  EXPECT_TRUE(std::filesystem::exists(scratch.File("comp.xls")));
  // No application is available here, so nothing may be opened and the saved file is all the user
  // gets.
  EXPECT_TRUE(desktop.Opened.empty());
  // The user is told where the workbook went: the command never ends in silence.
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_EQ(Dialogs.Shown.back().Text, "The results were saved to " + scratch.File("comp.xls"));
  // With no output chosen the command names it.
  State().StatToXls = false;
  A("ActionNucComposition")->trigger();
  EXPECT_EQ(Dialogs.Shown.back().Text, "Oh no! Unable to perform statistical analysis Error: Invalid export type");
}

// A text statistic opens one editor page (none twice, none missing) and writes the chosen file.
TEST_F(SeqExplorerTest, TextStatisticsShowOnePageAndWriteTheChosenFile) {
  testing::FakeDesktopApps desktop;
  testing::FakeResultWindows editor;
  testing::ScratchFolder scratch;
  Open(kNuc);
  A("ActionStatText")->trigger();
  struct Case {
    const char* Action;
    const char* Title;
  };
  const std::vector<Case> cases = {{"ActionNucComposition", "Nucleotide Composition"},
                                   {"ActionDirectionalPairs", "Nuc Pair Frequencies"},
                                   {"ActionUnidirectionalPairs", "Nuc Pair Frequencies"}};
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string file = scratch.File("s" + std::to_string(i) + ".txt");
    desktop.Answers.push_back(file);
    A(cases[i].Action)->trigger();
    // These commands should run without any message, so whatever was shown is reported with its
    // text as the failure.
    for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
    // Counted after each command, so a page opened twice or not at all fails at the case that
    // caused it.
    ASSERT_EQ(editor.EditorPages.size(), i + 1) << cases[i].Action;
    EXPECT_EQ(editor.EditorPages[i].first, cases[i].Title);
    const std::vector<std::string>& lines = editor.EditorPages[i].second;
    ASSERT_FALSE(lines.empty());
    std::string expected;
    // The file must match the page line for line, with CR LF after each line, including the last.
    for (const std::string& l : lines) expected += l + "\r\n";
    EXPECT_EQ(testing::ScratchFolder::Read(file), expected);
  }
}

// A code table chosen in the explorer reaches the main window, which the analyses read it from.
TEST_F(SeqExplorerTest, ChosenCodeTableReachesTheMainWindow) {
  testing::FakeResultWindows windows;
  testing::FakeMainWindowHost host;
  Open(kCoding, {{"gene", 0, 17, true, true}});
  // 64 letters, one for each codon. A table of nothing but K can't be mistaken for a real code, so
  // finding it in the host proves that the chosen table itself was passed on.
  const std::string table(64, 'K');
  windows.GeneticCodeAnswers.push_back(std::make_pair(std::string("Vertebrate Mitochondrial"), table));
  ASSERT_TRUE(A("ActionSelectCodeTable")->isEnabled());
  A("ActionSelectCodeTable")->trigger();
  EXPECT_EQ(Data->CodeTableName, "Vertebrate Mitochondrial");
  EXPECT_NE(std::find(host.Calls.begin(), host.Calls.end(), "SetCodeTable Vertebrate Mitochondrial"), host.Calls.end());
  EXPECT_EQ(host.CodeTable, table);
}

// Goes through TQtResultWindows instead of the fixture, because restoring replaces the window and
// the test needs the owner that does this. The flags are changed away from their starting values
// first; otherwise a restore that did nothing would pass as well.
TEST(SeqExplorerSessionTest, ARestoredSessionShowsTheSameFlagsHighlightAndCell) {
  testing::FakeUserDialogs dialogs;
  testing::ScratchFolder scratch;
  {
    TQtResultWindows windows;
    SetD_InputSeqData(testing::MakeRefreshedSeqData(kNuc));
    windows.OpenSeqDataExplorer("OX: Sequence Data Explorer (s)");
    TV_SeqDataExplorer* w = windows.SeqDataExplorer();
    ASSERT_NE(w, nullptr);
    w->Action("ActionDispTaxaNames")->trigger();
    w->Action("ActionColorCells")->trigger();
    w->Action("ActionConserved")->trigger();
    w->Action("ActionStatCsv")->trigger();
    w->State().MotifText = "ACG";
    w->State().NameSearchText = "Mus";
    // Set last, after the name display has been switched, so that the saved cell belongs to the
    // final column layout.
    w->DataGrid()->SetCurrent(7, 3);
    const std::string file = scratch.File("s.qdsx");
    ASSERT_TRUE(D_InputSeqData()->WriteSessionFile(file));

    // Activating the parsed session puts a new window in place of the old one. From here on w
    // serves only as an address to compare with.
    ActivateDataSession(ParseDataSession(testing::ScratchFolder::Read(file)), file);
    TV_SeqDataExplorer* r = windows.SeqDataExplorer();
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, w);
    EXPECT_FALSE(r->Action("ActionDispTaxaNames")->isChecked());
    EXPECT_FALSE(r->State().DispTaxaNames);
    EXPECT_TRUE(r->Action("ActionColorCells")->isChecked());
    // Never touched above: it is on by default and has to come back on.
    EXPECT_TRUE(r->Action("ActionUseIdenticalSymbol")->isChecked());
    EXPECT_TRUE(r->Action("ActionConserved")->isChecked());
    EXPECT_EQ(r->State().HighlightAttribute, saUsedConst);
    EXPECT_TRUE(r->Action("ActionStatCsv")->isChecked());
    EXPECT_EQ(r->State().MotifText, "ACG");
    EXPECT_EQ(r->State().NameSearchText, "Mus");
    EXPECT_EQ(r->DataGrid()->Col(), 7);
    EXPECT_EQ(r->DataGrid()->Row(), 3);
    EXPECT_NE(r->StatusPanel(1)->text().toStdString().find("Conserved: "), std::string::npos);
  }
  // After the inner block, so that the windows are gone before the data they show.
  SetD_InputSeqData(nullptr);
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

TEST_F(SeqExplorerTest, DomainsThatBecomeCodingMakeTheDataCodingAndBack) {
  Open(kCoding, {{"d", 0, 17, false, false}});
  EXPECT_FALSE(Data->IsCoding);
  EXPECT_FALSE(A("ActionTranslate")->isEnabled());
  Data->GetSiteDomain(0)->IsCoding = true;
  Data->DomainMarks->IsModified = true;
  Window->ApplyOtuAndDomainChanges();
  EXPECT_TRUE(Data->IsCoding);
  EXPECT_EQ(Data->CodeTableName, "Standard");
  EXPECT_TRUE(A("ActionTranslate")->isEnabled());
  A("ActionTranslate")->trigger();
  ASSERT_TRUE(State().Translated);
  EXPECT_EQ(Grid().ColCount(), Window->NameColumns() + 6);
  // No coding record left: the nucleotides again.
  Data->GetSiteDomain(0)->IsCoding = false;
  Data->DomainMarks->IsModified = true;
  Window->ApplyOtuAndDomainChanges();
  EXPECT_FALSE(Data->IsCoding);
  EXPECT_FALSE(State().Translated);
  EXPECT_EQ(Grid().ColCount(), Window->NameColumns() + 18);
  EXPECT_FALSE(A("ActionTranslate")->isEnabled());
}

}  // namespace
}  // namespace orva
