/*
 * Checks calibrations and sample times against a tree before they are used for dating. A tree must
 * be set first; that builds the node adapter, finds the root and marks the clades that hold
 * outgroup taxa. The checks then report through their result, a message, ResultKinds and
 * InvalidIds, and the last two accumulate from one check to the next. Some checks clear the
 * message and others add to it, so their order affects the final text. ValidateMinMaxTimes also
 * tightens the stored time bounds. The outgroup check near the end stands apart and throws instead
 * of returning a result.
 */
#include "engines/timetree/MTimeTreeValidation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeDataAdapter.h"

namespace orva {

namespace {

// A maximum at or below this counts as not set.
constexpr double kTimeEpsilon = 1e-12;

// Trimming the joined text removes the leading line break when msg was empty, so the first entry
// starts on the first line.
void Append(std::string& msg, const std::string& text) { msg = Trim(msg + "\r\n" + text); }

}  // namespace

// The system clock runs in UTC, so around New Year the result can differ from the local year. It
// is read on each call.
int LastSampleYear() {
  const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  return static_cast<int>(today.year());
}

TTimeTreeValidator::TTimeTreeValidator() = default;
// Defined here, where the adapter's full type is included, because deleting FAdapter needs it.
TTimeTreeValidator::~TTimeTreeValidator() = default;

void TTimeTreeValidator::InitFromTreeData(const TTreeData& tree, const TArrayOfCalibrationTime& calibrations) {
  Init(tree, nullptr, calibrations);
}

void TTimeTreeValidator::InitFromTreeDataWithNames(const TTreeData& tree, const std::vector<std::string>& otuNames,
                                                   const TArrayOfCalibrationTime& calibrations) {
  Init(tree, &otuNames, calibrations);
}

void TTimeTreeValidator::Init(const TTreeData& tree, const std::vector<std::string>* names,
                              const TArrayOfCalibrationTime& calibrations) {
  FNoOfOtus = tree.NoOfOTUs();
  FAdapter = std::make_unique<TSimpleTreeDataAdapter>();
  if (names != nullptr)
    FAdapter->SetTreeDataWithNames(tree, true, *names);
  else
    FAdapter->SetTreeData(tree, true);
  // Must come before the leaves' IsOutgroup marks are read for FOutgroupBelow.
  FAdapter->PropagateOutgroup();
  // Copies the list of pointers, not the calibrations, so MarkInvalid changes the caller's objects
  // and these must outlive the validator's use of them.
  FCalibrations = calibrations;
  // FRoot points into the adapter's nodes and is good only until the next Init replaces the
  // adapter.
  FRoot = nullptr;
  const TSimpleTreeNodeArray& nodes = FAdapter->GetNodes();
  for (const auto& node : nodes)
    if (node->Ancestor == nullptr) FRoot = node.get();
  // Outgroup leaves below each node, in one pass from the leaves up.
  FOutgroupBelow.assign(nodes.size(), 0);
  for (int i = 0; i < FNoOfOtus && i < static_cast<int>(nodes.size()); ++i)
    if (nodes[static_cast<std::size_t>(i)]->IsOutgroup)
      for (const TSimpleTreeNode* up = nodes[static_cast<std::size_t>(i)].get(); up != nullptr; up = up->Ancestor) {
        char& mark = FOutgroupBelow[static_cast<std::size_t>(up->Index)];
        // An internal node already marked has its ancestors marked too, so the climb can end. Each
        // is therefore marked only once.
        if (mark != 0 && up->Index >= FNoOfOtus) break;
        mark = 1;
      }
}

// Returns the first leaf with exactly this name, or -1 when there is none or no tree has been set.
int TTimeTreeValidator::FindLeafByName(const std::string& name) const {
  if (!FAdapter) return -1;
  const TSimpleTreeNodeArray& nodes = FAdapter->GetNodes();
  for (int i = 0; i < FNoOfOtus && i < static_cast<int>(nodes.size()); ++i)
    if (nodes[static_cast<std::size_t>(i)]->Name == name) return i;
  return -1;
}

// True for a node with at least one outgroup leaf below it, not only for nodes inside a pure
// outgroup clade. An index out of range gives false.
bool TTimeTreeValidator::IsInOutgroupClade(int index) const {
  return index >= 0 && index < static_cast<int>(FOutgroupBelow.size()) && FOutgroupBelow[static_cast<std::size_t>(index)] != 0;
}

bool TTimeTreeValidator::IsRoot(int index) const { return FRoot != nullptr && FRoot->Index == index; }

// Gives the id listed in InvalidIds. RecordNode matches by node position instead, so the two
// numbers need not agree for one calibration.
int TTimeTreeValidator::Key(const TCalibrationTime& c) const {
  return c.IsSamplingTime || UseAltNodeIndex ? c.Index : c.GetTreeViewNodeIndex();
}

void TTimeTreeValidator::MarkInvalid(TCalibrationTime& c) {
  c.IsValid = false;
  c.IsSelected = false;
  // The ids accumulate over the checks; a calibration found by two of them is listed once.
  const int key = Key(c);
  if (std::find(InvalidIds.begin(), InvalidIds.end(), key) == InvalidIds.end()) InvalidIds.push_back(key);
}

// Marks each calibration placed on the node, since several may share it. Index is a leaf for
// sample times and an internal node otherwise.
void TTimeTreeValidator::RecordNode(int index, bool sampleTimes) {
  for (std::size_t k = 0; k < FCalibrations.size(); ++k) {
    TCalibrationTime* c = FCalibrations[k];
    if (c == nullptr) continue;
    // A sample time without a NodeID is matched by its place in the list, but only if the list has
    // one entry per taxon. Otherwise it gets -1, which matches no node.
    int position;
    if (sampleTimes)
      position = c->NodeID >= 0 ? c->NodeID : (FCalibrations.size() == static_cast<std::size_t>(FNoOfOtus) ? static_cast<int>(k) : -1);
    else
      position = UseAltNodeIndex ? c->AltNodeIndex : c->GetTreeViewNodeIndex();
    if (position == index) MarkInvalid(*c);
  }
}

// Goes through the whole list, so the message names each bad calibration. Sampling times are left
// to ValidateSampleTimeTaxa.
bool TTimeTreeValidator::ValidateCalibrationTaxa(std::string& msg) {
  bool result = true;
  for (TCalibrationTime* c : FCalibrations) {
    if (c == nullptr || c->IsSamplingTime) continue;
    // Blank names pass when NodeID is set, as the node is then known without them. Two equal names
    // fail even with a NodeID, because a pair of taxa is what defines the node.
    const bool hasNode = c->NodeID >= 0;
    const bool blank = Trim(c->TaxonA).empty() || Trim(c->TaxonB).empty();
    // A constraint must name two different taxa; blank names only where it already has a node.
    if (blank ? !hasNode : c->TaxonA == c->TaxonB) {
      result = false;
      Append(msg, "Invalid calibration: " + c->GetTaxaCalibrationString());
      ResultKinds.insert(0);
      MarkInvalid(*c);
    }
  }
  return result;
}

bool TTimeTreeValidator::ValidateSampleTimeTaxa(std::string& msg) {
  bool result = true;
  for (TCalibrationTime* c : FCalibrations) {
    // The reverse of the rule for constraints: a sample time belongs to one leaf, so both names
    // must be the same.
    if (c == nullptr || c->TaxonA == c->TaxonB) continue;
    result = false;
    Append(msg, "Invalid calibration: " + c->GetTaxaCalibrationString());
    ResultKinds.insert(0);
    MarkInvalid(*c);
  }
  return result;
}

bool TTimeTreeValidator::ValidateAllTaxaHaveSampleTimes(std::string& msg) {
  if (FCalibrations.empty() || !FAdapter) return true;
  const TSimpleTreeNodeArray& nodes = FAdapter->GetNodes();
  // A taxon that no entry names keeps 0 and goes through the same test against the first year.
  std::vector<double> times(static_cast<std::size_t>(FNoOfOtus), 0.0);
  std::vector<std::vector<TCalibrationTime*>> givers(static_cast<std::size_t>(FNoOfOtus));
  for (TCalibrationTime* c : FCalibrations) {
    if (c == nullptr) continue;
    const int leaf = FindLeafByName(c->TaxonA);
    if (leaf < 0) continue;
    // If several entries name one taxon the last sets its time, yet all are kept in givers and
    // marked together if that time fails.
    times[static_cast<std::size_t>(leaf)] = c->MinTime;
    givers[static_cast<std::size_t>(leaf)].push_back(c);
  }
  bool result = true;
  for (int i = 0; i < FNoOfOtus; ++i) {
    // Outgroup taxa need no sample time.
    if (nodes[static_cast<std::size_t>(i)]->IsOutgroup) continue;
    if (times[static_cast<std::size_t>(i)] >= kFirstSampleYear) continue;
    // The heading is added once, however many taxa fail.
    if (result) Append(msg, "Invalid sample time");
    result = false;
    ResultKinds.insert(0);
    for (TCalibrationTime* c : givers[static_cast<std::size_t>(i)]) MarkInvalid(*c);
  }
  return result;
}

bool TTimeTreeValidator::ValidateHasMinAndMax(std::string& msg) {
  msg.clear();
  if (FCalibrations.empty()) {
    msg = "No calibrations provided";
    ResultKinds.insert(0);
    return false;
  }
  bool anyMin = false, anyMax = false;
  for (TCalibrationTime* c : FCalibrations) {
    if (c == nullptr) continue;
    // The minimum and the maximum may come from different calibrations: one with only a minimum
    // followed by one with only a maximum is enough, and the scan ends at the second.
    anyMin = anyMin || c->MinTime > 0;
    anyMax = anyMax || c->MaxTime > 0;
    if (!(anyMin && anyMax)) continue;
    if (c->MinTime > 0 && c->MaxTime > 0 && c->MinTime > c->MaxTime) {
      msg = "Invalid calibration: " + c->GetTaxaCalibrationString();
      ResultKinds.insert(0);
      MarkInvalid(*c);
      return false;
    }
    // Kind 2 is recorded on success, unlike the kinds the other checks insert on failure.
    ResultKinds.insert(2);
    return true;
  }
  msg = "When calibrations are used, at least one minimum time and one maximum time are required";
  ResultKinds.insert(0);
  return false;
}

// Refuses times on the root or on a node with outgroup taxa below it. MinTimes and MaxTimes must
// be filled by node index beforehand; a missing entry reads as 0, meaning no time.
bool TTimeTreeValidator::ValidateOutgroupConstraint(std::string& msg) {
  msg.clear();
  bool result = true;
  try {
    const auto time = [](const TDivTimesArray& a, int i) {
      return i < static_cast<int>(a.size()) ? a[static_cast<std::size_t>(i)] : 0.0;
    };
    // With 5 taxa this covers the internal nodes 5 to 8.
    for (int i = FNoOfOtus; i < 2 * FNoOfOtus - 1; ++i) {
      if (!(IsInOutgroupClade(i) || IsRoot(i))) continue;
      if (!(time(MinTimes, i) > 0 || time(MaxTimes, i) > 0)) continue;
      result = false;
      ResultKinds.insert(1);
      RecordNode(i, false);
      // Each offending node overwrites the message, so the text describes the last one, while
      // MarkInvalid has recorded them all.
      msg = IsRoot(i) ? "A calibration refers to the root node and this is not allowed"
                      : "At least one calibration refers to a node in the outgroup cluster and this is not allowed";
    }
  } catch (const std::exception& e) {
    // An exception becomes a failed check with its text in the message, so the caller has a single
    // way to handle failure.
    msg = std::string("An exception was encountered when validating constraints: ") + e.what();
    result = false;
  }
  return result;
}

bool TTimeTreeValidator::ValidateSampleTimeValues(std::string& msg) {
  msg.clear();
  bool result = true;
  try {
    if (!FAdapter) throw EOrvaError("the validator has no tree");
    const TSimpleTreeNodeArray& nodes = FAdapter->GetNodes();
    // Read once, so that all leaves are held to the same last year even if it changes during the
    // loop.
    const int last = LastSampleYear();
    for (int i = 0; i < FNoOfOtus && i < static_cast<int>(MinTimes.size()); ++i) {
      const double t = MinTimes[static_cast<std::size_t>(i)];
      // Written as a negation so that NaN is skipped along with unset times.
      if (!(t > 0)) continue;
      if (nodes[static_cast<std::size_t>(i)]->IsOutgroup) {
        Append(msg, "At least one calibration refers to a node in the outgroup cluster and this is not allowed");
      } else if (t < kFirstSampleYear || t > last) {
        Append(msg, "Sample times must be values between " + std::to_string(kFirstSampleYear) + " and " +
                        std::to_string(last) + " but at least one calibration violates this");
      } else {
        // A good time skips the failure steps below, which the two bad cases share.
        continue;
      }
      result = false;
      ResultKinds.insert(1);
      RecordNode(i, true);
    }
  } catch (const std::exception& e) {
    msg = std::string("An exception was encountered when validating constraints: ") + e.what();
    result = false;
  }
  return result;
}

bool TTimeTreeValidator::ValidateMinMaxTimes(std::string& msg) {
  // A missing tree throws here, whereas ValidateSampleTimeValues turns it into a failed check.
  if (!FAdapter || FRoot == nullptr) throw EOrvaError("the validator has no tree");
  // Two constraints on one node whose ranges do not meet: no time satisfies both, and taking
  // either would make the result depend on their order.
  const auto low = [](const TCalibrationTime& c) { return c.MinTime > 0 ? c.MinTime : 0.0; };
  // An unset maximum counts as infinity and an unset minimum as 0, so a one-sided constraint
  // conflicts only on the side it sets.
  const auto high = [](const TCalibrationTime& c) { return c.MaxTime > 0 ? c.MaxTime : HUGE_VAL; };
  for (std::size_t a = 0; a < FCalibrations.size(); ++a)
    for (std::size_t b = a + 1; b < FCalibrations.size(); ++b) {
      const TCalibrationTime* x = FCalibrations[a];
      const TCalibrationTime* y = FCalibrations[b];
      if (x == nullptr || y == nullptr || x->IsSamplingTime || y->IsSamplingTime) continue;
      const int node = UseAltNodeIndex ? x->AltNodeIndex : x->GetTreeViewNodeIndex();
      // Calibrations without a resolved node are skipped, or two of them would seem to share node
      // -1.
      if (node < 0 || node != (UseAltNodeIndex ? y->AltNodeIndex : y->GetTreeViewNodeIndex())) continue;
      // Ranges that touch are accepted: 5 to 10 and 10 to 20 share 10. A minimum of 10 with a
      // maximum of 8 has no common time and fails.
      if (low(*x) <= high(*y) && low(*y) <= high(*x)) continue;
      msg = "Calibrations are invalid. Two calibrations constrain the same node with times that exclude each other:" +
            std::string("\r\n") + Trim(x->GetTaxaCalibrationString()) + "\r\n" + Trim(y->GetTaxaCalibrationString());
      ResultKinds.insert(0);
      return false;
    }
  const std::size_t nodes = static_cast<std::size_t>(2 * FNoOfOtus - 1);
  // Only grows the arrays, with 0 for no bound. The steps below tighten the bounds in place, and
  // the changes stay even when the check fails.
  MinTimes.resize(std::max(MinTimes.size(), nodes), 0.0);
  MaxTimes.resize(std::max(MaxTimes.size(), nodes), 0.0);
  // Pre-order for the maxima, then minima from the leaves up.
  std::vector<TSimpleTreeNode*> order, stack{FRoot};
  while (!stack.empty()) {
    TSimpleTreeNode* node = stack.back();
    stack.pop_back();
    if (node->Des1 == nullptr || node->Des2 == nullptr) continue;
    order.push_back(node);
    const TSimpleTreeNode* p = node->Ancestor;
    if (p != nullptr) {
      const double pm = MaxTimes[static_cast<std::size_t>(p->Index)];
      double& mx = MaxTimes[static_cast<std::size_t>(node->Index)];
      // A node cannot be older than its parent, so a maximum of 80 under a parent's 50 becomes 50.
      // Parents are visited first, so the 50 is already final. A node with no maximum stays at 0.
      if (pm > kTimeEpsilon && mx > pm) mx = pm;
    }
    stack.push_back(node->Des2);
    stack.push_back(node->Des1);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const TSimpleTreeNode* node = *it;
    double& mn = MinTimes[static_cast<std::size_t>(node->Index)];
    // A node is at least as old as its children: with no minimum of its own and children at 12 and
    // 30 it gets 30. Leaf times take part as well.
    mn = std::max({mn, MinTimes[static_cast<std::size_t>(node->Des1->Index)], MinTimes[static_cast<std::size_t>(node->Des2->Index)]});
  }
  // Runs after both passes, so a minimum far below a node is seen too: 30 on a descendant has
  // risen to the node and conflicts with its maximum of 20.
  for (std::size_t i = static_cast<std::size_t>(FNoOfOtus); i < nodes; ++i)
    if (MaxTimes[i] > kTimeEpsilon && MaxTimes[i] < MinTimes[i]) {
      msg = "Calibration(s) are invalid. At least one max time calibration is less than the min time calibration of "
            "a descendent node";
      ResultKinds.insert(0);
      return false;
    }
  return true;
}

// Throws unless one branch separates the outgroup from the other taxa. The clade counts are worked
// out from the tree's own node array, without the adapter.
void CheckTimetreeOutgroup(const TTreeData& tree, const std::vector<std::string>& names) {
  const int n = tree.NoOfOTUs();
  std::string listed;
  int outgroup = 0;
  for (int i = 0; i < n; ++i)
    if (tree.IsOutgroupMember(i)) {
      ++outgroup;
      // A taxon without a name is listed by its number, counted from 1.
      listed += (listed.empty() ? "" : ", ") + (i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : std::to_string(i + 1));
    }
  // With no outgroup, or with fewer than three taxa, there is nothing to check.
  if (outgroup == 0 || n < 3) return;
  if (outgroup == n)
    throw EOrvaError("The outgroup (" + listed + ") holds every taxon of the tree; the ingroup needs at least two.");
  // Leaves and outgroup leaves below each node, children before parents.
  std::vector<int> size(static_cast<std::size_t>(2 * n - 1), 1), out(size.size(), 0);
  for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = tree.IsOutgroupMember(i) ? 1 : 0;
  const auto nodes = tree.NodeArray();
  std::vector<char> done(size.size(), 0);
  // Leaves are settled from the start, with size 1 and their own outgroup count.
  std::fill(done.begin(), done.begin() + n, 1);
  // Internal nodes may come in any order: settle each once both children are.
  for (bool changed = true; changed;) {
    // The loop ends after a pass that settles nothing, so it stops even when some nodes can never
    // be settled.
    changed = false;
    for (int k = 0; k < n - 1; ++k) {
      const std::size_t v = static_cast<std::size_t>(n + k);
      const auto a = static_cast<std::size_t>(nodes[static_cast<std::size_t>(k)].des1);
      const auto b = static_cast<std::size_t>(nodes[static_cast<std::size_t>(k)].des2);
      // A negative child index becomes a huge unsigned value and fails the range test, so it never
      // reaches the arrays.
      if (done[v] || a >= done.size() || b >= done.size() || !done[a] || !done[b]) continue;
      size[v] = size[a] + size[b];
      out[v] = out[a] + out[b];
      done[v] = changed = true;
    }
  }
  // With 6 taxa and 2 in the outgroup, a node holding just those 2 passes, and so does one holding
  // just the other 4, as the stored root may lie inside the outgroup. Unsettled nodes are left out
  // because their size of 1 and count of 0 are only starting values.
  for (std::size_t v = 0; v < size.size(); ++v)
    if (done[v] && ((out[v] == outgroup && size[v] == outgroup) || (out[v] == 0 && size[v] == n - outgroup))) return;
  throw EOrvaError("The outgroup (" + listed + ") is not a clade of the tree: its taxa must be all the taxa on one side of a branch.");
}

// Must run before the factory is asked for a validator. Each request gets a new one with no tree,
// so results do not carry over between uses.
void InstallTimeTreeValidator() {
  SetCalibrationsValidatorFactory([] { return std::make_unique<TTimeTreeValidator>(); });
}

}  // namespace orva
