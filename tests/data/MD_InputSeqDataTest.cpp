/*
 * Checks how aligned sequence data classify their sites, find and translate codons, filter sites
 * and search or list their taxa. A helper builds the data from strings and records through the
 * sequence builder, which has its own test at the end. Site attributes are read after
 * RefreshSiteAttributes has computed them, and Translate switches the same object to a view with
 * one site per codon until Untranslate. The fixture registers a display state that the data both
 * read, for marking and row filtering, and write, for the translated flag and row count.
 */
#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "core/MCodeTables.h"
#include "core/spreadsheet/IWaitWindow.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputSeqData.h"
#include "data/MSeqDataBuilder.h"
#include "data/MD_Sequences.h"

namespace orva {
namespace {

// From and To are zero-based and both included. CodonStart is the offset within the record of its
// first full codon: a record on sites 7-10 with CodonStart 1 has its codon at 8, 9, 10.
struct TRecord {
  int From, To;
  bool Coding;
  int CodonStart = 0;
  std::string GeneName{};  // a default, so short initializer lists leave it empty without a warning
  bool Used = true;
};

// Sequence data as a reader leaves them before Initialize; every site without a record is used.
std::unique_ptr<TD_InputSeqData> Build(const std::vector<std::string>& seqs, bool nuc = true,
                                       const std::vector<TRecord>& records = {}, const std::vector<bool>& used = {}) {
  // The first sequence sets the site count, and the builder refuses a later one of another length.
  const int sites = seqs.empty() ? 0 : static_cast<int>(seqs[0].size());
  TSeqDataBuilder builder(static_cast<int>(seqs.size()), sites, nuc);
  for (size_t i = 0; i < seqs.size(); ++i)
    builder.AddTaxon("t" + std::to_string(i), seqs[i]).IsUsed = used.empty() || used[i];
  auto all = std::make_unique<TAllDomainInfo>();
  auto marks = std::make_unique<TAllSiteDomainMark>();
  marks->SetNoOfSites(sites);
  for (const TRecord& r : records) {
    auto rec = std::make_unique<TDomainInfo>();
    rec->Name = "r" + std::to_string(r.From);
    rec->GeneName = r.GeneName;
    rec->IsCoding = r.Coding;
    rec->CodonStart = r.CodonStart;
    rec->FromSite = r.From;
    rec->ToSite = r.To;
    rec->IsUsed = r.Used;
    // The record list owns the record while the site marks get its plain pointer, so both are
    // handed to the builder together.
    TDomainInfo* p = all->Add(std::move(rec));
    for (int s = r.From; s <= r.To; ++s) marks->SetSiteDomain(s, p);
  }
  builder.SetDomains(std::move(marks), std::move(all));
  return builder.Finish(true, true);
}

// Turns one alignment column into sequences of a single site: "AAG" becomes three taxa with A, A
// and G. A test case can then be written as a column.
std::vector<std::string> Rows(const std::string& column) {
  std::vector<std::string> rows;
  for (char c : column) rows.push_back(std::string(1, c));
  return rows;
}

std::vector<int> AttrsOf(const TD_InputSeqData& d, int site) {
  std::vector<int> r;
  // Collects in ascending attribute number, so the expected lists must be written in that order as
  // well.
  for (int a = 0; a < kSiteAttrCount; ++a)
    if (d.HasSiteAttr(site, a)) r.push_back(a);
  return r;
}

// Restores the stand-in display state after each test.
class SeqDataTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSeqDisplayState(&State); }
  // State is a member of the fixture, and leaving its address registered would dangle once the
  // fixture is destroyed.
  void TearDown() override { SetSeqDisplayState(nullptr); }
  TPlainSeqDisplayState State;
};

