/*
 * Computes parsimony statistics of one fixed bifurcating tree, site by site, with each set of
 * states held as bits of an integer. SetTreeData checks the tree and fixes the visiting order;
 * PrepareSite then loads one site, DownPass counts its changes, and UpPass, which needs the down
 * sets, finds the states possible at each node. Tree length and the indices need only the down
 * pass, while ancestral states and average branch lengths need both. The site arrays are members
 * overwritten for each site, so one object can work on only one site at a time.
 */
#include "engines/parsimony/MComputeParsimInfo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/EOrvaError.h"
#include "core/MRuntimeProgress.h"

namespace orva {

namespace {
// Three decimals with an exponent: 25000 becomes 2.500e+04.
std::string Sci(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3e", v);
  return buf;
}
}  // namespace

TComputeParsimInfo::TComputeParsimInfo() = default;
TComputeParsimInfo::~TComputeParsimInfo() = default;

void TComputeParsimInfo::SetIsNucData(bool Value) {
  FIsNucData = Value;
  FNoOfStates = Value ? 4 : 20;
}

// Taxa are nodes 0 to FN - 1, entry i of the node array is node FN + i, and the last node is the
// root. Four taxa give internal nodes 4 to 6 with root 6, the numbering that all results indexed
// by node use.
void TComputeParsimInfo::SetTreeData(const TTreeData& Tree) {
  FN = Tree.NoOfOTUs();
  const int nodes = 2 * FN - 1;
  FChildren.assign(static_cast<std::size_t>(nodes), {-1, -1});
  auto internal = Tree.NodeArray();
  for (int i = 0; i < FN - 1; ++i) {
    const int a = internal[static_cast<std::size_t>(i)].des1, b = internal[static_cast<std::size_t>(i)].des2;
    if (a < 0 || a >= nodes || b < 0 || b >= nodes) throw EOrvaError("The tree is not a bifurcating tree of its taxa.");
    FChildren[static_cast<std::size_t>(FN + i)] = {a, b};
  }
  // Children before parents, from the root of the tree.
  FPostOrder.clear();
  std::vector<char> seen(static_cast<std::size_t>(nodes), 0);
  auto visit = [&](auto&& self, int x) -> void {
    if (x < FN) return;
    // Marking a node before going down also ends the recursion on a cycle. The count after the
    // walk catches the opposite case, internal nodes that the root does not reach.
    if (seen[static_cast<std::size_t>(x)]++) throw EOrvaError("The tree is not a bifurcating tree of its taxa.");
    self(self, FChildren[static_cast<std::size_t>(x)][0]);
    self(self, FChildren[static_cast<std::size_t>(x)][1]);
    FPostOrder.push_back(x);
  };
  visit(visit, 2 * FN - 2);
  if (static_cast<int>(FPostOrder.size()) != FN - 1) throw EOrvaError("The tree is not a bifurcating tree of its taxa.");
  for (auto* v : {&FLeaf, &FDown, &FUp, &FFinal}) v->assign(static_cast<std::size_t>(nodes), 0);
  FLeaf.resize(static_cast<std::size_t>(FN));
}

void TComputeParsimInfo::CheckReady() const {
  if (!FSeqs || FN < 3 || static_cast<int>(FSeqs->size()) != FN)
    throw EOrvaError("The parsimony statistics need a tree and one state array per taxon of the tree.");
  for (const auto& s : *FSeqs)
    if (static_cast<int>(s.size()) < NoOfSites) throw EOrvaError("A state array is shorter than the number of sites.");
}

// A code without a valid state becomes the set of all states. Intersecting with that set returns
// the other operand, so a missing taxon never adds a change.
std::uint32_t TComputeParsimInfo::Masked(std::uint32_t Code) const {
  const std::uint32_t c = Code & All();
  return c == 0 ? All() : c;
}

// A site is constant when exactly one state is common to all taxa, even if some are ambiguous:
// codes 1, 3 and missing share 1. Codes 3 and 3 share two states, so that site goes through
// DownPass, which finds length 0. A site where every taxon is missing is not valid.
void TComputeParsimInfo::PrepareSite(int Site) {
  CurrentSite = Site;
  std::uint32_t shared = All();
  bool any = false;
  for (int t = 0; t < FN; ++t) {
    const std::uint32_t c = Masked((*FSeqs)[static_cast<std::size_t>(t)][static_cast<std::size_t>(Site)]);
    FLeaf[static_cast<std::size_t>(t)] = c;
    shared &= c;
    any = any || c != All();
  }
  FIsConstant = any && std::popcount(shared) == 1;
  FIsValid = any;
  FSiteLength = 0;
}

// Fitch's rule: a node takes the states its children share, or their union at the cost of one
// change. For ((1,2),(1,4)) the inner sets are 3 and 5 with one change each, the root gets 1, and
// the length is 2.
int TComputeParsimInfo::DownPass() {
  FSiteLength = 0;
  for (int t = 0; t < FN; ++t) FDown[static_cast<std::size_t>(t)] = FFinal[static_cast<std::size_t>(t)] = FLeaf[static_cast<std::size_t>(t)];
  for (int x : FPostOrder) {
    const auto [a, b] = FChildren[static_cast<std::size_t>(x)];
    const std::uint32_t da = FDown[static_cast<std::size_t>(a)], db = FDown[static_cast<std::size_t>(b)];
    std::uint32_t d = da & db;
    if (!d) {
      d = da | db;
      ++FSiteLength;
    }
    FDown[static_cast<std::size_t>(x)] = d;
  }
  return FSiteLength;
}

// FUp describes the tree on the far side of the branch above a node: the parent's up set joined
// with the sibling's down set by the same intersect-or-union rule. The root has no far side and
// starts from its own down set.
void TComputeParsimInfo::UpPass() {
  const int root = 2 * FN - 2;
  FUp[static_cast<std::size_t>(root)] = FDown[static_cast<std::size_t>(root)];
  // Reversed post-order puts parents first, so FUp of x is set before it is read here.
  for (auto it = FPostOrder.rbegin(); it != FPostOrder.rend(); ++it) {
    const int x = *it;
    const auto [a, b] = FChildren[static_cast<std::size_t>(x)];
    const std::uint32_t u = FUp[static_cast<std::size_t>(x)];
    const std::uint32_t da = FDown[static_cast<std::size_t>(a)], db = FDown[static_cast<std::size_t>(b)];
    FUp[static_cast<std::size_t>(a)] = (u & db) ? (u & db) : (u | db);
    FUp[static_cast<std::size_t>(b)] = (u & da) ? (u & da) : (u | da);
    // Three sets meet at a node. It takes the states found in all three, else those in at least
    // two, else those in any: 1, 3 and 2 give 3, while 1, 2 and 4 give 7.
    std::uint32_t f = u & da & db;
    if (!f) f = (da & db) | (u & (da | db));
    if (!f) f = u | da | db;
    FFinal[static_cast<std::size_t>(x)] = f;
  }
  for (int t = 0; t < FN; ++t) FFinal[static_cast<std::size_t>(t)] = FLeaf[static_cast<std::size_t>(t)];
}

// Returns -1 for a site without data, which ComputeTreeLength counts as 0.
int TComputeParsimInfo::SiteLength(int Site) {
  CheckReady();
  PrepareSite(Site);
  if (!FIsValid) return -1;
  if (FIsConstant) return 0;
  return DownPass();
}

int TComputeParsimInfo::ComputeTreeLength() {
  CheckReady();
  auto wait = WaitWindow ? WaitWindow("Parsimony Analysis", "Computing tree length...") : nullptr;
  int total = 0;
  for (int s = 0; s < NoOfSites; ++s) total += std::max(0, SiteLength(s));
  return total;
}

// S is the number of changes on this tree, M the fewest possible and G the most that a tree can
// need. With unambiguous counts of 3, 2 and 1, M is 2, G is 6 - 3 = 3, and the site is informative
// because two states occur at least twice.
TComputeParsimInfo::TSiteSteps TComputeParsimInfo::SiteIndexSteps(int Site) {
  CheckReady();
  if (FNoOfStates != 4 && FNoOfStates != 20) throw EOrvaError("Unanticipated number of states");
  TSiteSteps r;
  PrepareSite(Site);
  if (!FIsValid || FIsConstant) return r;
  // Ambiguous taxa count as missing for the indices.
  std::array<int, 20> count{};
  int singles = 0;
  for (int t = 0; t < FN; ++t) {
    // The reference changes FLeaf itself, so the DownPass below also sees ambiguous taxa as
    // missing, and S can be smaller than SiteLength for the same site.
    std::uint32_t& c = FLeaf[static_cast<std::size_t>(t)];
    if (std::popcount(c) != 1) {
      c = All();
      continue;
    }
    ++singles;
    ++count[static_cast<std::size_t>(std::countr_zero(c))];
  }
  r.S = DownPass();
  if (r.S <= 0) return r;
  int distinct = 0, most = 0, repeated = 0;
  for (int c : count) {
    distinct += c > 0;
    most = std::max(most, c);
    repeated += c >= 2;
  }
  r.M = std::max(0, distinct - 1);
  r.G = singles - most;
  r.Used = true;
  r.Informative = repeated >= 2;
  return r;
}

// The ratios are taken from sums over the sites, not averaged per site. Sums of S = 10, M = 6 and
// G = 14 give CI 0.6, RI 4 / 8 = 0.5 and RC 0.3. When G equals M, RI and RC stay 0.
void TComputeParsimInfo::ComputeIndices(double& CI, double& RI, double& RC, double& CIInfo, double& RIInfo,
                                        double& RCInfo) {
  CI = RI = RC = CIInfo = RIInfo = RCInfo = 0;
  auto wait = WaitWindow ? WaitWindow("Parsimony Analysis", "Computing tree indices...") : nullptr;
  long long S = 0, M = 0, G = 0, Si = 0, Mi = 0, Gi = 0;
  for (int s = 0; s < NoOfSites; ++s) {
    const TSiteSteps x = SiteIndexSteps(s);
    if (!x.Used) continue;
    S += x.S;
    M += x.M;
    G += x.G;
    if (x.Informative) {
      Si += x.S;
      Mi += x.M;
      Gi += x.G;
    }
  }
  // Without a positive length the ratios are undefined: they stay 0.
  auto fill = [](long long s, long long m, long long g, double& ci, double& ri, double& rc) {
    if (s <= 0) return;
    ci = static_cast<double>(m) / static_cast<double>(s);
    if (g > m) ri = static_cast<double>(g - s) / static_cast<double>(g - m);
    rc = ri * ci;
  };
  fill(S, M, G, CI, RI, RC);
  fill(Si, Mi, Gi, CIInfo, RIInfo, RCInfo);
}

// States is indexed by node, taxa included, and stays all zero for a site without data.
void TComputeParsimInfo::ComputeAncStates(int Site, std::vector<std::uint32_t>& States) {
  CheckReady();
  States.assign(static_cast<std::size_t>(2 * FN - 1), 0);
  PrepareSite(Site);
  if (!FIsValid) return;
  if (FIsConstant) {
    // Every node holds the one state all taxa share (the first taxon's code unless that is
    // ambiguous or missing).
    std::uint32_t shared = All();
    for (int t = 0; t < FN; ++t) shared &= FLeaf[static_cast<std::size_t>(t)];
    std::fill(States.begin(), States.end(), shared);
    return;
  }
  DownPass();
  UpPass();
  std::copy(FFinal.begin(), FFinal.end(), States.begin());
}

// Tries the combinations of the states in FFinal depth first and adds up, per branch, the changes
// of the shortest ones; DownPass and UpPass must have run for the site. False means that the user
// gave up the whole calculation.
bool TComputeParsimInfo::EnumerateSite(TRuntimeProgress& Window) {
  const int root = 2 * FN - 2;
  const int c1 = FChildren[static_cast<std::size_t>(root)][0], c2 = FChildren[static_cast<std::size_t>(root)][1];
  // Nodes top-down with the node each is compared with: the parent, or for the root's second
  // child its first child (the root takes that state). Each node's candidate states.
  struct TStep {
    int Node, Ref;
    std::vector<std::uint32_t> States;
    int Branch;  // where a change against Ref is counted
  };
  std::vector<TStep> steps;
  auto candidates = [&](int x) {
    std::vector<std::uint32_t> list;
    const std::uint32_t f = FFinal[static_cast<std::size_t>(x)];
    if (x < FN && f == All()) {
      list.push_back(0);  // missing: no change on its branch
    } else {
      // Splits the set into single bits, lowest first: 6 gives 2 and 4.
      for (std::uint32_t bits = f; bits; bits &= bits - 1) list.push_back(bits & (~bits + 1));
    }
    return list;
  };
  steps.push_back({c1, -1, candidates(c1), c1});
  // The root's two branches count as one: a change between c1 and c2 is charged to c1, and the
  // entry of c2 stays 0.
  steps.push_back({c2, c1, candidates(c2), c1});
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Node is copied because push_back may move the vector's elements. The list grows while it is
    // read, so parents come before their children.
    const int x = steps[i].Node;
    if (x < FN) continue;
    for (int c : FChildren[static_cast<std::size_t>(x)]) steps.push_back({c, x, candidates(c), c});
  }
  const int nodes = 2 * FN - 1;
  std::vector<std::uint32_t> state(static_cast<std::size_t>(nodes), 0);
  std::vector<char> change(static_cast<std::size_t>(nodes), 0);
  std::vector<int> where(static_cast<std::size_t>(nodes), -1);
  FSiteChanges.assign(static_cast<std::size_t>(nodes), 0.0);
  FNoOfPaths = 0;
  int best = -1;
  long long explored = 0, shownAt = 0;
  int displayStep = 1000;
  bool askAgain = true, abortAll = false, siteDone = false;
  auto lastShown = std::chrono::steady_clock::now();

