/*
 * Keeps one distance display state at a time and makes the data layer's installed pointer follow
 * it. A restore calls PrepareDistExplorer, which makes and fills the state, and then
 * ShowDistExplorer, which hands it to the window's hook.
 */
#include "dispatch/MVS_DistDataExplorerSession.h"

namespace orva {

// Without explorers installed before, SessionExplorers() is then the data layer's stand-in.
TDistExplorerSessions::TDistExplorerSessions()
    : FInstalledBefore(SetSessionExplorers(nullptr)),
      FPrevious(FInstalledBefore != nullptr ? *FInstalledBefore : SessionExplorers()) {
  SetSessionExplorers(this);
}

TDistExplorerSessions::~TDistExplorerSessions() {
  DropState();
  SetSessionExplorers(FInstalledBefore);
}

TVS_DistDataExplorer& TDistExplorerSessions::NewState() {
  if (FState != nullptr && OnClose) OnClose();
  auto state = std::make_unique<TVS_DistDataExplorer>();
  // The new state is installed before the move below frees the old one, so the installed pointer
  // does not dangle.
  SetDistDisplayState(state.get());
  FState = std::move(state);
  return *FState;
}

void TDistExplorerSessions::DropState() {
  if (FState != nullptr && OnClose) OnClose();
  // The installed pointer is cleared only if it is this state; one set by someone else stays.
  if (FState != nullptr && InstalledDistDisplayState() == FState.get()) SetDistDisplayState(nullptr);
  FState.reset();
}

TDistSessionDisplay TDistExplorerSessions::DistExplorerState() const {
  return FState != nullptr ? FState->ToSession() : FPrevious.DistExplorerState();
}

void TDistExplorerSessions::PrepareDistExplorer(const TDistSessionDisplay& state) { NewState().FromSession(state); }

void TDistExplorerSessions::ShowDistExplorer(const TDistSessionDisplay&) {
  if (FState != nullptr && OnShowRestored) OnShowRestored(*FState);
}

void TDistExplorerSessions::CloseExplorers() {
  DropState();
  FPrevious.CloseExplorers();
}

}  // namespace orva
