/*
 * Checks the codon arithmetic against values worked out by hand and, for the pathway counts,
 * against a brute-force enumeration. Codon text becomes a six-bit code that indexes a 64-letter
 * table of amino acids; degeneracy, synonymous sites and pathway counts are derived from that
 * table. A TCodonInfo needs SetCodeTable first, then GenerateSynSiteTable or GeneratePathTable,
 * and only then the getters that read those tables. Setting a code table again discards both. The
 * error tests compare message texts, an empty one included.
 */
#include "data/MCodons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "core/EOrvaError.h"

namespace orva {
namespace {

// A letter's place is 16 * first + 4 * second + third base, with T = 0, C = 1, A = 2 and G = 3;
// '*' is a stop. ATG gives 32 + 0 + 3 = 35, an M.
const std::string kStandard = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
// Differs from the standard table in four places: TGA (14) is W, ATA (34) is M, and AGA and AGG
// (46, 47) are stops.
const std::string kVertebrateMito = "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG";
const std::string kThraustochytrium = "FF*LSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

uint8_t Code(const TCodons& c, const char* codon) { return c.GetCodonIndex(codon); }

// The message of the EOrvaError that F raises ("<none>" when it raises nothing).
std::string RaisedMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const EOrvaError& e) {
    return e.Message();
  }
  return "<none>";
}

TEST(CodonsTest, CodonTextAndCodes) {
  TCodons c;
  c.SetCodeTable(kStandard);
  EXPECT_EQ(Code(c, "ATG"), 35);
  EXPECT_EQ(Code(c, "atg"), 35);
  EXPECT_EQ(Code(c, "AUG"), 35);
  EXPECT_EQ(c.GetAminoAcid(Code(c, "aug")), 'M');
  EXPECT_EQ(Code(c, "TTT"), 0);
  EXPECT_EQ(Code(c, "GGG"), 63);
  // A gap, an unreadable base or text that is too short gives a code above 63 instead of an error.
  for (const char* bad : {"AT-", "NTG", "?TT", "AT", ""}) EXPECT_GT(Code(c, bad), 63) << bad;
  EXPECT_EQ(Code(c, "AT-") & 0x3C, 35 & 0x3C);  // the readable bases stay in place
  EXPECT_EQ(c.GetCodonString(35), "AUG");
  EXPECT_EQ(c.GetCodonString(0), "UUU");
  for (int k = 0; k < 64; ++k) {
    const uint8_t code = static_cast<uint8_t>(k);
    EXPECT_EQ(c.GetCodonIndex(c.GetCodonString(code)), code);
    EXPECT_EQ(c.GetAminoAcid(code), kStandard[k]);
  }
}

TEST(CodonsTest, BaseComparisons) {
  TCodons c;
  const uint8_t ttt = 0, ggg = 63;
  EXPECT_EQ(c.CountCodonDifferences(ttt, ggg), 3);
  EXPECT_EQ(c.CountCodonDifferences(ttt, Code(c, "TCT")), 1);
  EXPECT_EQ(c.CountCodonDifferences(ggg, ggg), 0);
  // The base at the position is copied from the second codon into the first: TTT with the middle G
  // of GGG is TGT.
  EXPECT_EQ(c.ReplaceCodonBase(ttt, ggg, 1), Code(c, "TGT"));
  EXPECT_EQ(c.ReplaceCodonBase(ggg, ttt, 0), Code(c, "TGG"));
  EXPECT_EQ(c.ReplaceCodonBase(0xFF, ttt, 2), Code(c, "GGT"));  // masked to six bits
  struct Case {
    const char* a;
    const char* b;
    int kind;  // at the first position
  };
  // -1 is a transition (A-G or C-T), 1 a transversion and 0 the same base. CAA and CTT differ only
  // after the first position, so they give 0.
  const Case cases[] = {{"AAA", "GAA", -1}, {"CAA", "TAA", -1}, {"AAA", "CAA", 1}, {"AAA", "TAA", 1},
                        {"GAA", "CAA", 1},  {"GAA", "TAA", 1},  {"CAA", "CTT", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.a) + k.b);
    const uint8_t a = Code(c, k.a), b = Code(c, k.b);
    EXPECT_EQ(c.CompareBasesAt(a, b, 0), k.kind);
    EXPECT_EQ(c.CompareBasesAt(b, a, 0), k.kind);
    EXPECT_EQ(c.IsDifferentAt(a, b, 0), k.kind != 0);
    EXPECT_EQ(c.IsTransitionAt(a, b, 0), k.kind == -1);
    EXPECT_EQ(c.IsTransversionAt(a, b, 0), k.kind == 1);
  }
  EXPECT_TRUE(TCodons::IsInvalidCodon(64));
  EXPECT_FALSE(TCodons::IsInvalidCodon(63));
}

