#pragma once
// The single-branch Newton-Raphson step with central differences, shared by the branch-length
// optimiser of the whole tree and the local optimisation of the tree search's windows.
#include <cmath>

namespace orva::mlnewton {

// Lengths at or below this are worked from it; the variance follows the curvature only for
// relative probe widths above VarianceDelta.
inline constexpr double MinWorkBLen = 1e-7;
inline constexpr double VarianceDelta = 5e-5;

struct TNewtonResult {
  double BLen, Vb, LnL;
  bool Undone;
  // The step was held to doubling or halving the length (or went uphill by that factor where the
  // likelihood is convex in the length): the optimum may lie much further.
  bool Held = false;
};

// One step on a branch length; E(b, Final) evaluates the log likelihood with the branch at length
// b (Final for the length the step leaves). A step that lowers the likelihood is undone (E(b0) is
// evaluated again only when EvalOnUndo, to put the evaluated vectors back). The step never more
// than doubles a length, never more than halves one above MinWorkBLen, and sets a length to 0
// rather than below.
template <class TEval>
TNewtonResult NewtonBLenStep(double b0, double vb0, double LnL, double Delta, TEval&& E, bool EvalOnUndo) {
  double b = b0, vb = vb0, F0 = LnL;
  bool held = false;
  if (b < MinWorkBLen) {
    b = MinWorkBLen;
    F0 = E(b, false);
  }
  const double h = Delta * b;
  const double Fp = E(b + h, false);
  const double Fm = E(b - h, false);
  const double d2 = Fp - 2 * F0 + Fm;
  if (d2 > 0 && Fp != Fm) {
    // Convex in the length, as across a branch where the sites hardly change (the log of a sum of
    // exponentials): the Newton step would point downhill and be undone on every pass, leaving
    // the branch where it is for good. Go uphill by the bounded factor instead.
    if (Fm > Fp) b = b > MinWorkBLen ? 0.5 * b : 0;
    else b = 2 * b;
    held = b > 0;
  } else if (std::fabs(d2) > 0) {
    const double s = 0.5 * h * (Fp - Fm) / d2;
    if (-s > b) b = 2 * b, held = true;
    else if (b > MinWorkBLen && s > 0.5 * b) b = 0.5 * b, held = true;
    else if (s > b) b = 0;
    else b = b - s;
    if (Delta > VarianceDelta) vb = -h * h / d2;
  }
  double F = E(b, true);
  // Measured against the likelihood at the length the step started from: a branch shorter than
  // the working bound is probed at the bound, which may lie below it, and a step judged from
  // there would lengthen a branch of length 0 at a loss on every sweep.
  if (F < LnL) {
    F = EvalOnUndo ? E(b0, true) : LnL;
    return {b0, vb0, F, true, false};
  }
  return {b, vb, F, false, held};
}

// NewtonBLenStep, repeated while a step is held to doubling or halving and the next one is not
// undone (MaxSteps at most): a branch far from its optimum (from 0.05 to 0 takes some twenty
// halvings) gets there in one visit, at the cost of probes on that branch alone.
template <class TEval>
TNewtonResult NewtonBLenSteps(double b0, double vb0, double LnL, double Delta, TEval&& E, bool EvalOnUndo, int MaxSteps) {
  TNewtonResult r = NewtonBLenStep(b0, vb0, LnL, Delta, E, EvalOnUndo);
  for (int steps = 1; steps < MaxSteps && r.Held; ++steps) {
    const TNewtonResult next = NewtonBLenStep(r.BLen, r.Vb, r.LnL, Delta, E, EvalOnUndo);
    if (next.Undone) break;
    r = next;
  }
  return r;
}

}  // namespace orva::mlnewton
