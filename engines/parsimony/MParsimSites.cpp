/*
 * Sorts alignment sites by whether tree shape can change their cost, then scores the ones worth
 * searching 64 at a time. The classifier works on plain integer codes, one bit per state. Build
 * turns such codes into leaf sets, and the kernels combine or compare two sets of that layout, so
 * sets from before a rebuild no longer fit. The per-site form follows the same
 * intersection-or-union rule without packing. Kernels keep no state between calls: they read the
 * word weights and write only to the caller's destination.
 */
#include "engines/parsimony/MParsimSites.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "core/EOrvaError.h"

namespace orva {

int ParsimPlanes(int StateBitWidth) { return StateBitWidth <= 8 ? 4 : 20; }

// One bit for each plane, so this must stay in step with ParsimPlanes: 0xF for 4 planes, 0xFFFFF
// for 20.
std::uint32_t ParsimAllStates(int StateBitWidth) { return StateBitWidth <= 8 ? 0xFu : 0xFFFFFu; }

// Singletons is appended to, not cleared, and it also receives taxa at single-state sites that
// turn out informative. Steps stays 0 unless the site is uninformative.
TParsimSiteKind ClassifyParsimSite(std::span<const std::uint32_t> Codes, int StateBitWidth, int& Steps,
                                   std::vector<int>* Singletons) {
  Steps = 0;
  const std::uint32_t all = ParsimAllStates(StateBitWidth);
  std::array<int, 20> count{}, first{};
  std::uint32_t shared = all;
  bool ambiguous = false;
  int counted = 0;
  for (std::size_t t = 0; t < Codes.size(); ++t) {
    const std::uint32_t c = Codes[t] & all;
    if (c == all || c == 0) continue;  // missing
    ++counted;
    shared &= c;
    if (!std::has_single_bit(c)) {
      ambiguous = true;
      continue;
    }
    const int s = std::countr_zero(c);
    // The first taxon showing a state is enough, because it is used only when the count ends at 1.
    if (count[static_cast<std::size_t>(s)]++ == 0) first[static_cast<std::size_t>(s)] = static_cast<int>(t);
  }
  // A state common to all counted codes explains the site without change: codes 1 and 9 share bit
  // 1, so the site is dropped even though 9 is ambiguous.
  if (counted == 0 || shared != 0) return pskNone;
  // Ambiguity codes whose states are not shared by all: Fitch decides on each tree.
  if (ambiguous) return pskInformative;
  int singletons = 0, repeated = 0;
  for (std::size_t s = 0; s < count.size(); ++s) {
    if (count[s] == 1) {
      ++singletons;
      if (Singletons) Singletons->push_back(first[s]);
    } else if (count[s] > 1) {
      ++repeated;
    }
  }
  if (repeated >= 2) return pskInformative;
  // Each singleton costs one change against the repeated state. With no repeated state, one
  // singleton serves as the background: codes 1, 1, 2, 4 give 2 steps, while 1, 2, 4, 8 give 4 - 1
  // = 3.
  Steps = singletons - (singletons == counted ? 1 : 0);
  return pskUninformative;
}

// The bad_alloc handler must precede the std::exception one, its base class, or running out of
// memory would be rethrown instead of ending quietly. Name and Message keep their old values when
// Body succeeds.
void RunRecordingErrors(std::string& Name, std::string& Message, const std::function<void()>& Body) {
  try {
    Body();
  } catch (const std::bad_alloc& e) {
    Name = "EOutOfMemory";
    Message = e.what();
  } catch (const EOrvaError& e) {
    Name = "EOrvaError";
    Message = e.what();
    throw;
  } catch (const std::exception& e) {
    Name = "Exception";
    Message = e.what();
    throw;
  }
}

void CheckParsimData(const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites) {
  if (Seqs.size() < 4) throw EOrvaError("A parsimony search needs at least four taxa.");
  for (std::size_t t = 0; t < Seqs.size(); ++t)
    if (static_cast<int>(Seqs[t].size()) < NoOfSites)
      throw EOrvaError("The prepared sites of taxon " + std::to_string(t + 1) + " are fewer than " +
                       std::to_string(NoOfSites) + ".");
}

int FitchCountSites(std::span<std::uint32_t> Dest, std::span<const std::uint32_t> A, std::span<const std::uint32_t> B,
                    std::span<const int> Weights) {
  int count = 0;
  for (std::size_t i = 0; i < A.size(); ++i) {
    const int w = Weights.empty() ? 1 : Weights[i];
    // Dest[i] keeps its previous value here, so callers cannot rely on it at sites of weight 0.
    if (w == 0) continue;
    const std::uint32_t x = A[i] & B[i];
    if (x != 0) {
      if (!Dest.empty()) Dest[i] = x;
    } else {
      if (!Dest.empty()) Dest[i] = A[i] | B[i];
      count += w;
    }
  }
  return count;
}

void TParsimPacked::Build(const std::vector<std::vector<std::uint32_t>>& Codes, int StateBitWidth,
                          std::span<const int> Weights) {
  FPlanes = ParsimPlanes(StateBitWidth);
  const std::size_t n = Codes.size();
  const std::size_t sites = n ? Codes[0].size() : 0;
  if (!Weights.empty() && Weights.size() != sites) throw EOrvaError("site weights do not match the informative sites");
  // Sites in order of weight (stable), each weight in whole words of its own.
  std::vector<std::pair<int, int>> order;  // weight, site
  order.reserve(sites);
  for (std::size_t j = 0; j < sites; ++j) {
    const int w = Weights.empty() ? 1 : Weights[j];
    if (w < 0) throw EOrvaError("negative site weight");
    if (w > 0) order.emplace_back(w, static_cast<int>(j));
  }
  // Grouping equal weights lets one multiplication per word replace a weight per site.
  std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<int> slotSite;  // packed slot -> site, -1 padding
  FWordWeights.clear();
  for (std::size_t i = 0; i < order.size();) {
    const int w = order[i].first;
    std::size_t e = i;
    while (e < order.size() && order[e].first == w) ++e;
    // For example, 65 sites of weight 1 and 3 of weight 2 fill 128 and 64 slots, giving word
    // weights 1, 1, 2.
    for (std::size_t k = i; k < e; ++k) slotSite.push_back(order[k].second);
    while (slotSite.size() % 64) slotSite.push_back(-1);
    for (std::size_t k = 0; k < (e - i + 63) / 64; ++k) FWordWeights.push_back(w);
    i = e;
  }
  // SetSize depends on FWords and FPlanes, so both must be set before the leaves are allocated.
  FWords = static_cast<int>(FWordWeights.size());
  FLeaves.assign(n * static_cast<std::size_t>(SetSize()), 0);
  for (std::size_t t = 0; t < n; ++t) {
    std::uint64_t* leaf = FLeaves.data() + t * static_cast<std::size_t>(SetSize());
    for (std::size_t slot = 0; slot < slotSite.size(); ++slot) {
      const int j = slotSite[slot];
      // Padding gets a bit in every plane, so its intersections are never empty and it stays full
      // through every Fitch step.
      const std::uint32_t code = j < 0 ? 0xFFFFFFFFu : Codes[t][static_cast<std::size_t>(j)];
      const std::size_t w = slot / 64;
      const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
      for (int p = 0; p < FPlanes; ++p)
        if (code & (1u << p)) leaf[w * static_cast<std::size_t>(FPlanes) + static_cast<std::size_t>(p)] |= bit;
    }
  }
}

namespace {

// The kernels, compiled for a fixed plane count so the plane loops unroll.
template <int P>
__attribute__((always_inline)) inline int FitchLoop(std::uint64_t* d, const std::uint64_t* a, const std::uint64_t* b,
                                                    const std::int32_t* wt, int W) {
  int cost = 0;
  for (int w = 0; w < W; ++w, a += P, b += P, d += P) {
    std::uint64_t x[P];
    std::uint64_t any = 0;
    for (int p = 0; p < P; ++p) {
      x[p] = a[p] & b[p];
      any |= x[p];
    }
    // A set bit marks a site whose intersection is empty in all planes; only those sites take the
    // union and are charged.
    const std::uint64_t need = ~any;
    // All planes of the word were read into x and any before this first write, which is what
    // allows d to be the same array as a or b.
    for (int p = 0; p < P; ++p) d[p] = x[p] | (need & (a[p] | b[p]));
    cost += wt[w] * __builtin_popcountll(need);
  }
  return cost;
}

template <int P>
__attribute__((always_inline)) inline int CostLoop(const std::uint64_t* a, const std::uint64_t* b,
                                                   const std::int32_t* wt, int W, int bound) {
  int cost = 0;
  for (int w = 0; w < W; ++w, a += P, b += P) {
    std::uint64_t any = 0;
    for (int p = 0; p < P; ++p) any |= a[p] & b[p];
    cost += wt[w] * __builtin_popcountll(~any);
    // Weights are never negative, so the partial sum can only grow. With bound 5 and word costs 3,
    // 4 and 9 the result is 7, not the full 16.
    if (cost >= bound) return cost;
  }
  return cost;
}

// The loop is force-inlined so that it is compiled with this function's target, letting the bit
// count become a single instruction. It may run only after HasPopcnt has answered true.
template <int P>
__attribute__((target("popcnt"))) int FitchPopcnt(std::uint64_t* d, const std::uint64_t* a, const std::uint64_t* b,
                                                  const std::int32_t* wt, int W) {
  return FitchLoop<P>(d, a, b, wt, W);
}
template <int P>
int FitchPortable(std::uint64_t* d, const std::uint64_t* a, const std::uint64_t* b, const std::int32_t* wt, int W) {
  return FitchLoop<P>(d, a, b, wt, W);
}
template <int P>
__attribute__((target("popcnt"))) int CostPopcnt(const std::uint64_t* a, const std::uint64_t* b,
                                                 const std::int32_t* wt, int W, int bound) {
  return CostLoop<P>(a, b, wt, W, bound);
}
template <int P>
int CostPortable(const std::uint64_t* a, const std::uint64_t* b, const std::int32_t* wt, int W, int bound) {
  return CostLoop<P>(a, b, wt, W, bound);
}

// Chosen at run time (not by the loader, whose early resolvers sanitizers cannot run).
bool HasPopcnt() {
  // The processor is queried once, on the first call; later calls reuse the answer.
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  return popcnt;
}

}  // namespace

int TParsimPacked::Fitch(std::uint64_t* Dest, const std::uint64_t* A, const std::uint64_t* B) const {
  const std::int32_t* wt = FWordWeights.data();
  if (FPlanes == 4) return (HasPopcnt() ? FitchPopcnt<4> : FitchPortable<4>)(Dest, A, B, wt, FWords);
  return (HasPopcnt() ? FitchPopcnt<20> : FitchPortable<20>)(Dest, A, B, wt, FWords);
}

void TParsimPacked::FitchSet(std::uint64_t* Dest, const std::uint64_t* A, const std::uint64_t* B) const {
  Fitch(Dest, A, B);
}

int TParsimPacked::Cost(const std::uint64_t* A, const std::uint64_t* B, int Bound) const {
  const std::int32_t* wt = FWordWeights.data();
  if (FPlanes == 4) return (HasPopcnt() ? CostPopcnt<4> : CostPortable<4>)(A, B, wt, FWords, Bound);
  return (HasPopcnt() ? CostPopcnt<20> : CostPortable<20>)(A, B, wt, FWords, Bound);
}

int TParsimPacked::Disjoint(const std::uint64_t* A, const std::uint64_t* B) const {
  int count = 0;
  for (int w = 0; w < FWords; ++w) {
    std::uint64_t any = 0;
    for (int p = 0; p < FPlanes; ++p) any |= A[w * FPlanes + p] & B[w * FPlanes + p];
    // Padding shares every state and adds nothing, so the full 64 bits can be counted without a
    // mask.
    count += std::popcount(~any);
  }
  return count;
}

// Site 70 is bit 6 of word 1. A padding slot reads back as the full state set.
std::uint32_t TParsimPacked::SiteCode(const std::uint64_t* Set, int PackedSite) const {
  const int w = PackedSite / 64, bit = PackedSite % 64;
  std::uint32_t code = 0;
  for (int p = 0; p < FPlanes; ++p)
    if ((Set[w * FPlanes + p] >> bit) & 1u) code |= 1u << p;
  return code;
}

}  // namespace orva
