// The gene/domain properties editor: loading a record, the OK checks with their focus, coding
// controls on other data, and the end-site button before a start site.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include "data/MDomainInfo.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/explorers/TGenesDomainsPropertiesEditor.h"

namespace orva {
namespace {

// Exercises the gene/domain properties editor without a user: a record goes in through
// SetDomainInfo, the tests change the edit boxes directly, CheckOk judges them, and GetDomainInfo
// writes the result into a second record. Records count sites from 0 and the boxes from 1, so each
// trip converts twice. SetNumSites must come first, since it supplies the upper bound. Messages go
// to a fake dialog object, whose last entry tells which check refused.
TEST(GenesDomainsPropertiesEditor, LoadCheckAndWriteBack) {
  testing::FakeUserDialogs dialogs;
  TGenesDomainsPropertiesEditor editor;
  editor.SetNumSites(100);
  TDomainInfo d;
  d.Name = "D1";
  d.GeneName = "Adh";
  d.FromSite = 9;
  d.ToSite = 29;
  d.IsCoding = true;
  d.CodonStart = 2;
  editor.SetDomainInfo(d, true);
  EXPECT_FALSE(editor.IsGene());
  EXPECT_EQ(editor.DomainFromSiteEdit->text(), "10");
  EXPECT_EQ(editor.DomainToSiteEdit->text(), "30");
  EXPECT_EQ(editor.DomainCodonStartComboBox->currentIndex(), 2);
  EXPECT_FALSE(editor.PageControl1->isTabVisible(0));
  editor.show();
  orva::testing::SaveScreenshot(&editor, QStringLiteral("explorers_properties_domain"));

  // An end before the start (10 to 5) is reported against the start site, while 101 breaks the
  // limit of 100 and gets the end site's own message.
  editor.DomainFromSiteEdit->setText("10");
  editor.DomainToSiteEdit->setText("5");
  EXPECT_FALSE(editor.CheckOk());
  EXPECT_EQ(dialogs.Shown.back().Text, "Invalid domain start site");
  editor.DomainToSiteEdit->setText("101");
  EXPECT_FALSE(editor.CheckOk());
  EXPECT_EQ(dialogs.Shown.back().Text, "The end site cannot be beyond the last site (100)");
  editor.DomainToSiteEdit->setText("40");
  // Unticking coding disables the codon start box, and GetDomainInfo then skips that field; the
  // preset 1 in out, unlike the loaded 2, proves it.
  editor.DomainIsCodingCheckBox->setChecked(false);
  EXPECT_FALSE(editor.DomainCodonStartComboBox->isEnabled());
  EXPECT_TRUE(editor.CheckOk());
  TDomainInfo out;
  out.CodonStart = 1;
  editor.GetDomainInfo(out);
  EXPECT_EQ(out.Name, "D1");
  EXPECT_EQ(out.FromSite, 9);
  EXPECT_EQ(out.ToSite, 39);
  EXPECT_FALSE(out.IsCoding);
  EXPECT_EQ(out.CodonStart, 1);  // left as it was while codon start is off
}

TEST(GenesDomainsPropertiesEditor, OtherDataKeepCodingAndAGeneNeedsItsStart) {
  testing::FakeUserDialogs dialogs;
  TGenesDomainsPropertiesEditor editor;
  editor.SetNumSites(50);
  TDomainInfo gene;
  gene.IsGene = true;
  gene.GeneName = "Adh";
  gene.IsCoding = true;
  gene.CodonStart = 1;
  // With false as the second argument the coding controls are disabled, though the record itself
  // is coding.
  editor.SetDomainInfo(gene, false);
  EXPECT_TRUE(editor.IsGene());
  EXPECT_FALSE(editor.GeneIsCodingCheckBox->isEnabled());
  EXPECT_FALSE(editor.GeneCodonStartComboBox->isEnabled());
  EXPECT_EQ(editor.GeneFromSiteEdit->text(), "");
  EXPECT_FALSE(editor.CheckOk());
  EXPECT_EQ(dialogs.Shown.back().Text, "A valid integer is required for the gene start site");
  editor.PickEndSite();
  EXPECT_EQ(dialogs.Shown.back().Text, "Please identify a gene start site first");
  editor.GeneFromSiteEdit->setText("1");
  editor.GeneToSiteEdit->setText("20");
  // setChecked works even on a disabled box, so this simulates a stale control: out must keep its
  // own coding values, not take the box's.
  editor.GeneIsCodingCheckBox->setChecked(false);
  ASSERT_TRUE(editor.CheckOk());
  TDomainInfo out;
  out.IsCoding = true;
  out.CodonStart = 1;
  editor.GetDomainInfo(out);
  EXPECT_EQ(out.GeneName, "Adh");
  EXPECT_TRUE(out.IsCoding);
  EXPECT_EQ(out.CodonStart, 1);
  editor.show();
  orva::testing::SaveScreenshot(&editor, QStringLiteral("explorers_properties_gene"));
}

}  // namespace
}  // namespace orva
