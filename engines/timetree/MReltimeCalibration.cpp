// Divergence times from calibrations and tip dating by sample times: the parts of the
// relative-time computer that turn relative heights into times.
#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/OrvaConsts.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

using reltime::kEpsilon;
// Used both for bounds that contradict each other and for a set of calibrations that leaves no
// usable maximum.
const char* const kInvalidConstraints = "Invalid divergence time constraints";

// Stops a NaN shift before it is compared with bounds, where every comparison would be false and
// no clamp would apply. Infinities pass here and are refused by SetHeight.
double CheckedDh(double dh) {
  if (std::isnan(dh)) throw EOrvaError("Invalid value (NaN) for dh");
  return dh;
}

// Least-squares line of Y on X; false when X has no spread.
bool FitLine(const std::vector<double>& x, const std::vector<double>& y, double& slope, double& intercept) {
  const double n = static_cast<double>(x.size());
  // Slope and intercept stay as the caller set them when there are no points.
  if (x.empty()) return false;
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  // Without spread the slope would divide by about zero, so the line is flat at the mean of Y;
  // PrepareTipDates uses that mean as the intercept when all samples share one date.
  if (sxx < kEpsilon) {
    slope = 0;
    intercept = my;
    return false;
  }
  slope = sxy / sxx;
  intercept = my - slope * mx;
  return true;
}

}  // namespace

// Turns the null result of a failed pass into an exception carrying the last log line. The pass
// also leaves the relative heights in the nodes, which ComputeCalibratedTimes goes on to read.
std::unique_ptr<TTreeData> TReltimeComputer::RelativePass(const TTreeData& treeData, double maxRateRatio) {
  auto relative = ComputeRelTimeBLens(treeData, maxRateRatio);
  if (relative == nullptr) throw EOrvaError(FLog.empty() ? "RelTime failed" : FLog.back());
  return relative;
}

std::unique_ptr<TTreeData> TReltimeComputer::ComputeCalibratedTimetree(const TTreeData& treeData,
                                                                       TNodeTable& exportList, double maxRateRatio,
                                                                       TCalibrations& calibrations,
                                                                       const std::vector<std::string>& otuNames) {
  try {
    // The returned tree is dropped; only the state left in the computer is needed here.
    RelativePass(treeData, maxRateRatio);
    for (int i = 0; i < calibrations.GetCount(); ++i) {
      TCalibrationTime& c = *calibrations.GetCalibration(i);
      // Leaves take the first FNoOfOtus indices, so internal number 2 in a tree of 5 taxa becomes
      // node index 7.
      c.AltNodeIndex = c.NodeID + FNoOfOtus;
    }
    calibrations.GetMinMaxTimes(FMinTimes, FMaxTimes, true, FNoOfOtus);
    // The two arrays are changed in place when constraints are propagated; the bounds as given
    // survive in FUserMinTimes and FUserMaxTimes.
    auto result = ComputeCalibratedTimes(FMinTimes, FMaxTimes);
    // The label of the first calibration placed on each internal node.
    std::vector<std::string> labels(static_cast<std::size_t>(std::max(FNoOfOtus - 1, 0)), "-");
    std::vector<bool> taken(labels.size(), false);
    for (int i = 0; i < calibrations.GetCount(); ++i) {
      const TCalibrationTime& c = *calibrations.GetCalibration(i);
      const int k = c.AltNodeIndex - FNoOfOtus;
      // Indices outside the internal nodes are skipped, and a later calibration on a labelled node
      // does not replace the first label.
      if (k < 0 || k >= static_cast<int>(labels.size()) || taken[static_cast<std::size_t>(k)]) continue;
      taken[static_cast<std::size_t>(k)] = true;
      labels[static_cast<std::size_t>(k)] = c.GetNodeLabel();
    }
    // Developer mode lists the bounds after propagation, otherwise the table shows those the
    // calibrations gave.
    if (IsDeveloper)
      WriteCalibratedNodeTable(exportList, otuNames, &labels, FMinTimes, FMaxTimes);
    else
      WriteCalibratedNodeTable(exportList, otuNames, &labels, FUserMinTimes, FUserMaxTimes);
    return result;
  } catch (const std::exception& e) {
    // Callers thus meet one exception type, with the message kept, whatever standard exception was
    // thrown below.
    throw EOrvaError(e.what());
  }
}

