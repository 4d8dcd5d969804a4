/*
 * Counts running analyses through move-only marks. Raising adds one to a counter and returns a
 * mark of that kind; lowering, overwriting or destroying the mark takes the one off again. A move
 * empties its source, so no count is given back twice.
 */
#include "dispatch/MRunningAnalyses.h"

#include <utility>

namespace orva {

TRunMark::TRunMark(TRunMark&& Other) noexcept : FKind(std::exchange(Other.FKind, rrNone)) {}

TRunMark& TRunMark::operator=(TRunMark&& Other) noexcept {
  if (this != &Other) {
    // Gives back the count held so far, which overwriting FKind alone would leave raised.
    Lower();
    FKind = std::exchange(Other.FKind, rrNone);
  }
  return *this;
}

TRunMark::~TRunMark() { Lower(); }

void TRunMark::Lower() {
  if (FKind == rrNone) return;
  RunningAnalyses().Lower(std::exchange(FKind, rrNone));
}

TRunMark TRunningAnalyses::Raise(TRunRecord Kind) {
  if (Kind == rrMultithreaded) ++FMultithreaded;
  else if (Kind == rrSingleThreadedML) ++FSingleThreadedML;
  return TRunMark(Kind);
}

TRunMark TRunningAnalyses::RaiseForThreads(int Threads, bool Likelihood) {
  if (Threads > 1) return Raise(rrMultithreaded);
  return Raise(Likelihood ? rrSingleThreadedML : rrNone);
}

void TRunningAnalyses::Lower(TRunRecord Kind) {
  if (Kind == rrMultithreaded && FMultithreaded > 0) --FMultithreaded;
  else if (Kind == rrSingleThreadedML && FSingleThreadedML > 0) --FSingleThreadedML;
}

TRunningAnalyses& RunningAnalyses() {
  static TRunningAnalyses record;
  return record;
}

}  // namespace orva
