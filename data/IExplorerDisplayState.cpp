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
