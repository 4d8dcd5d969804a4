// The genes/domains dialog and the site picker offscreen: the grid's rows and pictures answering
// the mouse, the actions for the selected row, a domain added through the properties editor, the
// Site Labels page (going to a site, owner texts, label keys, the grids scrolling together), the
// close rule and Help; the picker's colours, its OK checks and the editor's "..." buttons.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>

#include "data/MD_InputSeqData.h"
#include "data/MDomainInfo.h"
#include "data/MOtuInfo.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/TDrawGrid.h"
#include "ui/core/TPictureButton.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/explorers/TGeneDomainDlg.h"
#include "ui/explorers/TGenesDomainsPropertiesEditor.h"
#include "ui/explorers/TSitePickForm.h"

namespace orva {
namespace {

using orva::testing::OnNextModal;

// Nucleotide data of 4 taxa and 60 sites: gene Adh with D1 (1-10, coding) and D2 (13-21), gene Bdh
// with D3 (31-45, coding from the 2nd site); the rest independent.
class GeneDomainDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Data.IsNuc = true;
    Data.IsCoding = true;
    Data.OtuInfos = std::make_unique<TAllOtuInfo>();
    Data.OtuInfos->SetNoOfOtus(4);
    const char* names[] = {"Human", "Chimp", "Gorilla", "Orangutan"};
    for (int i = 0; i < 4; ++i) {
      auto otu = std::make_unique<TOtuInfo>();
      otu->Name = names[i];
      if (i == 3) otu->GroupName = "Outgroup";
      TOtuInfo* raw = otu.get();
      Data.OtuInfos->SetOtu(i, std::move(otu));
      std::string seq;
      for (int s = 0; s < 60; ++s) seq += "ACGT"[(s * (i + 1) + i) % 4];
      Data.SetTaxonSequence(*raw, seq);
    }
    Data.NoOfTaxa = 4;
    Data.NoOfSites = 60;
    Data.DomainMarks = std::make_unique<TAllSiteDomainMark>();
    Data.DomainMarks->SetNoOfSites(60);
    Data.AllDomainInfo = std::make_unique<TAllDomainInfo>();
    D1 = Domain("D1", "Adh", 0, 9, true, 0);
    D2 = Domain("D2", "Adh", 12, 20, false, 0);
    D3 = Domain("D3", "Bdh", 30, 44, true, 1);
    Dlg = std::make_unique<TGeneDomainDlg>(Data);
    Editor.SetNumSites(60);
    Editor.SetSiteData(Data.OtuInfos.get(), Data.DomainMarks.get());
    Dlg->SetPropertiesEditor(&Editor);
    Dlg->InitFromActiveData();
    // Adh's own sites (11-12) marked as an edit of the gene marks them, its domains on top.
    TDomainInfo* adh = Dlg->List().RecordOfRow(1);
    Dlg->List().UpdateGeneSiteRange(*adh, adh->FromSite, adh->ToSite);
    Dlg->List().CountIndependentSites();
    Dlg->resize(820, 420);
    Dlg->show();
    Grid = Dlg->GenesDomainsDrawGrid;
  }

  TDomainInfo* Domain(const char* name, const char* gene, int from, int to, bool coding, int codonStart) {
    auto d = std::make_unique<TDomainInfo>();
    d->Name = name;
    d->GeneName = gene;
    d->FromSite = from;
    d->ToSite = to;
    d->IsCoding = coding;
    d->CodonStart = codonStart;
    TDomainInfo* raw = Data.AllDomainInfo->Add(std::move(d));
    Data.DomainMarks->MarkSites(from, to, raw);
    return raw;
  }

  // A click at X pixels into a cell of the records grid.
  void ClickCell(int col, int row, int x = 5) {
    const QRect r = Grid->CellRect(col, row);
    ASSERT_FALSE(r.isEmpty()) << col << "," << row;
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, QPoint(r.left() + x, r.center().y()));
  }

  testing::FakeUserDialogs Dialogs;
  testing::FakeHelp Help;
  TD_InputSeqData Data;
  TDomainInfo *D1 = nullptr, *D2 = nullptr, *D3 = nullptr;
  TGenesDomainsPropertiesEditor Editor;
  std::unique_ptr<TGeneDomainDlg> Dlg;
  TDrawGrid* Grid = nullptr;
};

