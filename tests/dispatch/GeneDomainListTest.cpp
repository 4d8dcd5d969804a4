// The genes/domains dialog's record list: filling from the data, adding, inserting, deleting,
// editing ranges on the site map, the close and action rules, site labels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/MDomainInfo.h"
#include "dispatch/MGeneDomainList.h"
#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

// Sets up records and a map of 100 sites as loaded data would leave them. Call DataDomain before
// the first List(), because the list is filled from Owner and Marks only once, at that call.
class GeneDomainListTest : public ::testing::Test {
 protected:
  void SetUp() override { Marks.SetNoOfSites(100); }

  // A record as a data file gives it, its sites marked.
  TDomainInfo* DataDomain(const std::string& name, const std::string& gene, int from, int to) {
    // Positions count from 0 and include the end. Owner takes the record, while the marks and the
    // caller keep the plain pointer.
    auto d = std::make_unique<TDomainInfo>();
    d->Name = name;
    d->GeneName = gene;
    d->FromSite = from;
    d->ToSite = to;
    TDomainInfo* raw = Owner.Add(std::move(d));
    Marks.MarkSites(from, to, raw);
    return raw;
  }

  TGeneDomainList& List(bool isNuc = true) {
    // Built on first use; isNuc has no effect on later calls, so a test for other data has to pass
    // false the first time.
    if (!FList) {
      FList = std::make_unique<TGeneDomainList>(Owner, Marks, isNuc, true);
      FList->InitFromActiveData();
    }
    return *FList;
  }

  std::vector<std::string> Column(int col) {
    std::vector<std::string> texts;
    // Includes the header in row 0 and the closing Independents row, so the result has two entries
    // more than there are records.
    for (int row = 0; row < List().RowCount(); ++row) texts.push_back(List().CellText(row, col));
    return texts;
  }

  // An editor that sets the range (1-based) and answers OK.
  static TGeneDomainList::TRecordEditor SetRange(int from, int to) {
    // The first function stands for the user's answer, the second applies the edit. SetRange(1, 5)
    // stores sites 0 to 4.
    return {[](TDomainInfo&) { return true; },
            [from, to](TDomainInfo& r) {
              r.FromSite = from - 1;
              r.ToSite = to - 1;
            }};
  }

  TAllDomainInfo Owner;
  TAllSiteDomainMark Marks;
  // Declared last and so destroyed first, before the Owner and Marks it was built with.
  std::unique_ptr<TGeneDomainList> FList;
};

TEST_F(GeneDomainListTest, EmptyDataHasHeaderAndIndependents) {
  TGeneDomainList& list = List();
  EXPECT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.CellText(0, 0), "Level 1");
  EXPECT_EQ(list.CellText(1, 0), "Independents");
  // Column 4 is the number of sites: with no records, all 100 are independent.
  EXPECT_EQ(list.CellText(1, 4), "100");
  const TGeneDomainActions a = list.Actions(1);
  EXPECT_FALSE(a.Delete);
  EXPECT_FALSE(a.AddDomainToGene);
  EXPECT_TRUE(a.AddGene && a.AddDomain && a.InsertGene && a.InsertDomain);
  EXPECT_EQ(list.ColumnCount(), 9);
}

TEST_F(GeneDomainListTest, GenesByExactNameCoverTheirDomains) {
  // The names adh and Adh differ only in case and must give two genes; D3 joins D1 under adh
  // although other records lie between them.
  DataDomain("D1", "adh", 0, 9);
  DataDomain("Free", "", 20, 29);
  DataDomain("D2", "Adh", 40, 49);
  DataDomain("D3", "adh", 60, 69);
  TGeneDomainList& list = List();
  // adh, its two domains together, the free domain, Adh and its domain
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Level 1", "adh", "", "", "Free", "Adh", "", "Independents"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Level 2", "", "D1", "D3", "", "", "D2", ""}));
  EXPECT_EQ(list.CellText(1, 2), "1");
  EXPECT_EQ(list.CellText(1, 3), "70");
  EXPECT_EQ(list.CellText(1, 4), "70");
  // The four domains take 10 sites each, leaving 100 - 40 = 60. The gene adh spans 1 to 70, but
  // the sites between its domains stay independent, which is why site 35 has no owner below.
  EXPECT_EQ(list.NoOfIndependentSites(), 60);
  EXPECT_EQ(Owner.Count(), 6);  // the two genes made join the data's records
  EXPECT_TRUE(Marks.IsModified);
  EXPECT_EQ(list.SiteOwnerText(5), "adh(D1)");
  EXPECT_EQ(list.SiteOwnerText(25), "Free");
  EXPECT_EQ(list.SiteOwnerText(35), "");
}

