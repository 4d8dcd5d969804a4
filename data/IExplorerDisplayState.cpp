/*
 * Keeps the one installed display state of each explorer in two file-wide pointers and hands them
 * out to the data layer. Readers of the sequence state fall back to a shared record when none is
 * installed, while the distance state may be null.
 */
#include "data/IExplorerDisplayState.h"

namespace orva {

namespace {
TPlainSeqDisplayState& StandInSeqState() {
  static TPlainSeqDisplayState state;
  return state;
}
ISeqDisplayState* gSeqState = nullptr;
IDistDisplayState* gDistState = nullptr;
}  // namespace

int DisplayPositionIn(const std::vector<std::int32_t>& order, int id) {
  return id >= 0 && id < static_cast<int>(order.size()) ? order[id] : id;
}

void SetDisplayPositionIn(std::vector<std::int32_t>& order, int id, int position) {
  if (id < 0) return;
  if (static_cast<int>(order.size()) <= id) order.resize(static_cast<size_t>(id) + 1, 0);
  order[static_cast<size_t>(id)] = position;
}

// The choice is made at each call, so a reference kept across SetSeqDisplayState still names the
// earlier object.
ISeqDisplayState& SeqDisplayState() { return gSeqState != nullptr ? *gSeqState : StandInSeqState(); }
ISeqDisplayState* InstalledSeqDisplayState() { return gSeqState; }
IDistDisplayState* InstalledDistDisplayState() { return gDistState; }

ISeqDisplayState* SetSeqDisplayState(ISeqDisplayState* state) {
  ISeqDisplayState* previous = gSeqState;
  gSeqState = state;
  return previous;
}

IDistDisplayState* SetDistDisplayState(IDistDisplayState* state) {
  IDistDisplayState* previous = gDistState;
  gDistState = state;
  return previous;
}

}  // namespace orva
