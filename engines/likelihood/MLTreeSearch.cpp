#include "engines/likelihood/MLTreeSearch.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <utility>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/MSystemInfo.h"
#include "engines/likelihood/MLKernels.h"
#include "engines/likelihood/MLNewtonStep.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

// ---------------------------------------------------------------------------------------------
// Candidates

TSwapData::TSwapData(int Size_)
    : NodeIndex(static_cast<std::size_t>(Size_) + 1, -1),
      BLen(static_cast<std::size_t>(Size_) + 1, 0.0),
      SE(static_cast<std::size_t>(Size_) + 1, 0.0),
      Size(Size_) {}

int CompareSwapData(const TSwapData& A, const TSwapData& B) {
  if (A.Gain > B.Gain) return -1;
  if (A.Gain < B.Gain) return 1;
  auto cmp = [](std::int64_t a, std::int64_t b) { return a < b ? -1 : a > b ? 1 : 0; };
  if (int c = cmp(A.NodeIndex[2], B.NodeIndex[2])) return c;
  if (int c = cmp(A.Kind, B.Kind)) return c;
  if (int c = cmp(A.Target(), B.Target())) return c;
  if (int c = cmp(A.Size, B.Size)) return c;
  return cmp(A.NodeIndex[0], B.NodeIndex[0]);
}

// ---------------------------------------------------------------------------------------------
// The window of one searcher

// A window node: a real node of the tree at one window position. An edge (flag True) stands for
// the real node's whole unchanged subtree, whose vector D comes from the tree; an expanded node
// (flag False) has window nodes as children and D is their product. C is D through the node's
// branch, O (expanded nodes and the top) the vector of everything outside the node's subtree
// through the node's own branch. All are held per pattern.
struct TMLTreeSearchOnNodeThread::TLocal {
  TLocal(int Rates, int States) : Mat(0, false, 0, 0, Rates, States) {}
  TMLTreeNode* W = nullptr;
  TLocal* anc = nullptr;
  TLocal* des1 = nullptr;
  TLocal* des2 = nullptr;
  bool flag = true;
  double blen = 0;
  double vb = 0;
  bool Fixed = false;
  TMLTreeNode Mat;
  double MatBLen = -1;
  TAlignedDoubles D, C, O;
  std::vector<std::int32_t> DS, CS, OS;
  // An edge's D in the model's eigen basis (the side below of its branch sums): D stays as loaded
  // while the node is an edge, so it is worked out once.
  TAlignedDoubles Down;
  std::vector<std::int32_t> DownS;
  bool DownOK = false;
  // An edge that is a leaf: its side, whose few distinct state vectors (groups) D repeats.
  const TMLNodeSide* Leaf = nullptr;
  double SE() const { return std::sqrt(std::fabs(vb)); }
};

namespace {
// Patterns per call of the row kernels.
constexpr int kRowChunk = 64;

int RescaleIfSmall(double* Block, std::size_t N, double Best) {
  return Best < LikelihoodScaleThreshold && Best > 0 ? RescaleBlock(Block, N, Best) : 0;
}

// Out := A .* B through the branch of PT per pattern (ChildBlock; B null is ones, without PT a
// plain product), scale counts AS (+ BS) plus the rescaling steps. Transform: TransformBlock with
// the basis matrix PT instead.
template <bool Transform = false>
void SidesOf(int S, int R, int Patterns, const double* PT, const double* A, const std::int32_t* AS, const double* B,
             const std::int32_t* BS, double* Out, std::int32_t* OutS) {
  const std::size_t block = static_cast<std::size_t>(R) * S;
  const double* b = B ? B : LikelihoodOnes;
  const std::size_t bStride = B ? static_cast<std::size_t>(S) : 0, bPattern = B ? block : 0;
  double best[kRowChunk];
  for (int p0 = 0; p0 < Patterns; p0 += kRowChunk) {
    const int n = std::min(kRowChunk, Patterns - p0);
    const std::size_t off = static_cast<std::size_t>(p0) * block;
    if constexpr (Transform)
      mlkernel::TransformRows(S, R, static_cast<std::size_t>(n), PT, A + off, static_cast<std::size_t>(S), block,
                              b + (B ? off : 0), bStride, bPattern, Out + off, best);
    else
      mlkernel::ChildRows(S, R, static_cast<std::size_t>(n), PT, A + off, static_cast<std::size_t>(S), block,
                          b + (B ? off : 0), bStride, bPattern, Out + off, best);
    for (int i = 0; i < n; ++i) {
      const std::size_t pp = static_cast<std::size_t>(p0 + i);
      OutS[pp] = AS[pp] + (BS ? BS[pp] : 0) + RescaleIfSmall(Out + pp * block, block, best[i]);
    }
  }
}
}  // namespace

TMLTreeSearchOnNodeThread::TMLTreeSearchOnNodeThread(TMLTreeSearchThread& MainThread, int ThreadIndex_)
    : ThreadIndex(ThreadIndex_), FMain(MainThread) {}

TMLTreeSearchOnNodeThread::~TMLTreeSearchOnNodeThread() = default;

void TMLTreeSearchOnNodeThread::Initialize(std::unique_ptr<TGammaRateVariationModel> ModelCopy) {
  SwapList.clear();
  Model = std::move(ModelCopy);
  SearchLevel = FMain.SearchLevelSetting();
  BLensFilter = FMain.BLensFilterSetting();
  // Interchanges (the searches by interchanges and every search's closing rounds) fit a
  // regraft's lengths finely; longer walks keep the search's tolerance, which keeps them cheap.
  deltaL = SearchLevel <= 1 ? FMain.WindowDeltaLSetting() : FMain.DeltaLSetting();
  MaxIter = FMain.MaxIterSetting();
  RegraftsTried = 0;
  FPatterns = Tree->NoOfPatterns();
  if (static_cast<int>(FIdentity.size()) != FPatterns) {
    FIdentity.resize(static_cast<std::size_t>(FPatterns));
    for (int p = 0; p < FPatterns; ++p) FIdentity[static_cast<std::size_t>(p)] = p;
  }
  // A window below the root walks two steps further (its first two reach no new tree).
  const std::size_t positions = static_cast<std::size_t>(2 * SearchLevel + 6);
  const int R = Model->NoOfRates, S = Model->NoOfStates;
  const std::size_t doubles = static_cast<std::size_t>(FPatterns) * R * S;
  const bool fits = FLocal.size() == positions && FLocal[0]->Mat.NoOfRates == R && FLocal[0]->Mat.NoOfStates == S &&
                    FLocal[0]->D.size() == doubles;
  if (!fits) {
    FLocal.clear();
    FWinNode.assign(positions, nullptr);
    for (std::size_t i = 0; i < positions; ++i) {
      auto l = std::make_unique<TLocal>(R, S);
      for (TAlignedDoubles* v : {&l->D, &l->C, &l->O, &l->Down}) v->Resize(doubles);
      for (auto* s : {&l->DS, &l->CS, &l->OS, &l->DownS}) s->assign(static_cast<std::size_t>(FPatterns), 0);
      FLocal.push_back(std::move(l));
    }
    FA.Resize(doubles);
    FAS.assign(static_cast<std::size_t>(FPatterns), 0);
    FSums.reset();
  }
  for (auto& l : FLocal) {
    l->MatBLen = -1;
    l->DownOK = false;
  }
  PrepareEigenBasis();
}

