#pragma once
// The parsimony site classifier and the packed Fitch kernel shared by the parsimony searches and
// statistics.
//
// A state set is a bit set (nucleotides: A 1, T 2, C 4, G 8; amino acids: the twenty letters in
// alphabetical order as bits 0..19). A code that allows every state is missing data.
//
// The kernel keeps the state sets of many sites bit-parallel: one 64-bit word per state plane
// holds 64 sites, the planes of one word lie next to each other. Sites of equal weight share a
// word, so the cost of a word is its weight times the popcount of the sites whose two sets are
// disjoint. Padding sites hold every state and never cost anything.

#include <cstdint>
#include <functional>
#include <string>
#include <span>
#include <vector>

namespace orva {

enum TParsimSiteKind : std::uint8_t {
  pskNone,           // one distinct state or none, or states shared by every taxon: no change on any tree
  pskUninformative,  // the same number of changes on every tree (Steps)
  pskInformative     // searched
};

// The number of state planes (4 or 20) and the full set of states of a state bit width.
int ParsimPlanes(int StateBitWidth);
std::uint32_t ParsimAllStates(int StateBitWidth);

// Classifies one site from the codes of its taxa. Codes allowing every state are missing. A site
// of single states only: every code seen in one taxon alone is a singleton (its taxon goes to
// Singletons when given); with fewer than two codes seen in two or more taxa each the site is
// uninformative and costs the number of singletons (less 1 when every taxon is a singleton).
// A site with an ambiguity code is dropped when all its codes share a state, else searched.
TParsimSiteKind ClassifyParsimSite(std::span<const std::uint32_t> Codes, int StateBitWidth, int& Steps,
                                   std::vector<int>* Singletons = nullptr);

// Runs Body; an out-of-memory error is recorded in Name and Message ("EOutOfMemory") and ends
// quietly, any other is recorded with its class and message and passed on.
void RunRecordingErrors(std::string& Name, std::string& Message, const std::function<void()>& Body);

// Raises unless there are at least four taxa, each with NoOfSites prepared codes.
void CheckParsimData(const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites);

// The per-site Fitch step over informative sites (the reference form): Dest[i] is the
// intersection, or the union with the weight counted; sites of weight 0 are skipped. Dest may be
// empty. Weights empty means 1 for every site.
int FitchCountSites(std::span<std::uint32_t> Dest, std::span<const std::uint32_t> A, std::span<const std::uint32_t> B,
                    std::span<const int> Weights);

// The sites of n taxa packed for the kernel. Leaf states come from per-taxon codes at the
// informative sites; sites of weight 0 are left out.
class TParsimPacked {
 public:
  // Codes[t][j]: taxon t at informative site j. Weights: one per informative site, or empty.
  void Build(const std::vector<std::vector<std::uint32_t>>& Codes, int StateBitWidth, std::span<const int> Weights);

  int Planes() const { return FPlanes; }
  int Words() const { return FWords; }
  // 64-bit values per state set.
  int SetSize() const { return FWords * FPlanes; }
  std::span<const std::int32_t> WordWeights() const { return FWordWeights; }
  const std::uint64_t* Leaf(int Taxon) const { return FLeaves.data() + static_cast<std::size_t>(Taxon) * static_cast<std::size_t>(SetSize()); }

  // Dest := Fitch(A, B); the weighted count of unions. Dest may equal A or B.
  int Fitch(std::uint64_t* Dest, const std::uint64_t* A, const std::uint64_t* B) const;
  // Dest := Fitch(A, B) without counting.
  void FitchSet(std::uint64_t* Dest, const std::uint64_t* A, const std::uint64_t* B) const;
  // The weighted count only; stops early once it reaches Bound and answers a value >= Bound.
  int Cost(const std::uint64_t* A, const std::uint64_t* B, int Bound) const;
  // Unweighted count of sites where A and B share no state.
  int Disjoint(const std::uint64_t* A, const std::uint64_t* B) const;
  // The sites as codes again (sites of the packed order): for tests and statistics.
  std::uint32_t SiteCode(const std::uint64_t* Set, int PackedSite) const;
  int PackedSiteCount() const { return FWords * 64; }

 private:
  int FPlanes = 4;
  int FWords = 0;
  std::vector<std::int32_t> FWordWeights;
  std::vector<std::uint64_t> FLeaves;
};

}  // namespace orva