TEST_F(GeneDomainDlgTest, RecordGridPicturesAndActions) {
  TGeneDomainList& list = Dlg->List();
  ASSERT_EQ(list.Count(), 5);  // Adh D1 D2 Bdh D3
  EXPECT_EQ(Grid->RowCount(), 7);
  EXPECT_EQ(Grid->ColCount(), 9);
  EXPECT_EQ(Dlg->windowTitle().endsWith(": Genes/Domain Organization"), true);
  const QFontMetrics fm(Grid->font());
  EXPECT_EQ(Grid->ColWidth(0), 16 + fm.horizontalAdvance("Gene/Domain Name"));
  TDomainInfo* adh = list.RecordOfRow(1);
  ASSERT_TRUE(adh->IsGene);
  EXPECT_EQ(adh->FromSite, 0);
  EXPECT_EQ(adh->ToSite, 20);
  QApplication::processEvents();
  EXPECT_EQ(Grid->GridWidth(), Grid->viewport()->width());  // the last column takes the rest
  orva::testing::SaveScreenshot(Dlg.get(), QStringLiteral("explorers_genedomain_records"));

  // The action rules follow the selected row.
  struct TRow {
    int Row;
    bool AddToGene, Delete;
  };
  for (const TRow& t : {TRow{1, true, true}, TRow{2, false, true}, TRow{6, false, false}}) {
    Grid->SetRow(t.Row);
    EXPECT_EQ(Dlg->AddDomainToGeneAction->isEnabled(), t.AddToGene) << t.Row;
    EXPECT_EQ(Dlg->DeleteAction->isEnabled(), t.Delete) << t.Row;
    EXPECT_EQ(Dlg->ToolButton3->isEnabled(), t.Delete) << t.Row;
  }

  // Pictures: a gene's used box also switches its domains; the Independents' box its own flag;
  // a click beyond the picture does nothing.
  Data.DomainMarks->IsModified = false;
  ClickCell(0, 1);
  EXPECT_FALSE(adh->IsUsed);
  EXPECT_FALSE(D1->IsUsed);
  EXPECT_FALSE(D2->IsUsed);
  EXPECT_TRUE(Data.DomainMarks->IsModified);
  ClickCell(1, 3);  // D2, a domain of Adh, in the second column
  EXPECT_TRUE(D2->IsUsed);
  EXPECT_FALSE(D1->IsUsed);
  ClickCell(0, 1, 80);
  EXPECT_FALSE(adh->IsUsed);
  ClickCell(0, 6);
  EXPECT_FALSE(Data.DomainMarks->UseUnassignedSites);
  ClickCell(0, 6);
  EXPECT_TRUE(Data.DomainMarks->UseUnassignedSites);

  // The edit button renames a gene through the input box; its domains keep their gene name.
  Dialogs.InputAnswers.push_back(std::string("Adh2"));
  ClickCell(7, 1);
  ASSERT_EQ(Dialogs.Inputs.size(), 1u);
  EXPECT_EQ(Dialogs.Inputs[0].Caption, "Edit Gene Name");
  EXPECT_EQ(Dialogs.Inputs[0].Prompt, "Gene Name");
  EXPECT_EQ(Dialogs.Inputs[0].Preset, "Adh");
  EXPECT_EQ(adh->GeneName, "Adh2");
  EXPECT_EQ(D1->GeneName, "Adh");

  // Delete in the grid asks first; No keeps the domain, Yes frees its sites.
  Grid->setFocus();
  Grid->SetRow(3);
  Dialogs.Answers = {mrNo, mrYes};
  QTest::keyClick(Grid, Qt::Key_Delete);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(Dialogs.Shown.back().Text, "Are you sure you want to delete the selected domain (D2)?");
  EXPECT_EQ(Dialogs.Shown.back().Caption, "Confirm Deletion");
  QTest::keyClick(Grid, Qt::Key_Delete);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(Grid->RowCount(), 6);
  EXPECT_EQ(Data.DomainMarks->SiteDomain(15), nullptr);  // D2's sites are independent again
  EXPECT_EQ(Data.DomainMarks->SiteDomain(10), adh);
  EXPECT_EQ(adh->ChildDomains.size(), 1u);
}

TEST_F(GeneDomainDlgTest, DomainAddedToAGeneThroughTheEditor) {
  TGeneDomainList& list = Dlg->List();
  Grid->SetRow(4);  // Bdh
  OnNextModal<TGenesDomainsPropertiesEditor>([](TGenesDomainsPropertiesEditor* e) {
    EXPECT_EQ(e->DomainNameEdit->text(), "Domain-1");
    e->DomainFromSiteEdit->setText("46");
    e->DomainToSiteEdit->setText("50");
    e->accept();
  });
  Dlg->AddDomainToGeneAction->trigger();
  ASSERT_EQ(list.Count(), 6);
  TDomainInfo* added = list.RecordOfRow(6);
  EXPECT_EQ(added->Name, "Domain-1");
  EXPECT_EQ(added->ParentGene, list.RecordOfRow(4));
  EXPECT_EQ(Data.DomainMarks->SiteDomain(47), added);
  EXPECT_EQ(list.RecordOfRow(4)->ToSite, 49);
  EXPECT_EQ(Grid->RowCount(), 8);
  // With a domain row selected the command explains itself and adds nothing.
  Grid->SetRow(2);
  Dlg->AddDomainToGene();
  EXPECT_EQ(Dialogs.Shown.back().Text, "To add a domain to a gene, please select a gene first");
  EXPECT_EQ(list.Count(), 6);
}