std::unique_ptr<TTreeData> TReltimeComputer::ComputeCalibratedTimetreeOnMrcas(
    const TTreeData& treeData, TNodeTable& exportList, double maxRateRatio, TCalibrations& calibrations,
    std::vector<std::string>& nodeLabels, const std::vector<std::string>& otuNames) {
  try {
    const auto relative = RelativePass(treeData, maxRateRatio);
    // The node ids are found on the relative tree, so this has to come after the pass and before
    // the bounds are gathered by node.
    ResolveCalibrationNodeIds(*relative, calibrations);
    calibrations.GetMinMaxTimes(FMinTimes, FMaxTimes, false, FNoOfOtus);
    auto result = ComputeCalibratedTimes(FMinTimes, FMaxTimes);
    nodeLabels.assign(static_cast<std::size_t>(std::max(FNoOfOtus - 1, 0)), "-");
    for (int i = 0; i < calibrations.GetCount(); ++i) {
      const TCalibrationTime& c = *calibrations.GetCalibration(i);
      if (c.IsSamplingTime || Trim(c.GetNodeLabel()).empty()) continue;
      // A node index rather than an internal node's number.
      const int k = c.NodeID >= FNoOfOtus ? c.NodeID - FNoOfOtus : c.NodeID;
      // Here the last labelled calibration of a node wins, unlike in ComputeCalibratedTimetree.
      if (k >= 0 && k < static_cast<int>(nodeLabels.size())) nodeLabels[static_cast<std::size_t>(k)] = c.GetNodeLabel();
    }
    WriteCalibratedNodeTable(exportList, otuNames, &nodeLabels, FUserMinTimes, FUserMaxTimes);
    return result;
  } catch (const std::exception& e) {
    throw EOrvaError(e.what());
  }
}

// Tightens the bounds in place, first downwards and then upwards, and returns false if an internal
// node ends with its maximum below its minimum. Zero stands for no bound throughout.
bool TReltimeComputer::PropagateConstraints(TDivTimesArray& minTimes, TDivTimesArray& maxTimes) {
  const auto at = [](TDivTimesArray& a, const TRelTimeTreeNode* node) -> double& {
    return a[static_cast<std::size_t>(node->NodeId)];
  };
  PreOrder(FRoot, FOrder);
  const std::vector<TRelTimeTreeNode*> order = FOrder;
  // Down: a node without a maximum takes its parent's.
  for (const TRelTimeTreeNode* node : order)
    if (!node->IsLeaf() && node->anc != nullptr && at(maxTimes, node) < kEpsilon && at(maxTimes, node->anc) > kEpsilon)
      at(maxTimes, node) = at(maxTimes, node->anc);
  // Up: a node is at least as old as its children's minima; a child on a zero-length branch
  // sits at the node's time, so its maximum holds for the node too.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const TRelTimeTreeNode* node = *it;
    if (node->IsLeaf()) continue;
    const TRelTimeTreeNode* c1 = node->des1;
    const TRelTimeTreeNode* c2 = node->des2;
    double& mn = at(minTimes, node);
    // Children come before parents in the reversed order, so a minimum deep in the tree climbs to
    // all its ancestors. Minima of 10 and 25 on the children raise a node without one to 25.
    mn = std::max({mn, at(minTimes, c1), at(minTimes, c2)});
    // The node's own maximum still holds: a child's looser one never replaces it, so a node
    // whose bounds are swapped fails the check below.
    const bool z1 = c1->blen() < kEpsilon && at(maxTimes, c1) > kEpsilon;
    const bool z2 = c2->blen() < kEpsilon && at(maxTimes, c2) > kEpsilon;
    // The limit taken from a child is never put below the node's minimum: a child maximum of 30
    // under a node minimum of 40 gives 40. With an own maximum of 50, a child maximum of 30 and a
    // minimum of 10, the node gets 30.
    double mx = 0;
    if (z1 && z2)
      mx = std::max({at(maxTimes, c1), at(maxTimes, c2), mn});
    else if (z1)
      mx = std::max(at(maxTimes, c1), mn);
    else if (z2)
      mx = std::max(at(maxTimes, c2), mn);
    double& own = at(maxTimes, node);
    if (mx > 0) own = own > kEpsilon ? std::min(own, mx) : mx;
  }
  // Cleared only after the downward pass, so a root maximum has already reached the nodes below
  // that had none, but the root itself no longer limits the time factor.
  at(maxTimes, FRoot) = 0;
  for (int i = FNoOfOtus; i < GetNumNodes(); ++i) {
    const double mx = maxTimes[static_cast<std::size_t>(i)];
    if (mx > kEpsilon && mx < minTimes[static_cast<std::size_t>(i)]) return false;
  }
  return true;
}

