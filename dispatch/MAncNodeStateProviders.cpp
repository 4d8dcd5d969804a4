/*
 * Serves ancestral states, parents, children and labels by 1-based node number to the exports,
 * from a fitted likelihood tree or from parsimony sets. The constructors copy structure and states
 * into flat arrays, so later queries only index those arrays and answer false or empty text where
 * nothing is held. Structure arrays keep 1-based numbers at 0-based positions, with 0 for no
 * parent or child. A third provider joins a shown tree to a fitted one through MatchNodesBySplits:
 * parents, children and pair labels come from the shown tree, states from the fitted node with the
 * same three taxon sets around it.
 */
#include "dispatch/MAncNodeStateProviders.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "engines/likelihood/MLAncestral.h"
#include "engines/likelihood/MLTree.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

// A taxon has 0 as its first child and so gets an empty label; children 3 and 8 give "(3 . 8)".
std::string PairOf(int des1, int des2) {
  if (des1 <= 0) return "";
  return "(" + std::to_string(des1) + " . " + std::to_string(des2) + ")";
}

}  // namespace

// ---- likelihood ----

TMLAncNodeStates::TMLAncNodeStates(const TMLTree& Tree, std::vector<std::string> Names, TAncDisplayMode Mode,
                                   bool Living)
    : FN(Tree.NoOfOTUs), FSites(Tree.NoOfSites), FNames(std::move(Names)), FMode(Mode) {
  const int nodes = 2 * FN - 1;
  // 0 stays where a node has no parent or child. Other entries are the tree's index plus 1, so a
  // number read from Parent or Des1 can be passed straight back as Node.
  FParent.assign(static_cast<std::size_t>(nodes), 0);
  FDes1 = FDes2 = FParent;
  for (int i = 0; i < nodes; ++i) {
    const TMLTreeNode& v = *Tree.Node[static_cast<std::size_t>(i)];
    FParent[static_cast<std::size_t>(i)] = v.anc ? v.anc->index + 1 : 0;
    if (!v.IsOTU() && v.des1 && v.des2) {
      FDes1[static_cast<std::size_t>(i)] = v.des1->index + 1;
      FDes2[static_cast<std::size_t>(i)] = v.des2->index + 1;
    }
    if (!v.anc) FRoot = i + 1;
  }
  const std::vector<std::string>& letters = AncStateLetters(Tree.Model->SeqDataType);
  const int S = static_cast<int>(letters.size());
  // FOrder[k] is the engine state of the k-th letter in alphabetical order. Were the engine's
  // order T, C, A, G, FOrder would be 2, 1, 3, 0 and FLetters A, C, G, T. The tables are filled
  // through it, so the two must keep the same order.
  FOrder.resize(static_cast<std::size_t>(S));
  std::iota(FOrder.begin(), FOrder.end(), 0);
  std::sort(FOrder.begin(), FOrder.end(), [&letters](int a, int b) { return letters[static_cast<std::size_t>(a)] < letters[static_cast<std::size_t>(b)]; });
  for (int k : FOrder) FLetters.push_back(letters[static_cast<std::size_t>(k)]);
  const std::size_t cells = static_cast<std::size_t>(nodes) * static_cast<std::size_t>(FSites);
  auto fill = [&](bool expected, std::vector<float>& table, std::vector<std::uint8_t>& has) {
    table.assign(cells * static_cast<std::size_t>(S), 0.0f);
    has.assign(cells, 0);
    ForEachAncState(Tree, expected, [&](int node, int site, bool h, std::span<const TAncStateRec> states) {
      // Expected states are kept for taxa only; rows of internal nodes stay zero with their flag
      // at 0. The callback's node is 0-based, its site 1-based.
      if (expected && node >= FN) return;
      const std::size_t cell = static_cast<std::size_t>(node) * static_cast<std::size_t>(FSites) + static_cast<std::size_t>(site - 1);
      has[cell] = h ? 1 : 0;
      float* out = table.data() + cell * static_cast<std::size_t>(S);
      for (int k = 0; k < S && k < static_cast<int>(states.size()); ++k)
        out[k] = static_cast<float>(states[static_cast<std::size_t>(FOrder[static_cast<std::size_t>(k)])].Prob);
    });
  };
  fill(false, FProbs, FHas);
  // Without Living both tables stay empty, which Read takes as no answer, so LivingProbs returns
  // false.
  if (Living) fill(true, FLiving, FLivingHas);
}