// The model's eigen system for the pass, and the matrices that carry a branch's two sides into
// its basis (the side above with the frequencies), as the whole tree's branch sums use them.
void TMLTreeSearchOnNodeThread::PrepareEigenBasis() {
  const int R = Model->NoOfRates, S = Model->NoOfStates;
  const std::size_t SS = static_cast<std::size_t>(S) * S, block = static_cast<std::size_t>(R) * S;
  if (!FSums) {
    FSums = std::make_unique<TBranchScratch>(R, S);
    FSums->Theta.Resize(static_cast<std::size_t>(FPatterns) * block);
    FSums->ThetaScale.assign(static_cast<std::size_t>(FPatterns), 0);
  }
  TBranchScratch& b = *FSums;
  b.EigenU.resize(SS);
  b.EigenW.resize(SS);
  b.Lambda.resize(static_cast<std::size_t>(S));
  b.ToBasisUp.resize(SS);
  b.ToBasisDown.resize(SS);
  if (!Model->GetEigenSystem(b.EigenU.data(), b.EigenW.data(), b.Lambda.data())) {
    FSums.reset();
    return;
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(S); ++i)
    for (std::size_t j = 0; j < static_cast<std::size_t>(S); ++j) {
      b.ToBasisUp[i * S + j] = Model->Freq[i] * b.EigenU[i * S + j];
      b.ToBasisDown[i * S + j] = b.EigenW[j * S + i];
    }
}

// Y's coefficients: per pattern and rate the side above (AboveL, at Y's parent) and Y's side below
// in the eigen basis, multiplied.
void TMLTreeSearchOnNodeThread::PrepareWindowSums(const double* AboveL, const std::int32_t* AboveS, TLocal& Y) {
  const int R = Model->NoOfRates, S = Model->NoOfStates;
  const std::size_t block = static_cast<std::size_t>(R) * S;
  TBranchScratch& b = *FSums;
  if (!Y.flag || !Y.DownOK) {
    SidesOf<true>(S, R, FPatterns, b.ToBasisDown.data(), Y.D.data(), Y.DS.data(), nullptr, nullptr, Y.Down.data(),
                  Y.DownS.data());
    Y.DownOK = Y.flag;
  }
  SidesOf<true>(S, R, FPatterns, b.ToBasisUp.data(), AboveL, AboveS, nullptr, nullptr, b.Theta.data(), b.ThetaScale.data());
  const double* down = Y.Down.data();
  double* theta = b.Theta.data();
  const std::size_t all = static_cast<std::size_t>(FPatterns) * block;
  for (std::size_t i = 0; i < all; ++i) theta[i] *= down[i];
  for (int p = 0; p < FPatterns; ++p) b.ThetaScale[static_cast<std::size_t>(p)] += Y.DownS[static_cast<std::size_t>(p)];
}

void TMLTreeSearchOnNodeThread::Search() {
  SwapList.clear();
  while (TMLTreeNode* node = FMain.GetNextNode()) {
    if (FMain.BeforeNode) FMain.BeforeNode(ThreadIndex, *node);
    const bool none = SearchOnNode(*node);
    FMain.ReportNodeDone(*node, none);
    if (ThreadIndex == 0 && FMain.SearchProgress(FMain.GetProgressPercent(), "Searching ML tree")) break;
  }
}

bool TMLTreeSearchOnNodeThread::FilterLets() const {
  return FPathVar < 1e-12 || FPathLen < BLensFilter * std::sqrt(FPathVar);
}

void TMLTreeSearchOnNodeThread::LoadEdge(TLocal& L, TMLTreeNode& Real, TLocal* Anc) {
  L.W = &Real;
  L.anc = Anc;
  L.des1 = L.des2 = nullptr;
  L.flag = true;
  L.blen = Real.blen;
  L.vb = Real.vb;
  L.Fixed = Real.FixedBLen;
  L.DownOK = false;
  L.Leaf = Real.IsOTU() ? &Real.Side[1] : nullptr;
  const int R = Model->NoOfRates, S = Model->NoOfStates;
  const std::size_t block = static_cast<std::size_t>(R) * S;
  double* d = L.D.data();
  if (Real.IsOTU()) {
    const TMLNodeSide& leaf = Real.Side[1];
    for (int p = 0; p < FPatterns; ++p) {
      const double* v = leaf.L.data() + static_cast<std::size_t>(leaf.Group[static_cast<std::size_t>(p)]) * S;
      for (int k = 0; k < R; ++k) std::copy(v, v + S, d + p * block + static_cast<std::size_t>(k) * S);
      L.DS[static_cast<std::size_t>(p)] = 0;
    }
    return;
  }
  const TMLNodeSide& a = Real.Side[1];
  const TMLNodeSide& b = Real.Side[2];
  for (int p = 0; p < FPatterns; ++p) {
    const std::size_t pp = static_cast<std::size_t>(p);
    const int ga = a.Group[pp], gb = b.Group[pp];
    double* o = d + pp * block;
    const double best = mlkernel::ChildBlock(S, R, nullptr, a.L.data() + ga * block, static_cast<std::size_t>(S),
                                             b.L.data() + gb * block, static_cast<std::size_t>(S), o);
    L.DS[pp] = a.Scale[static_cast<std::size_t>(ga)] + b.Scale[static_cast<std::size_t>(gb)] + RescaleBlock(o, block, best);
  }
}

// Position 0 made the real node Real, with Inner as its one window child.
TMLTreeSearchOnNodeThread::TLocal& TMLTreeSearchOnNodeThread::LinkTop(TMLTreeNode& Real, TLocal& Inner) {
  TLocal& top = *FLocal[0];
  FWinNode[0] = &Real;
  top.W = &Real;
  top.Leaf = nullptr;
  top.anc = nullptr;
  top.des1 = &Inner;
  top.des2 = nullptr;
  top.flag = false;
  Inner.anc = &top;
  return top;
}

// Everything outside Child's subtree, at its parent Real: the other child's side, times the root
// side when Real is not the root.
void TMLTreeSearchOnNodeThread::OutsideAt(const TMLTreeNode& Real, const TMLTreeNode& Child, double* Out,
                                          std::int32_t* OutS) {
  const int k = Real.des1 == &Child ? 2 : 1;
  const TMLNodeSide& other = Real.Side[k];
  const int R = Model->NoOfRates, S = Model->NoOfStates;
  const std::size_t block = static_cast<std::size_t>(R) * S;
  for (int p = 0; p < FPatterns; ++p) {
    const std::size_t pp = static_cast<std::size_t>(p);
    const int g = other.Group[pp];
    double* o = Out + pp * block;
    int scale = other.Scale[static_cast<std::size_t>(g)];
    double best;
    if (Real.anc) {
      const TMLNodeSide& up = Real.Side[0];
      const int gu = up.Group[pp];
      scale += up.Scale[static_cast<std::size_t>(gu)];
      best = mlkernel::ChildBlock(S, R, nullptr, other.L.data() + g * block, static_cast<std::size_t>(S),
                                  up.L.data() + gu * block, static_cast<std::size_t>(S), o);
    } else {
      best = mlkernel::ChildBlock(S, R, nullptr, other.L.data() + g * block, static_cast<std::size_t>(S), LikelihoodOnes, 0, o);
    }
    OutS[pp] = scale + RescaleBlock(o, block, best);
  }
}

// Position 0: the real node Real with Inner as its window child; its outside vector goes into O.
void TMLTreeSearchOnNodeThread::SetTop(TMLTreeNode& Real, TLocal& Inner) {
  TLocal& top = LinkTop(Real, Inner);
  OutsideAt(Real, *Inner.W, top.O.data(), top.OS.data());
}

// Position 0 above the root: nothing lies outside, so the outside vector is all ones.
void TMLTreeSearchOnNodeThread::SetVirtualTop(TMLTreeNode& Root, TLocal& Inner) {
  TLocal& top = LinkTop(Root, Inner);
  std::fill(top.O.data(), top.O.data() + top.O.size(), 1.0);
  std::fill(top.OS.begin(), top.OS.end(), 0);
}

void TMLTreeSearchOnNodeThread::KeepBase() {
  for (int j = 1; j <= 3; ++j) {
    const TLocal& l = *FLocal[static_cast<std::size_t>(j)];
    FBase[static_cast<std::size_t>(j)] = {l.blen, l.vb};
  }
}