TEST_F(GeneDomainListTest, NextNewNamesSkipTakenOnesIgnoringCase) {
  DataDomain("x", "Adh", 0, 1);
  DataDomain("Domain-1", "", 2, 3);
  TGeneDomainList& list = List();
  EXPECT_EQ(list.NextNewGeneName(), "Gene-1");
  std::string message;
  ASSERT_TRUE(list.AddGene(false, 1, message));
  EXPECT_EQ(list.NextNewGeneName(), "Gene-2");
  // Renames the gene just added, so that the taken name differs from the candidate only in its
  // first letter's case.
  list.Records().back()->GeneName = "gene-1";
  EXPECT_EQ(list.NextNewGeneName(), "Gene-2");
  EXPECT_EQ(list.NextNewDomainName(), "Domain-2");
}

TEST_F(GeneDomainListTest, AddsNeedIndependentSitesButAddToGeneDoesNot) {
  // The domain fills the whole map, leaving no independent site for a new gene or a free domain.
  DataDomain("D1", "Adh", 0, 99);
  testing::FakeUserDialogs dialogs;
  TGeneDomainList& list = List();
  std::string message;
  EXPECT_FALSE(list.AddGene(false, 1, message));
  EXPECT_EQ(message, "Cannot add a new gene because there are no independent sites");
  EXPECT_FALSE(list.AddDomain(true, 1, message));
  EXPECT_EQ(message, "Cannot add a new domain because there are no independent sites");
  EXPECT_EQ(list.Count(), 2);
  // Row 2 is the domain D1, which cannot take a child; row 1 is its gene Adh.
  EXPECT_FALSE(list.AddDomainToGene(2, SetRange(1, 5), message));
  EXPECT_EQ(message, "To add a domain to a gene, please select a gene first");
  ASSERT_TRUE(list.AddDomainToGene(1, SetRange(1, 5), message));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.CellText(3, 1), "Domain-1");
  // The new domain took sites 0 to 4 from D1, which keeps the rest.
  EXPECT_EQ(list.SiteOwnerText(2), "Adh(Domain-1)");
  EXPECT_EQ(list.SiteOwnerText(50), "Adh(D1)");
  // cancelled: nothing added
  EXPECT_FALSE(list.AddDomainToGene(1, {[](TDomainInfo&) { return false; }, nullptr}, message));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(Owner.Count(), 3);
}

TEST_F(GeneDomainListTest, InsertLandsBeforeTheGeneBlockOrAtTheEnd) {
  DataDomain("Free", "", 0, 4);
  DataDomain("D1", "Adh", 10, 19);
  DataDomain("D2", "Adh", 20, 29);
  TGeneDomainList& list = List();  // Free, Adh, D1, D2
  // Takes a grid row, with the header as row 0, and returns an index into the records, counted
  // from 0. Rows 3 and 4 are the domains of Adh, and both give index 1, the gene's own place, so
  // that a block is never split.
  EXPECT_EQ(list.InsertionIndex(4), 1);  // D1's row: before Adh
  EXPECT_EQ(list.InsertionIndex(3), 1);  // Adh's row
  EXPECT_EQ(list.InsertionIndex(1), 0);
  EXPECT_EQ(list.InsertionIndex(list.IndependentsRow()), 4);
  std::string message;
  // Creating the gene Adh while filling had set the flag; it is reset to see what the inserts
  // themselves do.
  Marks.IsModified = false;
  ASSERT_TRUE(list.AddGene(true, 4, message));
  EXPECT_EQ(list.CellText(2, 0), "Gene-1");
  EXPECT_EQ(list.CellText(3, 0), "Adh");
  EXPECT_FALSE(Marks.IsModified);
  // Inserting at the Independents row means index Count(), so the new domain becomes the last
  // record.
  ASSERT_TRUE(list.AddDomain(true, list.IndependentsRow(), message));
  EXPECT_EQ(list.CellText(list.Count(), 0), "Domain-1");
  ASSERT_TRUE(list.AddDomain(false, 1, message));
  EXPECT_TRUE(Marks.IsModified);
}