// Each bound divided by the node's height is a limit on the single factor that turns heights into
// times; lo is the largest minimum and hi the smallest maximum. Height 0.5 with bounds 20 to 40
// allows 40 to 80, height 0.25 with 15 to 18 allows 60 to 72, so together 60 to 72. A result with
// hi below lo means that no one factor fits all.
void TReltimeComputer::TimeFactorBounds(const TDivTimesArray& minTimes, const TDivTimesArray& maxTimes, double& lo,
                                        double& hi) const {
  const auto ratio = [&](const TDivTimesArray& times, int i) {
    const double h = FNodes[static_cast<std::size_t>(i)]->height();
    return h > kEpsilon ? times[static_cast<std::size_t>(i)] / h : 0.0;
  };
  lo = ratio(minTimes, FNoOfOtus);
  hi = ratio(maxTimes, FNoOfOtus);
  for (int i = FNoOfOtus + 1; i < GetNumNodes(); ++i) {
    if (FNodes[static_cast<std::size_t>(i)]->height() <= kEpsilon) continue;
    const double a = ratio(minTimes, i);
    const double b = ratio(maxTimes, i);
    if (a > lo) lo = a;
    // A hi of zero means no maximum has been found yet, so it must be replaced rather than
    // compared.
    if (hi <= kEpsilon)
      hi = b;
    else if (b > kEpsilon && b < hi)
      hi = b;
  }
}

// Needs the relative heights in the nodes. It settles the bounds, picks the time factor, refits
// the heights if no factor fits, then computes variances and intervals. The returned tree has
// branch lengths in relative units; times come from the factor.
std::unique_ptr<TTreeData> TReltimeComputer::ComputeCalibratedTimes(TDivTimesArray& minTimes, TDivTimesArray& maxTimes) {
  const std::size_t nodes = FNodes.size();
  if (FNodes.empty() || minTimes.size() != nodes || maxTimes.size() != nodes)
    throw EOrvaError("The calibration times do not match the tree.");
  // Copied before PropagateConstraints alters the arrays, for the node table.
  FUserMinTimes = minTimes;
  FUserMaxTimes = maxTimes;
  FIsSampleTimes = false;
  if (FCheckConstraints && !PropagateConstraints(minTimes, maxTimes)) throw EOrvaError(kInvalidConstraints);
  // Marked after propagation, so a node that only inherited a bound counts as calibrated as well.
  for (std::size_t i = 0; i < nodes; ++i)
    FNodes[i]->calibrated = i >= static_cast<std::size_t>(FNoOfOtus) && (minTimes[i] > kEpsilon || maxTimes[i] > kEpsilon);
  // Taken before a refit can move the heights.
  if (IsDeveloper) GetNodeHeights(FOrigHeights);
  auto result = std::make_unique<TTreeData>(FNoOfOtus, true, true, false);
  result->Assign(*FTreeData);
  for (TRelTimeTreeNode* node : FNodes) {
    node->SetMinh(0);
    node->SetMaxh(0);
  }
  double lo = 0, hi = 0;
  TimeFactorBounds(minTimes, maxTimes, lo, hi);
  // Minima alone leave the factor open upwards, so at least one maximum must remain on a node of
  // positive height.
  if (hi <= kEpsilon) throw EOrvaError(kInvalidConstraints);
  if (hi >= lo) {
    // Limits of 60 and 72 give the factor 66, and the two ends are kept for the interval bounds.
    FTimeFactor = (lo + hi) * 0.5;
    FMinTimeFactor = lo;
    FMaxTimeFactor = hi;
  } else {
    // With hi as the factor every maximum holds, and only minima are violated; the refit starts
    // from there.
    FTimeFactor = FMinTimeFactor = FMaxTimeFactor = hi;
  }
  const auto relativeBounds = [&] {
    for (std::size_t i = static_cast<std::size_t>(FNoOfOtus); i < nodes; ++i) {
      // Bounds are stored in units of relative height so they compare directly with node heights;
      // an absent bound remains 0.
      FNodes[i]->SetMinh(minTimes[i] / FTimeFactor);
      FNodes[i]->SetMaxh(maxTimes[i] / FTimeFactor);
    }
  };
  relativeBounds();
  if (hi < lo) {
    // One factor cannot meet every calibration: refit the heights inside the bounds.
    FitHeightsToConstraints();
    // The heights have changed, so the old limits no longer apply; the bounds are then converted
    // again with the new factor.
    TimeFactorBounds(minTimes, maxTimes, lo, hi);
    FMinTimeFactor = lo;
    FMaxTimeFactor = hi;
    FTimeFactor = (lo + hi) * 0.5;
    relativeBounds();
  }
  // The intervals and the standard errors below both read Vh, so the variances come first and use
  // the final heights.
  ComputeVariances();
  ComputeCalibratedIntervals();
  result->SetisSE(true);
  for (const TRelTimeTreeNode* node : FNodes) {
    if (node->anc == nullptr) continue;
    result->SetBLen(node->NodeId, node->anc->height() - node->height());
    result->SetSE(node->NodeId, std::sqrt(node->Vh()));
  }
  return result;
}