bool TMLTreeSearchOnNodeThread::PrepareLocalTree(TMLTreeNode& N) {
  if (!N.anc) return false;
  TMLTreeNode& P = *N.anc;
  // S a child of the root: in the unrooted tree S hangs from N, and S moves into N's subtree.
  // Below a leaf there is nowhere to go.
  FAtRoot = P.anc == nullptr;
  FAbove = false;
  if (FAtRoot && N.IsOTU()) return false;
  TMLTreeNode& S = P.des1 == &N ? *P.des2 : *P.des1;
  FWinNode[1] = &P;
  FWinNode[2] = &S;
  FWinNode[3] = &N;
  TLocal& lp = *FLocal[1];
  lp.W = &P;
  lp.Leaf = nullptr;
  lp.flag = false;
  lp.blen = P.blen;
  lp.vb = P.vb;
  lp.Fixed = P.FixedBLen;
  LoadEdge(*FLocal[2], S, &lp);
  LoadEdge(*FLocal[3], N, &lp);
  KeepBase();
  if (P.des1 == &N) {
    lp.des1 = FLocal[3].get();
    lp.des2 = FLocal[2].get();
  } else {
    lp.des1 = FLocal[2].get();
    lp.des2 = FLocal[3].get();
  }
  if (FAtRoot) SetVirtualTop(P, lp);
  else SetTop(*P.anc, lp);
  FNoOfExpansions = 1;
  return true;
}

// The part of the tree above N (everything outside N's subtree) as the moved part U, so that it
// can go into N's subtree: a window rooted on N's branch as below the root, with U the root's
// one child (its vector N's outside at N's parent A, its branch all of N's) and N the other at
// length 0. N's node is what becomes U's new neighbour; A stands for U in the window's list.
bool TMLTreeSearchOnNodeThread::PrepareAboveTree(TMLTreeNode& N) {
  if (!N.anc || !N.anc->anc || N.IsOTU()) return false;
  TMLTreeNode& A = *N.anc;
  FAtRoot = true;
  FAbove = true;
  FWinNode[1] = &N;
  FWinNode[2] = &A;
  FWinNode[3] = &N;
  TLocal& lp = *FLocal[1];
  TLocal& u = *FLocal[2];
  lp.W = &N;
  lp.flag = false;
  lp.blen = 0;
  lp.vb = 0;
  lp.Fixed = true;
  u.W = &A;
  u.flag = true;
  u.des1 = u.des2 = nullptr;
  u.blen = N.blen;
  u.vb = N.vb;
  u.Fixed = N.FixedBLen;
  u.DownOK = false;
  u.Leaf = lp.Leaf = nullptr;
  OutsideAt(A, N, u.D.data(), u.DS.data());
  LoadEdge(*FLocal[3], N, &lp);
  FLocal[3]->blen = 0;
  FLocal[3]->vb = 0;
  lp.des1 = &u;
  lp.des2 = FLocal[3].get();
  u.anc = &lp;
  SetVirtualTop(A, lp);
  FNoOfExpansions = 1;
  KeepBase();
  return true;
}

bool TMLTreeSearchOnNodeThread::AddChildren(int i) {
  TMLTreeNode& w = *FWinNode[static_cast<std::size_t>(i)];
  if (w.IsOTU()) return false;
  const int k = ++FNoOfExpansions;
  FPathLen += w.blen;
  FPathVar += w.vb < 0 ? -w.vb : w.vb;
  TLocal& li = *FLocal[static_cast<std::size_t>(i)];
  TLocal& a = *FLocal[static_cast<std::size_t>(2 * k)];
  TLocal& b = *FLocal[static_cast<std::size_t>(2 * k + 1)];
  FWinNode[static_cast<std::size_t>(2 * k)] = w.des1;
  FWinNode[static_cast<std::size_t>(2 * k + 1)] = w.des2;
  LoadEdge(a, *w.des1, &li);
  LoadEdge(b, *w.des2, &li);
  li.des1 = &a;
  li.des2 = &b;
  li.flag = false;
  return true;
}

void TMLTreeSearchOnNodeThread::RemoveChildren(int i) {
  TMLTreeNode& w = *FWinNode[static_cast<std::size_t>(i)];
  TLocal& li = *FLocal[static_cast<std::size_t>(i)];
  LoadEdge(li, w, li.anc);
  FPathLen -= w.blen;
  FPathVar -= w.vb < 0 ? -w.vb : w.vb;
  --FNoOfExpansions;
}

bool TMLTreeSearchOnNodeThread::AddParent(int i) {
  TMLTreeNode& oldTop = *FWinNode[0];
  if (!oldTop.anc) return false;
  TMLTreeNode& w = *FWinNode[static_cast<std::size_t>(i)];
  const int k = ++FNoOfExpansions;
  FPathLen += w.blen;
  FPathVar += w.vb < 0 ? -w.vb : w.vb;
  TMLTreeNode& other = oldTop.des1 == &w ? *oldTop.des2 : *oldTop.des1;
  FWinNode[static_cast<std::size_t>(2 * k)] = &oldTop;
  FWinNode[static_cast<std::size_t>(2 * k + 1)] = &other;
  TLocal& li = *FLocal[static_cast<std::size_t>(i)];
  TLocal& t = *FLocal[static_cast<std::size_t>(2 * k)];
  TLocal& o = *FLocal[static_cast<std::size_t>(2 * k + 1)];
  t.W = &oldTop;
  t.Leaf = nullptr;
  t.flag = false;
  t.blen = oldTop.blen;
  t.vb = oldTop.vb;
  t.Fixed = oldTop.FixedBLen;
  LoadEdge(o, other, &t);
  li.anc = &t;
  if (oldTop.des1 == &w) {
    t.des1 = &li;
    t.des2 = &o;
  } else {
    t.des1 = &o;
    t.des2 = &li;
  }
  SetTop(*oldTop.anc, t);
  return true;
}

void TMLTreeSearchOnNodeThread::ResetLocalBLens() {
  for (int j = 1; j <= 2 * FNoOfExpansions + 1; ++j) {
    TLocal& l = *FLocal[static_cast<std::size_t>(j)];
    if (j <= 3) {
      l.blen = FBase[static_cast<std::size_t>(j)].BLen;
      l.vb = FBase[static_cast<std::size_t>(j)].Vb;
    } else {
      l.blen = FWinNode[static_cast<std::size_t>(j)]->blen;
      l.vb = FWinNode[static_cast<std::size_t>(j)]->vb;
    }
  }
}

bool TMLTreeSearchOnNodeThread::SearchOnNode(TMLTreeNode& N) {
  bool done = true;
  if (!PrepareLocalTree(N)) return true;
  FPathLen = N.blen;
  FPathVar = std::fabs(N.vb);
  if (FilterLets() && AddChildren(3)) {
    done = TryRegrafts() && done;
    done = SearchDown() && done;
    RemoveChildren(3);
  }
  TMLTreeNode& P = *N.anc;
  FPathLen = P.blen;
  FPathVar = std::fabs(P.vb);
  if (FilterLets() && AddParent(1)) done = SearchUp() && done;
  // Then the other side of N's branch: everything above N into N's subtree. The walk's path
  // starts below N.
  if (PrepareAboveTree(N)) {
    FPathLen = -N.blen;
    FPathVar = -std::fabs(N.vb);
    if (AddChildren(3)) {
      done = SearchDown() && done;
      RemoveChildren(3);
    }
  }
  return done;
}

bool TMLTreeSearchOnNodeThread::SearchDown() {
  const int k = FNoOfExpansions;
  if (k > WalkLimit()) return true;
  bool r = true;
  for (int i : {2 * k, 2 * k + 1}) {
    if (FilterLets() && AddChildren(i)) {
      r = TryRegrafts() && r;
      r = SearchDown() && r;
      RemoveChildren(i);
    }
  }
  return r;
}