TEST_F(GeneDomainDlgTest, SiteLabelsPage) {
  Grid->SetRow(5);  // D3
  Dlg->PageControl1->setCurrentIndex(1);
  EXPECT_EQ(Dlg->CurrentSite(), 30);
  EXPECT_EQ(Dlg->SiteNumEdit->text(), "Site #31");
  EXPECT_EQ(Dlg->GeneDomainNameSText->text(), "Bdh(D3)");
  EXPECT_EQ(Dlg->GenomeTrackBar->value(), 30);
  EXPECT_EQ(Dlg->SeqGrid->Col(), 30);
  EXPECT_EQ(Dlg->SiteLabelGrid->Col(), 30);
  struct TOwner {
    int Site;
    const char* Text;
  };
  for (const TOwner& t : {TOwner{11, "Adh()"}, TOwner{3, "Adh(D1)"}, TOwner{25, ""}}) {
    Dlg->GenomeTrackBar->setValue(t.Site);
    EXPECT_EQ(Dlg->GeneDomainNameSText->text(), t.Text) << t.Site;
    EXPECT_EQ(Dlg->SeqGrid->Col(), t.Site);
  }

  // Label keys on the selected site: a sets it, _, blank and Delete remove it, # changes nothing.
  TDrawGrid* labels = Dlg->SiteLabelGrid;
  labels->setFocus();
  Data.DomainMarks->IsModified = false;
  Dlg->GoToSite(4);
  struct TKey {
    std::function<void()> Press;
    char Label;
  };
  const TKey keys[] = {
      {[&] { QTest::keyClick(labels, 'a'); }, 'a'}, {[&] { QTest::keyClick(labels, '_'); }, ' '},
      {[&] { QTest::keyClick(labels, 'b'); }, 'b'}, {[&] { QTest::keyClick(labels, ' '); }, ' '},
      {[&] { QTest::keyClick(labels, 'c'); }, 'c'}, {[&] { QTest::keyClick(labels, Qt::Key_Delete); }, ' '},
      {[&] { QTest::keyClick(labels, '+'); }, '+'}, {[&] { QTest::keyClick(labels, '#'); }, '+'},
  };
  int i = 0;
  for (const TKey& k : keys) {
    SCOPED_TRACE(i++);
    k.Press();
    EXPECT_EQ(Data.DomainMarks->SiteLabel(4), k.Label);
    EXPECT_EQ(labels->Col(), 4);  // the selection does not move
  }
  for (int s : {5, 6, 7}) {
    Dlg->GoToSite(s);
    QTest::keyClick(labels, "xyz"[s - 5]);
  }
  EXPECT_FALSE(Data.DomainMarks->IsModified);  // labels are not genes or domains

  // The grids scroll together; a click on a label makes its site current in the sequences.
  Dlg->resize(420, 420);  // narrower than the 60 sites
  QApplication::processEvents();
  Dlg->SeqGrid->SetLeftCol(20);
  EXPECT_EQ(labels->LeftCol(), 20);
  labels->SetLeftCol(10);
  EXPECT_EQ(Dlg->SeqGrid->LeftCol(), 10);
  EXPECT_EQ(labels->viewport()->width(), Dlg->SeqGrid->viewport()->width());
  Dlg->SeqGrid->SetLeftCol(59);  // as far as it goes: both end on the last site
  EXPECT_GT(labels->LeftCol(), 20);
  EXPECT_EQ(labels->LeftCol(), Dlg->SeqGrid->LeftCol());
  labels->SetLeftCol(10);
  const QRect cell = labels->CellRect(12, 0);
  QTest::mouseClick(labels->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(Dlg->SeqGrid->Col(), 12);
  EXPECT_EQ(Dlg->SiteNumEdit->text(), "Site #13");
  Dlg->resize(820, 420);
  QApplication::processEvents();
  Dlg->SeqGrid->SetLeftCol(0);
  Dlg->GoToSite(6);
  QApplication::processEvents();
  orva::testing::SaveScreenshot(Dlg.get(), QStringLiteral("explorers_genedomain_sitelabels"));
}

TEST_F(GeneDomainDlgTest, CloseRuleAndHelp) {
  TGeneDomainList& list = Dlg->List();
  for (TDomainInfo* r : list.Records()) r->IsUsed = false;
  Data.DomainMarks->UseUnassignedSites = false;
  emit Dlg->OkBtn->clicked();
  EXPECT_TRUE(Dlg->isVisible());
  EXPECT_EQ(Dialogs.Shown.back().Text, "Cannot unselect all data. Please resolve this issue");
  ClickCell(0, 6);  // the Independents used again
  emit Dlg->OkBtn->clicked();
  EXPECT_FALSE(Dlg->isVisible());
  EXPECT_EQ(Dlg->result(), QDialog::Accepted);
  Dlg->show();
  QTest::keyClick(Dlg.get(), Qt::Key_F1);
  emit Dlg->HelpBtn->clicked();
  ASSERT_EQ(Help.Pages.size(), 2u);
  EXPECT_EQ(Help.Pages[0], "Setup_Select_Genes_Domains_Dialog.htm");
  EXPECT_EQ(Help.Pages[1], "Setup_Select_Genes_Domains_Dialog.htm");
}

TEST(QtResultWindows, GeneDomainDialogOfTheActiveData) {
  testing::FakeUserDialogs dialogs;
  TQtResultWindows windows;
  EXPECT_EQ(windows.GeneDomainDlg(), nullptr);
  auto data = std::make_unique<TD_InputSeqData>();
  data->IsNuc = true;
  data->OtuInfos = std::make_unique<TAllOtuInfo>();
  data->DomainMarks = std::make_unique<TAllSiteDomainMark>();
  data->DomainMarks->SetNoOfSites(30);
  data->AllDomainInfo = std::make_unique<TAllDomainInfo>();
  auto d = std::make_unique<TDomainInfo>();
  d->Name = "D1";
  d->GeneName = "Adh";
  d->FromSite = 2;
  d->ToSite = 8;
  data->DomainMarks->MarkSites(2, 8, data->AllDomainInfo->Add(std::move(d)));
  SetD_InputSeqData(std::move(data));
  ResultWindows().InitGeneDomainDialog();
  TGeneDomainDlg* dlg = windows.GeneDomainDlg();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->List().Count(), 2);  // the gene made for D1, and D1
  EXPECT_EQ(dlg->List().NoOfIndependentSites(), 23);
  // Other data make the old dialog unreachable until they are filled in.
  SetD_InputSeqData(nullptr);
  EXPECT_EQ(windows.GeneDomainDlg(), nullptr);
  ResultWindows().InitGeneDomainDialog();
  EXPECT_EQ(windows.GeneDomainDlg(), nullptr);
}

