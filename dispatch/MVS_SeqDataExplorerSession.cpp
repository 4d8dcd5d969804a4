/*
 * Holds at most one display state of its own and installs it with the data layer, while this
 * object sits in front of the session explorers installed before. Without a state, a session
 * record comes from those explorers.
 */
#include "dispatch/MVS_SeqDataExplorerSession.h"

namespace orva {

// Without explorers installed before, SessionExplorers() is then the data layer's stand-in.
TSeqExplorerSessions::TSeqExplorerSessions()
    : FInstalledBefore(SetSessionExplorers(nullptr)),
      FPrevious(FInstalledBefore != nullptr ? *FInstalledBefore : SessionExplorers()) {
  SetSessionExplorers(this);
}

TSeqExplorerSessions::~TSeqExplorerSessions() {
  DropState();
  SetSessionExplorers(FInstalledBefore);
}

TVS_SeqDataExplorer& TSeqExplorerSessions::NewState() {
  if (FState != nullptr && OnClose) OnClose();
  auto state = std::make_unique<TVS_SeqDataExplorer>();
  // Installed before the assignment below frees the old state, so the data layer is never left
  // pointing at a freed one.
  SetSeqDisplayState(state.get());
  FState = std::move(state);
  return *FState;
}

void TSeqExplorerSessions::DropState() {
  if (FState != nullptr && OnClose) OnClose();
  // Uninstalls only this object's own state; one that other code has installed since stays in
  // place.
  if (FState != nullptr && InstalledSeqDisplayState() == FState.get()) SetSeqDisplayState(nullptr);
  FState.reset();
}

TSeqSessionDisplay TSeqExplorerSessions::SeqExplorerState() const {
  return FState != nullptr ? FState->ToSession() : FPrevious.SeqExplorerState();
}

void TSeqExplorerSessions::PrepareSeqExplorer(const TSeqSessionDisplay& state, bool translated) {
  TVS_SeqDataExplorer& s = NewState();
  s.FromSession(state);
  s.Translated = translated;
}

void TSeqExplorerSessions::ShowSeqExplorer(const TSeqSessionDisplay& state) {
  if (FState != nullptr && OnShowRestored) OnShowRestored(*FState, state);
}

void TSeqExplorerSessions::CloseExplorers() {
  DropState();
  FPrevious.CloseExplorers();
}

}  // namespace orva