bool TMLTreeSearchOnNodeThread::SearchUp() {
  const int k = FNoOfExpansions;
  if (k > SearchLevel) return true;
  bool r = true;
  if (k > 2) r = TryRegrafts() && r;
  if (FilterLets() && AddChildren(2 * k + 1)) {
    r = TryRegrafts() && r;
    r = SearchDown() && r;
    RemoveChildren(2 * k + 1);
  }
  if (FilterLets() && AddParent(2 * k)) r = SearchUp() && r;
  return r;
}

bool TMLTreeSearchOnNodeThread::TryRegrafts() {
  const int k = FNoOfExpansions;
  // Below the root, S on N's child branches leaves the unrooted tree as it is, and one step
  // further gives the interchanges that the windows of N's children try.
  if (FAtRoot && k < 4) return true;
  const double oldLnL = Tree->LogLikelihood;
  bool result = true;
  TLocal& p = *FLocal[1];
  TLocal& s = *FLocal[2];
  TLocal& n = *FLocal[3];
  TLocal& t1 = *FLocal[static_cast<std::size_t>(2 * k)];
  TLocal& t2 = *FLocal[static_cast<std::size_t>(2 * k + 1)];
  const double pLen = FBase[1].BLen, nLen = FBase[3].BLen, sLen = FBase[2].BLen;
  // N takes P's place and P N's length. Below the root N takes the root's place instead (its
  // branch, above the virtual top, counts for nothing), S the whole branch between S and N, and
  // P half the target's.
  auto place = [&](TLocal& t) {
    RemoveNode(s);
    InsertNode(p, s, t);
    if (FAtRoot) {
      n.blen = 0;
      n.Fixed = true;
      s.blen = sLen + nLen;
      p.blen = std::max(0.5 * t.blen, 0.01);
    } else {
      n.blen = pLen;
      p.blen = nLen;
    }
  };
  // S onto the branch of position 2k.
  const int kind = FAbove ? 3 : 1;
  place(t1);
  double lnL = Evaluate(oldLnL);
  if (lnL > oldLnL + deltaL) {
    AddSwapData(kind, 2 * k + 1, lnL - oldLnL);
    result = false;
  }
  // S onto the branch of position 2k+1; the other branches start where the first left them.
  t1.blen = FWinNode[static_cast<std::size_t>(2 * k)]->blen;
  t2.blen = FWinNode[static_cast<std::size_t>(2 * k + 1)]->blen;
  place(t2);
  lnL = Evaluate(oldLnL);
  if (lnL > oldLnL + deltaL) {
    AddSwapData(kind + 1, 2 * k + 1, lnL - oldLnL);
    result = false;
  }
  RemoveNode(s);
  InsertNode(p, s, n);
  ResetLocalBLens();
  n.Fixed = FAbove || FWinNode[3]->FixedBLen;
  return result;
}

void TMLTreeSearchOnNodeThread::UpdateMatrices(TLocal& L) {
  if (L.MatBLen == L.blen) return;
  Model->ComputeNodeProbMatrices(L.Mat, L.blen);
  L.MatBLen = L.blen;
}

// C := D through the branch at BLen (the matrices of L.Mat, which the caller made for BLen).
void TMLTreeSearchOnNodeThread::ComputeChildSide(TLocal& L, double BLen) {
  const int R = Model->NoOfRates, S = Model->NoOfStates;
  const double* pt = BLen < 1e-12 ? nullptr : L.Mat.ProbT.data();
  if (!L.flag || !L.Leaf) {
    SidesOf(S, R, FPatterns, pt, L.D.data(), L.DS.data(), nullptr, nullptr, L.C.data(), L.CS.data());
    return;
  }
  // A leaf: each distinct state vector once through the branch, then copied to its patterns
  // (the values a pattern's own product gives).
  const TMLNodeSide& leaf = *L.Leaf;
  const int groups = leaf.NoOfGroups();
  const std::size_t block = static_cast<std::size_t>(R) * S;
  if (FLeafC.size() < static_cast<std::size_t>(groups) * block) FLeafC.Resize(static_cast<std::size_t>(groups) * block);
  FLeafCS.resize(static_cast<std::size_t>(groups));
  double best[kRowChunk];
  for (int g0 = 0; g0 < groups; g0 += kRowChunk) {
    const int n = std::min(kRowChunk, groups - g0);
    const std::size_t off = static_cast<std::size_t>(g0) * block;
    mlkernel::ChildRows(S, R, static_cast<std::size_t>(n), pt, leaf.L.data() + static_cast<std::size_t>(g0) * S, 0,
                        static_cast<std::size_t>(S), LikelihoodOnes, 0, 0, FLeafC.data() + off, best);
    for (int i = 0; i < n; ++i)
      FLeafCS[static_cast<std::size_t>(g0 + i)] =
          RescaleIfSmall(FLeafC.data() + off + static_cast<std::size_t>(i) * block, block, best[i]);
  }
  double* c = L.C.data();
  for (int p = 0; p < FPatterns; ++p) {
    const std::size_t pp = static_cast<std::size_t>(p), g = static_cast<std::size_t>(leaf.Group[pp]);
    std::copy_n(FLeafC.data() + g * block, block, c + pp * block);
    L.CS[pp] = L.DS[pp] + FLeafCS[g];
  }
}

namespace {
// Out := A .* B per pattern, with the scale counts added.
void Multiply(int S, int R, int Patterns, const double* A, const std::int32_t* AS, const double* B,
              const std::int32_t* BS, double* Out, std::int32_t* OutS) {
  SidesOf(S, R, Patterns, nullptr, A, AS, B, BS, Out, OutS);
}
}  // namespace

