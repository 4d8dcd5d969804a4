/*
 * Computes the log likelihood of a rooted binary tree over aligned sequences by pruning, with
 * repeated work shared. Alignment columns are collapsed into weighted patterns, and for each
 * direction at a node the patterns that look alike from there form a group with one likelihood
 * vector. Side[1] and Side[2] of a node describe its two subtrees and are filled children first;
 * Side[0] describes the rest of the tree and is filled from the root down. Setting a tree clears
 * Initialized, and Initialize then rebuilds patterns, groups, transition matrices and vectors in
 * that order.
 */
#include "engines/likelihood/MLTree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "core/EOrvaError.h"
#include "core/MSystemInfo.h"
#include "engines/likelihood/MLKernels.h"
#include "tree/MTreeData.h"

namespace orva {

// ---------------------------------------------------------------------------------------------
// Aligned blocks

TAlignedDoubles::~TAlignedDoubles() { Release(); }

// Copying goes through the assignment, which allocates its own block, so two arrays never free the
// same storage.
TAlignedDoubles::TAlignedDoubles(const TAlignedDoubles& Other) { *this = Other; }

TAlignedDoubles& TAlignedDoubles::operator=(const TAlignedDoubles& Other) {
  if (this == &Other) return *this;
  // Resize drops the old contents, and the copy below rewrites the block in full. An empty source
  // leaves this array empty with no storage.
  Resize(Other.FSize);
  if (FSize) std::memcpy(FData, Other.FData, FSize * sizeof(double));
  return *this;
}

void TAlignedDoubles::Resize(std::size_t Count) {
  // A block of the same size is kept with its old values; otherwise the contents are lost and the
  // new doubles are uninitialised, so callers must fill them.
  if (Count == FSize && FData) return;
  Release();
  if (Count == 0) return;
  // aligned_alloc wants a size that is a multiple of the alignment: 5 doubles are 40 bytes and
  // take 64, 9 doubles are 72 bytes and take 128.
  const std::size_t bytes = (Count * sizeof(double) + 63) / 64 * 64;
  FData = static_cast<double*>(std::aligned_alloc(64, bytes));
  if (!FData) throw EOrvaError("Not enough memory for the likelihood vectors.", 0, "EOutOfMemory");
  // The size is set only after the allocation succeeded. Release has already zeroed it, so a
  // failure leaves a consistent empty array.
  FSize = Count;
}

void TAlignedDoubles::Release() {
  std::free(FData);
  FData = nullptr;
  FSize = 0;
}

// ---------------------------------------------------------------------------------------------
// Shared index arrays

std::int32_t* TIndexArray::Fresh(std::size_t Count) {
  // Storage this array alone holds is rewritten in place; anything shared stays as it is.
  if (!(FData && FOwner && FData.use_count() == 1 && FSize == Count))
    FData = Count ? std::shared_ptr<std::int32_t[]>(new std::int32_t[Count]) : std::shared_ptr<std::int32_t[]>();
  // The returned entries are uninitialised when the storage is new and stale when it is reused;
  // Assign and AssignIdentity overwrite the whole range.
  FSize = Count;
  FOwner = true;
  return FData.get();
}

void TIndexArray::Assign(const std::int32_t* First, std::size_t Count) {
  std::int32_t* out = Fresh(Count);
  if (Count) std::memcpy(out, First, Count * sizeof(std::int32_t));
}

void TIndexArray::AssignIdentity(std::size_t Count) {
  std::int32_t* out = Fresh(Count);
  for (std::size_t i = 0; i < Count; ++i) out[i] = static_cast<std::int32_t>(i);
}

void TIndexArray::Share(const TIndexArray& Other) {
  if (this == &Other) return;
  // Only the reference is copied, so both arrays read the same storage. Clearing FOwner makes a
  // later Fresh on this array allocate anew instead of writing into what it borrowed, even if it
  // has become the last holder.
  FData = Other.FData;
  FSize = Other.FSize;
  FOwner = false;
}

void TIndexArray::clear() {
  FData.reset();
  FSize = 0;
  FOwner = true;
}

// ---------------------------------------------------------------------------------------------
// Character classes

namespace {

// Nucleotide classes: A, T/U, C, G, R, Y, M, K, W, S, B, V, D, H, every other character.
constexpr int NucOtherClass = 14;
// State bits (A 1, T 2, C 4, G 8) of each nucleotide class.
constexpr std::uint8_t NucClassBits[15] = {1, 2, 4, 8, 9, 6, 5, 10, 3, 12, 14, 13, 11, 7, 15};
// One past the indices 0 to 19 of the amino-acid letters in the table below.
constexpr int AminoOtherClass = 20;

// Maps a character to its class by direct lookup over the 256 byte values, so gaps and unknown
// letters need no special case: they keep the "other" class set by the fills.
struct TClassTable {
  std::uint8_t Nuc[256];
  std::uint8_t Amino[256];
  TClassTable() {
    std::fill(std::begin(Nuc), std::end(Nuc), NucOtherClass);
    std::fill(std::begin(Amino), std::end(Amino), AminoOtherClass);
    const char* nuc = "ATCGRYMKWSBVDH";
    for (int i = 0; nuc[i]; ++i) {
      // The position in the string is the class number, so its order must match NucClassBits: R is
      // at index 4 and its bits are 9, that is A and G.
      Nuc[static_cast<unsigned char>(nuc[i])] = static_cast<std::uint8_t>(i);
      // Adding 32 gives the lower-case letter in ASCII.
      Nuc[static_cast<unsigned char>(nuc[i] + 32)] = static_cast<std::uint8_t>(i);
    }
    // U shares class 1 with T, so RNA and DNA columns fall into the same patterns.
    Nuc['U'] = Nuc['u'] = 1;
    const char* amino = "ARNDCQEGHILKMFPSTWYV";
    for (int i = 0; amino[i]; ++i) {
      Amino[static_cast<unsigned char>(amino[i])] = static_cast<std::uint8_t>(i);
      Amino[static_cast<unsigned char>(amino[i] + 32)] = static_cast<std::uint8_t>(i);
    }
  }
};

// Built on first use; the language guarantees that a function-local static is initialised once
// even when threads race for it.
const TClassTable& Classes() {
  static const TClassTable table;
  return table;
}

// State vector of a class into V[0..S-1].
void ClassVector(bool Amino, int Class, int S, double* V) {
  // An ambiguous character sets 1 for each state it may stand for, and a missing one sets 1
  // throughout, so it puts no constraint on the likelihood. Class Y has bits 6, which gives 0, 1,
  // 1, 0 in the order A, T, C, G.
  for (int s = 0; s < S; ++s) V[s] = 0;
  if (Amino) {
    if (Class == AminoOtherClass || S != 20) {
      for (int s = 0; s < S; ++s) V[s] = 1;
    } else {
      V[Class] = 1;
    }
    return;
  }
  const std::uint8_t bits = NucClassBits[Class];
  for (int s = 0; s < S && s < 4; ++s) V[s] = (bits >> s) & 1 ? 1 : 0;
}

// Hash of a column's class bytes. Equal hashes do not prove equal columns, so BuildPatterns
// compares the bytes before it merges two sites.
std::uint64_t HashBytes(const std::uint8_t* p, std::size_t n) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h ^ (h >> 29);
}

// The exception by which a cancelled computation unwinds; UpdateProgress throws it.
EOrvaError Abort() { return EOrvaError("Operation aborted", 0, "EAbort"); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Nodes

TMLTreeNode::TMLTreeNode(int Index, bool IsOTU, int, int NoOfSites_, int NoOfRates_, int NoOfStates_)
    : index(Index), NoOfSites(NoOfSites_), NoOfStates(NoOfStates_), NoOfRates(NoOfRates_), FCreatedAsLeaf(IsOTU) {
  size = IsOTU ? 1 : 0;
  // One S x S matrix per rate category: 4 rates and 4 states give 64 doubles in each of Prob and
  // ProbT.
  const std::size_t m = static_cast<std::size_t>(NoOfRates) * NoOfStates * NoOfStates;
  Prob.assign(m, 0.0);
  ProbT.assign(m, 0.0);
}

// The absolute value is needed because the variance from a Newton step, -h * h / d2, is negative
// where the curvature d2 is positive. SetSE stores a square, so a negative sign does not survive a
// round trip.
double TMLTreeNode::SE() const { return std::sqrt(std::fabs(vb)); }

void TMLTreeNode::SetSE(double Value) { vb = Value * Value; }

void TMLTreeNode::Assign(const TMLTreeNode& Source) {
  index = Source.index;
  // The links are copied as plain pointers: the copy points at the source's neighbours, while
  // those still point at the source. Whoever puts the copy in a tree has to relink it.
  anc = Source.anc;
  des1 = Source.des1;
  des2 = Source.des2;
  size = Source.size;
  depth = Source.depth;
  blen = Source.blen;
  vb = Source.vb;
  flag = Source.flag;
  NoSwapFound = Source.NoSwapFound;
  FixedBLen = Source.FixedBLen;
  DataCoverage = Source.DataCoverage;
  NoOfSites = Source.NoOfSites;
  NoOfStates = Source.NoOfStates;
  NoOfRates = Source.NoOfRates;
  Prob = Source.Prob;
  ProbT = Source.ProbT;
  for (int i = 0; i < 3; ++i) Side[i] = Source.Side[i];
  SiteLnL = Source.SiteLnL;
}

std::int64_t TMLTreeNode::GetMemorySize() const {
  std::int64_t bytes = static_cast<std::int64_t>(sizeof(TMLTreeNode));
  bytes += static_cast<std::int64_t>((Prob.capacity() + ProbT.capacity() + SiteLnL.capacity()) * sizeof(double));
  for (const TMLNodeSide& s : Side) {
    bytes += static_cast<std::int64_t>(s.Group.HeldBytes() + s.FirstPattern.HeldBytes() +
                                       s.Scale.capacity() * sizeof(std::int32_t));
    // Rounded up to 64 bytes as TAlignedDoubles::Resize does, so the sum counts what was really
    // allocated.
    bytes += static_cast<std::int64_t>((s.L.size() * sizeof(double) + 63) / 64 * 64);
  }
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// The tree

TMLTree::TMLTree(const TSeqStrings& Seqs_, const TTreeData& InitialTree, TGammaRateVariationModel* Model_)
    : Seqs(&Seqs_), Model(Model_) {
  // The alignment is checked before the length of the first sequence is taken as the site count
  // for the whole tree. Only the address of Seqs_ is kept, so the sequences must outlive the tree.
  CheckAlignedSeqs(Seqs_, "The likelihood tree");
  if (!Model) throw EOrvaError("The likelihood tree needs a substitution model.");
  if (Model->NoOfStates != 4 && Model->NoOfStates != 20)
    throw EOrvaError("The likelihood tree needs a model of 4 or 20 states, not " + std::to_string(Model->NoOfStates) + ".");
  NoOfOTUs = static_cast<int>(Seqs_.size());
  NoOfSites = static_cast<int>(Seqs_[0].size());
  if (NoOfOTUs < 2) throw EOrvaError("The likelihood tree needs at least two sequences.");
  const int p = GetNoOfProcessors();
  FNoOfThreads = p < 1 ? 2 : p;
  // Leaves take indices 0 to n - 1 and internal nodes n to 2n - 2. The vector has one slot more,
  // which stays null, so loops over the nodes stop at 2n - 1.
  Node.resize(static_cast<std::size_t>(2 * NoOfOTUs));
  for (int i = 0; i < 2 * NoOfOTUs - 1; ++i)
    Node[static_cast<std::size_t>(i)] =
        std::make_unique<TMLTreeNode>(i, i < NoOfOTUs, NoOfOTUs, NoOfSites, Model->NoOfRates, Model->NoOfStates);
  SetTreeData(InitialTree);
}

TMLTree::TMLTree() = default;

TMLTree::~TMLTree() = default;

void TMLTree::CheckSeqs() const { CheckAlignedSeqs(*Seqs, "The likelihood tree"); }

void TMLTree::ResetNodes() {
  for (int i = 0; i < 2 * NoOfOTUs - 1; ++i) {
    TMLTreeNode& x = *Node[static_cast<std::size_t>(i)];
    // UpdateSizeDepth computes sizes and depths for internal nodes only, from their children, so
    // the leaves must get size 1 and depth 0 here.
    x.size = i < NoOfOTUs ? 1 : 0;
    x.depth = 0;
    x.blen = 0;
    x.vb = 0;  // a tree given without standard errors keeps none of the last tree's
    x.anc = x.des1 = x.des2 = nullptr;
    x.flag = false;
    x.IsOutgroupMember = false;
  }
}

void TMLTree::BuildPostOrder() {
  // The order holds internal nodes only. Many loops rely on it: forwards for what depends on
  // children, backwards for what depends on parents. It has to be rebuilt after any change of the
  // links.
  FPostOrder.clear();
  if (!Root || Root->IsOTU()) return;
  // Reverse of a pre-order that visits des2 before des1 gives des1 subtree, des2 subtree, node.
  std::vector<TMLTreeNode*> stack{Root};
  while (!stack.empty()) {
    TMLTreeNode* x = stack.back();
    stack.pop_back();
    if (x->IsOTU()) continue;
    FPostOrder.push_back(x);
    // des2 is pushed last and so popped first, which gives the visiting order that the reversal
    // below needs.
    stack.push_back(x->des1);
    stack.push_back(x->des2);
  }
  std::reverse(FPostOrder.begin(), FPostOrder.end());
}

void TMLTree::UpdateSizeDepth() {
  BuildPostOrder();
  // Children come before their parent in this order, so both child values are already up to date
  // when they are read.
  for (TMLTreeNode* x : FPostOrder) {
    x->size = x->des1->size + x->des2->size;
    x->depth = 1 + std::max(x->des1->depth, x->des2->depth);
  }
}

void TMLTree::SetTreeData(const TTreeData& Tree) {
  const int n = NoOfOTUs;
  if (Tree.NoOfOTUs() != n)
    throw EOrvaError("The tree has " + std::to_string(Tree.NoOfOTUs()) + " taxa but the data have " + std::to_string(n) +
                     " sequences.");
  const auto nodes = Tree.NodeArray();
  // More nodes than n - 1 are tolerated; only the first n - 1 are read, entry i standing for node
  // n + i.
  if (static_cast<int>(nodes.size()) < n - 1) throw EOrvaError("The tree lacks internal nodes.");
  // Check before changing anything: every child in range and named once, exactly one root.
  std::vector<int> parent(static_cast<std::size_t>(2 * n - 1), -1);
  for (int i = 0; i < n - 1; ++i) {
    for (int c : {nodes[static_cast<std::size_t>(i)].des1, nodes[static_cast<std::size_t>(i)].des2}) {
      if (c < 0 || c > 2 * n - 2)
        throw EOrvaError("Internal node " + std::to_string(n + i) + " of the tree names child " + std::to_string(c) +
                         ", outside 0.." + std::to_string(2 * n - 2) + ".");
      if (c == n + i) throw EOrvaError("Internal node " + std::to_string(n + i) + " of the tree names itself as a child.");
      // A child named twice would get two parents, and the later link would silently overwrite the
      // first one.
      if (parent[static_cast<std::size_t>(c)] >= 0)
        throw EOrvaError("Node " + std::to_string(c) + " of the tree is named as a child twice (by nodes " +
                         std::to_string(parent[static_cast<std::size_t>(c)]) + " and " + std::to_string(n + i) + ").");
      parent[static_cast<std::size_t>(c)] = n + i;
    }
  }
  // The n - 1 internal nodes name 2n - 2 distinct children out of 2n - 1 nodes, so one node is
  // left without a parent. For n = 3 with node 3 = (0, 1) and node 4 = (3, 2), the parents are 3,
  // 3, 4, 4, -1 and the root is 4.
  int root = -1;
  for (int i = 0; i < 2 * n - 1; ++i)
    if (parent[static_cast<std::size_t>(i)] < 0) {
      if (root >= 0)
        throw EOrvaError("The tree has no single root: nodes " + std::to_string(root) + " and " + std::to_string(i) +
                         " have no parent.");
      root = i;
    }
  // A parentless node below n is a leaf, which means that the internal nodes hang in a cycle.
  if (root < n) throw EOrvaError("The tree has no single root: node " + std::to_string(root) + " has no parent.");
  // Every node must hang below the root (no cycle away from it).
  for (int i = 0; i < 2 * n - 1; ++i) {
    // Walks up from each node with a bounded number of steps. For n = 4 with 4 = (5, 0), 5 = (4,
    // 1) and 6 = (2, 3), node 6 passes as the root, but the walk from 4 circles between 4 and 5
    // until the bound stops it.
    int x = i, steps = 0;
    while (x != root && steps <= 2 * n) {
      x = parent[static_cast<std::size_t>(x)];
      ++steps;
      if (x < 0) break;
    }
    if (x != root) throw EOrvaError("Node " + std::to_string(i) + " of the tree is not connected to its root.");
  }

  // From here on the current tree is overwritten. The checks above ran on local data only, so a
  // rejected tree leaves the old one as it was.
  ResetNodes();
  const bool hasBLen = Tree.isBLen();
  const bool hasSE = Tree.isSE();
  for (int i = 0; i < n - 1; ++i) {
    TMLTreeNode& x = *Node[static_cast<std::size_t>(n + i)];
    x.des1 = Node[static_cast<std::size_t>(nodes[static_cast<std::size_t>(i)].des1)].get();
    x.des2 = Node[static_cast<std::size_t>(nodes[static_cast<std::size_t>(i)].des2)].get();
    x.DataCoverage = Tree.DataCoverage(i);
    for (TMLTreeNode* d : {x.des1, x.des2}) {
      d->anc = &x;
      // Negative input lengths become 0, and a tree without lengths starts with 0 on each branch.
      d->blen = hasBLen ? std::max(0.0, Tree.BLen(d->index)) : 0.0;
      if (hasSE) d->SetSE(Tree.SE(d->index));
    }
  }
  for (int i = 0; i < n; ++i) Node[static_cast<std::size_t>(i)]->IsOutgroupMember = Tree.IsOutgroupMember(i);
  Root = Node[static_cast<std::size_t>(root)].get();
  // The root's two branches become one, held by des1.
  Root->des1->blen += Root->des2->blen;
  Root->des2->blen = 0;
  // Variances add, so standard errors combine as the root of the summed squares: 0.03 and 0.04
  // give 0.05 on des1 and leave 0 on des2.
  if (hasSE) {
    const double a = Root->des1->SE(), b = Root->des2->SE();
    Root->des1->SetSE(std::sqrt(a * a + b * b));
    Root->des2->SetSE(0);
  }
  UpdateSizeDepth();
  // Patterns, groups and vectors still describe the previous tree; this flag makes the next
  // Initialize rebuild them.
  Initialized = false;
}

bool TMLTree::GetTreeData(TTreeData& Tree) const {
  const int n = NoOfOTUs;
  if (Tree.NoOfOTUs() != n)
    throw EOrvaError("The tree to receive the likelihood tree has " + std::to_string(Tree.NoOfOTUs()) + " taxa, not " +
                     std::to_string(n) + ".");
  // The lengths go out as they are held, with the whole root branch on des1 and 0 on des2.
  // SetTreeData adds the two again, so a round trip keeps the total.
  Tree.SetisBLen(true);
  Tree.SetisSE(true);
  auto nodes = Tree.NodeArray();
  for (int i = n; i <= 2 * n - 2; ++i) {
    const TMLTreeNode& x = *Node[static_cast<std::size_t>(i)];
    if (!x.des1 || !x.des2) throw EOrvaError("Internal node " + std::to_string(i) + " of the likelihood tree has no children.");
    nodes[static_cast<std::size_t>(i - n)].des1 = x.des1->index;
    nodes[static_cast<std::size_t>(i - n)].des2 = x.des2->index;
    Tree.SetDataCoverage(i - n, x.DataCoverage);
    for (const TMLTreeNode* d : {x.des1, x.des2}) {
      Tree.SetBLen(d->index, d->blen);
      Tree.SetSE(d->index, d->SE());
    }
  }
  // This is the last value stored by an evaluation; it is not recomputed here, so the caller must
  // have brought it up to date.
  Tree.Value = LogLikelihood;
  for (int i = 0; i < n; ++i) Tree.SetIsOutgroupMember(i, Node[static_cast<std::size_t>(i)]->IsOutgroupMember);
  return true;
}

std::int64_t TMLTree::GetMemorySize() const {
  // An estimate in bytes: capacities for the ordinary vectors, but the used size for the class
  // table.
  std::int64_t bytes = static_cast<std::int64_t>(sizeof(TMLTree));
  for (const auto& x : Node)
    if (x) bytes += x->GetMemorySize();
  // The class table is reserved for every column being distinct; only the pages in use count.
  bytes += static_cast<std::int64_t>(FPatternClasses.size() + FPatternNoData.capacity() + FPatternSimple.capacity());
  bytes += static_cast<std::int64_t>(FPatternWeight.capacity() * sizeof(double));
  bytes += static_cast<std::int64_t>((FPatternSites.capacity() + FPatternFirstSite.capacity() +
                                      FPatternConstState.capacity() + FSitePattern.capacity()) *
                                     sizeof(std::int32_t));
  bytes += static_cast<std::int64_t>(FIdentity.HeldBytes());
  return bytes;
}

void TMLTree::UpdateProgress(int Percent, const std::string& Status) {
  // With CancelCheckOnly the callback is still asked whether to stop, but gets -999 and an empty
  // status in place of real progress.
  if (CheckCancel) Canceled = CancelCheckOnly ? CheckCancel(-999, std::string()) : CheckCancel(Percent, Status);
  // Cancelling leaves by exception, so work under way at the call stays partly done.
  if (Canceled) throw Abort();
}

void TMLTree::CheckMemory(std::int64_t Bytes) const {
  std::uint64_t avail = 0;
  // Refuses only when the available memory is known and too small; if the query fails or reports
  // 0, the allocation is simply attempted.
  if (GetAvailablePhysicalMemory(avail) && avail > 0 && static_cast<std::uint64_t>(Bytes) > avail)
    throw EOrvaError("The likelihood tree needs " + std::to_string(Bytes / (1024 * 1024)) + " MB for its vectors but only " +
                         std::to_string(avail / (1024 * 1024)) + " MB of memory are available.",
                     0, "EOutOfMemory");
}

// ---------------------------------------------------------------------------------------------
// Patterns and site configurations

void TMLTree::BuildPatterns() {
  CheckSeqs();
  const TSeqStrings& seqs = *Seqs;
  const int n = NoOfOTUs, L = NoOfSites;
  const bool amino = Model->SeqDataType == 1;
  const std::uint8_t* cls = amino ? Classes().Amino : Classes().Nuc;
  const std::uint8_t other = amino ? AminoOtherClass : NucOtherClass;
  // Weights are indexed by site number from 1, with entry 0 unused, so L sites need L + 1 entries.
  // Without weights each site counts once.
  const std::vector<std::int32_t>* w = Model->SiteWeights;
  if (w && static_cast<int>(w->size()) < L + 1)
    throw EOrvaError("The site weights cover " + std::to_string(static_cast<int>(w->size()) - 1) + " sites, not " +
                     std::to_string(L) + ".");
  FPatternClasses.clear();
  FPatternWeight.clear();
  FPatternSites.clear();
  FPatternFirstSite.clear();
  FPatternNoData.clear();
  // Also indexed from 1. The value -1 stays for entry 0 and for sites of weight 0, and SiteConfig
  // turns it into 0.
  FSitePattern.assign(static_cast<std::size_t>(L) + 1, -1);
  std::unordered_map<std::uint64_t, std::int32_t> first;  // hash -> first pattern with it
  std::vector<std::int32_t> nextSame;                     // chain of patterns sharing a hash
  first.reserve(static_cast<std::size_t>(std::min(L, 1 << 20)));
  // Room for every column being distinct: pages are only taken as patterns are added, and the
  // table is never moved while it grows.
  FPatternClasses.reserve(static_cast<std::size_t>(L) * static_cast<std::size_t>(n));
  constexpr int block = 1024;
  // A block of sites is turned from one row per sequence into one contiguous column per site, so
  // that a column can be hashed, compared and copied as plain bytes.
  std::vector<std::uint8_t> cols(static_cast<std::size_t>(block) * n);
  for (int j0 = 1; j0 <= L; j0 += block) {
    const int j1 = std::min(L, j0 + block - 1);
    for (int i = 0; i < n; ++i) {
      const char* s = seqs[static_cast<std::size_t>(i)].data();
      for (int j = j0; j <= j1; ++j)
        cols[static_cast<std::size_t>(j - j0) * n + i] = cls[static_cast<unsigned char>(s[j - 1])];
    }
    for (int j = j0; j <= j1; ++j) {
      const int wt = w ? (*w)[static_cast<std::size_t>(j)] : 1;
      // A site of weight 0 makes no pattern, so it costs nothing in the likelihood and cannot
      // become the first site of one.
      if (wt == 0) continue;
      const std::uint8_t* col = cols.data() + static_cast<std::size_t>(j - j0) * n;
      const std::uint64_t h = HashBytes(col, static_cast<std::size_t>(n));
      auto it = first.find(h);
      int p = -1;
      if (it != first.end()) {
        // Follows the patterns that share this hash, newest first, until the bytes really match.
        // Without the comparison a hash collision would merge different columns.
        for (int q = it->second; q >= 0; q = nextSame[static_cast<std::size_t>(q)])
          if (std::memcmp(FPatternClasses.data() + static_cast<std::size_t>(q) * n, col, static_cast<std::size_t>(n)) == 0) {
            p = q;
            break;
          }
      }
      if (p < 0) {
        p = static_cast<int>(FPatternWeight.size());
        FPatternClasses.insert(FPatternClasses.end(), col, col + n);
        FPatternWeight.push_back(0);
        FPatternSites.push_back(0);
        FPatternFirstSite.push_back(j);
        // A column with the "other" class in every taxon carries no information; the site sums
        // skip such patterns.
        FPatternNoData.push_back(std::all_of(col, col + n, [&](std::uint8_t c) { return c == other; }) ? 1 : 0);
        if (it != first.end()) {
          // The new pattern becomes the head of the chain and points to the former head.
          nextSame.push_back(it->second);
          it->second = p;
        } else {
          nextSame.push_back(-1);
          first.emplace(h, p);
        }
      }
      // Weight and site count are kept apart. Sites 3 and 7 with the same column and weights 2 and
      // 1 give one pattern of weight 3, with 2 sites and first site 3.
      FPatternWeight[static_cast<std::size_t>(p)] += wt;
      FPatternSites[static_cast<std::size_t>(p)] += 1;
      FSitePattern[static_cast<std::size_t>(j)] = p;
    }
  }
  // The constant state of each pattern from the model's scan (patterns share it: the classes
  // decide whether a column is constant).
  const int m = NoOfPatterns();
  // The value -1 means not constant, and it stays throughout when the model's scan does not reach
  // site L.
  FPatternConstState.assign(static_cast<std::size_t>(m), -1);
  if (static_cast<int>(Model->ConstSiteState.size()) > L)
    for (int p = 0; p < m; ++p)
      FPatternConstState[static_cast<std::size_t>(p)] =
          Model->ConstSiteState[static_cast<std::size_t>(FPatternFirstSite[static_cast<std::size_t>(p)])];
  // A pattern is simple when its weight is exactly 1 and it has data; these are the ones the
  // product rows of the site sum may take four at a time.
  FPatternSimple.resize(static_cast<std::size_t>(m));
  for (std::size_t p = 0; p < static_cast<std::size_t>(m); ++p)
    FPatternSimple[p] = FPatternWeight[p] == 1.0 && !FPatternNoData[p] ? 1 : 0;
  // Remembered so that Initialize notices a model switched to another data type, whose classes
  // would differ.
  FPatternsForType = Model->SeqDataType;
}

int TMLTree::SiteConfig(const TMLTreeNode& X, int SideIndex, int Site) const {
  // The result is the number of the first site that looks the same from this side of X, or 0 for a
  // site out of range, a site of weight 0 or a side without groups. Two sites with equal results
  // share one likelihood vector there. A leaf has a single side, so SideIndex is ignored for it.
  if (Site <= 0 || Site > NoOfSites) return 0;
  const int p = FSitePattern[static_cast<std::size_t>(Site)];
  if (p < 0) return 0;
  const TMLNodeSide& s = X.IsOTU() ? X.Side[1] : X.Side[SideIndex];
  if (s.Group.empty()) return 0;
  const int g = s.Group[static_cast<std::size_t>(p)];
  return FPatternFirstSite[static_cast<std::size_t>(s.FirstPattern[static_cast<std::size_t>(g)])];
}

void TMLTree::AllocateSide(TMLNodeSide& S, int Rates, int States) {
  // The groups must be set before this call, since they give the size. The scales are zeroed but
  // the vectors are not, so the side must be computed before it is read.
  S.L.Resize(static_cast<std::size_t>(S.NoOfGroups()) * Rates * States);
  S.Scale.assign(static_cast<std::size_t>(S.NoOfGroups()), 0);
}

void TMLTree::InitLeafStates() {
  BuildPatterns();
  const int n = NoOfOTUs, m = NoOfPatterns(), S = Model->NoOfStates;
  const bool amino = Model->SeqDataType == 1;
  // One shared list 0, 1, 2, ... that stands for "each pattern is its own group"; sides in that
  // state refer to it instead of storing a copy.
  FIdentity.AssignIdentity(static_cast<std::size_t>(m));
  // Taxa in blocks, so that each pattern's classes of a block are read from one cache line and
  // every leaf's groups are written in order.
  constexpr int TaxonBlock = 256;
  std::int32_t* out[TaxonBlock];
  // The class numbers used as the second index go up to 20, so 32 entries are enough.
  std::int32_t groupOfClass[TaxonBlock][32];
  std::vector<std::int32_t> first[TaxonBlock];
  std::vector<std::int32_t> classOfGroup[TaxonBlock];
  for (int i0 = 0; i0 < n; i0 += TaxonBlock) {
    const int i1 = std::min(n, i0 + TaxonBlock);
    for (int i = i0; i < i1; ++i) {
      out[i - i0] = Node[static_cast<std::size_t>(i)]->Side[1].Group.Allocate(static_cast<std::size_t>(m));
      std::fill(std::begin(groupOfClass[i - i0]), std::end(groupOfClass[i - i0]), -1);
      first[i - i0].clear();
      classOfGroup[i - i0].clear();
    }
    for (int p = 0; p < m; ++p) {
      const std::uint8_t* col = FPatternClasses.data() + static_cast<std::size_t>(p) * n;
      for (int i = i0; i < i1; ++i) {
        const int k = i - i0, c = col[i];
        std::int32_t& g = groupOfClass[k][c];
        // Groups are numbered in the order in which their class first appears. Classes A, A, G, A,
        // T over five patterns give groups 0, 0, 1, 0, 2 with first patterns 0, 2, 4. PairGroups
        // keeps the same numbering, which lets it recognise the identity.
        if (g < 0) {
          g = static_cast<std::int32_t>(first[k].size());
          first[k].push_back(p);
          classOfGroup[k].push_back(c);
        }
        out[k][p] = g;
      }
    }
    for (int i = i0; i < i1; ++i) {
      TMLTreeNode& x = *Node[static_cast<std::size_t>(i)];
      TMLNodeSide& side = x.Side[1];
      const int k = i - i0;
      side.FirstPattern.Assign(first[k].data(), first[k].size());
      // A leaf's state vector does not depend on the rate, so it is stored once per group; the
      // code that reads it passes stride 0 to use it again for each rate. Its scales stay 0.
      AllocateSide(side, 1, S);
      for (int g = 0; g < side.NoOfGroups(); ++g)
        ClassVector(amino, classOfGroup[k][static_cast<std::size_t>(g)], S, side.L.data() + static_cast<std::size_t>(g) * S);
      // Leaves use Side[1] only. Dropping the other sides also removes groups made for an earlier
      // set of patterns.
      x.Side[0] = TMLNodeSide();
      x.Side[2] = TMLNodeSide();
      x.SiteLnL.clear();
    }
  }
}

// Two patterns fall into one group of Out exactly when they share their group in A and their group
// in B. Both ways below number the groups by first pattern, so the result does not depend on which
// one is taken.
void TMLTree::PairGroups(const TMLNodeSide& A, const TMLNodeSide& B, TMLNodeSide& Out) {
  const int m = NoOfPatterns();
  // Built in reused scratch, then copied once to storage of the exact size (or the identity
  // shared when every pattern is its own group: groups are numbered in order of first pattern).
  FPairGroup.resize(static_cast<std::size_t>(m));
  std::int32_t* const group = FPairGroup.data();
  FPairFirst.clear();
  // Held in 64 bits because the product of two group counts can exceed 32 bits.
  const std::int64_t ga = A.NoOfGroups(), gb = B.NoOfGroups();
  // The direct table is kept to a megabyte: beyond that, clearing and paging it in costs more
  // than the bucket pass below, and it would stay in the process's peak memory.
  constexpr std::int64_t DirectPairs = std::int64_t(1) << 18;
  if (ga * gb <= DirectPairs) {
    // A direct table from pair to group, cleared through the list of touched entries.
    // Grown geometrically (up to the direct table's limit): sides needing slowly growing sizes
    // would otherwise clear a new table each time.
    if (static_cast<std::int64_t>(FPairTable.size()) < ga * gb)
      FPairTable.assign(static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(ga * gb, 2 * static_cast<std::int64_t>(FPairTable.size())),
                                                                        DirectPairs)),
                        -1);
    FPairTouched.clear();
    for (int p = 0; p < m; ++p) {
      // The key is unique because B's group is below gb: with gb = 4 the pair (2, 3) gives 11, and
      // no other pair does.
      const std::size_t key = static_cast<std::size_t>(A.Group[static_cast<std::size_t>(p)] * gb + B.Group[static_cast<std::size_t>(p)]);
      std::int32_t& g = FPairTable[key];
      if (g < 0) {
        g = static_cast<std::int32_t>(FPairFirst.size());
        FPairFirst.push_back(p);
        FPairTouched.push_back(static_cast<std::int32_t>(key));
      }
      group[p] = g;
    }
    // FPairTable must hold -1 throughout between calls. Resetting only the touched entries keeps
    // this true without clearing the whole table each time.
    for (std::int32_t key : FPairTouched) FPairTable[static_cast<std::size_t>(key)] = -1;
  } else {
    // Too many pairs for a direct table: patterns bucketed by their group in A (stable, so in
    // pattern order), pairs labelled within each bucket through a table over B's groups, then
    // the labels renumbered in order of first pattern. Linear, no hashing.
    FPairStart.assign(static_cast<std::size_t>(ga) + 1, 0);
    FPairOrder.resize(static_cast<std::size_t>(m));
    FPairLabel.resize(static_cast<std::size_t>(m));
    // Added entries get -1 and the existing ones already hold it, so the table is clean for the
    // first bucket.
    if (static_cast<std::int64_t>(FPairTable.size()) < gb) FPairTable.resize(static_cast<std::size_t>(gb), -1);
    const std::int32_t* a = A.Group.data();
    const std::int32_t* b = B.Group.data();
    std::int32_t* start = FPairStart.data();
    std::int32_t* order = FPairOrder.data();
    std::int32_t* label = FPairLabel.data();
    std::int32_t* table = FPairTable.data();
    // Counting sort. For a = 1, 0, 1 the counts become 0, 1, 2 and the running sums 0, 1, 3;
    // placing the patterns then gives the order 1, 0, 2, so group 0 comes first and ties stay in
    // pattern order.
    for (int p = 0; p < m; ++p) ++start[a[p] + 1];
    for (std::int64_t g = 0; g < ga; ++g) start[g + 1] += start[g];
    for (int p = 0; p < m; ++p) order[start[a[p]]++] = p;
    std::int32_t labels = 0;
    for (int k = 0; k < m;) {
      const int k0 = k;
      const std::int32_t bucket = a[order[k]];
      for (; k < m && a[order[k]] == bucket; ++k) {
        const int p = order[k];
        // Within a bucket A's group is fixed, so B's group alone tells the pairs apart and a table
        // of gb entries is enough.
        std::int32_t& l = table[b[p]];
        if (l < 0) l = labels++;
        label[p] = l;
      }
      // Clears the entries of this bucket before the next one, where the same group of B must
      // start a new label; the last bucket leaves the table at -1 for the next call.
      for (int j = k0; j < k; ++j) table[b[order[j]]] = -1;
    }
    // There are at most m labels, so the order array is large enough to serve as the renumbering
    // table.
    std::int32_t* renumber = order;  // free again
    std::fill(renumber, renumber + labels, -1);
    for (int p = 0; p < m; ++p) {
      std::int32_t& g = renumber[label[p]];
      if (g < 0) {
        g = static_cast<std::int32_t>(FPairFirst.size());
        FPairFirst.push_back(p);
      }
      group[p] = g;
    }
  }
  // As many groups as patterns means that each pattern is alone; numbered by first pattern, that
  // is the identity, and sharing it saves two arrays per side.
  if (static_cast<int>(FPairFirst.size()) == m && FIdentity.size() == static_cast<std::size_t>(m)) {
    Out.Group.Share(FIdentity);
    Out.FirstPattern.Share(FIdentity);
  } else {
    Out.Group.Assign(group, static_cast<std::size_t>(m));
    Out.FirstPattern.Assign(FPairFirst.data(), FPairFirst.size());
  }
}

namespace {
// The groups of a node's whole subtree as its parent sees them: a leaf's class groups, an
// internal node's pair groups are computed by the caller.
const TMLNodeSide& LeafSide(const TMLTreeNode& D) { return D.Side[1]; }

// Scales each of a chunk's N blocks up until its largest entry (Best) is out of underflow's reach,
// and stores the block's scale count (Scale plus the steps taken).
void RescaleChunk(double* L, std::size_t Block, int N, double* Best, const int* Scale, std::int32_t* OutScale) {
  for (int i = 0; i < N; ++i) {
    double* o = L + static_cast<std::size_t>(i) * Block;
    int s = Scale[i];
    // The test for a positive Best is needed to end the loop: a block of zeros would stay below
    // the threshold for ever. The steps taken are counted in the scale, and the site sums take
    // them back out as multiples of LnLikelihoodScaleThreshold.
    while (Best[i] < LikelihoodScaleThreshold && Best[i] > 0) {
      mlkernel::ScaleBlock(o, Block, LikelihoodScaleFactor);
      Best[i] *= LikelihoodScaleFactor;
      ++s;
    }
    OutScale[i] = s;
  }
}
}  // namespace

// Groups the patterns by what the subtree of des1 shows. For an internal child that is the pair of
// its own two sides, so the child must have been done first; a leaf's class groups are shared as
// they stand.
void TMLTree::ComputeDes1Config(TMLTreeNode& X) {
  if (X.IsOTU()) return;
  TMLTreeNode& d = *X.des1;
  if (d.IsOTU()) {
    X.Side[1].Group.Share(LeafSide(d).Group);
    X.Side[1].FirstPattern.Share(LeafSide(d).FirstPattern);
  } else {
    PairGroups(d.Side[1], d.Side[2], X.Side[1]);
  }
}

// The counterpart of ComputeDes1Config for des2, with the same need for finished children.
void TMLTree::ComputeDes2Config(TMLTreeNode& X) {
  if (X.IsOTU()) return;
  TMLTreeNode& d = *X.des2;
  if (d.IsOTU()) {
    X.Side[2].Group.Share(LeafSide(d).Group);
    X.Side[2].FirstPattern.Share(LeafSide(d).FirstPattern);
  } else {
    PairGroups(d.Side[1], d.Side[2], X.Side[2]);
  }
}

// Groups the patterns by what the tree outside X's subtree shows: the parent's own outside
// combined with X's sibling. The parent must be done first, and so must the sibling's side, which
// ComputeDes1Config or ComputeDes2Config sets.
void TMLTree::ComputeUpperConfig(TMLTreeNode& X) {
  if (X.IsOTU()) return;
  TMLTreeNode* a = X.anc;
  if (!a) {
    // The whole column: the patterns themselves are distinct.
    X.Side[0].Group.Share(FIdentity);
    X.Side[0].FirstPattern.Share(FIdentity);
    return;
  }
  const TMLNodeSide& sibling = &X == a->des1 ? a->Side[2] : a->Side[1];
  // Nothing lies above the root, so for its children the outside is the sibling's side alone.
  if (!a->anc) {
    X.Side[0].Group.Share(sibling.Group);
    X.Side[0].FirstPattern.Share(sibling.FirstPattern);
  } else {
    PairGroups(a->Side[0], sibling, X.Side[0]);
  }
}

void TMLTree::InitSiteConfig() {
  const int n = NoOfOTUs;
  for (int i = 0; i < n; ++i) {
    if (CheckCancel) UpdateProgress(static_cast<int>(std::lround(100.0 * i / n)), "Initializing site configuration");
  }
  int count = 0;
  // Children first, because each node pairs the finished sides of its children.
  for (TMLTreeNode* x : FPostOrder) {
    ComputeDes1Config(*x);
    ComputeDes2Config(*x);
    if (CheckCancel) UpdateProgress(static_cast<int>(std::lround(100.0 * ++count / (n - 1))), "Iterating site configuration");
  }
  count = 0;
  // Parents first, and only after the upward loop, because the outside of a node uses its parent's
  // outside and its sibling's side.
  for (auto it = FPostOrder.rbegin(); it != FPostOrder.rend(); ++it) {
    ComputeUpperConfig(**it);
    if (CheckCancel) UpdateProgress(static_cast<int>(std::lround(100.0 * ++count / (n - 1))), "Post processing site configuration");
  }
  // The pairing scratch goes before the vectors come.
  for (std::vector<std::int32_t>* v : {&FPairTable, &FPairTouched, &FPairGroup, &FPairFirst, &FPairStart, &FPairOrder, &FPairLabel})
    std::vector<std::int32_t>().swap(*v);
  // Storage for the vectors, checked against the memory at hand first.
  const int R = Model->NoOfRates, S = Model->NoOfStates;
  // Adds up the vectors of Side[1] and Side[2], so that a tree too large is refused before any of
  // them is allocated. Root-side vectors are checked later, when they are made.
  std::int64_t doubles = 0;
  for (TMLTreeNode* x : FPostOrder)
    for (int s = 1; s < 3; ++s) doubles += static_cast<std::int64_t>(x->Side[s].NoOfGroups()) * R * S;
  CheckMemory(doubles * static_cast<std::int64_t>(sizeof(double)));
  for (TMLTreeNode* x : FPostOrder) {
    for (int s = 1; s < 3; ++s) AllocateSide(x->Side[s], R, S);
    // Root-side vectors are made by the first ComputeL0 and the per-pattern log likelihoods by
    // the first site sum at the node: a plain log likelihood needs neither.
    x->Side[0].L.Release();
    x->Side[0].Scale.clear();
    x->Side[0].Scale.shrink_to_fit();
    x->SiteLnL.clear();
    x->SiteLnL.shrink_to_fit();
  }
  if (CheckCancel) UpdateProgress(100, "Site configuration initialized");
}

// ---------------------------------------------------------------------------------------------
// Likelihood

void TMLTree::Initialize(bool InitModel) {
  // The patterns and groups depend on the data, the tree shape and the data type, not on lengths
  // or model parameters, so a call after a mere change of those reuses them.
  if (!Initialized || FPatternsForType != Model->SeqDataType) {
    InitLeafStates();
    InitSiteConfig();
  }
  // The gamma set-up comes before the matrices, so that they are computed from the model as it
  // leaves it. A model with one rate and no invariant share needs no such step.
  if (InitModel && (Model->NoOfRates > 1 || Model->UseInvar)) Model->InitGamma(*Seqs);
  InitNodeProbs();
  LogLikelihood = ComputeLogLikelihood();
  // Set last, so that a tree not yet initialised stays marked so if a cancel or an error leaves by
  // exception on the way.
  Initialized = true;
}

void TMLTree::InitNodeProb(TMLTreeNode& X) { Model->ComputeNodeProbMatrices(X, X.blen); }

void TMLTree::InitNodeProbs() {
  for (int i = 0; i < 2 * NoOfOTUs - 1; ++i) {
    TMLTreeNode& x = *Node[static_cast<std::size_t>(i)];
    // The matrices belong to the branch above a node, so the root has none.
    if (x.anc) InitNodeProb(x);
  }
}

void TMLTree::ComputeChildSide(TMLTreeNode& X, int SideIndex) {
  TMLTreeNode& d = SideIndex == 1 ? *X.des1 : *X.des2;
  TMLNodeSide& out = X.Side[SideIndex];
  // Fills the side of X towards one child with the child's likelihoods carried over the child's
  // branch. Below a length of 1e-12 a null matrix is passed, so the child's ProbT is not read for
  // such a branch.
  FillChildSide(d, d.blen < 1e-12 ? nullptr : d.ProbT.data(), out, out.L.data(), out.Scale.data());
}

// Computes the vectors for the groups of Layout into storage given by the caller and changes
// nothing in the tree, so a trial matrix can be evaluated next to the stored vectors. For an
// internal d, its Side[1] and Side[2] must be current.
void TMLTree::FillChildSide(const TMLTreeNode& d, const double* pt, const TMLNodeSide& Layout, double* OutL,
                            std::int32_t* OutScale) const {
  const int R = Model->NoOfRates, S = Model->NoOfStates;
  const std::size_t block = static_cast<std::size_t>(R) * S;
  static const double ones[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const int groups = Layout.NoOfGroups();
  if (d.IsOTU()) {
    const TMLNodeSide& leaf = d.Side[1];
    constexpr int Chunk = 64;
    const double* lv[Chunk];
    const double* onesv[Chunk];
    double best[Chunk];
    for (int g0 = 0; g0 < groups; g0 += Chunk) {
      const int n = std::min(Chunk, groups - g0);
      for (int i = 0; i < n; ++i) {
        // Any pattern of the group would do, since those grouped here have the same class at this
        // leaf; the first one is at hand.
        const int lg = leaf.Group[static_cast<std::size_t>(Layout.FirstPattern[static_cast<std::size_t>(g0 + i)])];
        lv[i] = leaf.L.data() + static_cast<std::size_t>(lg) * S;
        onesv[i] = ones;
        // A leaf's entries are 0 or 1 before the matrix is applied, and this path does no
        // rescaling, so the scale is 0.
        OutScale[g0 + i] = 0;
      }
      mlkernel::ChildGather(S, R, static_cast<std::size_t>(n), pt, lv, 0, onesv, 0, OutL + g0 * block, best);
    }
    return;
  }
  const TMLNodeSide& a = d.Side[1];
  const TMLNodeSide& b = d.Side[2];
  // In chunks: the groups' two vectors gathered, the chunk's products at once, then the scales.
  constexpr int Chunk = 64;
  const double* av[Chunk];
  const double* bv[Chunk];
  double best[Chunk];
  int scale[Chunk];
  for (int g0 = 0; g0 < groups; g0 += Chunk) {
    const int n = std::min(Chunk, groups - g0);
    for (int i = 0; i < n; ++i) {
      // The group's first pattern stands for the whole group: its patterns share both groups of
      // the child, hence both vectors.
      const std::size_t p = static_cast<std::size_t>(Layout.FirstPattern[static_cast<std::size_t>(g0 + i)]);
      const int ga = a.Group[p], gb = b.Group[p];
      av[i] = a.L.data() + ga * block;
      bv[i] = b.L.data() + gb * block;
      // Scale counts are counts of equal factors on the two vectors, so the product of the vectors
      // has their sum.
      scale[i] = a.Scale[static_cast<std::size_t>(ga)] + b.Scale[static_cast<std::size_t>(gb)];
    }
    mlkernel::ChildGather(S, R, static_cast<std::size_t>(n), pt, av, static_cast<std::size_t>(S), bv,
                          static_cast<std::size_t>(S), OutL + g0 * block, best);
    RescaleChunk(OutL + g0 * block, block, n, best, scale, OutScale + g0);
  }
}

void TMLTree::ComputeL1(TMLTreeNode& X) {
  if (!X.IsOTU()) ComputeChildSide(X, 1);
}

void TMLTree::ComputeL2(TMLTreeNode& X) {
  if (!X.IsOTU()) ComputeChildSide(X, 2);
}

// Fills the side of X away from its subtree. Unless the parent is the root, the parent's own
// Side[0] must already be current, so callers that do several nodes go from the root down.
void TMLTree::ComputeL0(TMLTreeNode& X) {
  if (X.IsOTU() || !X.anc) return;
  TMLNodeSide& out = X.Side[0];
  const std::size_t block = static_cast<std::size_t>(Model->NoOfRates) * Model->NoOfStates;
  const std::size_t groups = static_cast<std::size_t>(out.NoOfGroups());
  // Made on first use. The test accepts storage larger than needed, so a bigger buffer lent by
  // LendRootSide is used as it is instead of being replaced.
  if (out.L.size() < groups * block || out.Scale.size() < groups) {
    CheckMemory(static_cast<std::int64_t>(groups) * static_cast<std::int64_t>(block * sizeof(double)));
    AllocateSide(out, Model->NoOfRates, Model->NoOfStates);
  }
  FillRootSide(X, out.L.data(), out.Scale.data());
}

void TMLTree::FillRootSide(const TMLTreeNode& X, double* OutL, std::int32_t* OutScale) const {
  const TMLTreeNode& a = *X.anc;
  // The sibling's likelihoods are already carried to the parent in the parent's side towards it,
  // so no matrix of the sibling is needed here.
  const TMLNodeSide& sib = &X == a.des1 ? a.Side[2] : a.Side[1];
  const bool parentIsRoot = !a.anc;
  const TMLNodeSide& out = X.Side[0];
  const int R = Model->NoOfRates, S = Model->NoOfStates;
  const std::size_t block = static_cast<std::size_t>(R) * S;
  const double* pt = X.blen < 1e-12 ? nullptr : X.ProbT.data();
  static const double ones[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // In chunks, as FillChildSide.
  constexpr int Chunk = 64;
  const double* uv[Chunk];
  const double* sv[Chunk];
  double best[Chunk];
  int scale[Chunk];
  // For a child of the root the upper factor is a vector of ones; stride 0 reads the same S ones
  // for each rate.
  const std::size_t upStride = parentIsRoot ? 0 : static_cast<std::size_t>(S);
  const int groups = out.NoOfGroups();
  for (int g0 = 0; g0 < groups; g0 += Chunk) {
    const int n = std::min(Chunk, groups - g0);
    for (int i = 0; i < n; ++i) {
      const std::size_t p = static_cast<std::size_t>(out.FirstPattern[static_cast<std::size_t>(g0 + i)]);
      const int gs = sib.Group[p];
      uv[i] = ones;
      sv[i] = sib.L.data() + gs * block;
      scale[i] = sib.Scale[static_cast<std::size_t>(gs)];
      if (!parentIsRoot) {
        const int gu = a.Side[0].Group[p];
        uv[i] = a.Side[0].L.data() + gu * block;
        scale[i] += a.Side[0].Scale[static_cast<std::size_t>(gu)];
      }
    }
    mlkernel::ChildGather(S, R, static_cast<std::size_t>(n), pt, uv, upStride, sv, static_cast<std::size_t>(S),
                          OutL + g0 * block, best);
    RescaleChunk(OutL + g0 * block, block, n, best, scale, OutScale + g0);
  }
}

void TMLTree::LendRootSide(TMLTreeNode& X) {
  // Swaps the scratch buffers into X's Side[0], so that a root side can be computed without
  // storage of its own. The groups stay X's. ReturnRootSide must follow for the same node, with no
  // other loan or change of the model's dimensions between the two.
  TBranchScratch& s = SerialScratch(*Model);
  const std::size_t groups = static_cast<std::size_t>(X.Side[0].NoOfGroups());
  const std::size_t doubles = groups * static_cast<std::size_t>(Model->NoOfRates) * Model->NoOfStates;
  if (s.RootL.size() < doubles) {
    CheckMemory(static_cast<std::int64_t>(doubles * sizeof(double)));
    s.RootL.Resize(doubles);
  }
  if (s.RootScale.size() < groups) s.RootScale.resize(groups);
  s.RootSideOf = nullptr;
  X.Side[0].L.Swap(s.RootL);
  X.Side[0].Scale.swap(s.RootScale);
}

void TMLTree::ReturnRootSide(TMLTreeNode& X) {
  TBranchScratch& s = SerialScratch(*Model);
  // The second swap undoes the first: X gets back the storage it had before, often none, and the
  // buffers return to the scratch with their size kept for the next loan.
  X.Side[0].L.Swap(s.RootL);
  X.Side[0].Scale.swap(s.RootScale);
}

namespace {
// Internal nodes below X reached through nodes whose flag is False, children first.
std::vector<TMLTreeNode*> DirtyPostOrder(TMLTreeNode& X) {
  std::vector<TMLTreeNode*> order, stack;
  // A true flag means that the node's vectors are still valid, and the search stops there. A node
  // that changed must therefore have flag false on its whole path up to X, or it is not reached.
  if (X.IsOTU() || X.flag) return order;
  stack.push_back(&X);
  while (!stack.empty()) {
    TMLTreeNode* x = stack.back();
    stack.pop_back();
    order.push_back(x);
    for (TMLTreeNode* d : {x->des1, x->des2})
      if (!d->IsOTU() && !d->flag) stack.push_back(d);
  }
  std::reverse(order.begin(), order.end());
  return order;
}
}  // namespace

void TMLTree::UpdateDirtySiteConfig() {
  const int R = Model->NoOfRates, S = Model->NoOfStates;
  for (TMLTreeNode* x : DirtyPostOrder(*Root)) {
    // Only the side towards a changed child is regrouped. A leaf whose flag is false counts as
    // changed too, although it is not in the list itself.
    if (!x->des1->flag) {
      ComputeDes1Config(*x);
      // The new groups may differ in number, so the storage is set again; its vectors are not
      // computed here, which is left to UpdateDirtyL.
      AllocateSide(x->Side[1], R, S);
    }
    if (!x->des2->flag) {
      ComputeDes2Config(*x);
      AllocateSide(x->Side[2], R, S);
    }
  }
  BuildPostOrder();
  // A change in one subtree alters the outside of nodes beyond it, so the outside groups are
  // redone for the whole tree, from the root down.
  for (auto it = FPostOrder.rbegin(); it != FPostOrder.rend(); ++it) ComputeUpperConfig(**it);
}

void TMLTree::UpdateDirtyL(TMLTreeNode& X) {
  // Recomputes the same sides that UpdateDirtySiteConfig regroups, children first, so a parent
  // reads vectors that are already new. The matrices of the changed branches must be set before.
  for (TMLTreeNode* x : DirtyPostOrder(X)) {
    if (!x->des1->flag) ComputeL1(*x);
    if (!x->des2->flag) ComputeL2(*x);
  }
}

double TMLTree::ComputeLogLikelihood() {
  ++FullEvaluations;
  // One pass over the tree with the matrices as they are, so InitNodeProbs must have run since the
  // last change of lengths or model. Root sides are not refreshed and may be out of date
  // afterwards.
  for (TMLTreeNode* x : FPostOrder) {
    ComputeL1(*x);
    ComputeL2(*x);
  }
  return SumLogLikelihood();
}

void TMLTree::ComputeAllL0() {
  // From the root down, because ComputeL0 multiplies in the parent's Side[0].
  for (auto it = FPostOrder.rbegin(); it != FPostOrder.rend(); ++it) ComputeL0(**it);
  LogLikelihood = SumLogLikelihood();
}

// As ComputeAllL0, but leaving out the nodes that IsCherry accepts, which saves their vectors.
// Where such a node has no storage yet, SiteSum makes its root side on demand.
void TMLTree::ComputePassRootSides() {
  for (auto it = FPostOrder.rbegin(); it != FPostOrder.rend(); ++it)
    if (!IsCherry(**it)) ComputeL0(**it);
  LogLikelihood = SumLogLikelihood();
}

double TMLTree::SumLogLikelihood() { return SiteSum(*Root, false, *Model); }

double TMLTree::LogLikelihoodAtNode(TMLTreeNode& X, const TSubstitutionModel& M) {
  if (X.IsOTU()) throw EOrvaError("The likelihood at a node needs an internal node, not leaf " + std::to_string(X.index) + ".");
  // At the root the two child sides cover the whole tree; at any other internal node the side
  // above is the third factor.
  return SiteSum(X, X.anc != nullptr, M);
}

double TMLTree::SiteSum(TMLTreeNode& X, bool WithL0, const TSubstitutionModel& M, bool KeepSiteLnL) {
  auto view = [](const TMLNodeSide& Side) { return TMLSideView{Side.Group.data(), Side.L.data(), Side.Scale.data()}; };
  // A root side not made yet (a cherry's between branch passes) is made from its parent's.
  if (WithL0 && X.Side[0].L.size() == 0) ComputeL0(X);
  const TMLSideView s0 = view(X.Side[0]);
  // Sized even when the per-pattern values are not wanted; they are written only with KeepSiteLnL,
  // so otherwise the contents must not be read as current.
  X.SiteLnL.resize(static_cast<std::size_t>(NoOfPatterns()));
  return SumSites(WithL0 ? &s0 : nullptr, view(X.Side[1]), view(X.Side[2]), M, KeepSiteLnL ? X.SiteLnL.data() : nullptr,
                  FZeroSites);
}

// The log likelihood summed pattern by pattern from each pattern's likelihood summed over rates
// (before the division by the rate count) and its scale count. The patterns of weight 1 without
// an invariant share are summed as four running products (site p in product p mod 4),
// each renormalised to [1, 2) after each factor with the binary exponents and scale counts added
// apart: one log in place of one per pattern. Their own logs are taken only when SiteLnL wants
// them, and never enter the total, which is the same either way.
class TSiteLnLSum {
 public:
  // Keeps pointers to the arrays it is given, so it must not outlive them or a rebuild of the
  // patterns. The invariant share is added only when the model both uses it and has found
  // invariant sites; the factor 1 - FPinv applies either way.
  TSiteLnLSum(const TSubstitutionModel& M, const double* Weight, const std::int32_t* ConstState,
              const std::int32_t* Sites, const std::uint8_t* NoData, const std::uint8_t* Simple, double* SiteLnL)
      : FWeight(Weight), FConstState(ConstState), FSites(Sites), FNoData(NoData), FSimple(Simple), FF(M.Freq.data()),
        FSiteLnL(SiteLnL), FPinv(M.PropOfInvar), FRates(M.NoOfRates), FInvar(M.UseInvar && M.NoOfInvarSites > 0) {}

  // Patterns P0 .. P0 + N - 1 (P0 a multiple of 4) with their likelihoods and scale counts;
  // whole groups of four plain sites at once.
  void AddRows(std::size_t P0, int N, const double* L, const std::int32_t* Scale) {
    // The fast way needs no per-pattern logs and no invariant share. With N = 10 it offers two
    // groups of four to ProductRows and leaves the last two patterns to One.
    int i = 0;
    if (!FSiteLnL && !FInvar) {
      const std::size_t groups = static_cast<std::size_t>(N) / 4;
      std::uint8_t done[RowChunk / 4];
      mlkernel::ProductRows(groups, L, FSimple + P0, FRates, 1 - FPinv, FProd, FProdExp, done);
      for (std::size_t g = 0; g < groups; ++g) {
        const int j = static_cast<int>(4 * g);
        // ProductRows marks the groups it has multiplied in; for those only the scale counts
        // remain to be added, and the others go pattern by pattern.
        if (done[g]) {
          FProdScale += (Scale[j] + Scale[j + 1]) + (Scale[j + 2] + Scale[j + 3]);
          FProdUsed = true;
        } else {
          for (int l = j; l < j + 4; ++l) One(P0 + static_cast<std::size_t>(l), L[l], Scale[l]);
        }
      }
      i = static_cast<int>(4 * groups);
    }
    for (; i < N; ++i) One(P0 + static_cast<std::size_t>(i), L[i], Scale[i]);
  }

  static constexpr int RowChunk = 256;

  void Add(std::size_t pp, double L, int scale) {
    // Averages over the equally likely rates and weights the result by the share of sites that can
    // vary.
    L = L / FRates * (1 - FPinv);
    const int cs = FConstState[pp];
    // The bounds keep the factor far from underflow and overflow in the running product. A zero or
    // a NaN fails the comparison and takes the log path below, which detects it.
    if (FWeight[pp] == 1.0 && !(FInvar && cs >= 0) && L >= 0x1p-1000 && L <= 0x1p500) {
      if (FSiteLnL) FSiteLnL[pp] = std::log(L) + scale * LnLikelihoodScaleThreshold;
      // The same lane as in the grouped rows, so a pattern enters the same product whichever way
      // it comes.
      const std::size_t lane = pp & 3u;
      FProdUsed = true;
      mlkernel::MulRenormalised(FProd[lane], FProdExp[lane], L);
      FProdScale += scale;
      return;
    }
    double siteLnL;
    // At a constant column the invariant class adds its share times the frequency of that state.
    // The constant states exist per pattern, so a column of -1 never gets it.
    if (FInvar && cs >= 0) {
      const double inv = FPinv * FF[cs];
      if (scale == 0) {
        siteLnL = std::log(L + inv);
      } else {
        // With a scale count L is not in the same units as the invariant term, so the two are
        // added as logs around the larger one. For lv = -700 and li = -5 the correction is
        // log1p(exp(-695)), practically 0, and the result is -5, with no underflow.
        const double lv = std::log(L) + scale * LnLikelihoodScaleThreshold;
        const double li = std::log(inv);
        const double hi = std::max(lv, li), lo = std::min(lv, li);
        siteLnL = hi + std::log1p(std::exp(lo - hi));
      }
    } else {
      siteLnL = std::log(L) + scale * LnLikelihoodScaleThreshold;
    }
    if (std::isfinite(siteLnL)) {
      if (FSiteLnL) FSiteLnL[pp] = siteLnL;
      FLnL += siteLnL * FWeight[pp];
    } else {
      // A likelihood of zero or a NaN would spoil the total, so ZeroSiteLnL stands in for it,
      // multiplied by the number of sites and not by the weight, and the sites are counted for the
      // caller.
      if (FSiteLnL) FSiteLnL[pp] = ZeroSiteLnL;
      ZeroSites += FSites[pp];
      FLnL += ZeroSiteLnL * FSites[pp];
    }
  }
  // A column without data.
  void Skip(std::size_t pp) {
    if (FSiteLnL) FSiteLnL[pp] = 0;
  }
  void One(std::size_t pp, double L, int scale) {
    if (FNoData[pp]) Skip(pp);
    else Add(pp, L, scale);
  }
  double Total() const {
    // The four products lie in [1, 2), so multiplying them stays below 16 and one log is enough. A
    // product of 1.5 with a summed exponent of -10 gives 0.405 - 6.931 = -6.526 before the scales
    // are added.
    double lnL = FLnL;
    if (FProdUsed)
      lnL += std::log((FProd[0] * FProd[1]) * (FProd[2] * FProd[3])) +
             static_cast<double>((FProdExp[0] + FProdExp[1]) + (FProdExp[2] + FProdExp[3])) * 0.693147180559945309417 +
             static_cast<double>(FProdScale) * LnLikelihoodScaleThreshold;
    return lnL;
  }

  int ZeroSites = 0;

 private:
  const double* FWeight;
  const std::int32_t* FConstState;
  const std::int32_t* FSites;
  const std::uint8_t* FNoData;
  const std::uint8_t* FSimple;
  const double* FF;
  double* FSiteLnL;
  double FPinv;
  int FRates;
  bool FInvar;
  double FLnL = 0;
  double FProd[4] = {1, 1, 1, 1};
  std::int64_t FProdExp[4] = {0, 0, 0, 0};
  std::int64_t FProdScale = 0;
  bool FProdUsed = false;
};

// Neutral factor for TransformBlock. It is read with stride 0, so 20 entries serve both state
// counts for any number of rates.
const double LikelihoodOnes[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The single-block form of RescaleChunk: returns the steps taken instead of adding them, and
// leaves a block of zeros alone.
int RescaleBlock(double* Block, std::size_t N, double Best) {
  int scale = 0;
  while (Best < LikelihoodScaleThreshold && Best > 0) {
    mlkernel::ScaleBlock(Block, N, LikelihoodScaleFactor);
    Best *= LikelihoodScaleFactor;
    ++scale;
  }
  return scale;
}

// Multiplies the two or three sides at each pattern and sums over states and rates. The sides come
// as views, so the caller can put trial vectors in place of stored ones. At the root s0 is null
// and the sum has two factors.
double TMLTree::SumSites(const TMLSideView* s0, const TMLSideView& s1, const TMLSideView& s2, const TSubstitutionModel& M,
                         double* SiteLnL, int& ZeroSites) const {
  const int R = M.NoOfRates, S = M.NoOfStates, m = NoOfPatterns();
  const std::size_t block = static_cast<std::size_t>(R) * S;
  TSiteLnLSum sum = SiteLnLSum(M, SiteLnL);
  // In chunks: the vectors of a chunk's patterns gathered, their sums taken at once, then the logs.
  constexpr int Chunk = TSiteLnLSum::RowChunk;
  const double* a[Chunk];
  const double* b[Chunk];
  const double* c[Chunk];
  double L[Chunk];
  std::int32_t scale[Chunk];
  // Steps of RowChunk, 256, keep each start a multiple of 4, as AddRows requires.
  for (int p0 = 0; p0 < m; p0 += Chunk) {
    const int n = std::min(Chunk, m - p0);
    for (int i = 0; i < n; ++i) {
      const std::size_t pp = static_cast<std::size_t>(p0 + i);
      const int g1 = s1.Group[pp], g2 = s2.Group[pp];
      a[i] = s1.L + g1 * block;
      b[i] = s2.L + g2 * block;
      scale[i] = s1.Scale[g1] + s2.Scale[g2];
      if (s0) {
        const int g0 = s0->Group[pp];
        c[i] = s0->L + g0 * block;
        scale[i] += s0->Scale[g0];
      }
    }
    mlkernel::SiteRows(S, R, M.Freq.data(), static_cast<std::size_t>(n), a, b, s0 ? c : nullptr, L);
    sum.AddRows(static_cast<std::size_t>(p0), n, L, scale);
  }
  ZeroSites = sum.ZeroSites;
  return sum.Total();
}

bool TMLTree::AboveHasGroups(const TMLTreeNode& X) const {
  // The size test rejects groups made for another number of patterns. Leaves have no Side[0], so
  // they answer false.
  return !X.IsOTU() && X.Side[0].Group.size() == static_cast<std::size_t>(NoOfPatterns()) && X.Side[0].NoOfGroups() > 0;
}

bool TMLTree::BranchSumsPay(const TMLTreeNode& X) const {
  if (!X.anc) return false;
  // Per length probed (about three a step) the usual way costs the child's vectors once per group
  // of the side towards it and a site sum; the sums cost both sides once per group and then a
  // short pass per length. They pay where the child's side has many groups, as on the deeper
  // branches, not where the side above has many more, as above a leaf (measured on nucleotide
  // and amino-acid data alike).
  const std::int64_t m = NoOfPatterns();
  // A leaf has no groups above it and counts one per pattern. With 1000 patterns and 4 groups
  // towards the leaf, 1000 > 8 and the sums are not used; with 200 groups above and 100 below they
  // just are.
  const std::int64_t up = AboveHasGroups(X) ? X.Side[0].NoOfGroups() : m;
  const std::int64_t down = X.anc->Side[&X == X.anc->des1 ? 1 : 2].NoOfGroups();
  return up <= 2 * down;
}

bool TMLTree::PrepareBranchSums(const TMLTreeNode& X, const TSubstitutionModel& M, TBranchScratch& S) const {
  if (!X.anc) return false;
  // Uses the parent's stored root side, which must be current unless the parent is the root, where
  // it is not read.
  return PrepareBranchSums(X, M, S, X.anc->Side[0].L.data(), X.anc->Side[0].Scale.data());
}

// Prepares S so that BranchSumsLnL can evaluate X's branch at many lengths cheaply. In the
// eigenbasis of the rate matrix a length only changes exponentials, so the products of the two
// sides can be formed once per pattern and kept in Theta. AboveL and AboveScale are the vectors of
// the parent's Side[0], laid out by its groups.
bool TMLTree::PrepareBranchSums(const TMLTreeNode& X, const TSubstitutionModel& M, TBranchScratch& S, const double* AboveL,
                                const std::int32_t* AboveScale) const {
  if (!X.anc) return false;
  const int R = M.NoOfRates, St = M.NoOfStates, m = NoOfPatterns();
  const std::size_t SS = static_cast<std::size_t>(St) * St, block = static_cast<std::size_t>(R) * St;
  S.EigenU.resize(SS);
  S.EigenW.resize(SS);
  S.Lambda.resize(static_cast<std::size_t>(St));
  // Returns false when the model offers no eigensystem; S is then not usable and the caller must
  // evaluate the branch the usual way.
  if (!M.GetEigenSystem(S.EigenU.data(), S.EigenW.data(), S.Lambda.data())) return false;
  // P(b)[s][t] = sum_j U[s][j] e_j(b) W[j][t]: the parent's side (frequencies included) goes into
  // the basis through diag(f) U, the child's through W transposed.
  S.ToBasisUp.resize(SS);
  S.ToBasisDown.resize(SS);
  for (std::size_t s = 0; s < static_cast<std::size_t>(St); ++s)
    for (std::size_t j = 0; j < static_cast<std::size_t>(St); ++j) {
      // The frequencies enter here, once, on the parent's side, so BranchSumsLnL must not apply
      // them again.
      S.ToBasisUp[s * St + j] = M.Freq[s] * S.EigenU[s * St + j];
      S.ToBasisDown[s * St + j] = S.EigenW[j * St + s];
    }
  const TMLTreeNode& a = *X.anc;
  const int k = &X == a.des1 ? 1 : 2;
  const TMLNodeSide& layout = a.Side[k];
  // Sides 1 and 2 add up to 3, so 3 - k is the side towards the sibling.
  const TMLNodeSide& sib = a.Side[3 - k];
  const int groups = layout.NoOfGroups();
  // Both sides go into the basis once per group (the side above X by its own groups where it has
  // them).
  const TMLNodeSide& above = X.Side[0];
  const bool aboveGroups = AboveHasGroups(X);
  const int upGroups = aboveGroups ? above.NoOfGroups() : m;
  // The child's vectors in the basis, once per group of the side towards it.
  if (S.L.size() < static_cast<std::size_t>(groups) * block) S.L.Resize(static_cast<std::size_t>(groups) * block);
  if (S.Scale.size() < static_cast<std::size_t>(groups)) S.Scale.resize(static_cast<std::size_t>(groups));
  for (int g = 0; g < groups; ++g) {
    const std::size_t fp = static_cast<std::size_t>(layout.FirstPattern[static_cast<std::size_t>(g)]);
    double* o = S.L.data() + static_cast<std::size_t>(g) * block;
    double best;
    int scale = 0;
    // A leaf has one vector for its rates, read with stride 0, and no scale; an internal node
    // gives the product of its two sides.
    if (X.IsOTU()) {
      const TMLNodeSide& leaf = X.Side[1];
      best = mlkernel::TransformBlock(St, R, S.ToBasisDown.data(), leaf.L.data() + static_cast<std::size_t>(leaf.Group[fp]) * St,
                                      0, LikelihoodOnes, 0, o);
    } else {
      const TMLNodeSide& d1 = X.Side[1];
      const TMLNodeSide& d2 = X.Side[2];
      const int g1 = d1.Group[fp], g2 = d2.Group[fp];
      best = mlkernel::TransformBlock(St, R, S.ToBasisDown.data(), d1.L.data() + g1 * block, static_cast<std::size_t>(St),
                                      d2.L.data() + g2 * block, static_cast<std::size_t>(St), o);
      scale = d1.Scale[static_cast<std::size_t>(g1)] + d2.Scale[static_cast<std::size_t>(g2)];
    }
    // Rescaled in the basis as well, so that the product with the upper side below does not
    // underflow.
    S.Scale[static_cast<std::size_t>(g)] = scale + RescaleBlock(o, block, best);
  }
  // Per pattern the product of the side above and the child's side. The side above goes into
  // the basis once per group of it (or per pattern), into the row of the group's first pattern;
  // the rows are then filled from the last pattern down, so a group's row is read by its later
  // patterns before its first pattern's own product overwrites it.
  const std::size_t patterns = static_cast<std::size_t>(m);
  if (S.Theta.size() < patterns * block) S.Theta.Resize(patterns * block);
  S.ThetaScale.resize(patterns);
  // Below the root nothing lies above the parent, so the sibling's side is multiplied by ones and
  // AboveL is left unread.
  const bool up = a.anc != nullptr;
  for (int g = 0; g < upGroups; ++g) {
    const std::size_t fp = aboveGroups ? static_cast<std::size_t>(above.FirstPattern[static_cast<std::size_t>(g)])
                                       : static_cast<std::size_t>(g);
    double* o = S.Theta.data() + fp * block;
    const int gs = sib.Group[fp];
    int scale = sib.Scale[static_cast<std::size_t>(gs)];
    const double* u = LikelihoodOnes;
    std::size_t uStride = 0;
    if (up) {
      const int g0 = a.Side[0].Group[fp];
      u = AboveL + g0 * block;
      uStride = static_cast<std::size_t>(St);
      scale += AboveScale[static_cast<std::size_t>(g0)];
    }
    const double best = mlkernel::TransformBlock(St, R, S.ToBasisUp.data(), u, uStride, sib.L.data() + gs * block,
                                                 static_cast<std::size_t>(St), o);
    S.ThetaScale[fp] = scale + RescaleBlock(o, block, best);
  }
  for (std::size_t pp = patterns; pp-- > 0;) {
    double* theta = S.Theta.data() + pp * block;
    // The row is zeroed so that it holds no leftover values; the site sum skips this pattern.
    if (FPatternNoData[pp]) {
      std::fill(theta, theta + block, 0.0);
      continue;
    }
    const std::size_t fu =
        aboveGroups ? static_cast<std::size_t>(above.FirstPattern[static_cast<std::size_t>(above.Group[pp])]) : pp;
    const std::size_t gc = static_cast<std::size_t>(layout.Group[pp]);
    const double* u = S.Theta.data() + fu * block;
    const double* c = S.L.data() + gc * block;
    // For a group's first pattern u and theta are the same row; the product is taken entry by
    // entry, so working in place is correct. With patterns 2 and 5 in one group, 5 reads row 2
    // first and 2 overwrites it last.
    for (std::size_t i = 0; i < block; ++i) theta[i] = u[i] * c[i];
    S.ThetaScale[pp] = S.ThetaScale[fu] + S.Scale[gc];
  }
  return true;
}

// Needs a successful PrepareBranchSums with the same model and S. A length then costs one
// exponential per rate and state and one dot product per pattern. The stored vectors of the tree
// are not touched.
double TMLTree::BranchSumsLnL(const TSubstitutionModel& M, double BLen, TBranchScratch& S) const {
  const int R = M.NoOfRates, St = M.NoOfStates, m = NoOfPatterns();
  const std::size_t block = static_cast<std::size_t>(R) * St;
  S.Exps.resize(block);
  for (int k = 0; k < R; ++k) {
    // The variable sites evolve faster by 1 / (1 - PropOfInvar), so that the length stays an
    // average over all sites: with a share of 0.2 and a rate of 1, a length of 0.1 gives t =
    // 0.125.
    const double t = BLen * M.Rates[static_cast<std::size_t>(k)] / (1 - M.PropOfInvar);
    for (int j = 0; j < St; ++j)
      S.Exps[static_cast<std::size_t>(k) * St + j] = std::exp(S.Lambda[static_cast<std::size_t>(j)] * t);
  }
  // No per-pattern values are asked for, which allows the grouped product rows.
  TSiteLnLSum sum = SiteLnLSum(M, nullptr);
  // In chunks: the sums of a chunk at once, then their logs.
  constexpr int Chunk = TSiteLnLSum::RowChunk;
  double L[Chunk];
  for (int p0 = 0; p0 < m; p0 += Chunk) {
    const int n = std::min(Chunk, m - p0);
    mlkernel::RowDots(static_cast<std::size_t>(n), block, S.Theta.data() + static_cast<std::size_t>(p0) * block,
                      S.Exps.data(), L);
    sum.AddRows(static_cast<std::size_t>(p0), n, L, S.ThetaScale.data() + p0);
  }
  return sum.Total();
}

TSiteLnLSum TMLTree::SiteLnLSum(const TSubstitutionModel& M, double* SiteLnL) const {
  return TSiteLnLSum(M, FPatternWeight.data(), FPatternConstState.data(), FPatternSites.data(), FPatternNoData.data(),
                     FPatternSimple.data(), SiteLnL);
}

TBranchScratch& TMLTree::SerialScratch(const TSubstitutionModel& M) {
  // One scratch is kept per tree and replaced when the model's dimensions change, which
  // invalidates references returned before. As it is shared, only one thread may use it at a time.
  if (!FSerialScratch || FSerialScratch->Matrices.NoOfRates != M.NoOfRates ||
      FSerialScratch->Matrices.NoOfStates != M.NoOfStates)
    FSerialScratch = std::make_unique<TBranchScratch>(M.NoOfRates, M.NoOfStates);
  return *FSerialScratch;
}

void TMLTree::OptimizeModelParametersToConvergence(double Tolerance, int MaxRounds) {
  // The ratios and the rate variation alternate, each round from the last round's fit.
  for (int round = 0; round < MaxRounds; ++round) {
    // Measures the gain of the round, so LogLikelihood must be current on entry.
    const double before = LogLikelihood;
    OptimizeModelParameters();
    // The parameters have changed, so the matrices and then the child sides are recomputed before
    // the new value is compared. Stored root sides are not renewed here and must be recomputed
    // before they are read.
    InitNodeProbs();
    LogLikelihood = ComputeLogLikelihood();
    if (std::fabs(LogLikelihood - before) < Tolerance) break;
  }
}

void TMLTree::OptimizeModelParameters() {
  ++ModelRounds;
  // With CancelCheckOnly the model gets an empty callback, since passing CheckCancel directly
  // would bypass the -999 form that UpdateProgress uses.
  Model->OptimizeParameters(*this, CancelCheckOnly ? TCheckCancelFunc() : CheckCancel);
}

}  // namespace orva