  auto afterPath = [&]() {
    ++explored;
    ++PathsExplored;
    if (explored - shownAt >= displayStep) {
      shownAt = explored;
      const auto now = std::chrono::steady_clock::now();
      if (std::chrono::duration_cast<std::chrono::milliseconds>(now - lastShown).count() > displayStep) {
        Window.UpdateRunStatusInfo("Paths Explored(current site)", Sci(static_cast<double>(explored)));
        Window.UpdateRunStatusInfo("Equivocal Paths Found(current site)", Sci(FNoOfPaths));
        if (explored > 100000) displayStep = std::min(5000, displayStep * 2);
        lastShown = now;
      }
    }
    // The limit is asked about, not enforced: counting starts again at 0, and without a prompt the
    // walk simply goes on. OK continues with the new limit, while Abort ends only this site and
    // keeps the paths found so far. A changed limit carries over to later sites, but askAgain
    // starts afresh for each.
    if (askAgain && explored >= MaxPathsPerSite) {
      Window.UpdateRunStatusInfo("Paths Explored(current site)", Sci(static_cast<double>(explored)));
      explored = shownAt = 0;
      if (PathsPrompt) {
        const TEvoPathsAnswer a = PathsPrompt(MaxPathsPerSite);
        if (a.Result == mrOk || a.Result == mrAbort) {
          MaxPathsPerSite = std::max(1, a.MaxPaths);
          Window.UpdateRunStatusInfo("Max Paths to Explore(per site)", Sci(MaxPathsPerSite));
        }
        if (a.Result == mrOk) askAgain = a.AskAgain;
        if (a.Result == mrAbort) siteDone = true;
      }
    }
    if (explored % 1000 == 0) {
      Window.ProcessMessages();
      if (Window.GetStopExecution()) {
        Window.Hide();
        if (AskYesNo("Do you want to abort calculation of average branch lengths?")) {
          abortAll = true;
        } else {
          Window.SetStopExecution(false);
          Window.Show();
        }
      }
    }
  };
  auto walk = [&](auto&& self, std::size_t i, int length) -> void {
    if (abortAll || siteDone) return;
    if (i == steps.size()) {
      // A shorter reconstruction makes the sums so far worthless, so they are cleared. Combining
      // possible states freely does not always give a shortest path.
      if (best < 0 || length < best) {
        std::fill(FSiteChanges.begin(), FSiteChanges.end(), 0.0);
        best = length;
        FNoOfPaths = 0;
      }
      if (length == best) {
        for (int j = 0; j < nodes; ++j) FSiteChanges[static_cast<std::size_t>(j)] += change[static_cast<std::size_t>(j)];
        ++FNoOfPaths;
      }
      afterPath();
      return;
    }
    const TStep& st = steps[i];
    for (std::uint32_t s : st.States) {
      const std::uint32_t ref = st.Ref < 0 ? 0 : state[static_cast<std::size_t>(st.Ref)];
      const bool differs = s != 0 && ref != 0 && s != ref;
      const int l = length + (differs ? 1 : 0);
      // A partial reconstruction already longer than the shortest one cannot become shortest.
      if (best >= 0 && l > best) {
        // Cut branches count as explored too, so the limit and the stop check also work during
        // long stretches without a complete path.
        afterPath();
        if (abortAll || siteDone) return;
        continue;
      }
      // Nothing is undone on return, since deeper steps overwrite their entries before these are
      // read again.
      state[static_cast<std::size_t>(st.Node)] = s;
      if (st.Ref >= 0) change[static_cast<std::size_t>(st.Branch)] = differs ? 1 : 0;
      self(self, i + 1, l);
      if (abortAll || siteDone) return;
    }
  };
  walk(walk, 0, 0);
  return !abortAll;
}