double TMLTreeSearchOnNodeThread::ComputeLocalLnL() {
  // Children before parents over the window below the top.
  const int R = Model->NoOfRates, S = Model->NoOfStates;
  std::vector<TLocal*> order, stack{FLocal[0]->des1};
  while (!stack.empty()) {
    TLocal* x = stack.back();
    stack.pop_back();
    order.push_back(x);
    if (!x->flag) {
      stack.push_back(x->des1);
      stack.push_back(x->des2);
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    TLocal& x = **it;
    if (!x.flag)
      Multiply(S, R, FPatterns, x.des1->C.data(), x.des1->CS.data(), x.des2->C.data(), x.des2->CS.data(), x.D.data(),
               x.DS.data());
    UpdateMatrices(x);
    ComputeChildSide(x, x.blen);
  }
  TLocal& top = *FLocal[0];
  TLocal& inner = *top.des1;
  const TMLSideView a{FIdentity.data(), top.O.data(), top.OS.data()};
  const TMLSideView c{FIdentity.data(), inner.C.data(), inner.CS.data()};
  return Tree->SumSideViews(nullptr, a, c, *Model);
}

// One pass of Newton steps over the window below the top, children before parents. Every step
// evaluates with the vectors of the window as it stands, so LnL stays the window tree's value.
void TMLTreeSearchOnNodeThread::OptimizeLocalBLens(TLocal& Y, double& LnL) {
  const int R = Model->NoOfRates, S = Model->NoOfStates;
  TLocal& q = *Y.anc;
  // A: everything outside Y's subtree, at Y's parent (the top's outside vector itself). It stays
  // the same while Y's subtree is worked on, so the one scratch vector is filled again after it.
  const double* aL = q.O.data();
  const std::int32_t* aS = q.OS.data();
  auto fillA = [&] {
    if (!q.anc) return;
    TLocal& sib = q.des1 == &Y ? *q.des2 : *q.des1;
    Multiply(S, R, FPatterns, q.O.data(), q.OS.data(), sib.C.data(), sib.CS.data(), FA.data(), FAS.data());
    aL = FA.data();
    aS = FAS.data();
  };
  fillA();
  if (!Y.flag) {
    UpdateMatrices(Y);
    const double* pt = Y.blen < 1e-12 ? nullptr : Y.Mat.ProbT.data();
    SidesOf(S, R, FPatterns, pt, aL, aS, nullptr, nullptr, Y.O.data(), Y.OS.data());
    OptimizeLocalBLens(*Y.des1, LnL);
    OptimizeLocalBLens(*Y.des2, LnL);
    Multiply(S, R, FPatterns, Y.des1->C.data(), Y.des1->CS.data(), Y.des2->C.data(), Y.des2->CS.data(), Y.D.data(),
             Y.DS.data());
    fillA();
  }
  if (Y.Fixed) {
    UpdateMatrices(Y);
    ComputeChildSide(Y, Y.blen);
    return;
  }
  const TMLSideView a{FIdentity.data(), aL, aS};
  const TMLSideView c{FIdentity.data(), Y.C.data(), Y.CS.data()};
  // The probes from the branch's sums; the length the step leaves is evaluated in full, which
  // leaves Y's vectors matching it.
  if (FSums) PrepareWindowSums(aL, aS, Y);
  auto E = [&](double b, bool Final) {
    if (FSums && !Final) return Tree->BranchSumsLnL(*Model, b, *FSums);
    Model->ComputeNodeProbMatrices(Y.Mat, b);
    Y.MatBLen = b;
    ComputeChildSide(Y, b);
    return Tree->SumSideViews(nullptr, a, c, *Model);
  };
  const mlnewton::TNewtonResult r = mlnewton::NewtonBLenStep(Y.blen, Y.vb, LnL, 0.01, E, true);
  Y.blen = r.BLen;
  Y.vb = r.Vb;
  LnL = r.LnL;
}

double TMLTreeSearchOnNodeThread::Evaluate(double OldLnL) {
  ++RegraftsTried;
  TLocal& x = *FLocal[0]->des1;
  double lnL = ComputeLocalLnL();
  // A regraft is given up when two more passes at the last one's rate could not bring it level:
  // the passes' gains shrink fast, so one that far behind does not catch up, and most regrafts
  // are given up after a pass or two instead of converging below the tree.
  for (int j = 0;;) {
    const double prev = lnL;
    OptimizeLocalBLens(x, lnL);
    ++j;
    if (OldLnL - lnL > std::min(MaxIter - j, kCatchUpPasses) * (lnL - prev) || std::fabs(lnL - prev) < deltaL ||
        j >= MaxIter)
      break;
  }
  return lnL;
}

void TMLTreeSearchOnNodeThread::AddSwapData(int Kind, int Size, double Gain) {
  // The moved part is named by its window's positions 2 and 3 (the part above N: A and N).
  const int moved = FWinNode[2]->index, from = FWinNode[3]->index;
  for (std::size_t i = SwapList.size(); i-- > 0;)
    if (SwapList[i]->NodeIndex[2] == moved && SwapList[i]->NodeIndex[3] == from && SwapList[i]->Gain < Gain)
      SwapList.erase(SwapList.begin() + static_cast<std::ptrdiff_t>(i));
  auto c = std::make_unique<TSwapData>(Size);
  c->Kind = Kind;
  c->Gain = Gain;
  for (int j = 0; j <= Size; ++j) {
    const std::size_t jj = static_cast<std::size_t>(j);
    c->NodeIndex[jj] = FWinNode[jj]->index;
    if (j > 0) {
      c->BLen[jj] = FLocal[jj]->blen;
      c->SE[jj] = FLocal[jj]->SE();
    }
  }
  SwapList.push_back(std::move(c));
}

// ---------------------------------------------------------------------------------------------
// The coordinator

TMLTreeSearchThread::~TMLTreeSearchThread() {
  StopAndWait();
  StopWorkers();
}

bool TMLTreeSearchThread::Initialize() {
  BuildAnalyzer(nullptr);
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  if (!a.HasInitTree()) UpdateRunStatus("Status", "Making initial tree");
  a.CheckAbortFunc = [this](int p, const std::string& s) { return ReportSubProgress(p, s); };
  StoreAnalyzerInRunState();
  ApplySearchSettings();
  a.RuntimeProgress = ProgressDlg;
  return true;
}

void TMLTreeSearchThread::Search() {
  LastProgressTime = std::chrono::steady_clock::now();
  const TDetachGuard detach{*this};
  if (!MLTreeAnalyzer && !Initialize()) throw EOrvaError("Initialization of main ML search thread failed");
  if (!SearchAnalyzer()) IsCancelled = true;
}

bool TMLTreeSearchThread::SearchAnalyzer() {
  if (!MLTreeAnalyzer) throw EOrvaError("The likelihood tree search was started without its analyser.");
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  SavedCheckCancel = a.CheckCancel;
  a.CheckCancel = [this](int p, const std::string& s) { return SearchProgress(p, s); };
  // The analyser gets its own callback back on every way out.
  struct TRestore {
    TMLTreeSearchThread& T;
    ~TRestore() {
      T.MLTreeAnalyzer->CheckCancel = T.SavedCheckCancel;
    }
  } restore{*this};
  FStopped = false;
  FLastReport = {};
  IterationsRun = PassesRun = 0;
  AppliedPerIteration.clear();
  Fallbacks = Restores = 0;
  RegraftsTried = 0;
  SetReturnValue(1);
  try {
    RunSearch();
  } catch (const EOrvaError& e) {
    StopWorkers();
    if (!IsSilentAbort(e)) throw;
    FStopped = true;
  } catch (...) {
    StopWorkers();
    throw;
  }
  StopWorkers();
  if (FStopped) return false;
  SetReturnValue(0);
  return true;
}

bool TMLTreeSearchThread::SearchProgress(int Progress, const std::string& StatusText) {
  if (FStopped || Terminated()) {
    FStopped = true;
    return true;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - FLastReport < ReportInterval && Progress != 100) return false;
  FLastReport = now;
  if (SavedCheckCancel && SavedCheckCancel(Progress, StatusText)) FStopped = true;
  if (!SkipProgress && ProgressDlg) AnalyzerProgress(Progress, StatusText);
  if (Terminated()) FStopped = true;
  return FStopped;
}

void TMLTreeSearchThread::RunSearch() {
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  // The automatic start fits its distance tree and the parsimony tree and searches from the
  // better: with much missing data the distance tree can start far off. Replicates (site
  // weights) and given trees keep their one start.
  const bool twoStarts =
      !a.HasInitTree() && a.InitialTreeMethod == itmAutomatic && !a.GetModel()->SiteWeights && a.GetNoOfSeqs() >= 4;
  // A made start (not a given tree) with the automatic method: parsimony starts by random addition
  // join the search, also in replicates.
  const bool madeStart = !a.HasInitTree() && a.InitialTreeMethod == itmAutomatic;
  // For interchanges alone (the quick search, which goes on from one of them) the two starts are
  // fitted only as far as telling the likelier needs: the search moves every length, and the
  // final fit works the model and the lengths to deltaL. The rearrangements search both from
  // their full fits (a coarser fit there led one held-out set to a poorer optimum).
  struct TStartTolerance {
    TMLTreeAnalyzer& A;
    const double Own, ModelOwn;
    TStartTolerance(TMLTreeAnalyzer& Analyzer, bool Coarse)
        : A(Analyzer), Own(Analyzer.DeltaL()), ModelOwn(Analyzer.GetModel()->Tolerance) {
      if (Coarse && Own < kStartTolerance) Set(kStartTolerance, kStartTolerance);
    }
    ~TStartTolerance() { Set(Own, ModelOwn); }
    void Set(double Tree, double Model) const {
      A.SetDeltaL(Tree);
      A.GetModel()->Tolerance = Model;
      if (A.MLTree()) A.MLTree()->deltaL = Tree;
    }
  };
  std::optional<TStartTolerance> coarse(std::in_place, a, twoStarts && a.SearchLevel <= 1);
  if (!a.OptimizeInitialTree(!a.HasInitTree())) {
    FStopped = true;
    return;
  }
  FTree = a.MLTree();
  if (!FTree) throw EOrvaError("The likelihood tree search has no tree to start from.");
  TFittedStart other;
  if (twoStarts && !FitParsimonyStart(other)) {
    FStopped = true;
    return;
  }
  coarse.reset();
  const double startLnL = FTree->LogLikelihood;
  TakeSettings();
  FWindowDeltaL = std::min(FDeltaL, kWindowTolerance);
  NoOfThreads = std::max(1, a.GetNoOfThreads());
  const int n = FTree->NoOfOTUs;

  // The tree plus N windows must fit in the memory at hand.
  const std::int64_t window = static_cast<std::int64_t>(FTree->NoOfPatterns()) * FTree->Model->NoOfRates *
                              FTree->Model->NoOfStates * static_cast<std::int64_t>(sizeof(double)) *
                              (3 * (2 * FSearchLevel + 6) + 2);
  const std::int64_t need = FTree->GetMemorySize() + NoOfThreads * window;
  std::uint64_t avail = 0;
  if (GetAvailablePhysicalMemory(avail) && avail > 0 && static_cast<std::uint64_t>(need) > avail)
    throw EOrvaError("The likelihood tree search needs " + std::to_string(need / (1024 * 1024)) + " MB but only " +
                         std::to_string(avail / (1024 * 1024)) + " MB of memory are available.",
                     0, "EOutOfMemory");

  FSearchers.clear();
  for (int i = 0; i < NoOfThreads; ++i) {
    FSearchers.push_back(std::make_unique<TMLTreeSearchOnNodeThread>(*this, i));
    FSearchers.back()->Tree = FTree;
  }
  FNoSwap = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(2 * n - 1));

  if (SearchProgress(0, "Searching ML tree")) return;
  StartsSearched = 0;
  RandomStarts = PerturbationRounds = PerturbationGains = 0;
  if (!SearchFromStart()) return;
  ++StartsSearched;
  // The counters of the search from the first start stay those reported.
  const int firstIterations = IterationsRun;
  const std::vector<int> firstApplied = AppliedPerIteration;
  const std::int64_t firstRegrafts = RegraftsTried;
  if (other.Tree && !SearchFromOtherStart(other, startLnL)) return;
  // So do the candidates of the first start's last pass (the tests read them).
  std::vector<TSwapData> firstCandidates = std::move(LastCandidates);
  // The likeliest end so far, its model kept from here on; then more starts (made trees only) and
  // the perturbation rounds.
  std::vector<TPoolTree> pool;
  AddToPool(pool);
  {
    // The pool compares trees to within kRoundGain and the final fit refines the winner: the
    // stochastic part fits lengths only as far as that needs.
    const double own = a.DeltaL();
    coarse.emplace(a, false);
    if (own < kStochasticTolerance) coarse->Set(kStochasticTolerance, coarse->ModelOwn);
    if (madeStart && !SearchRandomStarts(pool)) return;
    if (!Perturb(pool)) return;
    coarse.reset();
  }
  LastCandidates = std::move(firstCandidates);
  PassesRun = IterationsRun;
  IterationsRun = firstIterations;
  AppliedPerIteration = firstApplied;
  RegraftsTried = firstRegrafts;
  StopWorkers();
  FLastReport = {};
  SearchProgress(100, "Searching ML tree");
  if (!FTree->Model->SiteWeights) {
    FLastReport = {};  // the new status is shown at once
    if (!FTree->Optimize([this](int p, const std::string& s) { return SearchProgress(p, s); }, "Optimizing final tree"))
      FStopped = true;
  }
  FTree->ComputeAllL0();
  if (FTree->Root && FTree->Root->des1 && FTree->Root->des2) FTree->Root->des1->SetSE(FTree->Root->des2->SE());
  FTree->UpdateSizeDepth();
}