TEST(SitePickColors, RulesInOrder) {
  TDomainInfo gene, own, sibling, foreign;
  gene.IsGene = true;
  own.ParentGene = &gene;
  sibling.ParentGene = &gene;
  gene.ChildDomains = {&own, &sibling};
  const QColor red(255, 0, 0), grey(128, 128, 128), orange(255, 165, 0), yellow(255, 255, 0), navy(0, 0, 128);
  struct TCase {
    const TDomainInfo* Owner;
    bool Selected;
    QColor Background, Text;
  };
  const TCase cases[] = {
      {nullptr, false, Qt::white, Qt::black}, {&sibling, false, red, grey}, {&gene, false, orange, Qt::white},
      {&foreign, false, red, Qt::white},      {&own, false, yellow, Qt::black}, {&own, true, navy, Qt::white},
      {nullptr, true, navy, Qt::white},
  };
  int i = 0;
  for (const TCase& c : cases) {
    const TSitePickColors got = SitePickCellColors(c.Owner, &own, c.Selected);
    EXPECT_EQ(got.Background, c.Background) << i;
    EXPECT_EQ(got.Text, c.Text) << i++;
  }
  // A stand-alone domain being edited sees every other record as foreign.
  EXPECT_EQ(SitePickCellColors(&sibling, &foreign, false).Background, red);
  EXPECT_EQ(SitePickCellColors(&sibling, &foreign, false).Text, QColor(Qt::white));
  EXPECT_EQ(SitePickRecordText(nullptr), "Independent");
  EXPECT_EQ(SitePickRecordText(&own), "");
  own.Name = "D1";
  own.GeneName = "Adh";
  EXPECT_EQ(SitePickRecordText(&own), "D1 (Adh)");
}

