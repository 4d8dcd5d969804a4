#pragma once
// The node record of a drawn tree: links into the tree's one array of records, the branch above
// the node, and the layout and label values that the tree control fills. Qt-free, so the tree
// adapters, the command processors and the runner root and order trees with the same records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "core/MEnumNames.h"

namespace orva {

struct TNodeMarker {
  std::uint8_t Shape = 0;  // TNodeMarkerShape; 0 = none
  TColor Color = 0;
  bool operator==(const TNodeMarker&) const = default;
};

// The values of the branch above a node; they move as one unit when a branch is reversed.
struct TBranchBlock {
  double BranchLength = 0;
  double SE = 0;
  double UpHeight = 0;
  double DownHeight = 0;
  double Stats = 0;
  std::int32_t StatsPercent = 0;
};

struct TNode {
  std::int32_t Index = 0;  // 1-based: taxa 1..N, internal nodes N+1..2N-1
  // Beside the links, so that a walk over the tree reads one cache line of each record.
  bool IsOTU = false;
  bool IsCompressed = false;
  bool IsHidden = false;
  bool IsGeneDuplication = false;
  TNode* Anc = nullptr;
  TNode* Des1 = nullptr;
  TNode* Des2 = nullptr;
  // The four-byte fields in pairs and the flags together: no padding in the record.
  std::int32_t Size = 0;
  std::int32_t MinOTU = 0;
  double TipSlots = 0;
  std::int32_t Depth = 0;
  std::int32_t VertExtent = 0;
  double Height = 0;
  double MeanTipDistance = 0;
  // branch block
  double BranchLength = 0;
  double SE = 0;
  double UpHeight = 0;
  double DownHeight = 0;
  double Stats = 0;
  std::int32_t StatsPercent = 0;

  std::int32_t AttribIndex = 0;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  double Angle = 0;
  double Sector = 0;
  double Radius = 0;
  std::string Name;
  std::string MappedName;
  std::string SpeciesName;
  std::string LoadedName;
  TNodeMarker Marker;
  std::string CharState;
  TColor HighlightColor = 0xFFFFFF;
  std::array<std::int32_t, 4> LabelWidths{};  // name width, height, species width, height
  std::int32_t GroupIndex = -1;
  std::int32_t BracketX = 0;
  std::int32_t BracketTop = 0;
  std::int32_t BracketBottom = 0;
  std::int32_t BracketLevel = 0;
  bool IsOutgroup = false;
  bool Mark = false;  // scratch flag of the outgroup search
  bool IsHighlighted = false;
  bool InOutgroupCluster = false;
  bool IsSpeciation = false;
  double DataCoverage = 0;

  TBranchBlock Branch() const { return {BranchLength, SE, UpHeight, DownHeight, Stats, StatsPercent}; }
  void SetBranch(const TBranchBlock& b) {
    BranchLength = b.BranchLength;
    SE = b.SE;
    UpHeight = b.UpHeight;
    DownHeight = b.DownHeight;
    Stats = b.Stats;
    StatsPercent = b.StatsPercent;
  }
  // A fresh record at 1-based Index: a taxon when IsOtu.
  void Reset(std::int32_t index, bool isOtu) {
    *this = TNode{};
    Index = index;
    IsOTU = isOtu;
    if (isOtu) {
      Size = 1;
      MinOTU = index;
    }
  }
};

// Allocator of node arrays: a large array is placed on huge pages where the system offers them,
// since first touching 4 KB pages costs more than the whole set-up of a large tree.
void* AllocateNodeMemory(std::size_t bytes);
void FreeNodeMemory(void* p) noexcept;

template <class T>
struct TNodeArrayAllocator {
  using value_type = T;
  TNodeArrayAllocator() = default;
  template <class U>
  TNodeArrayAllocator(const TNodeArrayAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateNodeMemory(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) noexcept { FreeNodeMemory(p); }
  template <class U>
  bool operator==(const TNodeArrayAllocator<U>&) const { return true; }
};

using TNodeArray = std::vector<TNode, TNodeArrayAllocator<TNode>>;

}  // namespace orva
