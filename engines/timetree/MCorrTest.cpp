#include "engines/timetree/MCorrTest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/EOrvaError.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

constexpr double kZeroValue = 1e-11;
constexpr double kTieDistance = 1e-7;

// The value's bits in an order that agrees with the order of the values (negative below
// positive); not-a-number above everything, all of them equal.
std::uint64_t OrderBits(double v) {
  if (std::isnan(v)) return ~std::uint64_t{0};
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return (u >> 63) != 0 ? ~u : u | (std::uint64_t{1} << 63);
}

// Four byte digits: the buckets' write positions stay within the first-level cache.
constexpr int kDigit = 8;
constexpr int kDigits = 4;
constexpr std::size_t kBuckets = std::size_t{1} << kDigit;
constexpr int kDigitShifts[kDigits] = {32, 32 + kDigit, 32 + 2 * kDigit, 32 + 3 * kDigit};

}  // namespace

void TCorrTestDataList::Add(double first, double second) {
  if (std::fabs(first) <= kZeroValue || std::fabs(second) <= kZeroValue) return;
  FItems.emplace_back(first, second);
}

// FKeys hold the top 32 order bits of each value above its item; sorted by them and then by
// item, and runs that share the top bits put in the order of the whole values (still by item
// among equal values), the keys list the items by value as a stable sort by value would.
void TCorrTestDataList::SortKeys() {
  const std::size_t n = FKeys.size();
  if (n < 2048) {
    std::sort(FKeys.begin(), FKeys.end());
  } else {
    // Least-significant-digit radix sort on the top 32 bits (the digits counted in one pass; a
    // digit that all keys share is skipped). Linear, and the keys are 8 bytes.
    FCounts.assign(kDigits * kBuckets, 0);
    for (const std::uint64_t k : FKeys)
      for (int d = 0; d < kDigits; ++d) ++FCounts[d * kBuckets + ((k >> kDigitShifts[d]) & (kBuckets - 1))];
    FScratch.resize(n);
    for (int d = 0; d < kDigits; ++d) {
      std::size_t* count = FCounts.data() + d * kBuckets;
      if (std::find(count, count + kBuckets, n) != count + kBuckets) continue;  // one digit for all
      std::size_t sum = 0;
      for (std::size_t b = 0; b < kBuckets; ++b) sum += std::exchange(count[b], sum);
      const int shift = kDigitShifts[d];
      for (const std::uint64_t k : FKeys) FScratch[count[(k >> shift) & (kBuckets - 1)]++] = k;
      FKeys.swap(FScratch);
    }
  }
  // The values in key order (the one read of the column out of order), then runs with the same
  // top bits put in the order of the whole values, stably, moving keys and values together.
  FSorted.resize(n);
  const auto& column = FColumn[FSortColumn];
  for (std::size_t s = 0; s < n; ++s) FSorted[s] = column[static_cast<std::uint32_t>(FKeys[s])];
  for (std::size_t s = 0; s + 1 < n;) {
    std::size_t e = s + 1;
    while (e < n && (FKeys[e] >> 32) == (FKeys[s] >> 32)) ++e;
    if (e - s > 1) SortRunByValue(s, e);
    s = e;
  }
}

void TCorrTestDataList::SortRunByValue(std::size_t s, std::size_t e) {
  bool sorted = true;
  for (std::size_t i = s + 1; i < e && sorted; ++i) sorted = OrderBits(FSorted[i - 1]) <= OrderBits(FSorted[i]);
  if (sorted) return;  // mostly equal values
  if (e - s <= 32) {
    for (std::size_t i = s + 1; i < e; ++i) {
      const std::uint64_t k = FKeys[i];
      const double v = FSorted[i];
      const std::uint64_t w = OrderBits(v);
      std::size_t j = i;
      for (; j > s && OrderBits(FSorted[j - 1]) > w; --j) {
        FKeys[j] = FKeys[j - 1];
        FSorted[j] = FSorted[j - 1];
      }
      FKeys[j] = k;
      FSorted[j] = v;
    }
    return;
  }
  FRun.clear();
  for (std::size_t i = s; i < e; ++i) FRun.emplace_back(OrderBits(FSorted[i]), FKeys[i]);
  std::stable_sort(FRun.begin(), FRun.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = s; i < e; ++i) {
    FKeys[i] = FRun[i - s].second;
    FSorted[i] = FColumn[FSortColumn][static_cast<std::uint32_t>(FKeys[i])];
  }
}