TEST(CodonsTest, SetCodeTable) {
  TCodons c;
  EXPECT_EQ(RaisedMessage([&] { c.GetAminoAcid(uint8_t{0}); }), "");
  // Lower-case letters are accepted, while the U at the end, like X and B, is stored as a stop.
  c.SetCodeTable("ffllssssyyXBCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGU");
  EXPECT_EQ(c.GetAminoAcid(uint8_t{0}), 'F');
  EXPECT_EQ(c.GetAminoAcid(10), '*');  // X and B are no standard amino acids
  EXPECT_EQ(c.GetAminoAcid(11), '*');
  EXPECT_EQ(c.GetAminoAcid(63), '*');
  for (const std::string& bad : {kStandard.substr(0, 63), kStandard + "G", std::string()}) {
    EXPECT_EQ(RaisedMessage([&] { c.SetCodeTable(bad); }), "Invalid code table: " + bad);
    EXPECT_EQ(c.GetAminoAcid(uint8_t{0}), 'F');  // the refused table changed nothing
  }
  EXPECT_EQ(RaisedMessage([&] { c.GetAminoAcid(uint8_t{64}); }), "");
  EXPECT_EQ(RaisedMessage([&] { c.GetAminoAcid(int32_t{-1}); }), "");
  // 259 cut to a byte would be the valid codon 3, so the range has to be checked before narrowing.
  EXPECT_EQ(RaisedMessage([&] { c.GetAminoAcid(int32_t{256 + 3}); }), "");
}

TEST(CodonsTest, Degeneracy) {
  struct Case {
    const char* codon;
    std::array<int, 3> plain, extended;
  };
  // The plain values here are 0, 2 or 4. The extended ones add 3 for ATT, whose third base may
  // also be C or A, and 1 where the one synonymous change is a transversion, as from AGA to CGA.
  const Case cases[] = {
      {"TTT", {0, 0, 2}, {0, 0, 2}}, {"CTT", {0, 0, 4}, {0, 0, 4}},
      {"ATT", {0, 0, 2}, {0, 0, 3}},  // isoleucine's threefold third position
      {"TTA", {2, 0, 2}, {2, 0, 2}}, {"AGA", {2, 0, 2}, {1, 0, 2}},
      {"ATG", {0, 0, 0}, {0, 0, 0}}, {"TGG", {0, 0, 0}, {0, 0, 0}},
      {"TAA", {0, 0, 0}, {0, 0, 0}},  // a stop codon
      {"TAT", {0, 0, 2}, {0, 0, 2}},  // TAA and TAG are stops, TAC the transition
      {"AGT", {0, 0, 2}, {0, 0, 2}},
  };
  TCodons c;
  c.SetCodeTable(kStandard);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.codon);
    for (int pos = 0; pos < 3; ++pos) {
      EXPECT_EQ(c.GetRedundancy(Code(c, k.codon), pos), k.plain[pos]);
      EXPECT_EQ(c.GetExtendedRedundancy(Code(c, k.codon), pos), k.extended[pos]);
    }
  }
  // Both kinds from one object, and a new table replaces the values.
  c.SetCodeTable(kVertebrateMito);
  EXPECT_EQ(c.GetRedundancy(Code(c, "ATG"), 2), 2);  // ATA is M here
  EXPECT_EQ(c.GetExtendedRedundancy(Code(c, "TGG"), 2), 2);
  EXPECT_EQ(c.GetExtendedRedundancy(Code(c, "AGA"), 2), 0);  // AGA, AGG are stops
}

TEST(CodonsTest, DegeneracyErrors) {
  TCodons c;
  // Without a code table even a valid codon and position are refused, with the same message as a
  // bad argument.
  EXPECT_EQ(RaisedMessage([&] { c.GetRedundancy(0, 0); }), "Invalid argument in TCodons.GetRedundancy");
  EXPECT_EQ(RaisedMessage([&] { c.GetExtendedRedundancy(0, 0); }),
            "Invalid argument in TCodons.GetExtendedRedundancy");
  EXPECT_EQ(RaisedMessage([&] { c.GetNoOfSynSites(0, 1.0); }),
            "Codon table missing in TCodons.GetNoOfSynSites");
  c.SetCodeTable(kStandard);
  for (auto [codon, pos] : std::vector<std::pair<uint8_t, int>>{{0, 3}, {0, -1}, {64, 0}, {200, 1}}) {
    EXPECT_EQ(RaisedMessage([&] { c.GetRedundancy(codon, pos); }),
              "Invalid argument in TCodons.GetRedundancy");
    EXPECT_EQ(RaisedMessage([&] { c.GetExtendedRedundancy(codon, pos); }),
              "Invalid argument in TCodons.GetExtendedRedundancy");
  }
}