// Carries a height change down a subtree, each node moving in proportion to its distance above its
// anchor ha0. The parent's new height must already be set, and startDh is the shift that led to
// it. An explicit stack replaces recursion, so deep trees do not exhaust the call stack.
void TReltimeComputer::ShiftSubtree(TRelTimeTreeNode* start, double startDh) {
  auto& stack = FShiftStack;
  stack.assign(1, {start, startDh});
  while (!stack.empty()) {
    auto [node, dh] = stack.back();
    stack.pop_back();
    // The parent's height before its shift, measured from this node's anchor. For a parent moved
    // from 1.0 to 1.2, an anchor of 0 and a node at 0.5, room is 1.0 and the node moves by 0.2 *
    // 0.5 / 1.0 = 0.1.
    const double room = node->anc->height() - dh - node->ha0();
    if (std::fabs(dh) < kEpsilon || std::fabs(room) < kEpsilon) continue;
    dh = CheckedDh(CheckedDh(dh) * (node->height() - node->ha0()) / room);
    if (node->maxh() > kEpsilon && node->height() + dh > node->maxh())
      dh = node->maxh() - node->height();
    else if (node->height() > kEpsilon && node->minh() > node->height() + dh)
      dh = node->minh() - node->height();
    // A node held in place by its bound also shields everything below it from the shift.
    if (std::fabs(dh) < kEpsilon) continue;
    const double old = node->height();
    node->SetHeight(old + dh);
    // Keeps height times rate constant: a rate of 1.2 at height 0.5 becomes 1.0 at height 0.6.
    node->SetRate(old * node->rate() / node->height());
    if (!node->IsLeaf()) {
      // The children receive this node's own shift after clamping, not the one that arrived from
      // above.
      stack.emplace_back(node->des2, dh);
      stack.emplace_back(node->des1, dh);
    }
  }
}