void TCorrTestDataList::ComputeRanks() {
  const int n = Count();
  if (n == 0) return;
  const std::size_t size = static_cast<std::size_t>(n);
  // Both columns on their own in one read of the items: the sorts and the scans below stay
  // within a few compact arrays, and each column's array then takes its ranks by item.
  for (auto& column : FColumn) column.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    FColumn[0][i] = FItems[i].FirstValue;
    FColumn[1][i] = FItems[i].SecondValue;
  }
  FKeys.resize(size);
  FRanks.resize(size);
  for (FSortColumn = 0; FSortColumn < 2; ++FSortColumn) {
    auto& column = FColumn[FSortColumn];
    // 8-byte keys: the top 32 order bits of the value above the item.
    for (std::size_t i = 0; i < size; ++i) FKeys[i] = (OrderBits(column[i]) & ~std::uint64_t{0xFFFFFFFF}) | i;
    SortKeys();
    const auto value = [&](int sorted) { return FSorted[static_cast<std::size_t>(sorted)]; };
    // Ranks by sorted position first.
    const auto setRank = [&](int sorted, double r) { FRanks[static_cast<std::size_t>(sorted)] = r; };
    for (int i = 0; i < n; ++i) setRank(i, i + 1.0);

    // Every start s averages the ranks of the run of values within the tie distance of its own
    // value, and the scan moves on by one item, so a run is averaged again from its second item
    // (which leaves equal ranks as they are, but lets runs that chain through close values spread
    // their mean). The same result in linear time: the last averaged block [bs, be) is written out
    // only where the next block no longer covers it, and its sum is known from its mean.
    int bs = -1, be = -1;
    double bm = 0;
    int end = 1;
    for (int s = 0; s < n - 1; ++s) {
      int j = std::max(end, s + 1);
      while (j < n && std::fabs(value(j) - value(s)) <= kTieDistance) ++j;
      end = j;
      if (j - s > 1) {
        const int keptEnd = bs >= 0 ? std::max(be, s) : s;  // items [s, keptEnd) hold bm
        const int fresh0 = keptEnd, fresh1 = j;             // items [fresh0, fresh1) hold their own rank
        double sum = bm * (keptEnd - s);
        // Ranks fresh0 + 1 .. fresh1.
        sum += (static_cast<double>(fresh0 + 1) + fresh1) * (fresh1 - fresh0) / 2.0;
        if (bs >= 0)
          for (int i = bs; i < std::min(s, be); ++i) setRank(i, bm);
        bs = s;
        be = j;
        bm = sum / (j - s);
      }
      if (j >= n) break;
    }
    if (bs >= 0)
      for (int i = bs; i < be; ++i) setRank(i, bm);
    // By item (the column's values are no longer needed).
    for (std::size_t s = 0; s < size; ++s) column[static_cast<std::uint32_t>(FKeys[s])] = FRanks[s];
  }
  FSortColumn = 0;
  for (std::size_t i = 0; i < size; ++i) {
    FItems[i].FirstRank = FColumn[0][i];
    FItems[i].SecondRank = FColumn[1][i];
  }
}

double TCorrTestDataList::Correlation() {
  ComputeRanks();
  const int n = Count();
  FirstMeanRank = 0;
  SecondMeanRank = 0;
  if (n == 0) return 0;
  // The ranks by item as ComputeRanks left them in the column arrays (the items hold the same).
  const std::size_t size = static_cast<std::size_t>(n);
  const double* first = FColumn[0].data();
  const double* second = FColumn[1].data();
  for (std::size_t i = 0; i < size; ++i) {
    FirstMeanRank += first[i];
    SecondMeanRank += second[i];
  }
  FirstMeanRank /= n;
  SecondMeanRank /= n;
  double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const double x = first[i] - FirstMeanRank;
    const double y = second[i] - SecondMeanRank;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  const double d = sxx * syy > 0 ? std::sqrt(sxx * syy) : 0.0;
  return std::fabs(d) > 1e-8 ? sxy / d : 0.0;
}

TCorrelationTest::TCorrelationTest(TCorrTestDataList* list1, TCorrTestDataList* list2, TCorrTestDataList* list3,
                                   TCorrTestDataList* list4)
    : List1(list1), List2(list2), List3(list3), List4(list4) {}

bool TCorrelationTest::Compute() {
  R1 = List1->Correlation();
  R2 = List2->Correlation();
  R3 = List3->Correlation();
  R4 = List4->Correlation();
  bool result = true;
  D3 = 0;
  D4 = 0;
  if (std::fabs(static_cast<float>(R2)) > 1e-5f) {
    D3 = (R3 - R2) / R2;
    D4 = (R4 - R2) / R2;
  } else {
    result = false;
  }
  Z1 = (R1 - 0.436462708) / 0.268015804;
  Z2 = (R2 - 0.828259994) / 0.087506404;
  Z3 = (D3 + 0.169515205) / 0.103192689;
  Z4 = (D4 + 0.292940377) / 0.163616884;
  Score = 1.0 / (1.0 + std::exp(-(-0.07500227 + 6.02875922 * Z1 - 0.29265746 * Z2 + 2.30731322 * Z3 -
                                  3.2276037 * Z4)));
  PValueClass = PValueClassOf(Score);
  return result;
}

