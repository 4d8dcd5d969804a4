/*
 * Builds the guide tree and derives the aligner's inputs from it. ClustalNJTree joins the
 * sequences into a TTreeData; the TClustalGuideTree constructor turns that into parent-linked
 * nodes, moves the root through ReRoot, Balance and InsertRoot, then fills LeafCount, which
 * SequenceWeights divides by. Leaves keep indices 0 to FN - 1 throughout, so a leaf index is a
 * sequence index, while an internal index may come to hold another node. ClustalTreeSimilarities
 * finally writes the path lengths back over the distance matrix as percentages.
 */
#include "engines/alignment/MClustalGuideTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"

namespace orva {

TClustalGuideTree::TClustalGuideTree(const TTreeData& tree) : FN(tree.NoOfOTUs()) {
  const int n = FN;
  if (n < 2) throw EOrvaError("A guide tree needs at least two sequences.");
  FNodes.assign(static_cast<std::size_t>(2 * n), TGuideTreeNode{});
  for (int i = 0; i < n; ++i) N(i).IsLeaf = true;
  const auto nodes = tree.NodeArray();
  // Internal node k lives at index n + k, so with n = 3 the leaves are 0 to 2 and the internal
  // nodes 3 and 4. Parent links are filled from the child lists, and a node still without one
  // afterwards becomes the root.
  for (int k = 0; k < n - 1; ++k) {
    const int p = n + k;
    const int kids[2] = {nodes[static_cast<std::size_t>(k)].des1, nodes[static_cast<std::size_t>(k)].des2};
    for (int c = 0; c < 2; ++c) {
      const int child = kids[c];
      if (child < 0 || child >= 2 * n - 1 || child == p) throw EOrvaError("The guide tree is not a binary tree of the sequences.");
      (c == 0 ? N(p).Left : N(p).Right) = child;
      N(child).Parent = p;
      N(child).Dist = tree.isBLen() ? tree.BLen(child) : 0.0;
    }
  }
  FNodes.resize(static_cast<std::size_t>(2 * n - 1));
  for (int i = 0; i < 2 * n - 1; ++i)
    if (N(i).Parent < 0) FRoot = i;
  // The leaf counts must wait for the re-rooting, which changes what lies below a node. Two leaves
  // have a single join between them, so their root stays.
  if (n != 2) ReRoot();
  for (auto& node : FNodes) node.LeafCount = 0;
  for (int i = 0; i < n; ++i)
    for (int p = i; p >= 0; p = N(p).Parent) ++N(p).LeafCount;
}

bool TClustalGuideTree::Below(int node, int ancestor) const {
  for (int p = node; p >= 0; p = Node(p).Parent)
    if (p == ancestor) return true;
  return false;
}

double TClustalGuideTree::PathUpTo(int leaf, int ancestor) const {
  double d = 0;
  for (int p = leaf; p != ancestor && p >= 0; p = Node(p).Parent) d += Node(p).Dist;
  return d;
}

// Treats the branch above p as a place for the root. Leaves below p (or p itself) are the right
// side, the others the left, and left distances include p's own branch. The result, mean left
// minus mean right, is twice the height above p at which both means agree: 0.5 and 0.3 give 0.2, a
// root 0.1 above p.
double TClustalGuideTree::Balance(int p, double& depth) const {
  // Distances from p up its path, p's own branch included.
  std::vector<int> path;
  std::vector<double> upTo;
  double acc = 0;
  for (int q = p; q >= 0; q = Node(q).Parent) {
    path.push_back(q);
    acc += Node(q).Dist;
    upTo.push_back(acc);
  }
  double leftSum = 0, rightSum = 0;
  int numLeft = 0, numRight = 0;
  depth = 0;
  for (int leaf = 0; leaf < FN; ++leaf) {
    double dist = 0;
    bool right = leaf == p;
    std::size_t n = 0;
    if (!right) {
      int q = leaf;
      bool found = false;
      // The climb stops at the first node on p's path, found at index n. For a left leaf the rest
      // of the way to p is upTo[n - 1], which ends just below that meeting point.
      while (!found && Node(q).Parent >= 0) {
        const int parent = Node(q).Parent;
        for (std::size_t k = 0; k < path.size(); ++k)
          if (path[k] == parent) {
            found = true;
            n = k;
          }
        dist += Node(q).Dist;
        q = parent;
      }
      right = q == p;
    }
    if (right) {
      rightSum += dist;
      ++numRight;
    } else {
      leftSum += dist + (n > 0 ? upTo[n - 1] : 0.0);
      ++numLeft;
    }
    // The upTo part is left out, so depth is the longest climb from a leaf to p's path, not to p.
    depth = std::max(depth, dist);
  }
  if (numLeft == 0 || numRight == 0) return 0.0;
  return leftSum / numLeft - rightSum / numRight;
}

// Accepts the branches whose balance point falls inside them, that is a balance of 0 or one
// between 0 and twice the branch. Among those the smallest depth wins, and the strict comparison
// keeps the earliest in pre-order.
void TClustalGuideTree::ReRoot() {
  int choice = FRoot;
  double bestDepth = 1.0, bestBalance = 0.0;
  bool first = true;
  // The branches in the order ClustalW 2.1 reads its tree file (pre-order, left first), so that
  // equal depths fall alike; the zero branch that holds the first two of a three-way root is not
  // one of its branches.
  std::vector<int> order;
  std::function<void(int)> walk = [&](int p) {
    order.push_back(p);
    if (!Node(p).IsLeaf) {
      walk(Node(p).Left);
      walk(Node(p).Right);
    }
  };
  walk(FRoot);
  const int joint = Node(FRoot).Left;
  const bool threeWay = joint >= 0 && !Node(joint).IsLeaf && Node(joint).Dist == 0.0;
  for (int p : order) {
    if (Node(p).Parent < 0 || (threeWay && p == joint)) continue;
    double depth = 0;
    const double balance = Balance(p, depth);
    if (balance == 0 || (balance > 0 && balance < 2 * Node(p).Dist)) {
      if (first || depth < bestDepth) {
        first = false;
        choice = p;
        bestDepth = depth;
        bestBalance = balance;
      }
    }
  }
  // With no branch accepted, the root is placed between the old root's two children. Left 0.1 and
  // right 0.5 give a balance of 0.6, so the right child keeps 0.3 and the left one grows to 0.3.
  if (choice == FRoot) {
    bestBalance = Node(Node(FRoot).Left).Dist + Node(Node(FRoot).Right).Dist;
    choice = Node(FRoot).Right;
  }
  InsertRoot(choice, bestBalance);
}

// Splits the branch above c with a new root and turns the links between there and the old root
// around. A branch of 0.4 with balance 0.2 leaves 0.1 on c and 0.3 on the other side; a negative
// branch goes whole to c.
void TClustalGuideTree::InsertRoot(int c, double balance) {
  const int newRoot = static_cast<int>(FNodes.size());
  FNodes.push_back(TGuideTreeNode{});
  const int t = N(c).Parent;
  double prevDist = N(t).Dist;
  N(c).Parent = newRoot;
  const double old = N(c).Dist;
  N(c).Dist = std::clamp(balance / 2, 0.0, std::max(0.0, old));
  if (N(c).Dist > old) N(c).Dist = old;
  N(t).Dist = old - N(c).Dist;
  N(newRoot).Left = t;
  N(newRoot).Right = c;
  if (N(t).Left == c)
    N(t).Left = N(t).Parent;
  else
    N(t).Right = N(t).Parent;
  int prev = t;
  int q = N(t).Parent;
  N(t).Parent = newRoot;
  // Going up to the old root, the slot that held prev takes q's former parent as a child. A length
  // is stored at the lower end of its branch, and that end changes here, so the lengths shift
  // along by one node through prevDist.
  while (q >= 0) {
    const bool viaLeft = N(q).Left == prev;
    int& slot = viaLeft ? N(q).Left : N(q).Right;
    slot = N(q).Parent;
    N(q).Parent = prev;
    std::swap(N(q).Dist, prevDist);
    prev = q;
    q = slot;
  }
  // prev is the old root, left with one child: the child takes its place.
  const int oldRoot = prev;
  const int child = N(oldRoot).Left >= 0 ? N(oldRoot).Left : N(oldRoot).Right;
  const int up = N(oldRoot).Parent;
  N(child).Dist += N(oldRoot).Dist;
  N(child).Parent = up;
  if (N(up).Left == oldRoot)
    N(up).Left = child;
  else
    N(up).Right = child;
  // Drop the old root's record by moving the new root into its slot.
  const int last = newRoot;
  // Reusing the old root's slot keeps the node count at 2 x FN - 1. The children still point to
  // the last index, so their parent links must follow the move.
  if (oldRoot != last) {
    N(oldRoot) = N(last);
    for (int k : {N(oldRoot).Left, N(oldRoot).Right})
      if (k >= 0) N(k).Parent = oldRoot;
  }
  FNodes.pop_back();
  FRoot = oldRoot;
  N(FRoot).Parent = -1;
  N(FRoot).Dist = 0.0;
}

// A branch is shared equally by the leaves below it, and a leaf adds up its shares on the way to
// the root. Sums of 0.3 and 0.1 become 30 and 10, then 750 and 250. If the total truncates to 0,
// equal weights avoid a division by zero.
std::vector<int> TClustalGuideTree::SequenceWeights() const {
  std::vector<int> w(static_cast<std::size_t>(FN), 0);
  long long sum = 0;
  for (int i = 0; i < FN; ++i) {
    double acc = 0;
    for (int p = i; Node(p).Parent >= 0; p = Node(p).Parent) acc += Node(p).Dist / Node(p).LeafCount;
    w[static_cast<std::size_t>(i)] = static_cast<int>(acc * 100.0);
    sum += w[static_cast<std::size_t>(i)];
  }
  if (sum == 0) {
    std::fill(w.begin(), w.end(), 1);
    sum = FN;
  }
  for (int& x : w) x = std::max(1, static_cast<int>(x * kClustalWeightScale / sum));
  return w;
}

// The first ancestor of i that also lies above j is where their paths meet. For i = j that is the
// leaf itself, and the distance is 0.
double TClustalGuideTree::LeafDistance(int i, int j) const {
  for (int a = i; a >= 0; a = Node(a).Parent)
    if (Below(j, a)) return PathUpTo(i, a) + PathUpTo(j, a);
  return 0.0;
}

std::string TClustalGuideTree::ToNewick(const std::vector<std::string>& names, int decimals) const {
  std::string out;
  std::function<void(int)> write = [&](int p) {
    const TGuideTreeNode& node = Node(p);
    if (node.IsLeaf) {
      out += names[static_cast<std::size_t>(p)];
    } else {
      out += '(';
      write(node.Left);
      out += ',';
      write(node.Right);
      out += ')';
    }
    if (p != FRoot) out += ':' + FormatFixed(node.Dist, decimals);
  };
  write(FRoot);
  out += ';';
  return out;
}

std::unique_ptr<TTreeData> ClustalNJTree(const PDistanceMatrix& D, int n) {
  if (n < 2) throw EOrvaError("A guide tree needs at least two sequences.");
  auto tree = std::make_unique<TTreeData>(n, true, false, false);
  auto nodes = tree->NodeArray();
  if (n == 2) {
    nodes[0] = TInternalNode{0, 1};
    tree->SetBLen(0, 0.5 * D[0][1]);
    tree->SetBLen(1, 0.5 * D[0][1]);
    return tree;
  }
  const auto un = static_cast<std::size_t>(n);
  // The working matrix (symmetric, dead rows and columns 0), each slot's tree node and the mean
  // depth of the cluster it holds.
  std::vector<double> t(un * un, 0.0);
  auto T = [&](int i, int j) -> double& { return t[static_cast<std::size_t>(i) * un + static_cast<std::size_t>(j)]; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) T(i, j) = i == j ? 0.0 : D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  std::vector<char> dead(un, 0);
  std::vector<double> av(un, 0.0), colSum(un, 0.0);
  std::vector<int> node(un);
  for (int i = 0; i < n; ++i) node[static_cast<std::size_t>(i)] = i;
  // ClustalW 2.1 writes the tree with 5 decimals and aligns on the tree it reads back: the weights
  // are truncations of sums of these lengths, so they are taken as written.
  auto tiny = [](double b) {
    if (std::fabs(b) < 1e-4) return 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.5f", b);
    return std::strtod(text, nullptr);
  };
  int next = n;
  double live = n;
  for (int step = 0; step < n - 3; ++step) {
    // The sums in the order ClustalW adds them, so that equal sums of branch lengths stay equal
    // and the first pair in column order wins.
    double sumd = 0.0;
    for (int j = 1; j < n; ++j)
      for (int i = 0; i < j; ++i) sumd += T(i, j);
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int i = 0; i < n; ++i) s += T(i, j);
      colSum[static_cast<std::size_t>(j)] = s;
    }
    const double fn2 = live - 2.0;
    double tmin = 99999.0;
    int mini = -1, minj = -1;
    for (int jj = 1; jj < n; ++jj) {
      if (dead[static_cast<std::size_t>(jj)]) continue;
      const double djq = colSum[static_cast<std::size_t>(jj)];
      for (int ii = 0; ii < jj; ++ii) {
        if (dead[static_cast<std::size_t>(ii)]) continue;
        const double dij = T(ii, jj);
        // d2r is the distance of the pair to the other clusters and dr what remains among those.
        // With the pair's own distance they give the total branch length of the tree if ii and jj
        // were joined now, the value to minimise.
        const double d2r = colSum[static_cast<std::size_t>(ii)] + djq - 2.0 * dij;
        const double dr = sumd - dij - d2r;
        const double total = (d2r + fn2 * dij + dr * 2.0) / (2.0 * fn2);
        if (total < tmin) {
          tmin = total;
          mini = ii;
          minj = jj;
        }
      }
    }
    if (mini < 0) throw EOrvaError("The guide tree cannot be built from these distances.");
    const auto ui = static_cast<std::size_t>(mini), uj = static_cast<std::size_t>(minj);
    const double dmin = T(mini, minj);
    // dio and djo are the mean distances to the other clusters. With dmin 0.4 and means 0.6 and
    // 0.5, bi is 0.25 and bj 0.15. The matrix holds averages down to the leaves, so the depth
    // already inside a joined cluster (av) is taken off.
    const double dio = (colSum[ui] - dmin) / fn2, djo = (colSum[uj] - dmin) / fn2;
    double bi = (dmin + dio - djo) * 0.5;
    double bj = dmin - bi;
    bi -= av[ui];
    bj -= av[uj];
    nodes[static_cast<std::size_t>(next - n)] = TInternalNode{node[ui], node[uj]};
    tree->SetBLen(node[ui], tiny(bi));
    tree->SetBLen(node[uj], tiny(bj));
    node[ui] = next++;
    av[ui] = dmin * 0.5;
    live -= 1.0;
    for (int j = 0; j < n; ++j) {
      if (dead[static_cast<std::size_t>(j)] || j == mini || j == minj) continue;
      const double da = (T(mini, j) + T(minj, j)) * 0.5;
      T(mini, j) = T(j, mini) = da;
    }
    // The joined cluster goes on in slot mini. Zeroing the other slot takes it out of sumd and the
    // column sums, which do not look at dead.
    for (int j = 0; j < n; ++j) T(minj, j) = T(j, minj) = 0.0;
    dead[uj] = 1;
  }
  int rest[3], k = 0;
  for (int i = 0; i < n && k < 3; ++i)
    if (!dead[static_cast<std::size_t>(i)]) rest[k++] = i;
  const int a = rest[0], b = rest[1], c = rest[2];
  const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b), uc = static_cast<std::size_t>(c);
  const double dab = T(a, b), dac = T(a, c), dbc = T(b, c);
  // The three lengths follow from the three distances: 0.3, 0.5 and 0.4 for ab, ac and bc give
  // 0.2, 0.1 and 0.3, before the cluster depths are taken off. The zero branch set below is what
  // ReRoot recognises as a three-way root.
  const double ba = tiny((dab + dac - dbc) * 0.5 - av[ua]);
  const double bb = tiny((dab + dbc - dac) * 0.5 - av[ub]);
  const double bc = tiny((dac + dbc - dab) * 0.5 - av[uc]);
  nodes[static_cast<std::size_t>(next - n)] = TInternalNode{node[ua], node[ub]};
  tree->SetBLen(node[ua], ba);
  tree->SetBLen(node[ub], bb);
  const int ab = next++;
  nodes[static_cast<std::size_t>(next - n)] = TInternalNode{ab, node[uc]};
  tree->SetBLen(ab, 0.0);
  tree->SetBLen(node[uc], bc);
  return tree;
}

// A tree distance of 0.25 becomes 75; the clamp keeps results between 0 and 99. The divergence
// test uses the distance before it is clamped.
bool ClustalTreeSimilarities(const TClustalGuideTree& tree, PDistanceMatrix& D) {
  const int n = tree.NumLeaves();
  bool divergent = false;
  for (int i = 0; i < n; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    D[ui][ui] = 0.0;
    for (int j = 0; j < i; ++j) {
      double d = tree.LeafDistance(j, i);
      if (d < 0.01) d = 0.01;
      if (d > 1.0) {
        if (d > 1.1) divergent = true;
        d = 1.0;
      }
      const auto uj = static_cast<std::size_t>(j);
      D[ui][uj] = D[uj][ui] = 100.0 - 100.0 * d;
    }
  }
  return divergent;
}

}  // namespace orva