TEST_F(SeqDataTest, NucleotideColumns) {
  struct Case {
    std::string column;
    std::vector<bool> used;
    std::vector<int> attrs;
  };
  // Parsimony-informative needs two residues seen at least twice, as in AAGGT. In AAAG just one
  // residue repeats, so the site is a singleton; in AG none does, so it is variable and nothing
  // more. A single valid residue, as in A---, is neither constant nor variable.
  const Case cases[] = {
      {"AAGGT", {}, {saNoncoding, saUsedVar, saUsedParsimInfo, saNucVar, saNucParsimInfo}},
      {"AAAG", {}, {saNoncoding, saUsedVar, saUsedSingleton, saNucVar, saNucSingleton}},
      {"AG", {}, {saNoncoding, saUsedVar, saNucVar}},
      {"AA-?", {}, {saNoncoding, saUsedGap, saUsedMissing, saUsedConst, saNucConst, saNucGap, saNucMissing}},
      {"aU-t", {}, {saNoncoding, saUsedGap, saUsedVar, saUsedSingleton, saNucGap, saNucVar, saNucSingleton}},  // U as T
      {"A---", {}, {saNoncoding, saUsedGap, saNucGap}},                          // one residue only
      {"AAG", {true, true, false}, {saNoncoding, saUsedConst, saNucConst}},       // unused taxa ignored
  };
  for (const Case& c : cases) {
    auto d = Build(Rows(c.column), true, {}, c.used);
    d->RefreshSiteAttributes();
    std::vector<int> attrs = AttrsOf(*d, 0);
    // Coverage is left out of the comparison because it depends on the marking settings as well as
    // on the column; it has its own test below.
    std::erase(attrs, saCoverage);
    EXPECT_EQ(attrs, c.attrs) << c.column;
    EXPECT_EQ(d->StaleAttrs, 0) << c.column;
  }
}

TEST_F(SeqDataTest, AminoAcidColumns) {
  struct Case {
    std::string column;
    std::vector<int> attrs;
  };
  // M-X keeps one valid residue after the gap and the missing X, so it is not constant. Case is
  // ignored, so mM is.
  const Case cases[] = {
      {"MMKK", {saAminoVar, saAminoParsimInfo}},
      {"MMMK", {saAminoVar, saAminoSingleton}},
      {"mM", {saAminoConst}},
      {"M-X", {saAminoGap, saAminoMissing}},
  };
  for (const Case& c : cases) {
    auto d = Build(Rows(c.column), false);
    d->RefreshSiteAttributes();
    std::vector<int> attrs;
    for (int a : AttrsOf(*d, 0))
      if (a >= saAminoConst && a <= saAminoMissing) attrs.push_back(a);
    EXPECT_EQ(attrs, c.attrs) << c.column;
    EXPECT_TRUE(d->HasSiteAttr(0, saNoncoding));
  }
  auto d = Build({"MK", "MR", "MK"}, false);
  d->RefreshSiteAttributes();
  // The first column is M in the three taxa and counts as constant; the second is K, R, K, where K
  // repeats and R occurs once, a singleton.
  EXPECT_EQ(d->NoOfSitesUsed, 2);
  EXPECT_EQ(d->NoOfSitesOfAttr[saUsedConst], 1);
  EXPECT_EQ(d->NoOfSitesOfAttr[saUsedSingleton], 1);
}

// Exon (sites 0-4), intron (5-6), exon (7-10) and a site without a record (11).
std::vector<TRecord> SplitGene(const std::string& secondGene, bool secondUsed = true) {
  // The first exon has five sites, one codon and two sites over. CodonStart 1 on the second exon
  // leaves its site 7 to complete that codon.
  return {{0, 4, true, 0, "g"}, {5, 6, false, 0, "g"}, {7, 10, true, 1, secondGene, secondUsed}};
}

std::vector<std::vector<std::int32_t>> Codons(const TD_InputSeqData& d) {
  std::vector<std::vector<std::int32_t>> r;
  // The three lists run in parallel: index j in each gives one position of the same codon.
  for (int j = 0; j < d.CodonSites1->Count(); ++j)
    r.push_back({d.CodonSites1->Items(j), d.CodonSites2->Items(j), d.CodonSites3->Items(j)});
  return r;
}

TEST_F(SeqDataTest, IdentifyCodonsAcrossIntrons) {
  struct Case {
    std::vector<TRecord> records;
    std::vector<std::vector<std::int32_t>> codons;
    std::string translated;
  };
  // With one gene, sites 3, 4 and 7 read AAA and give K between ATG (M) and GGC (G). With
  // different genes or unnamed ones the leftover sites are dropped, so K disappears and two codons
  // remain.
  const Case cases[] = {
      {SplitGene("g"), {{0, 1, 2}, {3, 4, 7}, {8, 9, 10}}, "MKG"},
      {SplitGene("h"), {{0, 1, 2}, {8, 9, 10}}, "MG"},   // another gene: no codon across the gap
      {{{0, 4, true}, {7, 10, true, 1}}, {{0, 1, 2}, {8, 9, 10}}, "MG"},  // two unnamed genes
  };
  for (const Case& c : cases) {
    auto d = Build({"ATGAAccAGGCT", "ATGAAttAGGCA"}, true, c.records);
    ASSERT_TRUE(d->IsCoding);
    EXPECT_TRUE(d->Translate());
    EXPECT_EQ(Codons(*d), c.codons);
    EXPECT_EQ(d->NoOfSites, static_cast<int>(c.codons.size()));
    EXPECT_EQ(std::string(d->GetSequence(0)), c.translated);
    EXPECT_TRUE(State.Translated);
    d->Untranslate();
    // Going back must restore the nucleotide site count and the original letters, including the
    // lower case of the intron.
    EXPECT_EQ(d->NoOfSites, 12);
    EXPECT_EQ(std::string(d->GetSequence(1)), "ATGAAttAGGCA");
  }
}