// Rebuilds the ingroup heights from the leaves up so that bounds are respected where they are set,
// then rescales to make the ingroup root's rate 1. Expects minh and maxh in relative units and the
// calibrated marks in place.
void TReltimeComputer::FitHeightsToConstraints() {
  TRelTimeTreeNode* const r = FRoot->des1;
  PreOrder(r, FOrder);
  // A private copy, since FOrder is a shared buffer and this order is needed again after the calls
  // below.
  const std::vector<TRelTimeTreeNode*> order = FOrder;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    TRelTimeTreeNode* node = *it;
    if (node->IsLeaf()) {
      node->SetHa0(node->h0());
      continue;
    }
    // A calibrated child anchors its parent at its minimum height, any other child at its own
    // anchor. A child with minimum 0.3 beside one with anchor 0.1 gives the parent 0.3.
    const auto anchor = [](const TRelTimeTreeNode* c) { return c->calibrated ? c->minh() : c->ha0(); };
    node->SetHa0(std::max(anchor(node->des1), anchor(node->des2)));
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    TRelTimeTreeNode* node = *it;
    if (node->IsLeaf()) {
      node->SetRate(1.0);
      continue;
    }
    TRelTimeTreeNode* c1 = node->des1;
    TRelTimeTreeNode* c2 = node->des2;
    const double a1 = c1->ha0(), a2 = c2->ha0();
    // The child's height plus its branch length at the child's rate, measured from the anchor; a
    // rate near zero cannot divide, so the length is left out.
    const auto path = [](const TRelTimeTreeNode* c, double a) {
      return c->rate() >= kEpsilon ? c->blen() / c->rate() + c->height() - a : c->height() - a;
    };
    const double h = path(c1, a1), g = path(c2, a2);
    double fit;
    if (h > kEpsilon && g > kEpsilon && std::max(h, g) / std::min(h, g) < FMaxRateRatio) {
      // Solves (fit - a1) * (fit - a2) = h * g, the geometric mean of the two paths when the
      // anchors agree: 0.4 and 0.9 over anchors of 0 give 0.6. With anchors 0 and 0.3, h = 0.5 and
      // g = 0.2, fit is 0.5.
      const double d = std::fabs(a2 - a1);
      if (a1 < a2)
        fit = h * ((std::sqrt(d * d + 4 * h * g) + d) / (2 * h)) + a1;
      else
        fit = g * ((std::sqrt(d * d + 4 * h * g) + d) / (2 * g)) + a2;
    } else {
      // Paths too unequal for the mean, or near zero: the longer one is divided by the largest
      // allowed ratio, and the result is kept from falling below the other anchor. With h = 3, g =
      // 0.1 and a ratio of 20, fit is 0.15 above a1.
      if (h > g)
        fit = std::max(h / FMaxRateRatio + a1, a2);
      else if (h < g)
        fit = std::max(g / FMaxRateRatio + a2, a1);
      else
        fit = std::max(h / FMaxRateRatio + a1, g / FMaxRateRatio + a2);
      c1->flag = true;
    }
    double height = fit;
    if (node->maxh() > kEpsilon && node->maxh() < fit)
      height = node->maxh();
    else if (node->minh() > kEpsilon && node->minh() > fit)
      height = node->minh();
    const double before = node->height();
    // Must precede the shifts, because ShiftSubtree recovers the old height from the new one.
    node->SetHeight(height);
    if (std::fabs(height - before) > kEpsilon) {
      // Each child's shift is measured from the top of its own path, a1 + h or a2 + g, so the two
      // usually differ.
      ShiftSubtree(c1, CheckedDh(height - (a1 + h)));
      ShiftSubtree(c2, CheckedDh(height - (a2 + g)));
    }
    // Read after the shifts, which may have changed the child rates. Rates 0.8 and 1.25 give 1.0;
    // a fit of 0.6 clamped to 0.5 raises that to 1.2, keeping height times rate.
    double rate = std::sqrt(c1->rate() * c2->rate());
    if (std::fabs(height - fit) > kEpsilon) rate = fit * rate / height;
    node->SetRate(rate);
  }
  ComputeLineageRates(r->des1);
  ComputeLineageRates(r->des2);
  r->SetRate(std::sqrt(r->des1->rate() * r->des2->rate()));
  // Heights and bounds are multiplied by the norm and the factors divided by it, so times stay the
  // same: with a norm of 2, height 0.3 at factor 100 becomes 0.6 at 50, still 30.
  const double norm = r->rate();
  if (std::fabs(norm) > kEpsilon) {
    FMinTimeFactor /= norm;
    FMaxTimeFactor /= norm;
    FTimeFactor /= norm;
    for (TRelTimeTreeNode* node : order) {
      node->SetRate(node->rate() / norm);
      node->SetHeight(node->height() * norm);
      node->SetMaxh(node->maxh() * norm);
      node->SetMinh(node->minh() * norm);
      node->SetH0(node->h0() * norm);
      node->SetHa0(node->ha0() * norm);
    }
  }
  // The root lies outside the order walked above, so it is lifted here if the ingroup root has
  // overtaken it.
  if (FRoot->height() < r->height()) FRoot->SetHeight(r->height() + r->blen() / r->rate());
}

double TReltimeComputer::Spread(const TRelTimeTreeNode& node) const { return FZValue * std::sqrt(node.Vh()); }

// Stores interval ends that yield times when multiplied by the factor. With h = 0.5, s = 0.05 and
// factors 60, 66 and 72, maxh is 0.55 * 72 / 66 = 0.6, or 39.6 in time, and minh comes to 27.
void TReltimeComputer::ComputeCalibratedIntervals() {
  const double f = FTimeFactor, lo = FMinTimeFactor, hi = FMaxTimeFactor;
  for (TRelTimeTreeNode* node : FNodes) {
    const double h = node->height(), s = Spread(*node);
    if (node->IsLeaf()) {
      node->SetMaxh(h);
      node->SetMinh(h);
    } else if (f < kEpsilon) {
      node->SetMaxh(h + s);
      node->SetMinh(h - s);
    } else if (node->calibrated) {
      // A calibrated node keeps the bounds it has; only a missing side is filled from the spread.
      if (node->maxh() < kEpsilon) node->SetMaxh((h + s) * hi / f);
      if (node->minh() < kEpsilon) node->SetMinh((h - s) * lo / f);
    } else {
      node->SetMaxh((h + s) * hi / f);
      node->SetMinh((h - s) * lo / f);
    }
  }
  // Nesting: a node's interval ends below its parent's end; its start is above its children's.
  TRelTimeTreeNode* const r = FRoot->des1;
  PreOrder(r, FOrder);
  // Parents come first, so a cap set high in the tree passes on down. A parent whose height
  // exceeds its own maximum does not cap its children.
  for (TRelTimeTreeNode* node : FOrder) {
    const TRelTimeTreeNode* p = node->anc;
    if (p != FRoot && p->height() < p->maxh() + kEpsilon && p->maxh() < node->maxh()) node->SetMaxh(p->maxh());
  }
  for (auto it = FOrder.rbegin(); it != FOrder.rend(); ++it) {
    TRelTimeTreeNode* node = *it;
    if (node->IsLeaf()) continue;
    node->SetMinh(std::max({node->minh(), node->des1->minh(), node->des2->minh()}));
  }
}