int TCorrelationTest::PValueClassOf(double score) {
  if (score >= 0.92) return 0;
  if (score >= 0.83) return 1;
  if (score >= 0.5) return 2;
  if (score < 0.5) return 3;
  return 4;
}

void TCorrelationTest::PValueClassToString(int pValueClass, bool html, std::string& s) {
  switch (pValueClass) {
    case 0: s = html ? "p-value &lt; 0.001" : "p-value < 0.001"; break;
    case 1: s = html ? "p-value &lt; 0.01" : "p-value < 0.01"; break;
    case 2: s = html ? "p-value &lt; 0.05" : "p-value < 0.05"; break;
    case 3: s = html ? "p-value &gt; 0.05" : "p-value > 0.05"; break;
    case 4: s = "unknown"; break;
    default: break;
  }
}

void TCorrelationTest::GetPValueString(std::string& s) const { PValueClassToString(PValueClass, false, s); }

void TCorrelationTest::GetResultStatement(std::string& s) const {
  s = "The null hypothesis of rate independence of evolutionary rates among lineages in the user-supplied phylogeny ";
  std::string p;
  PValueClassToString(PValueClass, true, p);
  switch (PValueClass) {
    case 0:
    case 1:
    case 2: s += "was rejected (" + p + ")."; break;
    case 3: s += " was not rejected (" + p + ")."; break;
    case 4: s = "The rate correlation test did not return a valid result."; break;
    default: break;
  }
}

