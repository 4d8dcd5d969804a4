/*
 * Turns a 64-letter genetic code into tables of degeneracy, synonymous sites and mutation
 * pathways, indexed by one-byte codon codes. SetCodeTable comes first: it stores the letters,
 * fills the degeneracy table and calls CodeTableChanged, through which TCodonInfo drops its own
 * tables. GenerateSynSiteTable and GeneratePathTable must then run before the getters that read
 * them. The path getters turn stored totals over all pathways into averages per pathway, and wrong
 * arguments or a wrong order of calls end in Fail.
 */
#include "data/MCodons.h"

#include "core/MErrorMessages.h"
#include "core/MResidueCodes.h"

namespace orva {

namespace {

constexpr std::string_view kCodonBases = "UCAG";  // bases 0..3 as GetCodonString writes them
constexpr const char* kClassName = "TCodonInfo";

int BaseOfChar(char c) {
  switch (c) {
    case 'T': case 't': case 'U': case 'u': return 0;
    case 'C': case 'c': return 1;
    case 'A': case 'a': return 2;
    case 'G': case 'g': return 3;
    default: return -1;
  }
}

[[noreturn]] void Fail(const std::string& message) { RaiseErrorMessage(HC_Unexpected_Error, message); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCodons

TCodons::TCodons() { FCodeTable.fill('*'); }

void TCodons::SetCodeTable(std::string_view table) {
  if (table.size() != 64) Fail("Invalid code table: " + std::string(table));
  for (size_t i = 0; i < 64; ++i) {
    const char c = table[i];
    FCodeTable[i] = IsAminoAcidChar(c) ? AminoAcidLetters[AminoAcidCharToIndex(c)] : '*';
  }
  FHasCodeTable = true;

  // Degeneracy of every position: the number n of the other three bases that keep the amino
  // acid (changes to stop codons ignored) gives 0 or n + 1; a single synonymous change is then
  // told apart by its kind (2 for the transition, 1 for a transversion).
  for (int codon = 0; codon < 64; ++codon) {
    const char aa = FCodeTable[codon];
    for (int pos = 0; pos < 3; ++pos) {
      const int own = BaseAt(static_cast<uint8_t>(codon), pos);
      int same = 0;
      bool sameByTransition = false;
      for (int base = 0; base < 4; ++base) {
        if (base == own) continue;
        const char other = FCodeTable[WithBaseAt(static_cast<uint8_t>(codon), pos, base)];
        // Stop codons are skipped even when the codon itself is one, so all three positions of a
        // stop get 0.
        if (other == '*' || other != aa) continue;
        ++same;
        sameByTransition = (base ^ own) == 1;
      }
      // In the standard code the third position of AUA has two silent changes (AUU and AUC) and
      // gets 3, while the first position of CGA has only AGA, a transversion, and gets 1.
      int value = same == 0 ? 0 : same + 1;
      if (value == 2 && !sameByTransition) value = 1;
      FRedundancy[codon][pos] = value;
    }
  }
  CodeTableChanged();
}

char TCodons::GetAminoAcid(uint8_t codon) const {
  if (!FHasCodeTable || codon > 63) Fail("");
  return FCodeTable[codon];
}

char TCodons::GetAminoAcid(int32_t codon) const {
  // Checked before narrowing: 256 would otherwise become codon 0.
  if (codon < 0 || codon > 63) Fail("");
  return GetAminoAcid(static_cast<uint8_t>(codon));
}

uint8_t TCodons::GetCodonIndex(std::string_view codon) const {
  uint32_t code = 0;
  for (int pos = 0; pos < 3; ++pos) {
    // A string shorter than three letters counts its missing positions as unreadable; letters past
    // the third are ignored.
    const int base = pos < static_cast<int>(codon.size()) ? BaseOfChar(codon[pos]) : -1;
    // The valid positions still add their bits, so invalid codes differ: A-G gives 0xE3. Test for
    // a code above 63, not for one value.
    if (base < 0)
      code |= InvalidCodonBits;
    else
      code |= static_cast<uint32_t>(base) << FPosShift[pos];
  }
  return static_cast<uint8_t>(code);
}

std::string TCodons::GetCodonString(uint8_t codon) const {
  std::string s(3, ' ');
  // BaseAt masks bits 6 and 7 away, so 0xC0 comes out as UUU; the result does not show that a code
  // is invalid.
  for (int pos = 0; pos < 3; ++pos) s[pos] = kCodonBases[BaseAt(codon, pos)];
  return s;
}

int TCodons::CountCodonDifferences(uint8_t codonA, uint8_t codonB) const {
  int n = 0;
  for (int pos = 0; pos < 3; ++pos)
    if (BaseAt(codonA, pos) != BaseAt(codonB, pos)) ++n;
  return n;
}

uint8_t TCodons::ReplaceCodonBase(uint8_t codonA, uint8_t codonB, int pos) const {
  if (pos < 0 || pos > 2) Fail("Invalid argument in TCodons.ReplaceCodonBase");
  return WithBaseAt(codonA, pos, BaseAt(codonB, pos));
}

int TCodons::CompareBasesAt(uint8_t codonA, uint8_t codonB, int pos) const {
  if (pos < 0 || pos > 2) Fail("Invalid argument in TCodons.CompareBasesAt");
  const int a = BaseAt(codonA, pos), b = BaseAt(codonB, pos);
  if (a == b) return 0;
  // T 0 / C 1 and A 2 / G 3 differ in the lowest bit only.
  return (a ^ b) == 1 ? -1 : 1;
}

int TCodons::RedundancyOrFail(uint8_t codon, int pos, const char* message) const {
  if (!FHasCodeTable || pos < 0 || pos > 2 || codon > 63) Fail(message);
  return FRedundancy[codon][pos];
}

int TCodons::GetRedundancy(uint8_t codon, int pos) const {
  const int value = RedundancyOrFail(codon, pos, "Invalid argument in TCodons.GetRedundancy");
  return (value >= 1 && value <= 3) ? 2 : value;
}

int TCodons::GetExtendedRedundancy(uint8_t codon, int pos) const {
  return RedundancyOrFail(codon, pos, "Invalid argument in TCodons.GetExtendedRedundancy");
}

// Adds up, position by position, the weighted share of silent changes among those that do not lead
// to a stop. UUU in the standard code has one silent change, to UUC at the third position: 1/3 of
// a site with kappa 1, 2/4 with kappa 2.
double TCodons::GetNoOfSynSites(uint8_t codon, double kappa) const {
  if (!FHasCodeTable) Fail("Codon table missing in TCodons.GetNoOfSynSites");
  if (codon > 63) Fail("Invalid argument in TCodons.GetNoOfSynSites");
  const char aa = FCodeTable[codon];
  if (aa == '*') return 0.0;
  double sites = 0.0;
  for (int pos = 0; pos < 3; ++pos) {
    const int own = BaseAt(codon, pos);
    double syn = 0.0, nonsyn = 0.0;
    for (int base = 0; base < 4; ++base) {
      if (base == own) continue;
      const char other = FCodeTable[WithBaseAt(codon, pos, base)];
      // A stop leaves the denominator too: the third position of UAU keeps only UAC and counts as
      // a full site.
      if (other == '*') continue;
      const double weight = (base ^ own) == 1 ? kappa : 1.0;
      (other == aa ? syn : nonsyn) += weight;
    }
    // The test also keeps a position whose changes all lead to stops from dividing 0 by 0.
    if (syn != 0.0 && syn + nonsyn != 0.0) sites += syn / (syn + nonsyn);
  }
  return sites;
}

// ---------------------------------------------------------------------------------------------
// TCodonInfo

TCodonInfo::TCodonInfo() { ResetPathTable(); }

TCodonInfo::TPathCounts& TCodonInfo::TPathCounts::operator+=(const TPathCounts& o) {
  SynTs += o.SynTs;
  NonsynTs += o.NonsynTs;
  SynTv += o.SynTv;
  NonsynTv += o.NonsynTv;
  return *this;
}

void TCodonInfo::CodeTableChanged() {
  FSynSites.fill(0.0);
  FSynSitesGenerated = false;
  ResetPathTable();
}

void TCodonInfo::ResetPathTable() {
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 64; ++j) {
      // Off the diagonal -1 means not computed; 0 is a real result, as for a pair with every
      // pathway blocked by stops.
      FTransitionPaths[i][j] = i == j ? 0 : -1;
      FTransversionPaths[i][j] = i == j ? 0 : -1;
    }
  FPathsGenerated = false;
}

// Kappa is read here, not in the getters, so a later change of it shows only after another call.
void TCodonInfo::GenerateSynSiteTable() {
  if (!HasCodeTable()) Fail("");
  for (int codon = 0; codon < 64; ++codon)
    FSynSites[codon] = GetNoOfSynSites(static_cast<uint8_t>(codon), Kappa);
  FSynSitesGenerated = true;
}

double TCodonInfo::GetSynSites(uint8_t codon) const {
  if (codon > 63) Fail(kClassName);
  if (!FSynSitesGenerated) Fail("Caller function must issue GenerateSynSiteTable command");
  return FSynSites[codon];
}

double TCodonInfo::GetNonsynSites(uint8_t codon) const {
  if (codon > 63 || !FSynSitesGenerated) Fail(kClassName);
  // A codon has three sites in all; a stop codon has 0 synonymous ones and so gets 3 here.
  return 3.0 - FSynSites[codon];
}

void TCodonInfo::GeneratePathTable() {
  if (!HasCodeTable()) Fail("");
  for (int a = 1; a < 64; ++a)
    for (int b = 0; b < a; ++b) PairCounts(static_cast<uint8_t>(a), static_cast<uint8_t>(b));
  FPathsGenerated = true;
}

TCodonInfo::TPathCounts TCodonInfo::StoredCounts(uint8_t a, uint8_t b) const {
  const uint8_t hi = a > b ? a : b, lo = a > b ? b : a;
  TPathCounts c;
  c.SynTs = FTransitionPaths[hi][lo];
  c.NonsynTs = FTransitionPaths[lo][hi];
  c.SynTv = FTransversionPaths[hi][lo];
  c.NonsynTv = FTransversionPaths[lo][hi];
  return c;
}

void TCodonInfo::StoreCounts(uint8_t a, uint8_t b, const TPathCounts& c) {
  const uint8_t hi = a > b ? a : b, lo = a > b ? b : a;
  FTransitionPaths[hi][lo] = c.SynTs;
  FTransitionPaths[lo][hi] = c.NonsynTs;
  FTransversionPaths[hi][lo] = c.SynTv;
  FTransversionPaths[lo][hi] = c.NonsynTv;
}

TCodonInfo::TPathCounts TCodonInfo::OneDifferenceCounts(uint8_t a, uint8_t b, int pos) const {
  TPathCounts c;
  const bool synonymous = FCodeTable[a] == FCodeTable[b];  // two stops count as the same letter
  if (IsTransitionAt(a, b, pos))
    (synonymous ? c.SynTs : c.NonsynTs) = 1;
  else
    (synonymous ? c.SynTv : c.NonsynTv) = 1;
  return c;
}

// The counts of a pair summed over all pathways that avoid stop codons; each pathway changes one
// differing position at a time, starting from the higher code.
TCodonInfo::TPathCounts TCodonInfo::PairCounts(uint8_t a, uint8_t b) {
  if (a == b) return {};
  const uint8_t hi = a > b ? a : b, lo = a > b ? b : a;
  if (FTransitionPaths[hi][lo] != -1) return StoredCounts(hi, lo);

  int diffs[3];
  int n = 0;
  for (int pos = 2; pos >= 0; --pos)
    if (IsDifferentAt(hi, lo, pos)) diffs[n++] = pos;

  TPathCounts counts;
  if (n == 1) {
    counts = OneDifferenceCounts(hi, lo, diffs[0]);
  } else if (n == 2) {
    // Two differences give two orders of change. For GUA and UUU in the standard code, the way
    // through GUU has one silent and one replacing change and the way through UUA two replacing
    // ones: 1 synonymous and 3 nonsynonymous steps.
    for (int k = 0; k < 2; ++k) {
      const uint8_t middle = ReplaceCodonBase(hi, lo, diffs[k]);
      // Only the codons in between are tested; a stop at either end of the pair still gets counts.
      if (FCodeTable[middle] == '*') continue;
      counts += PairCounts(hi, middle);
      counts += PairCounts(middle, lo);
    }
  } else {
    for (int k = 0; k < 3; ++k) {
      const uint8_t first = ReplaceCodonBase(hi, lo, diffs[k]);
      if (FCodeTable[first] == '*') continue;
      const TPathCounts rest = PairCounts(first, lo);
      // Each open pathway from first to lo has two steps, so this gives 0, 1 or 2 pathways, and
      // the change from hi to first is made once in each of them.
      const int32_t pathways = rest.Steps() / 2;
      const TPathCounts step = PairCounts(hi, first);
      counts += rest;
      counts += {step.SynTs * pathways, step.NonsynTs * pathways, step.SynTv * pathways,
                 step.NonsynTv * pathways};
    }
  }
  StoreCounts(hi, lo, counts);
  return counts;
}

void TCodonInfo::CheckPathArguments(uint8_t codonA, uint8_t codonB) const {
  if (codonA > 63 || codonB > 63) Fail(kClassName);
  if (!FPathsGenerated) Fail("Caller function must issue GeneratePathTable command");
}

int TCodonInfo::GetNoOfPathSteps(uint8_t codonA, uint8_t codonB) const {
  CheckPathArguments(codonA, codonB);
  return codonA == codonB ? 0 : StoredCounts(codonA, codonB).Steps();
}

TCodonInfo::TPathCounts TCodonInfo::CountsForGetter(uint8_t codonA, uint8_t codonB) const {
  // Gaps and ambiguous codons give zero counts before the check that the path table exists.
  if (codonA > 63 || codonB > 63) return {};
  CheckPathArguments(codonA, codonB);
  return codonA == codonB ? TPathCounts{} : StoredCounts(codonA, codonB);
}

// Steps divided by differing positions is the number of pathways, so this is the count per
// pathway. GUA and UUU have 1 synonymous step out of 4 and differ at 2 positions, which gives 1 *
// 2 / 4 = 0.5.
double TCodonInfo::PerPathway(uint8_t codonA, uint8_t codonB, int32_t count) const {
  // Returning here avoids 0 / 0 when stops block every pathway, and keeps codes above 63 from
  // reaching GetNoOfPathSteps, which fails on them.
  if (count == 0) return 0.0;
  return static_cast<double>(count) * CountCodonDifferences(codonA, codonB) /
         GetNoOfPathSteps(codonA, codonB);
}

double TCodonInfo::GetSynDifferences(uint8_t codonA, uint8_t codonB) const {
  const TPathCounts c = CountsForGetter(codonA, codonB);
  return PerPathway(codonA, codonB, c.SynTs + c.SynTv);
}

double TCodonInfo::GetNonsynDifferences(uint8_t codonA, uint8_t codonB) const {
  const TPathCounts c = CountsForGetter(codonA, codonB);
  return PerPathway(codonA, codonB, c.NonsynTs + c.NonsynTv);
}

double TCodonInfo::GetSynTransitions(uint8_t codonA, uint8_t codonB) const {
  return PerPathway(codonA, codonB, CountsForGetter(codonA, codonB).SynTs);
}

double TCodonInfo::GetNonsynTransitions(uint8_t codonA, uint8_t codonB) const {
  return PerPathway(codonA, codonB, CountsForGetter(codonA, codonB).NonsynTs);
}

double TCodonInfo::GetSynTransversions(uint8_t codonA, uint8_t codonB) const {
  return PerPathway(codonA, codonB, CountsForGetter(codonA, codonB).SynTv);
}

double TCodonInfo::GetNonsynTransversions(uint8_t codonA, uint8_t codonB) const {
  return PerPathway(codonA, codonB, CountsForGetter(codonA, codonB).NonsynTv);
}

}  // namespace orva