// With sample times the factor is negative when dates count upwards: height 0.5, factor -50 and
// latest sample 2010 give 1985.
double TReltimeComputer::GetDivTime(int index) const {
  return GetNode(index) == nullptr ? 0.0 : GetNodeHeight(index) * FTimeFactor + FLatestSampleTime;
}

double TReltimeComputer::GetMaxDivTimeNoConstraint(int index) const {
  const TRelTimeTreeNode* node = GetNode(index);
  if (node == nullptr) return 0;
  const double f = FTimeFactor, off = FLatestSampleTime;
  // Without a time scale the relative height is returned unscaled.
  if (std::fabs(f) < kEpsilon) return node->maxh();
  // A negative factor turns the interval round, so the largest time belongs to the lower end of
  // the height.
  return f > 0 ? (node->height() + Spread(*node)) * FMaxTimeFactor + off
               : (node->height() - Spread(*node)) * FMinTimeFactor + off;
}

double TReltimeComputer::GetMinDivTimeNoConstraint(int index) const {
  const TRelTimeTreeNode* node = GetNode(index);
  if (node == nullptr) return 0;
  const double f = FTimeFactor, off = FLatestSampleTime;
  if (std::fabs(f) < kEpsilon) return node->minh();
  // Mirrors GetMaxDivTimeNoConstraint: the smallest time comes from the upper height end when the
  // factor is negative.
  return f > 0 ? (node->height() - Spread(*node)) * FMinTimeFactor + off
               : (node->height() + Spread(*node)) * FMaxTimeFactor + off;
}

double TReltimeComputer::GetMaxDivTime(int index) const {
  const TRelTimeTreeNode* node = GetNode(index);
  if (node == nullptr) return 0;
  const double f = FTimeFactor, off = FLatestSampleTime;
  if (std::fabs(f) < kEpsilon) return node->maxh();
  const bool bounded = node->IsLeaf() || node->calibrated;
  // For a positive factor a calibrated node or leaf reports the smaller of the spread's end and
  // its stored bound: 39.6 against a bound of 40 gives 39.6.
  if (f > 0) {
    if (bounded && node->maxh() > kEpsilon)
      return std::min((node->height() + Spread(*node)) * FMaxTimeFactor + off, f * node->maxh() + off);
    return f * node->maxh() + off;
  }
  if (bounded && node->minh() > kEpsilon)
    return std::max((node->height() - Spread(*node)) * FMinTimeFactor + off, f * node->minh() + off);
  return f * node->minh() + off;
}

double TReltimeComputer::GetMinDivTime(int index) const {
  const TRelTimeTreeNode* node = GetNode(index);
  if (node == nullptr) return 0;
  const double f = FTimeFactor, off = FLatestSampleTime;
  if (std::fabs(f) < kEpsilon) return node->minh();
  const bool bounded = node->IsLeaf() || node->calibrated;
  // For a positive factor the larger of the two lower ends counts, so the interval is narrowed
  // from below as well.
  if (f > 0) {
    if (bounded && node->minh() > kEpsilon)
      return std::max((node->height() - Spread(*node)) * FMinTimeFactor + off, f * node->minh() + off);
    return f * node->minh() + off;
  }
  if (bounded && node->maxh() > kEpsilon)
    return std::min((node->height() + Spread(*node)) * FMaxTimeFactor + off, f * node->maxh() + off);
  return f * node->maxh() + off;
}

