#pragma once
// The rate correlation test: whether the rates of neighbouring lineages of a relative-time tree
// are independent or correlated. Four lists of paired lineage rates (sisters, parent and child,
// grandparent and grandchild, great-grandparent and great-grandchild) give four Spearman rank
// correlations, which a fitted logistic model turns into a score between 0 and 1 and a p-value
// class. The pair lists come from the relative-time computer (TReltimeComputer::ComputeCorrTest).

#include <cstdint>
#include <new>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "tree/TNode.h"

namespace orva {

// The node-array allocator for scratch arrays whose every element is written before it is read:
// a resize leaves the new elements unset (no pass of zeros over a large array).
template <class T>
struct TScratchArrayAllocator : TNodeArrayAllocator<T> {
  template <class U>
  struct rebind {
    using other = TScratchArrayAllocator<U>;
  };
  TScratchArrayAllocator() = default;
  template <class U>
  TScratchArrayAllocator(const TScratchArrayAllocator<U>&) {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};
template <class T>
using TScratchArray = std::vector<T, TScratchArrayAllocator<T>>;

// One pair of values and their tie-averaged ranks (from 1) within their list.
struct TCorrTestData {
  TCorrTestData(double first, double second) : FirstValue(first), SecondValue(second) {}
  double FirstValue;
  double SecondValue;
  double FirstRank = 0;
  double SecondRank = 0;
};

class TCorrTestDataList {
 public:
  // Drops the pair when either value lies within 1e-11 of 0 (a rate that could not be computed).
  void Add(double first, double second);
  // Spearman's rank correlation: Pearson's correlation of the two rank columns; 0 for an empty
  // list or a column whose ranks are all tied.
  double Correlation();
  // Ranks from 1 in each column, equal values (within 1e-7) sharing the mean of their ranks.
  void ComputeRanks();

  int Count() const { return static_cast<int>(FItems.size()); }
  const TCorrTestData& Items(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  void Clear() { FItems.clear(); }
  void Reserve(int n) { FItems.reserve(static_cast<std::size_t>(n)); }

  double FirstMeanRank = 0;
  double SecondMeanRank = 0;

 private:
  // Large lists on huge pages (first touching small pages costs more than ranking them).
  template <class T>
  using TArray = std::vector<T, TNodeArrayAllocator<T>>;
  TArray<TCorrTestData> FItems;
  // Scratch of the rank pass, kept between lists: the two columns by item (values, then ranks),
  // the sort keys (top bits of the value above the item), the values and ranks by sorted
  // position, the radix counts.
  TScratchArray<double> FColumn[2], FSorted, FRanks;
  int FSortColumn = 0;  // the column SortKeys orders
  TScratchArray<std::uint64_t> FKeys, FScratch;
  std::vector<std::size_t> FCounts;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> FRun;
  // Sorts FKeys and fills FSorted.
  void SortKeys();
  void SortRunByValue(std::size_t s, std::size_t e);
};

// The lists a relative-time computer keeps for its tests, and the tree in compact form while the
// pairs are collected (by node index: the links, the branch rate and the node's kind), so the
// collection reads a few megabytes instead of the computer's nodes again and again.
struct TCorrTestScratch {
  TCorrTestDataList Lists[4];
  struct TNode {
    int Anc, Des1, Des2;  // -1: none
    int NodeId;
    double Rate;
    std::uint8_t Kind;  // TCorrTestNodeKind bits
    std::uint8_t Done;  // a bit per pair list: taken as the second member
  };
  std::vector<TNode> Nodes;
  std::vector<double> Heights;  // by compact index, for the branch rates
};

class TCorrelationTest {
 public:
  // The lists are borrowed and read only by Compute; the caller frees them afterwards.
  TCorrelationTest(TCorrTestDataList* list1, TCorrTestDataList* list2, TCorrTestDataList* list3,
                   TCorrTestDataList* list4);

  // R1..R4, D3, D4, the score and the p-value class. False when R2 is within 1e-5 of 0: D3 and D4
  // then stay 0, and the score and class are computed all the same.
  bool Compute();

  // The class of a score: 0 from 0.92, 1 from 0.83, 2 from 0.5, 3 below 0.5, 4 for no number.
  static int PValueClassOf(double score);
  // The p-value text of a class (Html: with entities); another class leaves S unchanged.
  static void PValueClassToString(int pValueClass, bool html, std::string& s);
  void GetPValueString(std::string& s) const;
  void GetResultStatement(std::string& s) const;

  TCorrTestDataList* List1;
  TCorrTestDataList* List2;
  TCorrTestDataList* List3;
  TCorrTestDataList* List4;
  double R1 = 0, R2 = 0, R3 = 0, R4 = 0;
  double D3 = 0, D4 = 0;
  double Z1 = 0, Z2 = 0, Z3 = 0, Z4 = 0;
  int PValueClass = 0;
  double Score = 0;
};

}  // namespace orva