TEST_F(SeqDataTest, TranslatedViewUsesAllThreeCodonPositions) {
  // The second exon is deselected. Codon 0 lies wholly in the first exon, codon 1 takes its last
  // site from the second and codon 2 lies wholly there, so one codon of three is used.
  auto d = Build({"ATGAAccAGGCT", "ATGAAttAGGCA"}, true, SplitGene("g", false));
  d->Translate();
  EXPECT_TRUE(d->IsSiteUsed(0));
  EXPECT_FALSE(d->IsSiteUsed(1));  // its third position lies in the unused exon
  EXPECT_FALSE(d->IsSiteUsed(2));
  d->RefreshSiteAttributes();
  EXPECT_EQ(d->NoOfSitesUsed, 1);
}

TEST_F(SeqDataTest, TranslateCodonAndNoCodonError) {
  // The coding record has two sites, too few for a codon, which makes Translate fail.
  // TranslateCodon works on the letters passed to it and needs no codon in the data: a gap gives
  // '-', an ambiguous base '?', and lower case and U are accepted.
  auto d = Build({"ATGC", "ATGC"}, true, {{0, 1, true}});
  EXPECT_EQ(d->TranslateCodon("TAA"), '*');
  EXPECT_EQ(d->TranslateCodon("T-A"), '-');
  EXPECT_EQ(d->TranslateCodon("TNA"), '?');
  EXPECT_EQ(d->TranslateCodon("uaa"), '*');
  try {
    d->Translate();
    ADD_FAILURE();
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "There are 0 full codons in the data, so no translation is possible.");
  }
  // A refused translation must leave the nucleotide view in place, in the data as well as in the
  // display state.
  EXPECT_EQ(d->NoOfSites, d->NoOfNucSites);
  EXPECT_FALSE(State.Translated);
  EXPECT_THROW(d->SetCodeTable("FFLL"), EOrvaError);
}

// Records the percentages a wait window is given.
struct TPercentLog {
  std::vector<int> Percents;
  std::vector<std::string> Texts;
};

// Writes into a log owned by the test, because the window itself is handed over as a unique_ptr
// and cannot be asked afterwards. The log must outlive the window.
class TLoggingWait : public IWaitWindow {
 public:
  explicit TLoggingWait(TPercentLog& log) : FLog(log) {}
  void SetMessageText(const std::string& text) override { FLog.Texts.push_back(text); }
  void Show() override {}
  void Hide() override {}
  void SetPercent(int p) override { FLog.Percents.push_back(p); }

 private:
  TPercentLog& FLog;
};

TEST_F(SeqDataTest, TranslationProgressOnTinyData) {
  TPercentLog log;
  // The factory is global and captures the local log by reference, so the previous one has to be
  // put back before the test ends. The check in between is an EXPECT, which does not leave the
  // test early.
  auto previous = SetWaitWindowFactory([&] { return std::make_unique<TLoggingWait>(log); });
  auto d = Build({"ATG", "TGG"}, true, {{0, 2, true}});  // 1 codon x 2 taxa: fewer than 100 steps
  EXPECT_TRUE(d->Translate());
  SetWaitWindowFactory(previous);
  EXPECT_EQ(std::string(d->GetSequence(1)), "W");
  ASSERT_FALSE(log.Percents.empty());
  // One codon for two taxa makes two steps, so a step size of total / 100 would round down to 0.
  // The progress must still end at 100.
  EXPECT_EQ(log.Percents.back(), 100);
  EXPECT_NE(std::find(log.Texts.begin(), log.Texts.end(), "Translating..."), log.Texts.end());
}