// Reports failure by returning null with the reason in FLog, where the calibrated entry points
// throw.
std::unique_ptr<TTreeData> TReltimeComputer::ComputeRelTimeWithSampleTimes(const TTreeData& treeData,
                                                                           const TDivTimesArray& sampleTimes,
                                                                           double maxRateRatio) {
  try {
    if (static_cast<int>(sampleTimes.size()) != treeData.NoOfOTUs())
      throw EOrvaError("there must be one sample time per taxon");
    FSampleTimes = sampleTimes;
    FLatestSampleTime = 0;
    FMaxRateRatio = maxRateRatio;
    FTreeData = treeData.Clone();
    FTreeData->SetisBLen(true);
    // The nodes must exist before PrepareTipDates writes dates and offsets into them, and those
    // offsets must be set before the heights are computed.
    InitNodes(*FTreeData);
    PrepareTipDates();
    auto result = ComputeNodeHeights();
    if (result == nullptr) throw EOrvaError(FLog.empty() ? "the node heights failed" : FLog.back());
    FIsSampleTimes = true;
    return result;
  } catch (const std::exception& e) {
    // The height pass has logged its own line; only other failures get this one.
    const std::string line = std::string("Error when computing Reltime tree: ") + e.what();
    // The exception for failed heights repeats the last log line, so that line is not logged
    // twice.
    if (FLog.empty() || e.what() != FLog.back()) FLog.push_back(line);
    return nullptr;
  }
}

