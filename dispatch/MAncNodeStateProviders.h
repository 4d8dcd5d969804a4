#pragma once
// Node-state providers of the ancestral exports: one over a fitted likelihood tree, one over a
// parsimony reconstruction of a tree. Both number nodes from 1 (taxa 1 .. N first) as the tree
// explorer does, and draw states in a display mode.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/MAncStateExports.h"

namespace orva {

class TComputeParsimInfo;
class TMLTree;
class TTreeData;

// The probabilities of every node and site are read from the tree once (Living: the states
// expected at the taxa as well); the tree must be current (ComputeAllL0) and outlive the provider.
class TMLAncNodeStates : public IAncNodeStates {
 public:
  TMLAncNodeStates(const TMLTree& Tree, std::vector<std::string> Names, TAncDisplayMode Mode, bool Living);
  int NoOfOTUs() const override { return FN; }
  int NoOfSites() const override { return FSites; }
  bool IsLikelihood() const override { return true; }
  bool IsNucleotide() const override { return FLetters.size() == 4; }
  int RootIndex() const override { return FRoot; }
  int Parent(int Node) const override { return FParent.at(Idx(Node)); }
  int Des1(int Node) const override { return FDes1.at(Idx(Node)); }
  int Des2(int Node) const override { return FDes2.at(Idx(Node)); }
  std::string Name(int Node) const override;
  std::string PairLabel(int Node) const override;
  bool StateProbs(int Node, int Site, TAncStateRecArray& Probs) const override;
  std::string ModeText(int Node, int Site) const override;
  bool LivingProbs(int Taxon, int Site, TAncStateRecArray& Probs) const override;
  void SetMode(TAncDisplayMode Mode) { FMode = Mode; }

 private:
  static std::size_t Idx(int Node) { return static_cast<std::size_t>(Node - 1); }
  bool Read(const std::vector<float>& Table, const std::vector<std::uint8_t>& Has, std::size_t Row, int Site,
            TAncStateRecArray& Probs) const;
  int FN = 0, FSites = 0, FRoot = 0;
  std::vector<std::string> FNames;
  std::vector<std::string> FLetters;      // sorted
  std::vector<int> FOrder;                // engine state of each sorted letter
  std::vector<int> FParent, FDes1, FDes2;
  // [node][site][state], states by sorted letter; Has[node][site]
  std::vector<float> FProbs, FLiving;
  std::vector<std::uint8_t> FHas, FLivingHas;
  TAncDisplayMode FMode;
};

// The Fitch sets of every node and site of Tree (the computer set on its data), read once.
class TParsimonyAncNodeStates : public IAncNodeStates {
 public:
  TParsimonyAncNodeStates(TComputeParsimInfo& Engine, const TTreeData& Tree, std::vector<std::string> Names,
                          int NoOfSites, TAncDisplayMode Mode);
  int NoOfOTUs() const override { return FN; }
  int NoOfSites() const override { return FSites; }
  bool IsLikelihood() const override { return false; }
  bool IsNucleotide() const override { return FNuc; }
  int RootIndex() const override { return 2 * FN - 1; }
  int Parent(int Node) const override { return FParent.at(static_cast<std::size_t>(Node - 1)); }
  int Des1(int Node) const override { return FDes1.at(static_cast<std::size_t>(Node - 1)); }
  int Des2(int Node) const override { return FDes2.at(static_cast<std::size_t>(Node - 1)); }
  std::string Name(int Node) const override;
  std::string PairLabel(int Node) const override;
  bool StateProbs(int, int, TAncStateRecArray& Probs) const override {
    Probs.clear();
    return false;
  }
  std::string ModeText(int Node, int Site) const override;
  bool LivingProbs(int, int, TAncStateRecArray& Probs) const override {
    Probs.clear();
    return false;
  }
  std::uint32_t Bits(int Node, int Site) const;
  void SetMode(TAncDisplayMode Mode) { FMode = Mode; }

 private:
  int FN = 0, FSites = 0;
  bool FNuc = true;
  std::vector<std::string> FNames;
  std::vector<int> FParent, FDes1, FDes2;
  std::vector<std::uint32_t> FBits;  // [site][node]
  TAncDisplayMode FMode;
};

}  // namespace orva

namespace orva {

// For each node of Shown (0-based, taxa first) the node of the likelihood tree with the same
// three neighbouring splits (-1 for the shown root and where the trees differ); taxa map to
// themselves. The two trees may be rooted in different places.
std::vector<int> MatchNodesBySplits(const TTreeData& Shown, const TMLTree& Fitted);

// A likelihood provider read through the shown tree's structure: nodes numbered as the shown tree
// numbers them, states from the fitted tree's matching node.
class TShownAncNodeStates : public IAncNodeStates {
 public:
  TShownAncNodeStates(const TTreeData& Shown, const TMLTree& Fitted, std::vector<std::string> Names,
                      TAncDisplayMode Mode, bool Living);
  int NoOfOTUs() const override { return FN; }
  int NoOfSites() const override { return FFitted.NoOfSites(); }
  bool IsLikelihood() const override { return true; }
  bool IsNucleotide() const override { return FFitted.IsNucleotide(); }
  int RootIndex() const override { return 2 * FN - 1; }
  int Parent(int Node) const override { return FParent.at(static_cast<std::size_t>(Node - 1)); }
  int Des1(int Node) const override { return FDes1.at(static_cast<std::size_t>(Node - 1)); }
  int Des2(int Node) const override { return FDes2.at(static_cast<std::size_t>(Node - 1)); }
  std::string Name(int Node) const override { return Node <= FN ? FFitted.Name(Node) : std::string(); }
  std::string PairLabel(int Node) const override;
  bool StateProbs(int Node, int Site, TAncStateRecArray& Probs) const override;
  std::string ModeText(int Node, int Site) const override;
  bool LivingProbs(int Taxon, int Site, TAncStateRecArray& Probs) const override {
    return FFitted.LivingProbs(Taxon, Site, Probs);
  }
  void SetMode(TAncDisplayMode Mode) { FMode = Mode; }

 private:
  int FN = 0;
  TMLAncNodeStates FFitted;
  std::vector<int> FMap;  // shown node (0-based) -> fitted node (0-based) or -1
  std::vector<int> FParent, FDes1, FDes2;
  TAncDisplayMode FMode;
};

}  // namespace orva