// Row is the 0-based node. With 100 sites and 4 letters, row 2 and site 5 give cell 204, whose
// probabilities start at float 816. Probs is cleared first, so a refused call leaves no states
// from an earlier one.
bool TMLAncNodeStates::Read(const std::vector<float>& Table, const std::vector<std::uint8_t>& Has, std::size_t Row,
                            int Site, TAncStateRecArray& Probs) const {
  Probs.clear();
  if (Site < 1 || Site > FSites || Table.empty()) return false;
  const std::size_t cell = Row * static_cast<std::size_t>(FSites) + static_cast<std::size_t>(Site - 1);
  if (cell >= Has.size() || !Has[cell]) return false;
  const float* p = Table.data() + cell * FLetters.size();
  for (std::size_t k = 0; k < FLetters.size(); ++k) Probs.push_back({FLetters[k], static_cast<double>(p[k])});
  return true;
}

bool TMLAncNodeStates::StateProbs(int Node, int Site, TAncStateRecArray& Probs) const {
  // The root is refused although the table has a row for it; the exports skip it or treat its
  // states as missing.
  if (Node < 1 || Node > 2 * FN - 1 || Node == FRoot) {
    Probs.clear();
    return false;
  }
  return Read(FProbs, FHas, Idx(Node), Site, Probs);
}

bool TMLAncNodeStates::LivingProbs(int Taxon, int Site, TAncStateRecArray& Probs) const {
  if (Taxon < 1 || Taxon > FN) {
    Probs.clear();
    return false;
  }
  return Read(FLiving, FLivingHas, Idx(Taxon), Site, Probs);
}

std::string TMLAncNodeStates::ModeText(int Node, int Site) const {
  TAncStateRecArray probs;
  // The root or a cell without states comes out as "-", except in mode asmNone, which draws
  // nothing.
  const bool has = StateProbs(Node, Site, probs);
  return LikelihoodStateText(FMode, has, probs);
}

std::string TMLAncNodeStates::Name(int Node) const {
  // Internal nodes get an empty name, which NodeLabel takes as the sign to use PairLabel instead.
  return Node >= 1 && Node <= FN && Idx(Node) < FNames.size() ? FNames[Idx(Node)] : std::string();
}

std::string TMLAncNodeStates::PairLabel(int Node) const { return PairOf(Des1(Node), Des2(Node)); }

// ---- parsimony ----

TParsimonyAncNodeStates::TParsimonyAncNodeStates(TComputeParsimInfo& Engine, const TTreeData& Tree,
                                                 std::vector<std::string> Names, int NoOfSites, TAncDisplayMode Mode)
    : FN(Tree.NoOfOTUs()), FSites(NoOfSites), FNuc(Engine.IsNucData()), FNames(std::move(Names)), FMode(Mode) {
  const int nodes = 2 * FN - 1;
  FParent.assign(static_cast<std::size_t>(nodes), 0);
  FDes1 = FDes2 = FParent;
  // Entry k of NodeArray describes node FN + k, with 0-based children. With 4 taxa the entries are
  // nodes 4, 5 and 6, and the last one is the root that RootIndex reports as 7.
  const auto internal = Tree.NodeArray();
  for (int k = 0; k < FN - 1; ++k) {
    const int node = FN + k;  // 0-based
    const int d1 = internal[static_cast<std::size_t>(k)].des1, d2 = internal[static_cast<std::size_t>(k)].des2;
    FDes1[static_cast<std::size_t>(node)] = d1 + 1;
    FDes2[static_cast<std::size_t>(node)] = d2 + 1;
    FParent[static_cast<std::size_t>(d1)] = node + 1;
    FParent[static_cast<std::size_t>(d2)] = node + 1;
  }
  // The engine must hold this tree before the first ComputeAncStates. It is used only in this
  // constructor; no reference to it is kept.
  Engine.SetTreeData(Tree);
  // Laid out by site, then node, because the engine answers one site for the whole tree at a time.
  // A node it gives no set for keeps 0, which ModeText draws as empty text.
  FBits.assign(static_cast<std::size_t>(nodes) * static_cast<std::size_t>(FSites), 0);
  std::vector<std::uint32_t> states;
  for (int site = 0; site < FSites; ++site) {
    Engine.ComputeAncStates(site, states);
    for (int i = 0; i < nodes && i < static_cast<int>(states.size()); ++i)
      FBits[static_cast<std::size_t>(site) * static_cast<std::size_t>(nodes) + static_cast<std::size_t>(i)] =
          states[static_cast<std::size_t>(i)];
  }
}