void TReltimeComputer::PrepareTipDates() {
  // Cleared first, because the early returns below leave the factor at 0, which the interval
  // getters take as no time scale.
  FTimeFactor = 0;
  FLatestSampleTime = 0;
  FRegression = {};
  for (TRelTimeTreeNode* node : FNodes) node->SetH0(0);
  for (int i = 0; i < FNoOfOtus; ++i) FNodes[static_cast<std::size_t>(i)]->sampleTime = FSampleTimes[static_cast<std::size_t>(i)];

  // Root-to-tip distances from the root, the ingroup root's own branch included, in one pass
  // down (a pre-order visits every parent before its children).
  TRelTimeTreeNode* const r = FRoot->des1;
  PreOrder(r, FOrder);
  std::vector<double> below(FNodes.size(), 0.0);
  std::vector<double> x, y;
  std::vector<TRelTimeTreeNode*> leaves;
  for (TRelTimeTreeNode* node : FOrder) {
    // Only leaves below the ingroup root are reached, so the outgroup has no part in the
    // regression.
    const double distance = (node == r ? 0.0 : below[static_cast<std::size_t>(node->anc->NodeId)]) + node->blen();
    below[static_cast<std::size_t>(node->NodeId)] = distance;
    if (!node->IsLeaf()) continue;
    node->SetRtd1(distance);
    x.push_back(node->sampleTime);
    y.push_back(distance);
    leaves.push_back(node);
  }
  const std::size_t m = x.size();
  std::size_t i0 = 0;
  while (i0 + 1 < m && x[i0] < kEpsilon) ++i0;
  double minX = x[i0], maxX = x[i0];
  for (std::size_t i = i0 + 1; i < m; ++i) {
    minX = std::min(minX, x[i]);
    maxX = std::max(maxX, x[i]);
  }
  double slope1 = 0, intercept1 = 0;
  if (!FitLine(x, y, slope1, intercept1)) {
    // All taxa sampled at one time: no offsets, the plain relative times.
    for (TRelTimeTreeNode* leaf : leaves) leaf->SetRtd0(intercept1);
    FRegression.Intercept = intercept1;
    return;
  }
  FRegression.Slope = slope1;
  FRegression.Intercept = intercept1;
  bool anyDistance = false;
  for (const double d : y) anyDistance = anyDistance || d > 0;
  // A line that does not rise would date the tree backwards.
  if (!(slope1 > 0) || !anyDistance) throw EOrvaError("the sample times show no clock-like signal");

  const int n = FNoOfOtus;
  // 50 taxa give 5 bins, 80 give 8, 101 give 5 and 400 give 20.
  const int bins = n <= 50 ? 5 : (n <= 100 ? n / 10 : n / 20);
  FRegression.Bins = bins;
  const double width = (maxX - minX) / bins;
  std::vector<double> sumX(static_cast<std::size_t>(bins), 0.0), sumLnY(static_cast<std::size_t>(bins), 0.0);
  std::vector<int> count(static_cast<std::size_t>(bins), 0);
  for (std::size_t i = 0; i < m; ++i) {
    if (!(y[i] > 0)) continue;  // no logarithm for a zero distance
    // The first bin whose upper edge is not below X: from the quotient, then settled against
    // the edges themselves so rounding cannot move a sample across one.
    int k = width > 0 ? static_cast<int>(std::clamp(std::ceil((x[i] - minX) / width) - 1, 0.0, bins - 1.0)) : 0;
    while (k > 0 && minX + k * width >= x[i]) --k;
    while (k < bins - 1 && minX + (k + 1) * width < x[i]) ++k;
    // Bins are open below and closed above: from 2000 in steps of 2, a sample at 2004 falls into
    // the second bin, while 2000 itself is clamped into the first.
    sumX[static_cast<std::size_t>(k)] += x[i];
    sumLnY[static_cast<std::size_t>(k)] += std::log(y[i]);
    ++count[static_cast<std::size_t>(k)];
  }
  std::vector<double> bx, by;
  for (int k = 0; k < bins; ++k) {
    const int c = count[static_cast<std::size_t>(k)];
    if (c == 0) continue;
    // The date is an arithmetic mean and the distance a geometric one, which long branches pull up
    // less: 0.1 and 0.4 give 0.2. Empty bins add no point.
    bx.push_back(sumX[static_cast<std::size_t>(k)] / c);
    by.push_back(std::exp(sumLnY[static_cast<std::size_t>(k)] / c));
  }
  double slope2 = 0, intercept2 = 0;
  const bool binned = FitLine(bx, by, slope2, intercept2);
  FRegression.BinnedSlope = slope2;
  FRegression.BinnedIntercept = intercept2;
  // The binned line only where it exists and differs by 10 % or more.
  const bool useBinned = binned && std::fabs((slope1 - slope2) / slope1) >= 0.1;
  // Slopes of 0.0020 and 0.0017 differ by 15 %, so the binned line would be used.
  FRegression.UsedBinned = useBinned;
  const double slope = useBinned ? slope2 : slope1;
  const double intercept = useBinned ? intercept2 : intercept1;

  // Predicted distances are turned into offsets below the largest one. With slope 0.02 and
  // intercept -40, samples from 2000 and 2010 are predicted at 0 and 0.2 and get offsets 0.2 and
  // 0.
  double top = 0;
  for (int i = 0; i < n; ++i) {
    TRelTimeTreeNode* leaf = FNodes[static_cast<std::size_t>(i)];
    if (leaf->isOutgroup) continue;
    const double predicted = leaf->sampleTime * slope + intercept;
    leaf->SetH0(predicted);
    leaf->SetRtd0(predicted);
    top = std::max(top, predicted);
  }
  double oldest = 0;
  for (int i = 0; i < n; ++i) {
    TRelTimeTreeNode* leaf = FNodes[static_cast<std::size_t>(i)];
    if (leaf->isOutgroup) continue;
    leaf->SetH0(top - leaf->h0());
    oldest = std::max(oldest, leaf->h0());
  }
  // Outgroup leaves had no prediction and share the largest ingroup offset.
  for (int i = 0; i < n; ++i)
    if (FNodes[static_cast<std::size_t>(i)]->isOutgroup) FNodes[static_cast<std::size_t>(i)]->SetH0(oldest);

  // The two reference leaves: the youngest and the oldest ingroup sample with a distance.
  const TRelTimeTreeNode* youngest = nullptr;
  const TRelTimeTreeNode* eldest = nullptr;
  for (int i = 0; i < n; ++i) {
    const TRelTimeTreeNode* leaf = FNodes[static_cast<std::size_t>(i)];
    if (leaf->isOutgroup) continue;
    if (youngest == nullptr) {
      if (leaf->rtd1() < kEpsilon) continue;
      youngest = eldest = leaf;
      continue;
    }
    if (leaf->h0() < youngest->h0()) youngest = leaf;
    if (leaf->h0() > eldest->h0()) eldest = leaf;
  }
  if (youngest == nullptr || eldest->h0() - youngest->h0() < kEpsilon) return;
  // Offsets 0.2 and 0 for samples 2000 and 2010 give -10 / 0.2 = -50 time units per unit of
  // height. There is no calibration range, so all three factors are equal.
  FTimeFactor = (eldest->sampleTime - youngest->sampleTime) / (eldest->h0() - youngest->h0());
  FMinTimeFactor = FMaxTimeFactor = FTimeFactor;
  FLatestSampleTime = youngest->sampleTime;

  PreOrder(FRoot, FOrder);
  // Reversed, so both children have their offset before the parent takes the larger one. Internal
  // nodes get only h0 here; their heights are left to ComputeNodeHeights.
  for (auto it = FOrder.rbegin(); it != FOrder.rend(); ++it) {
    TRelTimeTreeNode* node = *it;
    if (node->IsLeaf())
      node->SetHeight(node->h0());
    else
      node->SetH0(std::max(node->des1->h0(), node->des2->h0()));
  }
}

}  // namespace orva