TEST_F(GeneDomainListTest, DeletingGenesAndDomainsFreesTheirSites) {
  DataDomain("D1", "Adh", 0, 9);
  DataDomain("D2", "Adh", 10, 19);
  DataDomain("E1", "Bdh", 30, 39);
  DataDomain("E2", "Bdh", 40, 49);
  TGeneDomainList& list = List();  // Adh D1 D2 Bdh E1 E2
  EXPECT_EQ(list.DeleteQuestion(1), "Are you sure you want to delete the selected gene (Adh)?");
  EXPECT_EQ(list.DeleteQuestion(5), "Are you sure you want to delete the selected domain (E1)?");
  // Removing a gene takes its domains along: of six records three remain, in the list and in Owner
  // alike.
  ASSERT_TRUE(list.DeleteRow(1));
  EXPECT_EQ(list.Count(), 3);
  for (int s = 0; s < 20; ++s) EXPECT_EQ(Marks.SiteDomain(s), nullptr) << s;
  EXPECT_EQ(Owner.Count(), 3);
  // The rows have moved up: Bdh is now row 1, E1 row 2 and E2 row 3.
  ASSERT_TRUE(list.DeleteRow(2));  // E1
  TDomainInfo* bdh = list.Records()[0];
  ASSERT_EQ(bdh->ChildDomains.size(), 1u);
  EXPECT_EQ(bdh->ChildDomains[0]->Name, "E2");
  EXPECT_EQ(Marks.SiteDomain(35), nullptr);
  EXPECT_EQ(list.SiteOwnerText(45), "Bdh(E2)");
  // Only the ten sites of E2 are still in use.
  EXPECT_EQ(list.NoOfIndependentSites(), 90);
  EXPECT_FALSE(list.DeleteRow(list.IndependentsRow()));
}

TEST_F(GeneDomainListTest, ShrinkingARangeKeepsSitesALaterRecordTook) {
  TDomainInfo* d1 = DataDomain("D1", "", 0, 99);
  TGeneDomainList& list = List();
  std::string message;
  ASSERT_TRUE(list.AddDomainToGene(1, SetRange(1, 1), message) == false);  // D1 is no gene
  // D2 takes 50-60 after D1
  auto d2 = std::make_unique<TDomainInfo>();
  d2->Name = "D2";
  d2->FromSite = 49;
  d2->ToSite = 59;
  // Marked before the record is handed over; the address stays the same when the unique_ptr is
  // moved.
  Marks.MarkSites(49, 59, d2.get());
  TDomainInfo* d2raw = list.AddDomainInfo(std::move(d2));
  // D1 shrinks from 0..99 to 0..39. Clearing its whole old range would wipe out D2 on 49..59, so
  // only sites still marked as D1 may be freed.
  ASSERT_TRUE(list.EditRecord(*d1, SetRange(1, 40)));
  for (int s = 49; s <= 59; ++s) EXPECT_EQ(Marks.SiteDomain(s), d2raw) << s;
  EXPECT_EQ(Marks.SiteDomain(39), d1);
  EXPECT_EQ(Marks.SiteDomain(40), nullptr);
  // D1 keeps 40 sites and D2 has 11, which leaves 49.
  EXPECT_EQ(list.NoOfIndependentSites(), 100 - 40 - 11);
  // deleting D1 leaves D2 as it is
  list.DeleteDomainInfo(d1);
  EXPECT_EQ(Marks.SiteDomain(55), d2raw);
}