TEST(CodonsTest, SynonymousSites) {
  struct Case {
    const char* codon;
    double kappa;
    double sites;
  };
  // At each position a transition weighs kappa and a transversion 1, and the synonymous shares are
  // summed over the positions. TTT with kappa 2 gives 2 / 4 for TTC. Changes to a stop leave the
  // divisor: AGA with kappa 1 gives 1 / 2 at the first position, TGA being left out, plus 1 / 3 at
  // the third, 5 / 6 in sum.
  const Case cases[] = {
      {"TTT", 1, 1.0 / 3}, {"TTT", 2, 0.5}, {"TTA", 1, 2.0 / 3}, {"TTA", 2, 1.0},
      {"AGA", 1, 5.0 / 6}, {"ATG", 1, 0},   {"TGG", 2, 0},       {"GGG", 1, 1.0},
      {"GGG", 3, 1.0},     {"TAA", 1, 0},   {"CTA", 2, 2.0 / 4 + 0 + 4.0 / 4}};
  TCodonInfo info;
  info.SetCodeTable(kStandard);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.codon);
    EXPECT_NEAR(info.GetNoOfSynSites(Code(info, k.codon), k.kappa), k.sites, 1e-12);
    // The table is built from Kappa, so Kappa has to be set before the call that generates it.
    info.Kappa = k.kappa;
    info.GenerateSynSiteTable();
    EXPECT_NEAR(info.GetSynSites(Code(info, k.codon)), k.sites, 1e-12);
    EXPECT_NEAR(info.GetNonsynSites(Code(info, k.codon)), 3.0 - k.sites, 1e-12);
  }
}

TEST(CodonsTest, SynonymousSiteErrors) {
  TCodonInfo info;
  EXPECT_EQ(RaisedMessage([&] { info.GenerateSynSiteTable(); }), "");
  EXPECT_EQ(RaisedMessage([&] { info.GeneratePathTable(); }), "");
  info.SetCodeTable(kStandard);
  EXPECT_EQ(RaisedMessage([&] { info.GetSynSites(0); }),
            "Caller function must issue GenerateSynSiteTable command");
  EXPECT_EQ(RaisedMessage([&] { info.GetNonsynSites(0); }), "TCodonInfo");
  info.GenerateSynSiteTable();
  EXPECT_EQ(RaisedMessage([&] { info.GetSynSites(64); }), "TCodonInfo");
  EXPECT_EQ(RaisedMessage([&] { info.GetNonsynSites(64); }), "TCodonInfo");
  info.SetCodeTable(kVertebrateMito);  // discards the table of the old code
  EXPECT_EQ(RaisedMessage([&] { info.GetSynSites(0); }),
            "Caller function must issue GenerateSynSiteTable command");
}

TEST(CodonsTest, PathDifferences) {
  struct Case {
    const char* a;
    const char* b;
    int steps;
    double synTs, nonsynTs, synTv, nonsynTv;
  };
  // steps is the number of usable pathways times the differing positions; the four counts are
  // averages per pathway. TTA to CTG has 2 * 2 = 4 steps, but 2 synonymous transitions.
  const Case cases[] = {
      {"TTA", "CTG", 4, 2, 0, 0, 0},    // L to L, both pathways through L
      {"TGG", "TAT", 2, 0, 1, 0, 1},    // the pathway through TAG (stop) is skipped
      {"TTT", "TTA", 1, 0, 0, 0, 1},    // F to L by a transversion
      {"TTT", "TTC", 1, 1, 0, 0, 0},
      {"TAA", "TAG", 1, 1, 0, 0, 0},    // two stops count as the same letter
      {"TGG", "TAA", 0, 0, 0, 0, 0},    // both intermediates (TAG, TGA) are stops
      {"ATG", "ATG", 0, 0, 0, 0, 0},
      // Six orders of three transitions, F-L-P-P, F-L-L-P, F-S-P-P, F-S-S-P, F-F-L-P, F-F-S-P.
      {"TTT", "CCC", 18, 1, 2, 0, 0},
  };
  TCodonInfo info;
  info.SetCodeTable(kStandard);
  info.GeneratePathTable();
  for (const Case& k : cases) {
    for (bool swap : {false, true}) {
      const uint8_t a = Code(info, swap ? k.b : k.a), b = Code(info, swap ? k.a : k.b);
      SCOPED_TRACE(std::string(k.a) + "-" + k.b + (swap ? " swapped" : ""));
      EXPECT_EQ(info.GetNoOfPathSteps(a, b), k.steps);
      EXPECT_NEAR(info.GetSynTransitions(a, b), k.synTs, 1e-12);
      EXPECT_NEAR(info.GetNonsynTransitions(a, b), k.nonsynTs, 1e-12);
      EXPECT_NEAR(info.GetSynTransversions(a, b), k.synTv, 1e-12);
      EXPECT_NEAR(info.GetNonsynTransversions(a, b), k.nonsynTv, 1e-12);
      EXPECT_NEAR(info.GetSynDifferences(a, b), k.synTs + k.synTv, 1e-12);
      EXPECT_NEAR(info.GetNonsynDifferences(a, b), k.nonsynTs + k.nonsynTv, 1e-12);
    }
  }
  // The difference getters return 0 for a code above 63, whereas GetNoOfPathSteps raises an error.
  EXPECT_EQ(info.GetSynDifferences(64, 0), 0.0);
  EXPECT_EQ(info.GetNonsynTransversions(0, 200), 0.0);
  EXPECT_EQ(RaisedMessage([&] { info.GetNoOfPathSteps(64, 0); }), "TCodonInfo");
}