void TComputeParsimInfo::ComputeAvgBranchLengths(std::vector<double>& BLens) {
  CheckReady();
  if (FNoOfStates != 4 && FNoOfStates != 20) throw EOrvaError("Unable to handle the number of states");
  std::unique_ptr<TRuntimeProgress> own;
  TRuntimeProgress* window = ProgressWindow;
  if (!window) {
    own = std::make_unique<TRuntimeProgress>();
    window = own.get();
  }
  window->SetCaption("Maximum Parsimony Analysis");
  window->FitStatusNameColumn("Equivocal Paths Found(current site)  ");
  window->AddRunStatusInfo("Status", "Computing average branch lengths");
  // The prompt may have changed the limit in an earlier run, so each run begins from the initial
  // value.
  MaxPathsPerSite = std::max(1, InitialMaxPathsPerSite);
  window->AddRunStatusInfo("Current Site ", "1");
  window->AddRunStatusInfo("Max Paths to Explore(per site)", Sci(MaxPathsPerSite));
  window->AddRunStatusInfo("Paths Explored(current site)", "0");
  window->AddRunStatusInfo("Equivocal Paths Found(current site)", "0");
  window->SetPercentDone(0);
  window->Show();
  const int nodes = 2 * FN - 1;
  std::vector<double> avg(static_cast<std::size_t>(nodes), 0.0);
  CompletedSites = 0;
  PathsExplored = 0;
  auto only = [](int i) {
    MessageDlg("Only estimates from the first " + std::to_string(i) + " sites will be used", mtInformation, {mbOK});
  };
  for (int i = 0; i < NoOfSites; ++i) {
    window->ProcessMessages();
    if (window->GetStopExecution()) {
      if (AskYesNo("Do you want to cancel calculation of average branch lengths?")) {
        only(i);
        break;
      }
      window->SetStopExecution(false);
      window->Show();
    }
    window->UpdateRunStatusInfo("Current Site ", std::to_string(i + 1));
    PrepareSite(i);
    if (FIsValid && !FIsConstant) {
      DownPass();
      UpPass();
      // The site given up midway adds nothing to the averages; the i sites before it stand.
      if (!EnumerateSite(*window)) {
        window->Hide();
        only(i);
        break;
      }
      // Every shortest path weighs the same: a branch that changes in 3 of 4 paths gains 0.75 at
      // this site. The results are therefore steps summed over sites, not divided by their number.
      if (FNoOfPaths > 0)
        for (int j = 0; j < nodes; ++j) avg[static_cast<std::size_t>(j)] += FSiteChanges[static_cast<std::size_t>(j)] / FNoOfPaths;
    }
    CompletedSites = i + 1;
    if (i % 5 == 0 && NoOfSites > 0) window->SetPercentDone(static_cast<int>(std::trunc(100.0 * i / NoOfSites)));
  }
  // The last node is the root, which has no branch above it, so four taxa give six lengths.
  BLens.assign(avg.begin(), avg.begin() + (nodes - 1));
  window->Hide();
}

}  // namespace orva