// The parsimony tree fitted beside the fitted distance tree; the search goes on from the likelier
// (the parsimony tree when they tie) and Other receives the other one. False when stopped.
bool TMLTreeSearchThread::FitParsimonyStart(TFittedStart& Other) {
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  TFittedStart distance = CaptureStart();
  a.MakeInitialTree(itmMP);
  if (a.SearchLevel > 1) {
    if (!a.OptimizeInitialTree(false)) return false;
  } else {
    // Interchanges alone only tell the likelier start: the parsimony tree is fitted from the model
    // the distance tree's fit left, not from the model's own start again.
    a.MakeInitialBLens();
    if (a.CheckCancel && a.CheckCancel(0, "Optimizing initial tree")) return false;
    FTree->SetTreeData(*a.InitTree());
    FTree->Initialize(false);
    if (!FTree->Optimize(a.CheckCancel, "Optimizing initial tree")) return false;
  }
  if (FTree->LogLikelihood >= distance.LnL) {
    Other = std::move(distance);
    return true;
  }
  Other = CaptureStart();
  LoadStart(distance);
  return true;
}

TMLTreeSearchThread::TFittedStart TMLTreeSearchThread::CaptureStart() {
  TFittedStart s;
  s.Init = std::make_unique<TTreeData>(*MLTreeAnalyzer->InitTree());
  s.Tree = std::make_unique<TTreeData>(FTree->NoOfOTUs, true, true, false);
  FTree->GetTreeData(*s.Tree);
  s.Model = CopyModelFor(FTree->ModelCopier, *FTree->Model);
  s.LnL = FTree->LogLikelihood;
  return s;
}

void TMLTreeSearchThread::LoadStart(TFittedStart& Start) {
  MLTreeAnalyzer->SetInitTree(std::move(Start.Init));
  FTree->Model->Assign(*Start.Model);
  RestoreBackup(*Start.Tree);
}

// The search from the other fitted start, after the first: either start's local optimum can be
// the better one (with much missing data, or where a distance tree and a parsimony tree lead to
// different optima), so the likelier end is kept, the first on a tie. The second search reaches
// at most three steps (it is a second chance, not a second search of the same cost: on the
// held-out sets the shorter walk from the other start found what the longer one did), and it is
// given up from its second pass on when two more passes at its last pass's gain could not bring it
// level with the first end (on the held-out sets such a search never caught up). A second start
// that fits exactly as well as the first is taken for the same tree and not searched again.
bool TMLTreeSearchThread::SearchFromOtherStart(TFittedStart& Other, double FirstStartLnL) {
  if (std::fabs(Other.LnL - FirstStartLnL) <= 1e-12 * std::fabs(FirstStartLnL)) return true;
  TFittedStart found = CaptureStart();
  std::vector<TSwapData> candidates = std::move(LastCandidates);
  LoadStart(Other);
  if (!SearchFromStart(kSecondStartLevel, found.LnL)) return false;
  ++StartsSearched;
  if (!GaveUp && FTree->LogLikelihood > found.LnL) return true;
  LoadStart(found);
  LastCandidates = std::move(candidates);
  return true;
}

void TMLTreeSearchThread::TakeSettings() {
  const TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  FSearchLevel = a.SearchLevel < 1 ? 1 : a.SearchLevel;
  FBLensFilter = a.MLBLensFilter > 0 ? a.MLBLensFilter : 3.5;
  FDeltaL = a.DeltaL();
  FMaxIter = a.MaxIter();
}