TEST_F(SeqDataTest, DegeneracyNeedsAgreementOfAllTaxa) {
  // GGG: first and second positions 0-fold, third 4-fold; TGG: all three 0-fold.
  auto d = Build({"GGG", "TGG"}, true, {{0, 2, true}});
  d->RefreshSiteAttributes();
  EXPECT_TRUE(d->HasSiteAttr(0, saZeroFold));
  EXPECT_TRUE(d->HasSiteAttr(1, saZeroFold));
  // GGG is 4-fold at this site and TGG 0-fold. The taxa disagree, so the site gets none of the
  // degeneracy attributes.
  for (int a : {saZeroFold, saTwoFold, saFourFold, saUsedZeroFold, saUsedTwoFold, saUsedFourFold})
    EXPECT_FALSE(d->HasSiteAttr(2, a)) << a;
  EXPECT_EQ(d->NoOfSitesOfAttr[saUsedZeroFold], 2);
  EXPECT_EQ(d->NoOfCodingSitesUsed, 3);
  // Both codons stand for glycine and have a 4-fold third position, so here the taxa agree.
  auto same = Build({"GGG", "GGA"}, true, {{0, 2, true}});
  same->RefreshSiteAttributes();
  EXPECT_TRUE(same->HasSiteAttr(2, saFourFold));
  EXPECT_TRUE(same->HasSiteAttr(2, saUsedFourFold));
}