std::uint32_t TParsimonyAncNodeStates::Bits(int Node, int Site) const {
  // 0 stands both for an argument out of range and for no states. With 4 taxa, node 6 at site 3 is
  // entry 2 * 7 + 5 = 19.
  if (Node < 1 || Node > 2 * FN - 1 || Site < 1 || Site > FSites) return 0;
  return FBits[static_cast<std::size_t>(Site - 1) * static_cast<std::size_t>(2 * FN - 1) + static_cast<std::size_t>(Node - 1)];
}

std::string TParsimonyAncNodeStates::ModeText(int Node, int Site) const {
  const std::uint32_t bits = Bits(Node, Site);
  if (bits == 0) return "";
  return ParsimonyStateText(FMode, bits, FNuc);
}

std::string TParsimonyAncNodeStates::Name(int Node) const {
  return Node >= 1 && Node <= FN && static_cast<std::size_t>(Node - 1) < FNames.size() ? FNames[static_cast<std::size_t>(Node - 1)]
                                                                                      : std::string();
}

std::string TParsimonyAncNodeStates::PairLabel(int Node) const { return PairOf(Des1(Node), Des2(Node)); }

}  // namespace orva

namespace orva {

namespace {

using TBits = std::vector<std::uint64_t>;

// One bit per taxon in 64-bit words: 64 taxa take one word, 65 take two.
TBits Empty(int n) { return TBits(static_cast<std::size_t>((n + 63) / 64), 0); }
void SetBit(TBits& b, int i) { b[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64); }
// Both sets must be made for the same n, since the loop runs over the words of the first.
TBits Or(const TBits& a, const TBits& b) {
  TBits c = a;
  for (std::size_t k = 0; k < c.size(); ++k) c[k] |= b[k];
  return c;
}
TBits Complement(const TBits& a, int n) {
  // Built bit by bit so that the spare bits above n stay 0. Inverting whole words would set them,
  // and equal taxon sets would no longer compare equal in the keys.
  TBits c = Empty(n);
  for (int i = 0; i < n; ++i)
    if (!(a[static_cast<std::size_t>(i / 64)] >> (i % 64) & 1)) SetBit(c, i);
  return c;
}
// The three sides of a node, sorted, as one key.
TBits Key(TBits a, TBits b, TBits c) {
  // Sorting makes the key independent of the rooting. Children {0,1} and {2} with {3,4} above give
  // the same key as children {3,4} and {2} with {0,1} above.
  std::vector<TBits> v{std::move(a), std::move(b), std::move(c)};
  std::sort(v.begin(), v.end());
  TBits k;
  for (const TBits& x : v) k.insert(k.end(), x.begin(), x.end());
  return k;
}

}  // namespace

std::vector<int> MatchNodesBySplits(const TTreeData& Shown, const TMLTree& Fitted) {
  const int n = Shown.NoOfOTUs();
  const int nodes = 2 * n - 1;
  std::vector<int> map(static_cast<std::size_t>(nodes), -1);
  // With different taxon counts nothing is matched, not even the taxa, so the caller finds no
  // states at all.
  if (Fitted.NoOfOTUs != n) return map;
  // Taxa are paired by position, so both trees must number them in the same order.
  for (int i = 0; i < n; ++i) map[static_cast<std::size_t>(i)] = i;
  // below[x]: the taxa under x in the shown tree (children come before parents in NodeArray order
  // only by index, so walk until every node is known).
  std::vector<TBits> below(static_cast<std::size_t>(nodes));
  // Needed only to recognise the shown root, the one internal node that stays at -1.
  std::vector<int> parent(static_cast<std::size_t>(nodes), -1);
  for (int i = 0; i < n; ++i) {
    below[static_cast<std::size_t>(i)] = Empty(n);
    SetBit(below[static_cast<std::size_t>(i)], i);
  }
  const auto internal = Shown.NodeArray();
  for (int k = 0; k < n - 1; ++k) {
    parent[static_cast<std::size_t>(internal[static_cast<std::size_t>(k)].des1)] = n + k;
    parent[static_cast<std::size_t>(internal[static_cast<std::size_t>(k)].des2)] = n + k;
  }
  std::function<const TBits&(int)> get = [&](int x) -> const TBits& {
    TBits& b = below[static_cast<std::size_t>(x)];
    // An empty vector means not computed yet, so a set is built once and then reused. The returned
    // references stay valid because below is never resized.
    if (b.empty()) {
      const TInternalNode& d = internal[static_cast<std::size_t>(x - n)];
      b = Or(get(d.des1), get(d.des2));
    }
    return b;
  };
  // The fitted tree's nodes by their keys.
  std::vector<TBits> fb(static_cast<std::size_t>(nodes));
  std::function<const TBits&(const TMLTreeNode*)> fget = [&](const TMLTreeNode* v) -> const TBits& {
    TBits& b = fb[static_cast<std::size_t>(v->index)];
    if (b.empty()) {
      if (v->IsOTU()) {
        b = Empty(n);
        // The fitted taxon's index is its bit, the same numbering the shown tree's sets use above.
        SetBit(b, v->index);
      } else {
        b = Or(fget(v->des1), fget(v->des2));
      }
    }
    return b;
  };
  std::vector<std::pair<TBits, int>> keys;
  for (int i = n; i < nodes; ++i) {
    const TMLTreeNode* v = Fitted.Node[static_cast<std::size_t>(i)].get();
    if (!v || !v->anc || !v->des1 || !v->des2) continue;  // the root has only two sides
    // The third side is the taxa not below the node, which is what a tree rooted elsewhere may
    // hold as a child.
    keys.emplace_back(Key(fget(v->des1), fget(v->des2), Complement(fget(v), n)), i);
  }
  std::sort(keys.begin(), keys.end());
  for (int x = n; x < nodes; ++x) {
    if (parent[static_cast<std::size_t>(x)] < 0) continue;  // the shown root
    const TInternalNode& d = internal[static_cast<std::size_t>(x - n)];
    const TBits key = Key(get(d.des1), get(d.des2), Complement(get(x), n));
    // The -1 sorts before any real node index, so the search stops at the first entry with this
    // key. Without an equal key the node keeps -1.
    auto at = std::lower_bound(keys.begin(), keys.end(), std::make_pair(key, -1));
    if (at != keys.end() && at->first == key) map[static_cast<std::size_t>(x)] = at->second;
  }
  return map;
}

TShownAncNodeStates::TShownAncNodeStates(const TTreeData& Shown, const TMLTree& Fitted, std::vector<std::string> Names,
                                         TAncDisplayMode Mode, bool Living)
    : FN(Shown.NoOfOTUs()), FFitted(Fitted, std::move(Names), Mode, Living), FMap(MatchNodesBySplits(Shown, Fitted)),
      FMode(Mode) {
  const int nodes = 2 * FN - 1;
  FParent.assign(static_cast<std::size_t>(nodes), 0);
  FDes1 = FDes2 = FParent;
  // Structure is taken from the shown tree because under another root the fitted tree can have
  // parent and child swapped.
  const auto internal = Shown.NodeArray();
  for (int k = 0; k < FN - 1; ++k) {
    const int node = FN + k;
    const int d1 = internal[static_cast<std::size_t>(k)].des1, d2 = internal[static_cast<std::size_t>(k)].des2;
    FDes1[static_cast<std::size_t>(node)] = d1 + 1;
    FDes2[static_cast<std::size_t>(node)] = d2 + 1;
    FParent[static_cast<std::size_t>(d1)] = node + 1;
    FParent[static_cast<std::size_t>(d2)] = node + 1;
  }
}

std::string TShownAncNodeStates::PairLabel(int Node) const { return PairOf(Des1(Node), Des2(Node)); }

bool TShownAncNodeStates::StateProbs(int Node, int Site, TAncStateRecArray& Probs) const {
  // An unmatched node and a number out of range both end as -1. A match is 0-based, hence the + 1
  // in the call to the fitted provider.
  const int m = Node >= 1 && Node <= 2 * FN - 1 ? FMap[static_cast<std::size_t>(Node - 1)] : -1;
  if (m < 0) {
    Probs.clear();
    return false;
  }
  return FFitted.StateProbs(m + 1, Site, Probs);
}

std::string TShownAncNodeStates::ModeText(int Node, int Site) const {
  TAncStateRecArray probs;
  const bool has = StateProbs(Node, Site, probs);
  // Drawn with this object's own mode, so SetMode need not reach the fitted provider, which
  // supplies probabilities only.
  return LikelihoodStateText(FMode, has, probs);
}

}  // namespace orva