TEST(CodonsTest, PathTableMustBeGenerated) {
  TCodonInfo info;
  info.SetCodeTable(kStandard);
  EXPECT_EQ(RaisedMessage([&] { info.GetNoOfPathSteps(0, 1); }),
            "Caller function must issue GeneratePathTable command");
  EXPECT_EQ(RaisedMessage([&] { info.GetSynDifferences(0, 1); }),
            "Caller function must issue GeneratePathTable command");
  info.GeneratePathTable();
  EXPECT_EQ(info.GetNoOfPathSteps(0, 1), 1);
  // Even the same code table discards the generated pathways.
  info.SetCodeTable(kStandard);
  EXPECT_EQ(RaisedMessage([&] { info.GetNoOfPathSteps(0, 1); }),
            "Caller function must issue GeneratePathTable command");
}

// Every pair against a plain enumeration of all orders in which the differing positions can
// change, leaving out the orders that pass through a stop codon.
TEST(CodonsTest, PathCountsMatchEnumeratedPathways) {
  // The three tables place their stops differently; in the third, TTA (2) is one.
  for (const std::string& table : {kStandard, kVertebrateMito, kThraustochytrium}) {
    TCodonInfo info;
    info.SetCodeTable(table);
    info.GeneratePathTable();
    for (int a = 0; a < 64; ++a)
      for (int b = 0; b < 64; ++b) {
        // Filled in ascending order, which next_permutation needs to reach each order once. For a
        // == b it is empty and the loop body still runs once: one pathway of zero steps.
        std::vector<int> diffs;
        for (int pos = 0; pos < 3; ++pos)
          if (info.IsDifferentAt(a, b, pos)) diffs.push_back(pos);
        double syn[2] = {0, 0}, nonsyn[2] = {0, 0};  // [transition, transversion]
        int pathways = 0;
        do {
          uint8_t cur = static_cast<uint8_t>(a);
          bool usable = true;
          double s[2] = {0, 0}, n[2] = {0, 0};
          for (size_t step = 0; step < diffs.size(); ++step) {
            const uint8_t next = info.ReplaceCodonBase(cur, static_cast<uint8_t>(b), diffs[step]);
            // Only codons between the two ends can rule out a pathway; a stop at either end is
            // allowed.
            if (step + 1 < diffs.size() && table[next] == '*') usable = false;
            const int kind = info.IsTransitionAt(cur, next, diffs[step]) ? 0 : 1;
            (table[cur] == table[next] ? s : n)[kind] += 1;
            cur = next;
          }
          // continue jumps to the loop condition, so the next order is still tried.
          if (!usable) continue;
          ++pathways;
          for (int kind = 0; kind < 2; ++kind) syn[kind] += s[kind], nonsyn[kind] += n[kind];
        } while (std::next_permutation(diffs.begin(), diffs.end()));
        // No usable pathway, as between TGG and TAA, leaves the averages at 0 instead of dividing
        // by zero.
        const double per = pathways ? 1.0 / pathways : 0.0;
        SCOPED_TRACE(info.GetCodonString(a) + "-" + info.GetCodonString(b));
        // ASSERT ends the test at the first wrong pair instead of reporting up to 4096 pairs per
        // table.
        ASSERT_EQ(info.GetNoOfPathSteps(a, b), pathways * static_cast<int>(diffs.size()));
        ASSERT_NEAR(info.GetSynTransitions(a, b), syn[0] * per, 1e-12);
        ASSERT_NEAR(info.GetSynTransversions(a, b), syn[1] * per, 1e-12);
        ASSERT_NEAR(info.GetNonsynTransitions(a, b), nonsyn[0] * per, 1e-12);
        ASSERT_NEAR(info.GetNonsynTransversions(a, b), nonsyn[1] * per, 1e-12);
      }
  }
}

}  // namespace
}  // namespace orva