TEST_F(SeqDataTest, CpGRunsMarkBothSitesAmongUsedTaxa) {
  State.MarkAttr = saCpG;
  // The threshold needs each used taxon to carry the pattern. If the two deselected AAAAAA rows
  // counted, the share would drop to 50 % and nothing would be marked.
  State.MarkPercent = 100;
  // Only the first two taxa are used; both carry CG at sites 1-2 and TG at sites 3-4.
  auto d = Build({"ACGTGA", "ACGTGA", "AAAAAA", "AAAAAA"}, true, {}, {true, true, false, false});
  d->RefreshSiteAttributes();
  std::vector<int> marked;
  for (int s = 0; s < 6; ++s)
    if (d->HasSiteAttr(s, saCpG)) marked.push_back(s);
  EXPECT_EQ(marked, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(d->NoOfSitesOfAttr[saCpG], 4);
}

TEST_F(SeqDataTest, CoverageThresholdIsExactAndCountsUsedTaxa) {
  State.MarkAttr = saCoverage;
  struct Case {
    int taxa, unused, percent;
    std::vector<int> invalid;  // invalid data per site among the used taxa
    std::vector<bool> covered;
  };
  // In the second case 80 % of 4 is 3.2, so four valid taxa are needed and one invalid entry
  // already fails. Working from all 5 taxa would ask for four and allow one.
  const Case cases[] = {
      {100, 0, 93, {7, 8}, {true, false}},  // 93 % of 100 taxa allows 7 invalid
      {5, 1, 80, {0, 1}, {true, false}},    // 80 % of the 4 used taxa allows none
      {3, 0, 0, {0, 1}, {true, false}},     // 0 means 100 %
  };
  for (const Case& c : cases) {
    State.MarkPercent = c.percent;
    std::vector<std::string> seqs(static_cast<size_t>(c.taxa), std::string(c.invalid.size(), 'A'));
    std::vector<bool> used(static_cast<size_t>(c.taxa), true);
    for (int i = 0; i < c.unused; ++i) {
      // The deselected taxa are taken from the end, while the invalid letters below are filled in
      // from the first taxon, so the two do not overlap.
      used[c.taxa - 1 - i] = false;
      seqs[c.taxa - 1 - i] = std::string(c.invalid.size(), '-');
    }
    for (size_t s = 0; s < c.invalid.size(); ++s)
      for (int t = 0; t < c.invalid[s]; ++t) seqs[t][s] = t % 2 ? '?' : 'N';
    auto d = Build(seqs, true, {}, used);
    d->RefreshSiteAttributes();
    for (size_t s = 0; s < c.covered.size(); ++s)
      EXPECT_EQ(d->HasSiteAttr(static_cast<int>(s), saCoverage), c.covered[s]) << c.taxa << " " << s;
  }
}

TEST(TD_InputSeqData, MaxInvalidTaxaPerSite) {
  const TDataSubsetOptions partial = DataSubsetBit(dsbPartialDeletion);
  struct Case {
    TDataSubsetOptions options;
    int taxa, percent, expected;
  };
  // The required number of valid taxa is rounded up: 95 % of 10 is 9.5, so 10 are needed and 0 may
  // be invalid; 50 % of 3 needs 2 and allows 1. At 0 % one valid taxon is still required, hence 4
  // of 5. Complete deletion overrides partial deletion, and with neither option all 10 may be
  // invalid.
  const Case cases[] = {
      {partial, 10, 95, 0}, {partial, 3, 50, 1},  {partial, 100, 93, 7}, {partial, 100, 7, 93},
      {partial, 5, 0, 4},   {partial, 1, 100, 0}, {DataSubsetBit(dsbCompleteDeletion) | partial, 10, 50, 0},
      {0, 10, 95, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TD_InputSeqData::GetMaxInvalidTaxaPerSite(c.options, c.taxa, c.percent), c.expected)
        << c.taxa << " " << c.percent;
}

TEST_F(SeqDataTest, SiteFilter) {
  // Gene 0-5 with two codons, then two sites without a record.
  auto d = Build({"ATGAAAGG", "ATGAAGGG"}, true, {{0, 5, true}});
  d->RefreshSiteAttributes();
  const TDataSubsetOptions nuc = DataSubsetBit(dsbNucSites);
  struct Case {
    TDataSubsetOptions options;
    int count;
  };
  // First positions are sites 0 and 3, and the sites without a record, 6 and 7, count as
  // noncoding. A codon-based filter counts codons, so six coding sites give 2.
  const Case cases[] = {
      {nuc | DataSubsetBit(dsbFirstPos), 2},
      {nuc | DataSubsetBit(dsbNoncodingSites), 2},
      {nuc | DataSubsetBit(dsbFirstPos) | DataSubsetBit(dsbSecondPos) | DataSubsetBit(dsbThirdPos) |
           DataSubsetBit(dsbNoncodingSites), 8},
      {DataSubsetBit(dsbCodonBased), 2},
      {DataSubsetBit(dsbAminoSites), 8},
  };
  for (const Case& c : cases) EXPECT_EQ(d->CountIncludedSites(c.options, nullptr), c.count) << c.options;
  // A codon with just one real site, the others being -1, is not a full codon and stays out.
  EXPECT_FALSE(d->IsSiteIncluded(DataSubsetBit(dsbCodonBased), nullptr, -1, -1, 0));

  // Labels: only labelled sites whose label is used.
  d->DomainMarks->SetSiteLabel(6, 'x');
  d->DomainMarks->SetSiteLabel(7, 'y');
  d->DomainMarks->SetLabelUsed('y', false);
  const std::vector<std::string> labels = {"x"};
  EXPECT_EQ(d->CountIncludedSites(DataSubsetBit(dsbLabelledSites), &labels), 1);
  // Deselecting label y takes site 7 out of the labelled count but does not make it unlabelled: 8
  // sites less the two labelled ones leave 6.
  EXPECT_EQ(d->CountIncludedSites(DataSubsetBit(dsbUnlabelledSites), nullptr), 6);
}

TEST_F(SeqDataTest, NameSearchPassesCoverAllRowsFirst) {
  auto d = Build({"A", "A", "A", "A"});
  const char* names[] = {"xhomo", "homo sapiens", "HOMO", "pan"};
  const char* groups[] = {"G", "", "ga", "A"};
  // Slots count from 0 while the searches take and return rows from 1, with -1 for no match.
  for (int i = 0; i < 4; ++i) {
    d->OtuInfos->Otu(i)->Name = names[i];
    d->OtuInfos->Otu(i)->GroupName = groups[i];
  }
  struct Case {
    int (TD_InputSeqData::*find)(const std::string&, int, TRuntimeProgress*) const;
    std::string query;
    int start, row;
  };
  // A search tries exact matches over its whole range, then prefixes, then matches anywhere. From
  // row 1, "homo" passes over xhomo (anywhere) and homo sapiens (prefix) for HOMO in row 3. The
  // range does not wrap: "g" from row 2 gives row 3, although row 1 matches exactly.
  const Case cases[] = {
      {&TD_InputSeqData::FindTaxonName, "homo", 1, 3},  // exact match in a later row wins
      {&TD_InputSeqData::FindTaxonName, "homo s", 1, 2},
      {&TD_InputSeqData::FindTaxonName, "SAP", 1, 2},
      {&TD_InputSeqData::FindTaxonName, "homo", 4, -1},
      {&TD_InputSeqData::FindTaxonNamePrev, "homo", 2, 2},  // prefix before anywhere
      {&TD_InputSeqData::FindTaxonNamePrev, "hom", 4, 3},
      {&TD_InputSeqData::FindTaxonNamePrev, "pan", 3, -1},
      {&TD_InputSeqData::FindGroupName, "g", 2, 3},
      {&TD_InputSeqData::FindGroupNamePrev, "a", 4, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(((*d).*c.find)(c.query, c.start, nullptr), c.row) << c.query;
}

TEST_F(SeqDataTest, DisplayRowsAndGroups) {
  auto d = Build({"AC", "AG", "AT"}, true, {}, {true, false, true});
  d->OtuInfos->Otu(0)->GroupName = "A";
  d->OtuInfos->Otu(1)->GroupName = "a";
  d->OtuInfos->Otu(2)->GroupName = "A";
  // Group names are compared with case, so A and a are two groups, and the deselected taxon that
  // holds a still counts.
  EXPECT_EQ(d->GetNoOfGroups(), 2);
  EXPECT_EQ(d->DispTaxaList->Count(), 3);
  State.OnlySelected = true;
  d->UpdateDispTaxaList();
  EXPECT_EQ(d->DispTaxaList->Values(), (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(State.NoOfDisplayedTaxa, 2);
  // Names and sequences are asked by displayed row: after filtering, row 1 is slot 2. A row past
  // the list raises an error.
  EXPECT_EQ(d->GetTaxaName(1), "t2");
  EXPECT_EQ(std::string(d->GetSequence(1)), "AT");
  EXPECT_THROW(d->GetTaxaName(2), EOrvaError);
  d->UpdateMaxTaxaNameLen();
  EXPECT_EQ(d->MaxTaxaNameLen, 2);
  auto list = d->GetSequenceList();
  // The sequence list ignores the display filter, so the hidden taxon t1 is still in it with its
  // group.
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Items(1)->SeqData(), "AG");
  EXPECT_EQ(list->Items(1)->GroupName, "a");
}

// The builder: a source without gene/domain marks gets one record "Data" over every site; lengths
// and the announced count are checked; a source's own marks are kept.
TEST(SeqDataBuilder, DefaultRecordLengthsAndCounts) {
  TSeqDataBuilder plain(2, 6, true, "f.fas");
  plain.AddTaxon("a", "ACGTAC").GroupName = "g";
  plain.AddTaxon("b", "ACGTTC");
  auto d = plain.Finish();
  EXPECT_EQ(d->FileName, "f.fas");
  EXPECT_TRUE(d->IsNuc);
  EXPECT_FALSE(d->IsAmino);
  EXPECT_EQ(d->NoOfTaxa, 2);
  EXPECT_EQ(d->NoOfSites, 6);
  ASSERT_EQ(d->AllDomainInfo->Count(), 1);
  const TDomainInfo* all = d->DomainMarks->SiteDomain(0);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->Name, "Data");
  EXPECT_EQ(all->ToSite, 5);
  EXPECT_EQ(d->DomainMarks->SiteDomain(5), all);
  EXPECT_EQ(d->OtuInfos->Otu(1)->Id, 1);
  EXPECT_TRUE(d->OtuInfos->Otu(1)->IsUsed);
  EXPECT_EQ(d->GetTaxaName(0), "a");
  EXPECT_STREQ(d->GetSequence(1), "ACGTTC");

  TSeqDataBuilder uneven(2, 4, false);
  uneven.AddTaxon("a", "ARND");
  try {
    uneven.AddTaxon("b", "ARN");
    FAIL() << "a short sequence was taken";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "Aligned sequences must be of equal lengths. (sequence 1 length is different)");
  }
  // The refused sequence was not added, so the builder holds one taxon of the two announced and
  // cannot finish.
  EXPECT_THROW(uneven.Finish(), EOrvaError);  // one of two taxa

  TSeqDataBuilder coded(1, 6, true);
  coded.AddTaxon("a", "ATGAAA");
  // The default record can be changed before Finish, which is how a source without its own marks
  // declares its data as coding; the finished data then carry the standard code table.
  coded.FirstDomain()->IsCoding = true;
  coded.FirstDomain()->CodonStart = 0;
  auto c = coded.Finish(true, true);
  EXPECT_TRUE(c->IsCoding);
  EXPECT_EQ(c->GetCodeTable(), GetStandardCodeTable());
}

}  // namespace
}  // namespace orva
