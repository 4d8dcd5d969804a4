/*
 * Tests how sequence data are reduced to the blocks that the analyses work on. A request names the
 * options, the taxa and the coverage; the preparation picks the sites, then writes one block per
 * taxon and leaves the kept sites, counted from 1, in IncludedSites. The distance route carries
 * most of the tests for deletion, coding, labels, errors and threads. The routes for ML, parsimony
 * and the codon test are then checked for what they add, such as data checks, step counts and
 * codon numbers.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/MResidueCodes.h"
#include "core/MRuntimeProgress.h"
#include "data/MD_InputSeqData.h"
#include "data/MPrepareData.h"
#include "tests/core/ExpectError.h"
#include "tests/data/SeqDataFixture.h"

namespace orva {
namespace {

constexpr TDataSubsetOptions Bit(TDataSubsetBit b) { return DataSubsetBit(b); }
constexpr TDataSubsetOptions kNuc = Bit(dsbNucSites);
constexpr TDataSubsetOptions kAmino = Bit(dsbAminoSites);
constexpr TDataSubsetOptions kAllPositions =
    Bit(dsbFirstPos) | Bit(dsbSecondPos) | Bit(dsbThirdPos) | Bit(dsbNoncodingSites);

// Sequence data as a reader leaves them; with Coding every site is one coding gene from site 0.
std::unique_ptr<TD_InputSeqData> BuildPrepData(const std::vector<std::string>& seqs, bool nuc = true, bool coding = false) {
  std::vector<testing::TTaxonSpec> taxa;
  for (size_t i = 0; i < seqs.size(); ++i) taxa.push_back({"t" + std::to_string(i), seqs[i], ""});
  std::vector<testing::TRecordSpec> records;
  // The end site of a record is inclusive, so a gene over the whole sequence ends at length - 1.
  if (coding) records.push_back({"gene", 0, static_cast<int>(seqs[0].size()) - 1, true});
  return testing::MakeSeqData(taxa, nuc, records);
}

// Takes every taxon, whatever its IsUsed flag, as borrowed pointers; the data must outlive the
// request.
TDataPrepRequest Request(const TD_InputSeqData& d, TDataSubsetOptions options, int coverage = -1) {
  TDataPrepRequest r;
  r.Options = options;
  r.CoveragePercent = coverage;
  for (int i = 0; i < d.OtuInfos->NoOfOtus(); ++i) r.UsedOtuInfos.push_back(d.OtuInfos->Otu(i));
  return r;
}

// The counts start at -1, so a call that never sets them can't pass for one that kept no sites.
struct TPrepared {
  TPreparedBlocks Blocks;
  int Sites = -1, Seqs = -1;
};

// Besides the returned blocks, the call leaves its choice of sites in d.IncludedSites, which the
// tests read afterwards.
TPrepared Dist(TD_InputSeqData& d, const TDataPrepRequest& r) {
  TPrepared p;
  d.PrepareDataForDistAnalysis(r, p.Blocks, p.Sites, p.Seqs);
  return p;
}

// Four taxa; site 9 holds only gaps and missing data.
const std::vector<std::string> kGappy = {"AC-GTN?A-", "ACT-TAAA?", "A--GTAC--", "ACTGT?\?--"};

// N counts as invalid like a gap or '?': site 6 reads N A A ? and so has two invalid taxa, which
// 50 % allows and 75 % does not. The required number of taxa is rounded up: 51 % of 4 is 2.04, so
// three must be valid. At 0 % one valid taxon is still required, which drops only site 9.
TEST(PrepareData, DeletionOptionsKeepTheSitesWithFewEnoughInvalidTaxa) {
  struct TCase {
    const char* What;
    TDataSubsetOptions Options;
    int Coverage;
    std::vector<std::int32_t> Kept;
  };
  const std::vector<TCase> cases = {
      {"pairwise deletion keeps every site", kNuc, -1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"complete deletion", kNuc | Bit(dsbCompleteDeletion), -1, {1, 5}},
      {"partial 50 % of 4: at most 2 invalid", kNuc | Bit(dsbPartialDeletion), 50, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"partial 75 %: at most 1 invalid", kNuc | Bit(dsbPartialDeletion), 75, {1, 2, 4, 5}},
      {"partial 51 % needs 3 of 4", kNuc | Bit(dsbPartialDeletion), 51, {1, 2, 4, 5}},
      {"partial 100 %", kNuc | Bit(dsbPartialDeletion), 100, {1, 5}},
      {"partial 0 % still needs one taxon", kNuc | Bit(dsbPartialDeletion), 0, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const TCase& c : cases) {
    // Each case gets fresh data, since a preparation changes IncludedSites.
    auto d = BuildPrepData(kGappy);
    const TPrepared p = Dist(*d, Request(*d, c.Options, c.Coverage));
    EXPECT_EQ(d->IncludedSites, c.Kept) << c.What;
    EXPECT_EQ(p.Sites, static_cast<int>(c.Kept.size())) << c.What;
    EXPECT_EQ(p.Seqs, 4) << c.What;
    ASSERT_EQ(p.Blocks.size(), 4u);
    std::string expected;
    // IncludedSites counts from 1 and the string from 0, hence s - 1.
    for (int s : c.Kept) expected += kGappy[2][s - 1];
    EXPECT_EQ(p.Blocks[2], expected) << c.What;
  }
}

TEST(PrepareData, CodesAndGroups) {
  auto d = BuildPrepData({"AUNa", "ATgt", "CCCC"});
  TPrepared p = Dist(*d, Request(*d, kNuc | Bit(dsbStateIndexCodes)));
  // The length is passed explicitly because the code of A is a zero byte, which would otherwise
  // end the literal. Lower case gets the same codes as upper case.
  EXPECT_EQ(p.Blocks[0], std::string("\x00\x01\x04\x00", 4));  // U as T, N as other
  EXPECT_EQ(p.Blocks[1], std::string("\x00\x01\x03\x01", 4));

  auto prot = BuildPrepData({"AC*W", "ACDW", "LX-W"}, false);
  TDataPrepRequest r = Request(*prot, kAmino | Bit(dsbResidueGrouping));
  // Each group is written as its first letter, so W becomes C and L becomes A.
  r.GroupingText = "(AL|CW)";
  p = Dist(*prot, r);
  EXPECT_EQ(prot->IncludedSites, (std::vector<std::int32_t>{1, 2, 4}));  // '*' drops site 3
  EXPECT_EQ(p.Blocks[0], "ACC");
  EXPECT_EQ(p.Blocks[2], "AXC");  // L in A's group, X is no letter of a group
  // The grouping text is still in the request but its option bit is gone, so W keeps its own code.
  // Complete deletion leaves sites 1 and 4.
  r.Options = kAmino | Bit(dsbStateIndexCodes) | Bit(dsbCompleteDeletion);
  p = Dist(*prot, r);
  EXPECT_EQ(p.Blocks[1], std::string("\x00\x12", 2));  // A 0, W 18 (site 2 has an X)
}

// An empty selection is a valid result for distances, whereas the ML route tested below raises an
// error for it.
TEST(PrepareData, NoSitePassingIsNotAnError) {
  auto d = BuildPrepData({"A-", "-A"});
  const TPrepared p = Dist(*d, Request(*d, kNuc | Bit(dsbCompleteDeletion)));
  EXPECT_EQ(p.Sites, 0);
  EXPECT_TRUE(d->IncludedSites.empty());
}

TEST(PrepareData, CodonBasedSkipsStopsAndCodonsWithTooManyGaps) {
  // Codons: ATG, TAA in taxon 1 (stop), GG- in taxon 0, CCC.
  auto d = BuildPrepData({"ATGTTTGG-CCC", "ATGTAAGGGCCC", "ATGTTTGGGCCA"}, true, true);
  TPrepared p = Dist(*d, Request(*d, Bit(dsbCodonBased) | kAllPositions | Bit(dsbCompleteDeletion)));
  // IncludedSites lists nucleotide sites while Sites counts codons: two kept codons give six
  // entries. Codon 2 falls to the stop in taxon 1, codon 3 to the gap in taxon 0.
  EXPECT_EQ(d->IncludedSites, (std::vector<std::int32_t>{1, 2, 3, 10, 11, 12}));
  EXPECT_EQ(p.Sites, 2);
  // Codon codes use the base order T, C, A, G as digits to base 4, unlike the single-base codes
  // above where A is 0. ATG is 2 * 16 + 0 * 4 + 3 = 35 and CCC is 16 + 4 + 1 = 21.
  EXPECT_EQ(p.Blocks[0], std::string("\x23\x15", 2));  // ATG 32 + 0 + 3 = 35, CCC 21
  EXPECT_EQ(p.Blocks[2], std::string("\x23\x16", 2));  // CCA 22

  // Complete deletion is not requested here, so the codon with a gap stays; the stop codon is
  // dropped all the same.
  p = Dist(*d, Request(*d, Bit(dsbCodonBased) | kAmino | kAllPositions));
  EXPECT_EQ(p.Sites, 3);  // the stop codon drops the second codon; GG- translates to a gap
  EXPECT_EQ(p.Blocks[0], "M-P");
  EXPECT_EQ(p.Blocks[1], "MGP");
}

TEST(PrepareData, LabelledSitesUseTheChosenLabelsOnlyForTheCall) {
  auto d = BuildPrepData({"ACGT", "ACGT", "ACGT"});
  d->DomainMarks->SetSiteLabel(0, 'a');
  d->DomainMarks->SetSiteLabel(2, 'b');
  d->DomainMarks->SetSiteLabel(3, 'a');
  // The user has label a switched off, but the request names it, so the request must win during
  // the call. Site 3 carries b, which is in use but not requested, and is left out.
  d->DomainMarks->SetLabelUsed('a', false);
  const std::vector<std::string> labels = {"a"};
  TDataPrepRequest r = Request(*d, kNuc | Bit(dsbLabelledSites));
  r.Labels = &labels;
  const TPrepared p = Dist(*d, r);
  EXPECT_EQ(d->IncludedSites, (std::vector<std::int32_t>{1, 4}));
  EXPECT_EQ(p.Blocks[0], "AT");
  // The labels are switched only for the duration of the call, so the old flags must be restored
  // afterwards.
  EXPECT_FALSE(d->DomainMarks->IsLabelUsed('a'));  // the user's selection is back
  EXPECT_TRUE(d->DomainMarks->IsLabelUsed('b'));
}

TEST(PrepareData, FailuresFreeTheBlocksAndStopsPassThrough) {
  auto d = BuildPrepData({"ACGT", "ACGT"});
  TOtuInfo stray;
  stray.Name = "short";
  // Data is a pointer to non-const, hence the cast. The text has two sites where the data have
  // four, which triggers the length error.
  stray.Data = const_cast<char*>("AC");
  TDataPrepRequest r = Request(*d, kNuc);
  r.UsedOtuInfos.push_back(&stray);
  TPrepared p;
  EXPECT_TRUE(testing::RaisesMessage([&] { d->PrepareDataForDistAnalysis(r, p.Blocks, p.Sites, p.Seqs); },
                                     "The sequence of taxon short is too short."));
  EXPECT_TRUE(p.Blocks.empty());
  // Sites started at -1, so the 0 shows that the counts are reset on failure and not just left
  // alone.
  EXPECT_EQ(p.Sites, 0);

  TRuntimeProgress progress;
  progress.SetStopExecution(true);
  d->RuntimeProgress = &progress;
  // A stop requested by the user travels as an error with an empty message, which tells it apart
  // from a real failure.
  EXPECT_TRUE(testing::RaisesMessage([&] { Dist(*d, Request(*d, kNuc)); }, ""));
  // The pointer refers to a local object of the caller, so it must not stay in the data after the
  // call, even when that ends in an error.
  EXPECT_EQ(d->RuntimeProgress, nullptr);
}

// Data large enough for the preparation to share the taxa out over threads: the kept sites and
// the blocks are those of a plain site-by-site reading, whatever the number of threads.
TEST(PrepareData, LargeDataAreTheSameOnAnyNumberOfThreads) {
  // The fixed seed gives the same data on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  const int taxa = 64, sites = 9000;
  const std::string nucs = "ACGTacgtU-?NRY", aminos = "ACDEFGHIKLMNPQRSTVWYacX-?*";
  auto random = [&](const std::string& alphabet, int common) {
    // Mostly the first Common letters, so that some sites pass the deletion options and some fail.
    std::vector<std::string> seqs(taxa, std::string(sites, ' '));
    // About 49 of 50 characters come from the first letters of the alphabet, the rest from all of
    // it. With 64 taxa, purely random letters would spoil nearly every site and leave little to
    // compare.
    for (auto& seq : seqs)
      for (char& c : seq) c = rng() % 50 != 0 ? alphabet[rng() % common] : alphabet[rng() % alphabet.size()];
    return seqs;
  };
  struct TCase {
    const char* What;
    bool Nuc;
    TDataSubsetOptions Options;
    int Coverage;
    // Drops tells whether the options must remove some of the candidate sites; it guards against
    // random data that never put the deletion to work.
    bool Labels, Drops;
  } cases[] = {
      {"pairwise deletion", true, kNuc, -1, false, false},
      {"partial deletion", true, kNuc | Bit(dsbPartialDeletion), 98, false, true},
      {"complete deletion of labelled sites, index codes", true,
       kNuc | Bit(dsbCompleteDeletion) | Bit(dsbLabelledSites) | Bit(dsbStateIndexCodes), -1, true, true},
      {"amino acids with stops", false, kAmino | Bit(dsbPartialDeletion), 99, false, true},
  };
  for (const TCase& c : cases) {
    const std::vector<std::string> seqs = random(c.Nuc ? nucs : aminos, c.Nuc ? 8 : 22);
    auto d = BuildPrepData(seqs, c.Nuc);
    std::vector<std::string> labels = {"a"};
    TDataPrepRequest r = Request(*d, c.Options, c.Coverage);
    if (c.Labels) {
      for (int s = 0; s < sites; s += 3) d->DomainMarks->SetSiteLabel(s, 'a');
      r.Labels = &labels;
    }
    // The sites kept by reading site after site.
    const int maxInvalid = TD_InputSeqData::GetMaxInvalidTaxaPerSite(c.Options, taxa, c.Coverage);
    std::vector<std::int32_t> expected;
    for (int s = 0; s < sites; ++s) {
      // Only every third site carries the label, which leaves 3000 candidates out of 9000.
      if (c.Labels && s % 3 != 0) continue;
      int bad = 0;
      bool stop = false;
      for (const std::string& seq : seqs) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(seq[s])));
        bad += c.Nuc ? !IsNucleotideChar(u) : !IsAminoAcidChar(u);
        stop = stop || u == '*';
      }
      // A '*' drops the whole site for amino acids, however many invalid taxa are allowed.
      if (bad <= maxInvalid && !(!c.Nuc && stop)) expected.push_back(s + 1);
    }
    ASSERT_GT(expected.size(), 100u) << c.What;
    EXPECT_EQ(expected.size() < static_cast<size_t>(c.Labels ? (sites + 2) / 3 : sites), c.Drops) << c.What;
    TPrepared one;
    // One thread must come first: its result is compared with the plain reading and then serves as
    // the reference for 2 and 8 threads.
    for (int threads : {1, 2, 8}) {
      r.Threads = threads;
      const TPrepared p = Dist(*d, r);
      EXPECT_EQ(d->IncludedSites, expected) << c.What << ", " << threads << " threads";
      EXPECT_EQ(p.Sites, static_cast<int>(expected.size())) << c.What;
      if (threads == 1) {
        one = p;
        std::string block;
        for (int s : expected) block += static_cast<char>(std::toupper(static_cast<unsigned char>(seqs[17][s - 1])));
        // The expected text is converted only after it was upper-cased, so that it matches the
        // order of letters, then codes.
        if ((c.Options & Bit(dsbStateIndexCodes)) != 0)
          for (char& ch : block) ch = static_cast<char>(NucleotideCharToIndex(ch));
        EXPECT_EQ(p.Blocks[17], block) << c.What;
      } else {
        EXPECT_EQ(p.Blocks, one.Blocks) << c.What << ", " << threads << " threads";
      }
    }
  }
}

// In each accepted case there is a site where all sequences have a letter, such as site 3 of --A,
// ?-A, A-A. None of the cases refused as insufficient has one; blanks and empty texts count as no
// data.
TEST(PrepareData, CheckDataForML) {
  struct TCase {
    std::vector<std::string> Texts;
    bool Ok;
    const char* Msg;
  };
  const char* insufficient = "insufficient data available for ML analysis. Please validate your sequence data";
  const std::vector<TCase> cases = {
      {{"AC", "AC"}, false, "at least 3 sequences are needed for ML analysis"},
      {{"A--", "-A-", "--A"}, false, insufficient},
      {{"AC", "AC", "A-"}, true, ""},
      {{"-?A", "?\?-", "-A?"}, false, insufficient},
      {{"--A", "?-A", "A-A"}, true, ""},
      {{"AC", "AC", "  "}, false, insufficient},
      {{"", "", ""}, false, insufficient},
  };
  for (const TCase& c : cases) {
    // The stale text shows that success clears the message instead of leaving the old one.
    std::string msg = "stale";
    EXPECT_EQ(CheckDataForML(c.Texts, msg), c.Ok) << c.Texts[0];
    EXPECT_EQ(msg, c.Msg) << c.Texts[0];
  }
  auto d = BuildPrepData({"A-", "-A", "AA"});
  std::vector<std::string> strings{"old"};
  int sites = 0, seqs = 0;
  EXPECT_TRUE(testing::RaisesMessage([&] { d->PrepareDataForMLAnalysis(Request(*d, kNuc), strings, sites, seqs); },
                                     insufficient));
  // Site 1 has a gap in the second taxon and site 2 in the first, so complete deletion keeps
  // nothing, and that gives the same message as sequences that don't overlap.
  auto gapped = BuildPrepData({"A-", "-A", "AA"});
  EXPECT_TRUE(testing::RaisesMessage(
      [&] { gapped->PrepareDataForMLAnalysis(Request(*gapped, kNuc | Bit(dsbCompleteDeletion)), strings, sites, seqs); },
      insufficient));  // no site kept
  auto ok = BuildPrepData({"AC", "AC", "A-"});
  ok->PrepareDataForMLAnalysis(Request(*ok, kNuc), strings, sites, seqs);
  // The list began with "old", so the result also shows that the call replaces its contents
  // instead of adding to them.
  EXPECT_EQ(strings, (std::vector<std::string>{"AC", "AC", "A-"}));
}

TEST(PrepareData, ParsimonyCountsInformativeSitesAndUninformativeSteps) {
  // Site 1 constant, 2 informative (AACC), 3 one singleton (AAAC: 1 step), 4 two singletons
  // with a gap (AC-G: 2 steps), 5 informative (GGTT).
  auto d = BuildPrepData({"AAAAG", "AAACG", "ACA-T", "ACCGT"});
  TParsimBlocks out;
  int sites, seqs, info, steps;
  d->PrepareDataForParsimAnalysis(Request(*d, kNuc), out, sites, seqs, info, steps);
  EXPECT_EQ(sites, 5);
  // Informative sites need at least two states that each occur in two or more taxa. The others
  // cost a fixed number of steps whatever the tree, summed here as 0 + 1 + 2 = 3 for sites 1, 3
  // and 4.
  EXPECT_EQ(info, 2);
  EXPECT_EQ(steps, 3);
  EXPECT_FALSE(out.IsWords);
  EXPECT_EQ(out.Bytes[2], "ACA-T");

  // With both code options set, the bit codes win. Each base has one bit, and a gap sets all of
  // them, so that it fits any state.
  d->PrepareDataForParsimAnalysis(Request(*d, kNuc | Bit(dsbStateBitCodes) | Bit(dsbStateIndexCodes)), out, sites,
                                  seqs, info, steps);
  EXPECT_EQ(out.Bytes[2], std::string("\x01\x04\x01\xff\x02", 5));  // A 1, T 2, C 4, G 8, gap any

  auto prot = BuildPrepData({"AW", "AW", "CW"}, false);
  prot->PrepareDataForParsimAnalysis(Request(*prot, kAmino | Bit(dsbStateBitCodes)), out, sites, seqs, info, steps);
  ASSERT_TRUE(out.IsWords);
  // Twenty amino acids don't fit in a byte, so words are used with the bit at the residue's index:
  // C is 1, W is 18. The words end with an additional 0 after the two sites.
  EXPECT_EQ(out.Words[2], (std::vector<std::uint32_t>{1u << 1, 1u << 18, 0}));
  EXPECT_EQ(info, 0);
  EXPECT_EQ(steps, 1);
}

TEST(PrepareData, CodonTestNumbersKeptCodonsByTheirPlace) {
  // Codons: TAA stop in taxon 1, --- everywhere, ATG, GG- (one gap), CCC.
  auto d = BuildPrepData({"TTA---ATGGG-CCC", "TAA---ATGGGGCCC", "TTA---ATGGGGCCA"}, true, true);
  TPreparedBlocks blocks;
  std::vector<int> numbers;
  int sites, seqs;
  // A codon is numbered by the 1-based site of its first base in the full data, so the numbers
  // keep the gaps left by dropped codons. The stop and the all-gap codon go even without a
  // deletion option, and 7, 10 and 13 remain.
  d->PrepareDataForCodonTest(Request(*d, kNuc), blocks, numbers, sites, seqs);
  EXPECT_EQ(numbers, (std::vector<int>{7, 10, 13}));
  EXPECT_EQ(sites, 9);
  EXPECT_EQ(blocks[0], "ATGGG-CCC");
  d->PrepareDataForCodonTest(Request(*d, kNuc | Bit(dsbCompleteDeletion)), blocks, numbers, sites, seqs);
  // Complete deletion also drops GG- at site 10, and the number of CCC stays 13.
  EXPECT_EQ(numbers, (std::vector<int>{7, 13}));

  // Without a coding gene there are no codons to test, and this is reported as an error, not as an
  // empty result.
  auto nonCoding = BuildPrepData({"ACG", "ACG"});
  EXPECT_TRUE(testing::RaisesMessage(
      [&] { nonCoding->PrepareDataForCodonTest(Request(*nonCoding, kNuc), blocks, numbers, sites, seqs); },
      "Failed to prepare data for codon based test of selection."));
}

}  // namespace
}  // namespace orva