// The passes of rearrangements and the interchange rounds from the analyser's fitted start;
// false when stopped.
bool TMLTreeSearchThread::SearchFromStart(int MaxLevel, double Goal) {
  const int n = FTree->NoOfOTUs;
  GaveUp = false;
  TakeSettings();
  FSearchLevel = std::min(FSearchLevel, MaxLevel);
  // A new start has its own root: the progress counts its nodes afresh.
  for (int i = 0; i < 2 * n - 1; ++i) FNoSwap[static_cast<std::size_t>(i)] = false;
  FNoSwapCount = 0;
  double lastGain = 0;
  for (int count = 0;;) {
    if (FStopped) return false;
    const double oldLnL = FTree->LogLikelihood;
    if (!RunPassAndApply()) return false;
    RegraftsTried = FPassRegrafts;
    const int applied = AppliedLast;
    AppliedPerIteration.push_back(applied);
    ++count;
    ++IterationsRun;
    const double gain = FTree->LogLikelihood - oldLnL;
    lastGain = gain;
    // A search that two more passes at this one's gain could not bring level with Goal ends here.
    if (count >= 2 && Goal - FTree->LogLikelihood > kCatchUpPasses * gain) {
      GaveUp = true;
      return true;
    }
    if (applied == 0 || std::fabs(gain) < std::max(FDeltaL, kPassTolerance) || count >= FMaxIter) break;
  }
  // A last pass that was already a round of unfiltered interchanges and changed nothing (or gained
  // less than the passes' tolerance) is what the first round's pass would find again on the same
  // tree: that round starts with the whole tree's lengths.
  bool unchanged = (AppliedLast == 0 || std::fabs(lastGain) < kPassTolerance) && FSearchLevel == 1 &&
                   FBLensFilter >= kUnfiltered;
  // Then interchanges around every internal branch, unfiltered, each round followed by every
  // branch length optimised on the whole tree, while the rounds gain: lengths that settle only
  // on the whole tree can make interchanges pay that no window saw. A round that loses is undone.
  std::vector<TSwapData> rearranged = std::move(LastCandidates);
  FSearchLevel = 1;
  FBLensFilter = kUnfiltered;
  NNIRounds = 0;
  for (int round = 0; round < kMaxNNIRounds; ++round) {
    TTreeData backup(n, true, true, false);
    FTree->GetTreeData(backup);
    const double before = FTree->LogLikelihood;
    if (!unchanged && !RunPassAndApply()) return false;
    unchanged = false;
    FTree->OptimizeBLens([this](int p, const std::string& s) { return SearchProgress(p, s); }, GetProgressPercent(),
                         "Searching ML tree");
    if (FStopped) return false;
    ++NNIRounds;
    if (FTree->LogLikelihood < before) {
      RestoreBackup(backup);
      break;
    }
    if (FTree->LogLikelihood - before <= FDeltaL) break;
  }
  LastCandidates = std::move(rearranged);
  return true;
}

bool TMLTreeSearchThread::RunPassAndApply() {
  RootOnLeaf();
  FTree->ComputeAllL0();
  StartPass();
  RunPass();
  if (FFailure) std::rethrow_exception(FFailure);
  if (FStopped) return false;
  AppliedLast = ApplySwaps();
  return true;
}

// With the root on a leaf's branch no walk needs to cross it (beyond it lies only that leaf,
// whose branch and the root's other child's are one branch of the unrooted tree), and the leaf
// moves as the root's child. The likelihood does not change.
void TMLTreeSearchThread::RootOnLeaf() {
  const TMLTreeNode& r = *FTree->Root;
  if (r.des1->IsOTU() || r.des2->IsOTU()) return;
  const int n = FTree->NoOfOTUs;
  std::vector<char> outgroup(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    TMLTreeNode& x = *FTree->Node[static_cast<std::size_t>(i)];
    outgroup[static_cast<std::size_t>(i)] = x.IsOutgroupMember;
    x.IsOutgroupMember = i == 0;
  }
  FTree->RootOnOutgroup();
  for (int i = 0; i < n; ++i) FTree->Node[static_cast<std::size_t>(i)]->IsOutgroupMember = outgroup[static_cast<std::size_t>(i)];
  FTree->Initialize(false);
}

void TMLTreeSearchThread::StartPass() {
  // Every searcher's model copy is made here, the same way, so all evaluate alike.
  for (auto& s : FSearchers) s->Initialize(CopyModelFor(FTree->ModelCopier, *FTree->Model));
  FNextNode = 0;
  FAbort = false;
  if (NoOfThreads > 1 && FWorkers.empty()) {
    std::lock_guard<std::mutex> g(FMutex);
    FQuit = false;
    FDoneCount = NoOfThreads - 1;
    for (int i = 1; i < NoOfThreads; ++i) FWorkers.emplace_back([this, i, g = FGeneration] { WorkerLoop(i, g); });
  }
}

void TMLTreeSearchThread::RunPass() {
  if (NoOfThreads > 1) {
    std::lock_guard<std::mutex> g(FMutex);
    FDoneCount = 0;
    ++FGeneration;
  }
  FWake.notify_all();
  try {
    FSearchers[0]->Search();
  } catch (...) {
    std::lock_guard<std::mutex> g(FMutex);
    if (!FFailure) FFailure = std::current_exception();
    FAbort = true;
  }
  if (FStopped) FAbort = true;
  if (NoOfThreads > 1) {
    std::unique_lock<std::mutex> g(FMutex);
    FDoneChanged.wait(g, [&] { return FDoneCount >= NoOfThreads - 1; });
  }
  FPassRegrafts = 0;
  for (auto& s : FSearchers) FPassRegrafts += s->RegraftsTried;
}

void TMLTreeSearchThread::WorkerLoop(int Index, int Seen) {
  int seen = Seen;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(FMutex);
      FWake.wait(g, [&] { return FQuit || FGeneration != seen; });
      if (FQuit) return;
      seen = FGeneration;
    }
    try {
      FSearchers[static_cast<std::size_t>(Index)]->Search();
    } catch (...) {
      std::lock_guard<std::mutex> g(FMutex);
      if (!FFailure) FFailure = std::current_exception();
      FAbort = true;
    }
    {
      std::lock_guard<std::mutex> g(FMutex);
      ++FDoneCount;
    }
    FDoneChanged.notify_all();
  }
}

void TMLTreeSearchThread::StopWorkers() {
  {
    std::lock_guard<std::mutex> g(FMutex);
    FQuit = true;
    FAbort = true;
  }
  FWake.notify_all();
  for (std::thread& t : FWorkers)
    if (t.joinable()) t.join();
  FWorkers.clear();
}

TMLTreeNode* TMLTreeSearchThread::GetNextNode() {
  if (FAbort.load()) return nullptr;
  const int last = 2 * FTree->NoOfOTUs - 2;
  for (;;) {
    const int i = FNextNode.fetch_add(1);
    if (i > last) return nullptr;
    TMLTreeNode* x = FTree->Node[static_cast<std::size_t>(i)].get();
    if (x == FTree->Root) continue;
    return x;
  }
}

void TMLTreeSearchThread::ReportNodeDone(TMLTreeNode& Node, bool NoSwapFound) {
  // A leaf below the root, around which nothing is searched, keeps what it had.
  if (!Node.anc || (!Node.anc->anc && Node.IsOTU())) return;
  const bool was = FNoSwap[static_cast<std::size_t>(Node.index)].exchange(NoSwapFound);
  if (was != NoSwapFound) FNoSwapCount.fetch_add(NoSwapFound ? 1 : -1);
}

int TMLTreeSearchThread::GetProgressPercent() const {
  const int n = FTree ? FTree->NoOfOTUs : 0;
  if (n < 3) return 0;
  return static_cast<int>(100LL * FNoSwapCount.load() / (2 * n - 2));
}

int TMLTreeSearchThread::ApplySwaps() {
  std::vector<std::unique_ptr<TSwapData>> merged;
  for (auto& s : FSearchers) {
    for (auto& c : s->SwapList) merged.push_back(std::move(c));
    s->SwapList.clear();
  }
  for (int i = 0; i < 2 * FTree->NoOfOTUs - 1; ++i)
    FTree->Node[static_cast<std::size_t>(i)]->NoSwapFound = FNoSwap[static_cast<std::size_t>(i)].load();
  return ApplyCandidateList(*FTree, merged);
}