TEST_F(GeneDomainDlgTest, SitePickerChecksAndTheEditorsButtons) {
  Dlg->hide();
  TSitePickForm* picker = Editor.SitePicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->SeqGrid->ColCount(), 61);
  EXPECT_EQ(picker->SeqGrid->RowCount(), 4);
  EXPECT_EQ(picker->SeqGrid->ColWidth(0), 10 * picker->SeqGrid->DefaultColWidth());
  picker->SetRecord(D2);

  // OK of the picker for D2 (13-21 in gene Adh): (site, start mode) -> the message, or accepted.
  struct TCase {
    int Site;
    bool Start;
    const char* Message;  // empty: accepted
  };
  const std::string used = "Selected site is used by another domain.  Please choose another site.";
  const std::string split = "Current site selection leads to a Noncontinuous domain. Please choose another site.";
  const TCase cases[] = {
      {3, true, used.c_str()},   // D1, a sibling
      {10, true, ""},            // Adh's own site
      {15, false, ""},           // D2 itself
      {35, false, used.c_str()},  // D3 of another gene
      {50, false, split.c_str()},  // independent end beyond D3
      {22, false, ""},           // independent end next to D2
      {25, true, ""},            // independent start after D2's end: nothing to test
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Site);
    picker->SetStartMode(c.Start);
    picker->SetSite(c.Site);
    EXPECT_EQ(picker->GetSite(), c.Site);
    const size_t shown = Dialogs.Shown.size();
    picker->setResult(0);
    picker->show();
    picker->OkBtnClick();
    if (*c.Message == 0) {
      EXPECT_EQ(Dialogs.Shown.size(), shown);
      EXPECT_EQ(picker->result(), QDialog::Accepted);
    } else {
      ASSERT_EQ(Dialogs.Shown.size(), shown + 1);
      EXPECT_EQ(Dialogs.Shown.back().Text, c.Message);
      EXPECT_TRUE(picker->isVisible());
    }
  }
  // Undefined ticked, or the names column current: OK looks nothing up and stays.
  picker->show();
  picker->SetSite(3);
  picker->UndefinedChkBx->setChecked(true);
  EXPECT_EQ(picker->GetSite(), -1);
  const size_t shown = Dialogs.Shown.size();
  picker->OkBtnClick();
  picker->UndefinedChkBx->setChecked(false);
  picker->SeqGrid->SetCol(0);
  picker->OkBtnClick();
  EXPECT_EQ(Dialogs.Shown.size(), shown);
  EXPECT_TRUE(picker->isVisible());
  // The spin edit: beyond the last site it gives the last site; within, it moves the grid.
  picker->SiteNumSE->setFocus();
  picker->SiteNumSE->selectAll();
  QTest::keyClicks(picker->SiteNumSE, "75");
  QTest::keyClick(picker->SiteNumSE, Qt::Key_Return);
  EXPECT_EQ(picker->SiteNumSE->value(), 60);
  EXPECT_EQ(picker->SeqGrid->Col(), 60);
  picker->SiteNumSE->setValue(14);
  EXPECT_EQ(picker->SeqGrid->Col(), 14);
  EXPECT_EQ(picker->GeneDomainPanel->text(), "D2 (Adh)");
  picker->SetSite(8);
  picker->SeqGrid->SetRow(3);
  EXPECT_EQ(picker->SeqNamePanel->text(), "Orangutan {Outgroup}");
  EXPECT_EQ(picker->SiteNumSE->value(), 9);
  picker->resize(1000, 300);
  QApplication::processEvents();
  picker->SeqGrid->SetLeftCol(0);
  picker->setWindowTitle("Start site for D2");
  orva::testing::SaveScreenshot(picker, QStringLiteral("explorers_sitepicker"));
  picker->hide();

  // The editor's "..." buttons open the picker on the record loaded and take the site picked.
  Editor.SetDomainInfo(*D2, true);
  OnNextModal<TSitePickForm>([](TSitePickForm* p) {
    EXPECT_EQ(p->windowTitle(), "Start site for D2");
    EXPECT_EQ(p->SeqGrid->Col(), 13);
    p->SeqGrid->SetCol(11);  // Adh's own site
    p->OkBtnClick();
  });
  Editor.DomainSiteFromBtn->click();
  EXPECT_EQ(Editor.DomainFromSiteEdit->text(), "11");
  OnNextModal<TSitePickForm>([](TSitePickForm* p) {
    EXPECT_EQ(p->windowTitle(), "End site for D2");
    EXPECT_EQ(p->SeqGrid->Col(), 21);
    p->reject();
  });
  Editor.DomainSiteToBtn->click();
  EXPECT_EQ(Editor.DomainToSiteEdit->text(), "21");
}

}  // namespace
}  // namespace orva