TEST_F(GeneDomainListTest, EditingADomainWidensItsGeneAndSetsCoding) {
  TDomainInfo* d1 = DataDomain("D1", "Adh", 10, 19);
  TDomainInfo* d2 = DataDomain("D2", "Adh", 30, 39);
  TGeneDomainList& list = List();
  TDomainInfo* gene = d1->ParentGene;
  ASSERT_NE(gene, nullptr);
  // The gene's range is derived from its domains: from the first start, 10, to the last end, 39.
  EXPECT_EQ(gene->FromSite, 10);
  EXPECT_EQ(gene->ToSite, 39);
  // Both flags are cleared so that the gene can only become coding through the edit of d2.
  d1->IsCoding = false;
  d2->IsCoding = false;
  ASSERT_TRUE(list.EditRecord(*d2, {[](TDomainInfo&) { return true; }, [](TDomainInfo& r) {
                                      r.ToSite = 59;
                                      r.IsCoding = true;
                                    }}));
  EXPECT_EQ(gene->ToSite, 59);
  EXPECT_TRUE(gene->IsCoding);
  // After an edit the gene is marked over its whole range, unlike after the first filling, where
  // such gaps stay independent.
  EXPECT_EQ(Marks.SiteDomain(25), gene);  // between its domains: the gene's own
  EXPECT_EQ(Marks.SiteDomain(55), d2);
  // The parentheses stay empty when the site belongs to the gene but to none of its domains.
  EXPECT_EQ(list.SiteOwnerText(25), "Adh()");
  EXPECT_EQ(list.CellText(3, 6), "1st Site");
}

TEST_F(GeneDomainListTest, MissingParentGeneIsRefusedWithoutDanglingSites) {
  TGeneDomainList& list = List();
  // A gene that was never added to the list, so the domain's parent cannot be found there.
  TDomainInfo strayGene;
  strayGene.IsGene = true;
  auto d = std::make_unique<TDomainInfo>();
  d->ParentGene = &strayGene;
  d->FromSite = 0;
  d->ToSite = 4;
  strayGene.ChildDomains.push_back(d.get());
  Marks.MarkSites(0, 4, d.get());
  try {
    list.AddDomainInfo(std::move(d));
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "gene domain dialog missing parent domain info");
  }
  // The refused domain is destroyed with the exception, so both its entry in the gene and its site
  // marks must be gone, or they would point to freed memory.
  EXPECT_TRUE(strayGene.ChildDomains.empty());
  EXPECT_EQ(Marks.SiteDomain(2), nullptr);
}

TEST_F(GeneDomainListTest, CloseNeedsSomethingUsed) {
  DataDomain("D1", "Adh", 0, 9);
  DataDomain("Free", "", 20, 29);
  TGeneDomainList& list = List();
  EXPECT_TRUE(list.CanClose());
  // Toggling a gene also switches its domains, so records 0 and 1 change together and Free at
  // index 2 is the only one left in use.
  list.ToggleUsed(*list.Records()[0]);  // Adh and D1
  EXPECT_FALSE(list.Records()[1]->IsUsed);
  list.ToggleUsed(*list.Records()[2]);
  EXPECT_TRUE(list.CanClose());
  // Independent sites alone are enough to close; once they are off as well, nothing is used.
  list.ToggleIndependentsUsed();
  EXPECT_FALSE(list.CanClose());
}

TEST_F(GeneDomainListTest, SiteLabelKeys) {
  TGeneDomainList& list = List();
  struct TKey {
    char Key;
    bool Taken;
    char Label;
  };
  const std::vector<TKey> keys = {{'a', true, 'a'}, {'_', true, ' '}, {'b', true, 'b'}, {' ', true, ' '},
                                  {'*', true, '*'}, {'#', false, '*'}, {'\0', false, '*'}};
  // All keys go to the same site, so a refused key must leave the label of the key before: after
  // '*' is taken, '#' and the null character change nothing. The underscore is stored as a blank.
  for (const TKey& k : keys) {
    EXPECT_EQ(list.TypeSiteLabel(7, k.Key), k.Taken) << k.Key;
    EXPECT_EQ(Marks.SiteLabel(7), k.Label) << k.Key;
  }
}

TEST_F(GeneDomainListTest, ColumnTextsForOtherData) {
  DataDomain("A rather long domain name", "", 0, 1234 % 100);
  // Data other than nucleotides has two columns fewer, 7 instead of 9.
  TGeneDomainList& list = List(false);
  EXPECT_EQ(list.ColumnCount(), 7);
  const std::vector<std::string> t = list.ColumnWidthTexts();
  ASSERT_EQ(t.size(), 7u);
  // The width texts carry the name from the data, so that a long name widens its column; the
  // button column has a text for its width but an empty header.
  EXPECT_EQ(t[1], "A rather long domain name");
  EXPECT_EQ(t[5], "EDITBTN");
  EXPECT_EQ(list.CellText(0, 5), "");
}

}  // namespace
}  // namespace orva
