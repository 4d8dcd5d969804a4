// The OK checks of the gene/domain properties editor and of its site picker.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/MDomainInfo.h"
#include "dispatch/MDomainEditChecks.h"

namespace orva {
namespace {

// One press of OK: From and To are the texts as typed, with sites counted from 1. An empty Message
// means accepted, and Box is the field the failure points to.
struct TEditCase {
  bool Gene;
  std::string Name, From, To;
  std::string Message;
  TDomainEditBox Box;
};

TEST(DomainEditChecks, OkChecksInTheOrderOfEachPage) {
  const std::vector<TEditCase> cases = {
      {true, "Adh", "1", "30", "", debNone},
      {false, "D1", " 5 ", "5", "", debNone},
      {true, "Adh", "", "30", "A valid integer is required for the gene start site", debFrom},
      {false, "D1", "x", "30", "A valid integer is required for the domain start site", debFrom},
      {true, "Adh", "1", "", "A valid integer is required for the gene end site", debTo},
      {false, "D1", "1", "3.5", "A valid integer is required for the domain end site", debTo},
      {false, "D1", "10", "5", "Invalid domain start site", debFrom},
      {false, "D1", "0", "5", "Invalid domain start site", debFrom},
      {true, "Adh", "0", "5", "Invalid gene start site", debFrom},
      // blank name and bad range: the gene page tells the range, the domain page the name
      {true, " ", "9", "5", "Invalid gene start site", debFrom},
      {false, " ", "9", "5", "Domain name is required", debName},
      {true, "", "1", "5", "Gene name is required", debName},
      {false, "D1", "1", "101", "The end site cannot be beyond the last site (100)", debTo},
      {false, "D1", "1", "100", "", debNone},
  };
  // The data has 100 sites. A zero start gets past the integer check and fails as a range, and
  // when the start lies beyond the end it is the start box that is blamed.
  for (const TEditCase& c : cases) {
    const TDomainEditCheck r = CheckDomainProperties(c.Gene, c.Name, c.From, c.To, 100);
    EXPECT_EQ(r.Message, c.Message) << c.Name << " " << c.From << "-" << c.To;
    EXPECT_EQ(r.Box, c.Box) << c.Message;
  }
}

// A map of 50 sites counted from 0: the gene on 0-29, its domains Own on 10-14 and Sibling on
// 20-24, and the unrelated Foreign on 35-39. Sites 30-34 and 40-49 stay independent.
class SitePickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Marks.SetNoOfSites(50);
    Gene.IsGene = true;
    Gene.GeneName = "Adh";
    Gene.FromSite = 0;
    Gene.ToSite = 29;
    for (TDomainInfo* d : {&Own, &Sibling}) {
      d->GeneName = "Adh";
      d->ParentGene = &Gene;
      Gene.ChildDomains.push_back(d);
    }
    Own.FromSite = 10;
    Own.ToSite = 14;
    Sibling.FromSite = 20;
    Sibling.ToSite = 24;
    Foreign.FromSite = 35;
    Foreign.ToSite = 39;
    // The gene is marked before its domains, because a later mark takes the sites over; in the
    // other order the domains would own nothing.
    Marks.MarkSites(0, 29, &Gene);
    Marks.MarkSites(10, 14, &Own);
    Marks.MarkSites(20, 24, &Sibling);
    Marks.MarkSites(35, 39, &Foreign);
  }
  TAllSiteDomainMark Marks;
  TDomainInfo Gene, Own, Sibling, Foreign;
};

TEST_F(SitePickTest, SitesOfOthersAreRefused) {
  const std::string used = "Selected site is used by another domain.  Please choose another site.";
  const std::string gap = "Current site selection leads to a Noncontinuous domain. Please choose another site.";
  // Start tells whether the site is picked as the new start or as the new end of the range.
  struct TPick {
    int Site;
    bool Start;
    std::string Message;
  };
  const std::vector<TPick> picks = {
      {12, true, ""},      // its own site
      {3, true, ""},       // its gene's
      {22, false, used},   // a sibling's
      {37, true, used},    // a foreign domain's
      {-1, true, used},    // no site at all
      {50, true, used},
  };
  for (const TPick& p : picks) EXPECT_EQ(CheckPickedSite(Marks, &Own, p.Site, p.Start), p.Message) << p.Site;
  // independent sites: the stored range decides
  Own.ToSite = 44;
  EXPECT_EQ(CheckPickedSite(Marks, &Own, 32, true), gap);  // 32..44 crosses the foreign domain
  // Now 32..34 ends just before the foreign domain at 35, so the same pick is accepted.
  Own.ToSite = 34;
  EXPECT_EQ(CheckPickedSite(Marks, &Own, 32, true), "");
  // For an end pick the stored start counts: 30..45 runs over sites 35-39, while 30..33 stays on
  // independent sites.
  Own.FromSite = 30;
  EXPECT_EQ(CheckPickedSite(Marks, &Own, 45, false), gap);
  EXPECT_EQ(CheckPickedSite(Marks, &Own, 33, false), "");
  // a gene's own domains do not break its range
  Gene.ToSite = 44;
  Marks.MarkSites(30, 34, nullptr);
  // The same rule holds for a gene: 34..44 would cross the foreign domain, and with the end at 31
  // the range 30..31 is free.
  EXPECT_EQ(CheckPickedSite(Marks, &Gene, 34, true), gap);
  Gene.ToSite = 31;
  EXPECT_EQ(CheckPickedSite(Marks, &Gene, 30, true), "");
}

TEST(SitePick, SpinValueIsKeptWithinTheSites) {
  // The number shown to the user counts from 1, so the lower bound is 1 and not 0.
  EXPECT_EQ(ClampPickedSiteNumber(150, 100), 100);
  EXPECT_EQ(ClampPickedSiteNumber(37, 100), 37);
  EXPECT_EQ(ClampPickedSiteNumber(0, 100), 1);
}

}  // namespace
}  // namespace orva