int TMLTreeSearchThread::ApplyCandidateList(TMLTree& Tree, std::vector<std::unique_ptr<TSwapData>>& List) {
  FTree = &Tree;
  LastCandidates.clear();
  if (List.empty()) return 0;
  std::sort(List.begin(), List.end(),
            [](const std::unique_ptr<TSwapData>& x, const std::unique_ptr<TSwapData>& y) { return CompareSwapData(*x, *y) < 0; });
  for (const auto& c : List) LastCandidates.push_back(*c);
  return ApplyCompatibleSwaps(List);
}

void TMLTreeSearchThread::Recompute() {
  FTree->UpdateDirtySiteConfig();
  FTree->UpdateDirtyL(*FTree->Root);
  FTree->LogLikelihood = FTree->SumLogLikelihood();
  FTree->UpdateSizeDepth();
}

void TMLTreeSearchThread::RestoreBackup(const TTreeData& Backup) {
  FTree->SetTreeData(Backup);
  FTree->Initialize(false);
}

int TMLTreeSearchThread::ApplyCompatibleSwaps(std::vector<std::unique_ptr<TSwapData>>& Merged) {
  const int n = FTree->NoOfOTUs;
  TTreeData backup(n, true, true, false);
  FTree->GetTreeData(backup);
  const double oldLnL = FTree->LogLikelihood;
  auto allUnchanged = [&] {
    for (int i = 0; i < 2 * n - 1; ++i) FTree->Node[static_cast<std::size_t>(i)]->flag = true;
  };
  allUnchanged();
  int count = 0;
  for (auto& c : Merged) {
    c->Applied = TryApplySwap(*c);
    if (c->Applied) ++count;
  }
  for (auto& c : Merged)
    if (c->Applied) MarkPathToRoot(*c);
  Recompute();
  if (FTree->LogLikelihood < oldLnL) {
    ++Fallbacks;
    // The candidates alone, in their order, until one raises the log likelihood: a better tree
    // is never given up because another candidate spoiled it.
    count = 0;
    for (auto& c : Merged) c->Applied = false;
    for (std::size_t i = 0; i < Merged.size() && count == 0; ++i) {
      RestoreBackup(backup);
      allUnchanged();
      TryApplySwap(*Merged[i]);
      MarkPathToRoot(*Merged[i]);
      Recompute();
      if (FTree->LogLikelihood > oldLnL) {
        Merged[i]->Applied = true;
        count = 1;
      } else {
        ++Restores;
      }
    }
    // None is better alone: the tree stays as it was.
    if (count == 0) RestoreBackup(backup);
  }
  return count;
}

bool TMLTreeSearchThread::TryApplySwap(const TSwapData& C) {
  std::vector<TMLTreeNode*> nodes(static_cast<std::size_t>(C.Size) + 1);
  for (int j = 0; j <= C.Size; ++j) {
    nodes[static_cast<std::size_t>(j)] = FTree->Node[static_cast<std::size_t>(C.NodeIndex[static_cast<std::size_t>(j)])].get();
    if (j > 0 && !nodes[static_cast<std::size_t>(j)]->flag) return false;
  }
  if (C.Above()) {
    ApplyAboveSwap(C, nodes);
    return true;
  }
  TMLTreeNode& target = *nodes[static_cast<std::size_t>(C.Kind == 1 ? C.Size - 1 : C.Size)];
  if (!nodes[1]->anc) {
    // S below the root moves into N's subtree. The window made N the root; here the root node
    // stays the root and N's node object becomes the new parent of S and the target, so the
    // root keeps its index. N's children become the root's.
    TMLTreeNode& root = *nodes[1];
    TMLTreeNode& s = *nodes[2];
    TMLTreeNode& n = *nodes[3];
    root.des1 = n.des1;
    root.des2 = n.des2;
    root.des1->anc = root.des2->anc = &root;
    InsertNode(n, s, target);
    for (int j = 1; j <= C.Size; ++j) {
      TMLTreeNode& x = *nodes[static_cast<std::size_t>(j)];
      // The window's P is what N's node object now is; the root has no branch.
      const std::size_t from = static_cast<std::size_t>(j == 3 ? 1 : j);
      if (j != 1) {
        x.blen = C.BLen[from];
        x.SetSE(C.SE[from]);
        FTree->InitNodeProb(x);
      }
      x.flag = false;
    }
    return true;
  }
  RemoveNode(*nodes[2]);
  InsertNode(*nodes[1], *nodes[2], target);
  for (int j = 1; j <= C.Size; ++j) {
    TMLTreeNode& x = *nodes[static_cast<std::size_t>(j)];
    x.blen = C.BLen[static_cast<std::size_t>(j)];
    x.SetSE(C.SE[static_cast<std::size_t>(j)]);
    FTree->InitNodeProb(x);
    x.flag = false;
  }
  return true;
}

// The part above N goes onto the target's branch: N's node becomes the part's new neighbour,
// with the target and the target's parent as children; the path from there up to N turns over
// (each node on it becomes the child of the one below it), and N's other child hangs where N
// was, on the branch that joins N's two old branches.
void TMLTreeSearchThread::ApplyAboveSwap(const TSwapData& C, const std::vector<TMLTreeNode*>& Nodes) {
  TMLTreeNode& n = *Nodes[1];
  TMLTreeNode& t = *Nodes[static_cast<std::size_t>(C.Kind == 3 ? C.Size - 1 : C.Size)];
  struct TLen {
    double BLen, SE;
  };
  // The window's lengths by node; each is the branch above its node as the window stood.
  auto window = [&](const TMLTreeNode* x) {
    for (int j = 4; j <= C.Size; ++j)
      if (Nodes[static_cast<std::size_t>(j)] == x) return TLen{C.BLen[static_cast<std::size_t>(j)], C.SE[static_cast<std::size_t>(j)]};
    throw EOrvaError("A candidate of the likelihood search does not hold its own path.");
  };
  std::vector<TMLTreeNode*> path;  // the target's parent first, N's child last
  for (TMLTreeNode* x = t.anc; x != &n; x = x->anc) path.push_back(x);
  if (path.empty()) throw EOrvaError("A candidate of the likelihood search does not hold its own path.");
  TMLTreeNode* v1 = path.back();
  TMLTreeNode* other = n.des1 == v1 ? n.des2 : n.des1;
  std::vector<std::pair<TMLTreeNode*, TLen>> lens;
  for (int j = 4; j <= C.Size; ++j)
    lens.emplace_back(Nodes[static_cast<std::size_t>(j)], TLen{C.BLen[static_cast<std::size_t>(j)], C.SE[static_cast<std::size_t>(j)]});
  auto set = [&](TMLTreeNode* x, TLen l) {
    for (auto& e : lens)
      if (e.first == x) e.second = l;
  };
  const TLen a = window(v1), b = window(other);
  set(other, {a.BLen + b.BLen, std::sqrt(a.SE * a.SE + b.SE * b.SE)});
  set(path.front(), {C.BLen[1], C.SE[1]});
  for (std::size_t i = 1; i < path.size(); ++i) set(path[i], window(path[i - 1]));
  // Turn the path over, from N's end.
  TMLTreeNode* below = other;
  for (std::size_t i = path.size(); i-- > 0;) {
    TMLTreeNode& x = *path[i];
    TMLTreeNode* child = i == 0 ? &t : path[i - 1];
    if (x.des1 == child) x.des1 = below;
    else x.des2 = below;
    below->anc = &x;
    below = &x;
  }
  n.des1 = below;
  n.des2 = &t;
  below->anc = &n;
  t.anc = &n;
  lens.emplace_back(&n, TLen{C.BLen[2], C.SE[2]});
  for (auto& [x, l] : lens) {
    x->blen = l.BLen;
    x->SetSE(l.SE);
    FTree->InitNodeProb(*x);
    x->flag = false;
  }
}

void TMLTreeSearchThread::MarkPathToRoot(const TSwapData& C) {
  for (TMLTreeNode* x = FTree->Node[static_cast<std::size_t>(C.NodeIndex[0])].get(); x; x = x->anc) {
    if (!x->flag) break;
    x->flag = false;
  }
}

}  // namespace orva
