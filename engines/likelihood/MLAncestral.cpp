#include "engines/likelihood/MLAncestral.h"

#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"

namespace orva {

namespace {

constexpr int MaxStates = 20;

std::uint8_t Fitch(std::uint8_t a, std::uint8_t b) {
  const std::uint8_t c = a & b;
  return c ? c : static_cast<std::uint8_t>(a | b);
}

void CheckSite(const TMLTree& t, int Site) {
  if (Site < 1 || Site > t.NoOfSites)
    throw EOrvaError("Site " + std::to_string(Site) + " is outside the data's sites 1.." + std::to_string(t.NoOfSites) + ".");
}

void CheckNode(const TMLTree& t, int NodeIndex) {
  if (NodeIndex < 0 || NodeIndex > 2 * t.NoOfOTUs - 2)
    throw EOrvaError("Node " + std::to_string(NodeIndex) + " is outside the tree's nodes 0.." +
                     std::to_string(2 * t.NoOfOTUs - 2) + ".");
}

// The root-side vectors are made by ComputeAllL0; reading them before would read nothing.
void CheckRootSide(const TMLTreeNode& x) {
  if (x.anc && x.Side[0].L.size() == 0)
    throw EOrvaError("The root-side likelihoods of node " + std::to_string(x.index) +
                     " are not computed yet (ComputeAllL0 must run first).");
}

// The posterior weight of the invariant class at a site whose variable part is Variable (already
// multiplied by (1 - pinv) / R) at Scale rescalings, for the constant state ConstState.
double InvariantWeight(const TSubstitutionModel& M, double Variable, int Scale, int ConstState) {
  if (!M.UseInvar || M.NoOfInvarSites <= 0 || ConstState < 0 || M.PropOfInvar <= 0) return 0;
  const double inv = M.PropOfInvar * M.Freq[static_cast<std::size_t>(ConstState)];
  if (inv <= 0) return 0;
  if (!(Variable > 0)) return 1;
  // In logarithms: the variable part may be rescaled far below the invariant term.
  const double lnV = std::log(Variable) + Scale * LnLikelihoodScaleThreshold;
  return 1.0 / (1.0 + std::exp(lnV - std::log(inv)));
}

// The leaf's state vector at pattern P.
const double* LeafVector(const TMLTreeNode& leaf, int P, int S) {
  const TMLNodeSide& s = leaf.Side[1];
  return s.L.data() + static_cast<std::size_t>(s.Group[static_cast<std::size_t>(P)]) * S;
}

// The state every leaf but Skip allows at pattern P, as the model's scan finds a constant site
// (the first leaf with one possible state names it, every other leaf must allow it); -1 when
// there is none.
int ConstStateWithout(const TMLTree& t, int P, int Skip, int S) {
  int cand = -1;
  for (int i = 0; i < t.NoOfOTUs && cand < 0; ++i) {
    if (i == Skip) continue;
    const double* v = LeafVector(*t.Node[static_cast<std::size_t>(i)], P, S);
    int count = 0, last = -1;
    for (int s = 0; s < S; ++s)
      if (v[s] > 0.5) {
        ++count;
        last = s;
      }
    if (count == 1) cand = last;
  }
  if (cand < 0) return -1;
  for (int i = 0; i < t.NoOfOTUs; ++i) {
    if (i == Skip) continue;
    if (LeafVector(*t.Node[static_cast<std::size_t>(i)], P, S)[cand] < 0.5) return -1;
  }
  return cand;
}

void WriteNames(std::span<TAncStateRec> States, const std::vector<std::string>& Letters) {
  for (std::size_t j = 0; j < Letters.size(); ++j) States[j].Name = Letters[j];
}

// p[j] := Freq[j] x sum over rates of L0 x L1 x L2 at internal node V, the invariant class
// folded in, normalised. False when the sum is 0.
bool InternalPosterior(const TMLTree& t, const TMLTreeNode& v, int P, int Site, double* p) {
  const TSubstitutionModel& M = *t.Model;
  const int R = M.NoOfRates, S = M.NoOfStates;
  const std::size_t block = static_cast<std::size_t>(R) * S;
  const std::size_t pp = static_cast<std::size_t>(P);
  const TMLNodeSide& s1 = v.Side[1];
  const TMLNodeSide& s2 = v.Side[2];
  const int g1 = s1.Group[pp], g2 = s2.Group[pp];
  const double* a = s1.L.data() + g1 * block;
  const double* b = s2.L.data() + g2 * block;
  const double* c = nullptr;
  int scale = s1.Scale[static_cast<std::size_t>(g1)] + s2.Scale[static_cast<std::size_t>(g2)];
  if (v.anc) {
    const int g0 = v.Side[0].Group[pp];
    c = v.Side[0].L.data() + g0 * block;
    scale += v.Side[0].Scale[static_cast<std::size_t>(g0)];
  }
  for (int j = 0; j < S; ++j) p[j] = 0;
  for (int r = 0; r < R; ++r) {
    const std::size_t o = static_cast<std::size_t>(r) * S;
    for (int j = 0; j < S; ++j) p[j] += a[o + j] * b[o + j] * (c ? c[o + j] : 1.0);
  }
  double T = 0;
  for (int j = 0; j < S; ++j) {
    p[j] *= M.Freq[static_cast<std::size_t>(j)];
    T += p[j];
  }
  const int cs = M.ConstSiteState.size() > static_cast<std::size_t>(Site) ? M.ConstSiteState[static_cast<std::size_t>(Site)] : -1;
  const double w = InvariantWeight(M, T / R * (1 - M.PropOfInvar), scale, cs);
  if (!(T > 0) && w <= 0) {
    for (int j = 0; j < S; ++j) p[j] = 0;
    return false;
  }
  for (int j = 0; j < S; ++j) p[j] = T > 0 ? (1 - w) * p[j] / T : 0;
  if (w > 0) p[cs] += w;
  return true;
}

// The state expected at leaf V from the rest of the tree (its own character left out), not
// normalised but on one scale with the invariant class folded in; false when it is all 0.
bool ExpectedLeafPosterior(const TMLTree& t, const TMLTreeNode& v, int P, double* p) {
  const TSubstitutionModel& M = *t.Model;
  const int R = M.NoOfRates, S = M.NoOfStates;
  const std::size_t block = static_cast<std::size_t>(R) * S;
  const std::size_t pp = static_cast<std::size_t>(P);
  const TMLTreeNode& a = *v.anc;
  const TMLNodeSide& sib = &v == a.des1 ? a.Side[2] : a.Side[1];
  const int gs = sib.Group[pp];
  const double* b = sib.L.data() + gs * block;
  int scale = sib.Scale[static_cast<std::size_t>(gs)];
  const double* up = nullptr;
  if (a.anc) {
    CheckRootSide(a);
    const int g0 = a.Side[0].Group[pp];
    up = a.Side[0].L.data() + g0 * block;
    scale += a.Side[0].Scale[static_cast<std::size_t>(g0)];
  }
  const bool identity = v.blen < 1e-12;
  double q[MaxStates];
  for (int k = 0; k < S; ++k) p[k] = 0;
  for (int r = 0; r < R; ++r) {
    const std::size_t o = static_cast<std::size_t>(r) * S;
    for (int l = 0; l < S; ++l) q[l] = b[o + l] * (up ? up[o + l] : 1.0);
    if (identity) {
      for (int k = 0; k < S; ++k) p[k] += q[k];
      continue;
    }
    const double* P_ = v.ProbOf(r);
    for (int k = 0; k < S; ++k) {
      double sum = 0;
      const double* row = P_ + static_cast<std::size_t>(k) * S;
      for (int l = 0; l < S; ++l) sum += row[l] * q[l];
      p[k] += sum;
    }
  }
  // By reversibility Freq[l] P(l -> k) = Freq[k] P(k -> l): the leaf's prior enters once.
  double T = 0;
  for (int k = 0; k < S; ++k) {
    p[k] *= M.Freq[static_cast<std::size_t>(k)];
    T += p[k];
  }
  const int cs = ConstStateWithout(t, P, v.index, S);
  const double w = InvariantWeight(M, T / R * (1 - M.PropOfInvar), scale, cs);
  if (!(T > 0) && w <= 0) return false;
  for (int k = 0; k < S; ++k) p[k] = T > 0 ? (1 - w) * p[k] / T : 0;
  if (w > 0) p[cs] += w;
  return true;
}

// The shared body of the two ancestral queries, with the node's gap set at the site given.
bool AncStateAt(const TMLTree& t, const TMLTreeNode& v, int Site, std::uint8_t Gap, bool Expected,
                std::span<TAncStateRec> States) {
  const std::vector<std::string>& letters = AncStateLetters(t.Model->SeqDataType);
  if (letters.empty()) return false;
  const int S = t.Model->NoOfStates;
  if (static_cast<int>(States.size()) < S || static_cast<int>(letters.size()) != S)
    throw EOrvaError("The ancestral states need " + std::to_string(S) + " records, not " + std::to_string(States.size()) + ".");
  if (!v.anc) return false;
  double p[MaxStates] = {};
  bool result = false;
  const int P = t.PatternOfSite(Site);
  const bool leaf = v.IsOTU();
  if (P >= 0) {
    if (!leaf) {
      CheckRootSide(v);
      result = Gap != 2;
      if (result) InternalPosterior(t, v, P, Site, p);
    } else if (Expected) {
      result = Gap != 2;
      if (result) result = ExpectedLeafPosterior(t, v, P, p);
    } else {
      // A leaf answers with its own character: a definite state (fewer than half the states
      // possible) is certain.
      const double* x = LeafVector(v, P, S);
      double T = 0;
      for (int j = 0; j < S; ++j) T += x[j];
      result = 2 * T < S;
      for (int j = 0; j < S; ++j) p[j] = T > 0 ? x[j] / T : 0;
    }
  }
  WriteNames(States, letters);
  if (Expected && leaf && P >= 0) {
    const double* x = LeafVector(v, P, S);
    for (int j = 0; j < S; ++j)
      if (x[j] > 0.99999999999) States[static_cast<std::size_t>(j)].Name += "*";
  }
  for (int j = 0; j < S; ++j) States[static_cast<std::size_t>(j)].Prob = result ? p[j] : 0;
  return result;
}

std::uint8_t GapOfChar(char c) { return c == '-' ? 2 : 1; }

}  // namespace

const std::vector<std::string>& AncStateLetters(int SeqDataType) {
  static const std::vector<std::string> nuc{"A", "T", "C", "G"};
  static const std::vector<std::string> amino{"A", "R", "N", "D", "C", "Q", "E", "G", "H", "I",
                                              "L", "K", "M", "F", "P", "S", "T", "W", "Y", "V"};
  static const std::vector<std::string> none;
  return SeqDataType == 0 ? nuc : SeqDataType == 1 ? amino : none;
}

void ComputeNodeGapSets(const TMLTree& Tree, int Site, std::vector<std::uint8_t>& Gap) {
  CheckSite(Tree, Site);
  const int n = Tree.NoOfOTUs;
  const std::size_t nodes = static_cast<std::size_t>(2 * n - 1);
  // Gap0 of every subtree bottom-up, then each internal node's two root-side sets top-down.
  thread_local std::vector<std::uint8_t> g0, up;
  g0.assign(nodes, 0);
  up.assign(nodes, 0);
  Gap.assign(nodes, 0);
  for (int i = 0; i < n; ++i) {
    g0[static_cast<std::size_t>(i)] = GapOfChar((*Tree.Seqs)[static_cast<std::size_t>(i)][static_cast<std::size_t>(Site - 1)]);
    Gap[static_cast<std::size_t>(i)] = g0[static_cast<std::size_t>(i)];
  }
  const auto& post = Tree.PostOrder();
  for (const TMLTreeNode* x : post)
    g0[static_cast<std::size_t>(x->index)] =
        Fitch(g0[static_cast<std::size_t>(x->des1->index)], g0[static_cast<std::size_t>(x->des2->index)]);
  for (auto it = post.rbegin(); it != post.rend(); ++it) {
    const TMLTreeNode& x = **it;
    const std::uint8_t a = g0[static_cast<std::size_t>(x.des1->index)], b = g0[static_cast<std::size_t>(x.des2->index)];
    std::uint8_t gap1 = a, gap2 = b;  // at the root
    if (x.anc) {
      const std::uint8_t u = up[static_cast<std::size_t>(x.index)];
      gap1 = Fitch(u, a);
      gap2 = Fitch(u, b);
    }
    // The root side of des1 is the tree outside des1 (gap2), of des2 the tree outside des2.
    up[static_cast<std::size_t>(x.des1->index)] = gap2;
    up[static_cast<std::size_t>(x.des2->index)] = gap1;
    std::uint8_t g = g0[static_cast<std::size_t>(x.index)] & gap1 & gap2;
    if (!g) g = g0[static_cast<std::size_t>(x.index)] | gap1 | gap2;
    Gap[static_cast<std::size_t>(x.index)] = g;
  }
}

bool TMLTree::GetSiteRateProbs(int Site, std::span<double> Probs) const {
  CheckSite(*this, Site);
  const TSubstitutionModel& M = *Model;
  const int R = M.NoOfRates, S = M.NoOfStates;
  if (static_cast<int>(Probs.size()) < R + 1)
    throw EOrvaError("The site rates need " + std::to_string(R + 1) + " values, not " + std::to_string(Probs.size()) + ".");
  for (int r = 0; r < R; ++r) Probs[static_cast<std::size_t>(r)] = 0;
  const int cs = M.ConstSiteState.size() > static_cast<std::size_t>(Site) ? M.ConstSiteState[static_cast<std::size_t>(Site)] : -1;
  const int P = PatternOfSite(Site);
  if (cs == -2 || P < 0 || !Root || Root->IsOTU()) return false;
  // Each category's likelihood is the same at every node of a reversible model: the root's two
  // sides give it without the root-side vectors.
  const std::size_t block = static_cast<std::size_t>(R) * S, pp = static_cast<std::size_t>(P);
  const TMLNodeSide& s1 = Root->Side[1];
  const TMLNodeSide& s2 = Root->Side[2];
  const int g1 = s1.Group[pp], g2 = s2.Group[pp];
  const double* a = s1.L.data() + g1 * block;
  const double* b = s2.L.data() + g2 * block;
  const int scale = s1.Scale[static_cast<std::size_t>(g1)] + s2.Scale[static_cast<std::size_t>(g2)];
  double T = 0;
  for (int r = 0; r < R; ++r) {
    double q = 0;
    for (int j = 0; j < S; ++j) {
      const std::size_t o = static_cast<std::size_t>(r) * S + j;
      q += M.Freq[static_cast<std::size_t>(j)] * a[o] * b[o];
    }
    Probs[static_cast<std::size_t>(r)] = q;
    T += q;
  }
  const double w = InvariantWeight(M, T / R * (1 - M.PropOfInvar), scale, cs);
  Probs[static_cast<std::size_t>(R)] = w;
  if (!(T > 0)) {
    for (int r = 0; r < R; ++r) Probs[static_cast<std::size_t>(r)] = 0;
    return false;
  }
  for (int r = 0; r < R; ++r) Probs[static_cast<std::size_t>(r)] = (1 - w) * Probs[static_cast<std::size_t>(r)] / T;
  return true;
}

bool TMLTree::GetAncStateProb(int NodeIndex, int Site, std::span<TAncStateRec> States) const {
  CheckNode(*this, NodeIndex);
  CheckSite(*this, Site);
  const TMLTreeNode& v = *Node[static_cast<std::size_t>(NodeIndex)];
  if (!v.anc) return false;
  std::vector<std::uint8_t> gap;
  if (!v.IsOTU()) ComputeNodeGapSets(*this, Site, gap);
  return AncStateAt(*this, v, Site, v.IsOTU() ? 1 : gap[static_cast<std::size_t>(NodeIndex)], false, States);
}

bool TMLTree::GetExpAncStateProb(int NodeIndex, int Site, std::span<TAncStateRec> States) const {
  CheckNode(*this, NodeIndex);
  CheckSite(*this, Site);
  const TMLTreeNode& v = *Node[static_cast<std::size_t>(NodeIndex)];
  if (!v.anc) return false;
  std::vector<std::uint8_t> gap;
  ComputeNodeGapSets(*this, Site, gap);
  return AncStateAt(*this, v, Site, gap[static_cast<std::size_t>(NodeIndex)], true, States);
}

void ForEachAncState(const TMLTree& Tree, bool Expected, const TAncStateVisitor& Visit) {
  const int nodes = 2 * Tree.NoOfOTUs - 1, L = Tree.NoOfSites, S = Tree.Model->NoOfStates;
  TAncStateRecArray rec(static_cast<std::size_t>(S));
  std::vector<std::uint8_t> gap;
  for (int site = 1; site <= L; ++site) {
    ComputeNodeGapSets(Tree, site, gap);
    for (int i = 0; i < nodes; ++i) {
      const TMLTreeNode& v = *Tree.Node[static_cast<std::size_t>(i)];
      if (!v.anc) continue;
      const bool has = AncStateAt(Tree, v, site, v.IsOTU() && !Expected ? 1 : gap[static_cast<std::size_t>(i)], Expected, rec);
      Visit(i, site, has, rec);
    }
  }
}

void ComputeAllAncStates(const TMLTree& Tree, bool Expected, TAncStateRecArrayArrayArray& Out,
                         std::vector<std::vector<bool>>* Has) {
  const int nodes = 2 * Tree.NoOfOTUs - 1, L = Tree.NoOfSites, S = Tree.Model->NoOfStates;
  const std::vector<std::string>& letters = AncStateLetters(Tree.Model->SeqDataType);
  Out.assign(static_cast<std::size_t>(nodes), TAncStateRecArrayArray(static_cast<std::size_t>(L)));
  if (Has) Has->assign(static_cast<std::size_t>(nodes), std::vector<bool>(static_cast<std::size_t>(L), false));
  // The root keeps its letters and zeros.
  if (Tree.Root)
    for (TAncStateRecArray& rec : Out[static_cast<std::size_t>(Tree.Root->index)]) {
      rec.resize(static_cast<std::size_t>(S));
      WriteNames(rec, letters);
    }
  ForEachAncState(Tree, Expected, [&](int Node, int Site, bool HasData, std::span<const TAncStateRec> States) {
    Out[static_cast<std::size_t>(Node)][static_cast<std::size_t>(Site - 1)].assign(States.begin(), States.end());
    if (Has) (*Has)[static_cast<std::size_t>(Node)][static_cast<std::size_t>(Site - 1)] = HasData;
  });
}

}  // namespace orva
