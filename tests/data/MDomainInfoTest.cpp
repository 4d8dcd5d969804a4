/*
 * Checks how domains turn sites into codon positions, how a gene's used state and range follow
 * from its child domains, and how site marks combine domains with labels. The marks refer to
 * domains by plain pointers, so the tests keep those domains alive beside them, while the domain
 * list owns its entries and gives one up on removal. The session record is checked against a size
 * added up from its field widths.
 */
#include "data/MDomainInfo.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/EOrvaError.h"

namespace orva {
namespace {

// Turns an attribute back into a number by comparing it with the four known ones, and gives -1 if
// none fits. The subtraction relies on the three position constants following one another.
int Position(const TSiteAttr& a) {
  for (int n : {saNoncoding, saFirstPos, saSecondPos, saThirdPos})
    if (a == SiteAttrOf(n)) return n == saNoncoding ? 0 : n - saFirstPos + 1;
  return -1;
}

TEST(TDomainInfo, CodonPositions) {
  struct Case {
    bool coding;
    int from, codonStart, site, position;  // position 0 = non-coding, 1..3 codon position
  };
  // A codon start of 2 puts the first full codon two sites in: with FromSite 10, site 12 is a
  // first position, and site 10 is the second position of a codon cut off at the front.
  const Case cases[] = {
      {true, 10, 0, 10, 1}, {true, 10, 0, 11, 2}, {true, 10, 0, 12, 3}, {true, 10, 0, 13, 1},
      {true, 10, 2, 10, 2}, {true, 10, 2, 12, 1}, {true, 10, 1, 10, 3}, {true, 10, 1, 11, 1},
      {false, 10, 0, 10, 0}, {false, 10, 0, 11, 0},
      // a codon start of 3 or more leaves positions where p stays above 2 non-coding
      {true, 0, 3, 0, 1}, {true, 0, 5, 0, 0}, {true, 0, 5, 1, 0}, {true, 0, 5, 2, 1},
      // sites before FromSite keep the sign of the remainder
      {true, 10, 0, 9, 3}, {true, 10, 0, 8, 2}};
  for (const Case& c : cases) {
    TDomainInfo d;
    d.IsCoding = c.coding;
    d.FromSite = c.from;
    d.CodonStart = c.codonStart;
    EXPECT_EQ(Position(d.GetCodonPositionAttr(c.site)), c.position)
        << "from " << c.from << " start " << c.codonStart << " site " << c.site;
  }
}

TEST(TDomainInfo, UsedStateRangeAndSize) {
  TDomainInfo gene, a, b, c;
  gene.IsGene = true;
  EXPECT_EQ(gene.GetUsedState(), 0);
  gene.IsUsed = false;
  EXPECT_EQ(gene.GetUsedState(), 1);
  gene.IsUsed = true;
  a.FromSite = 5, a.ToSite = 9;
  b.FromSite = 20, b.ToSite = 30;
  c.FromSite = 12, c.ToSite = 14;
  // Once there are child domains, they decide the state and the gene's own IsUsed does not: 0
  // means all used, 1 none and 2 some.
  gene.ChildDomains = {&a, &b, &c};
  b.IsUsed = c.IsUsed = false;
  EXPECT_EQ(gene.GetUsedState(), 2);
  a.IsUsed = false;
  EXPECT_EQ(gene.GetUsedState(), 1);
  a.IsUsed = b.IsUsed = c.IsUsed = true;
  EXPECT_EQ(gene.GetUsedState(), 0);

  // An unset lower bound stays unset: no domain bound is below -1.
  gene.UpdateGeneSiteRange();
  EXPECT_EQ(gene.FromSite, -1);
  EXPECT_EQ(gene.ToSite, 30);
  EXPECT_EQ(gene.NoOfSites(), -1);
  // With a set lower bound the smaller value wins, so 8 and a's 5 give 5, and the size is 30 - 5 +
  // 1 = 26.
  gene.FromSite = 8;
  gene.UpdateGeneSiteRange();
  EXPECT_EQ(gene.FromSite, 5);
  EXPECT_EQ(gene.NoOfSites(), 26);

  // Siblings are found through ParentGene and not through the gene's child list, so b has a
  // sibling in c while a, whose parent is not set, has none.
  b.ParentGene = &gene;
  EXPECT_TRUE(b.HasSiblingDomain(&c));
  EXPECT_FALSE(a.HasSiblingDomain(&c));
  EXPECT_TRUE(b.IsInGene(&gene));

  TDomainInfo copy;
  copy.Assign(b);
  EXPECT_EQ(copy.FromSite, 20);
  EXPECT_EQ(copy.ParentGene, nullptr);
}

TEST(TAllDomainInfo, OwnsAndHandsOver) {
  TAllDomainInfo all;
  TDomainInfo* a = all.Add(std::make_unique<TDomainInfo>());
  all.Add(std::make_unique<TDomainInfo>());
  std::unique_ptr<TDomainInfo> taken = all.Remove(a);
  EXPECT_EQ(taken.get(), a);
  EXPECT_EQ(all.Count(), 1);
  // The pointer is still valid because taken owns the object, but the list no longer holds it and
  // returns null.
  EXPECT_EQ(all.Remove(a), nullptr);
  EXPECT_THROW(all.Items(1), EOrvaError);
}

TEST(TAllSiteDomainMark, RunsUseAndSessionRecords) {
  TDomainInfo a, b;
  a.Name = "A";
  a.FromSite = 0, a.ToSite = 9;
  b.Name = "B";
  TAllSiteDomainMark marks;
  marks.SetNoOfSites(12);
  // The number of sites can be set once; a second call throws even with the same number.
  EXPECT_THROW(marks.SetNoOfSites(12), EOrvaError);
  for (int s : {0, 1, 2, 3, 4, 7, 8, 9}) marks.SetSiteDomain(s, &a);
  marks.SetSiteDomain(10, &b);
  EXPECT_EQ(marks.GetNoOfDomains(), 3);  // A twice (split by 5-6), then B
  EXPECT_FALSE(marks.HasCodingDomain());
  b.IsCoding = true;
  EXPECT_TRUE(marks.HasCodingDomain());

  b.IsUsed = false;
  EXPECT_TRUE(marks.IsSiteUsed(5));  // unassigned sites count by default
  EXPECT_FALSE(marks.IsSiteUsed(10));
  // The site just past the end counts as unused, while a negative one throws.
  EXPECT_FALSE(marks.IsSiteUsed(12));
  EXPECT_THROW(marks.IsSiteUsed(-1), EOrvaError);
  marks.UseUnassignedSites = false;
  EXPECT_FALSE(marks.IsSiteUsed(5));

  marks.SetSiteLabel(0, 'x');
  EXPECT_TRUE(marks.IsSiteUsedWithLabels(0, true));
  EXPECT_FALSE(marks.IsSiteUsedWithLabels(1, true));  // used, but unlabelled
  EXPECT_TRUE(marks.IsSiteUsedWithLabels(1, false));
  EXPECT_FALSE(marks.IsUnlabelledSiteUsed(0));
  marks.SetUsedLabels({});
  EXPECT_FALSE(marks.IsSiteUsedWithLabels(0, true));
  EXPECT_THROW(marks.SetLabelUsed('q', true), EOrvaError);

  std::ostringstream out;
  marks.WriteToFile(out);
  const std::string bytes = out.str();
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\x00\x00\x00", 4));
  // Each record: name, gene name (two length-prefixed strings), 2 bytes, 3 int32, 1 byte.
  const size_t record = 4 + 1 + 4 + 0 + 2 + 12 + 1;
  const size_t labels = 4 + 12 + 2 + 4 + 4 + 1;  // "x" as comma text
  // A record takes 24 bytes and the label part 27, so the total is 4 + 72 + 27 = 103.
  EXPECT_EQ(bytes.size(), 4 + 3 * record + labels);
  // The second record starts at 28 and names A again, since A's split range is written twice. The
  // literal is in two pieces because the A would otherwise be read as a further hex digit.
  EXPECT_EQ(bytes.substr(4 + record, 5), std::string("\x01\x00\x00\x00" "A", 5));
}

TEST(TAllSiteDomainMark, LabelCounting) {
  TAllSiteDomainMark marks;
  marks.SetNoOfSites(3);
  marks.SetSiteLabel(0, 'a');
  marks.SetSiteLabel(0, 'b');
  EXPECT_EQ(marks.NoOfLabelledSites, 1);
  // A blank removes the label from the site, but both characters stay in the list of known labels.
  marks.SetSiteLabel(0, ' ');
  EXPECT_EQ(marks.NoOfLabelledSites, 0);
  ASSERT_EQ(marks.GetNoOfLabels(), 2);
  EXPECT_EQ(marks.GetLabel(0), 'a');
  EXPECT_EQ(marks.GetLabel(1), 'b');
  EXPECT_EQ(marks.GetSiteLabelForDisplay(0), '_');
  marks.SetSiteLabel(1, ',');
  EXPECT_EQ(marks.LabelsCommaText(), "a,b,\",\"");
}

}  // namespace
}  // namespace orva