void TReltimeComputer::CollectCorrTestPairs(TCorrTestDataList& sisters, TCorrTestDataList& parentChild,
                                            TCorrTestDataList& grandparents, TCorrTestDataList& greatGrandparents) {
  const int n = FNoOfOtus;
  const int count = GetNumNodes();
  if (!FCorrTestScratch) FCorrTestScratch = std::make_unique<TCorrTestScratch>();
  using TNode = TCorrTestScratch::TNode;
  enum : std::uint8_t { kOutgroup = 1, kZeroBlen = 2, kLeaf = 4, kBelowRootChildren = 8 };
  // One pass over the nodes in storage order: the compact tree the rest reads.
  std::vector<TNode>& nodes = FCorrTestScratch->Nodes;
  nodes.resize(static_cast<std::size_t>(count));
  std::vector<double>& heights = FCorrTestScratch->Heights;
  heights.resize(static_cast<std::size_t>(count));
  const TRelTimeTreeNode* base = FStorage.data();
  const auto indexOf = [base](const TRelTimeTreeNode* node) { return node == nullptr ? -1 : static_cast<int>(node - base); };
  for (int i = 0; i < count; ++i) {
    const TRelTimeTreeNode* node = FNodes[static_cast<std::size_t>(i)];
    TNode& c = nodes[static_cast<std::size_t>(indexOf(node))];
    c.Anc = indexOf(node->anc);
    c.Des1 = indexOf(node->des1);
    c.Des2 = indexOf(node->des2);
    c.NodeId = node->NodeId;
    // The branch rate as GetBranchRate gives it; the parent's height is read in the compact
    // arrays below, not in the parent node. Until then Rate holds the branch length.
    heights[static_cast<std::size_t>(indexOf(node))] = node->height();
    c.Rate = node->HasZeroBlen() ? 0.0 : node->anc == nullptr ? node->rate() : node->blen();
    // A node that may be the first member of a pair: not the root nor one of its children.
    const bool below = node != FRoot && node->anc != nullptr && node->anc != FRoot;
    c.Kind = static_cast<std::uint8_t>((node->isOutgroup ? kOutgroup : 0) | (node->HasZeroBlen() ? kZeroBlen : 0) |
                                       (node->IsLeaf() ? kLeaf : 0) | (below ? kBelowRootChildren : 0));
  }
  const auto at = [&nodes](int index) -> TNode& { return nodes[static_cast<std::size_t>(index)]; };
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    TNode& c = nodes[i];
    if ((c.Kind & kZeroBlen) != 0 || c.Anc < 0) continue;
    const double d = heights[static_cast<std::size_t>(c.Anc)] - heights[i];
    c.Rate = std::fabs(d) <= reltime::kEpsilon ? 0.0 : c.Rate / d;
  }
  const auto is = [](const TNode& c, std::uint8_t kind) { return (c.Kind & kind) != 0; };
  const auto usable = [&is](const TNode& c) { return !is(c, kOutgroup) && !is(c, kZeroBlen); };
  for (TCorrTestDataList* list : {&sisters, &parentChild, &grandparents, &greatGrandparents}) list->Clear();
  sisters.Reserve(n);
  parentChild.Reserve(2 * n);
  grandparents.Reserve(n);
  greatGrandparents.Reserve(n);

  // The four collections in one walk over the nodes in the computer's order (by index into
  // FNodes), each list with its own mark bit: every list receives its pairs in the order its own
  // walk would give them.
  enum : std::uint8_t { kSistersDone = 1, kGrandparentsDone = 2, kGreatGrandparentsDone = 4 };
  for (TNode& c : nodes) c.Done = 0;
  const auto nodeAt = [&](int i) { return indexOf(FNodes[static_cast<std::size_t>(i)]); };
  // Descendants Levels below a node, from the child links (at most 8, in fixed arrays).
  int level2[4], level3[8], sorted[8];
  const auto below = [&](const int* from, int size, int* to) {
    int m = 0;
    for (int x = 0; x < size; ++x)
      if (const TNode& c = at(from[x]); !is(c, kLeaf)) {
        to[m++] = c.Des1;
        to[m++] = c.Des2;
      }
    return m;
  };
  // In node-number order; the ids are distinct, so an insertion sort gives the one order.
  const auto sortById = [&](const int* from, int size) {
    for (int x = 0; x < size; ++x) {
      const int v = from[x];
      const int id = at(v).NodeId;
      int y = x;
      for (; y > 0 && at(sorted[y - 1]).NodeId > id; --y) sorted[y] = sorted[y - 1];
      sorted[y] = v;
    }
  };
  const auto addBelow = [&](TCorrTestDataList& list, const TNode& node, int size, std::uint8_t mark) {
    for (int x = 0; x < size; ++x) {
      TNode& c = at(sorted[x]);
      if ((c.Done & mark) != 0 || !usable(c)) continue;
      list.Add(node.Rate, c.Rate);
      c.Done |= mark;
    }
  };
  for (int i = 0; i < count; ++i) {
    const int index = nodeAt(i);
    TNode& node = at(index);
    if ((node.Done & kSistersDone) == 0 && !is(node, kOutgroup) && is(node, kBelowRootChildren)) {
      const TNode& parent = at(node.Anc);
      TNode& sibling = at(&at(parent.Des1) == &node ? parent.Des2 : parent.Des1);
      if (!is(sibling, kOutgroup)) sisters.Add(at(parent.Des1).Rate, at(parent.Des2).Rate);
      node.Done |= kSistersDone;
      sibling.Done |= kSistersDone;
    }
    if (i < n || is(node, kLeaf) || !is(node, kBelowRootChildren) || is(node, kZeroBlen)) continue;
    for (const int child : {node.Des1, node.Des2})
      if (usable(at(child))) parentChild.Add(node.Rate, at(child).Rate);
    const bool grand = (node.Done & kGrandparentsDone) == 0;
    const bool greatGrand = (node.Done & kGreatGrandparentsDone) == 0;
    if (!grand && !greatGrand) continue;
    const int top[1] = {index};
    int level1[2];
    const int size1 = below(top, 1, level1);
    const int size2 = below(level1, size1, level2);
    if (grand) {
      sortById(level2, size2);
      addBelow(grandparents, node, size2, kGrandparentsDone);
    }
    if (greatGrand) {
      const int size3 = below(level2, size2, level3);
      sortById(level3, size3);
      addBelow(greatGrandparents, node, size3, kGreatGrandparentsDone);
    }
  }
  // The nodes keep the great-grandparent walk's marks (the last of the separate walks this one
  // stands for), as a saved session shows them.
  for (int i = 0; i < count; ++i)
    FNodes[static_cast<std::size_t>(i)]->pairDone = (at(nodeAt(i)).Done & kGreatGrandparentsDone) != 0;
}

std::unique_ptr<TCorrelationTest> TReltimeComputer::ComputeCorrTest(const TTreeData& treeData, double maxRateRatio) {
  if (!RelTimeBLens(treeData, maxRateRatio, nullptr))  // the nodes are all the test reads
    throw EOrvaError(FLog.empty() ? "The relative times could not be computed." : FLog.back());
  if (!FCorrTestScratch) FCorrTestScratch = std::make_unique<TCorrTestScratch>();
  TCorrTestDataList* l = FCorrTestScratch->Lists;
  CollectCorrTestPairs(l[0], l[1], l[2], l[3]);
  auto test = std::make_unique<TCorrelationTest>(&l[0], &l[1], &l[2], &l[3]);
  test->Compute();
  // The lists stay with the computer for the next test; the test keeps only its numbers.
  test->List1 = test->List2 = test->List3 = test->List4 = nullptr;
  return test;
}

}  // namespace orva
