#pragma once
// The sequence explorer's part of data sessions and of opening data: owns the display state of the
// active sequence data, installs it as the data layer's ISeqDisplayState, maps it onto the
// session's record and hands the window's part to a hook (the window layer sets it). The distance
// entries go to the explorers installed before.

#include <functional>
#include <memory>

#include "data/MDataSession.h"
#include "dispatch/MVS_SeqDataExplorer.h"

namespace orva {

class TSeqExplorerSessions : public ISessionExplorers {
 public:
  // Installs itself as the session explorers; the destructor restores the previous ones and
  // removes the state.
  TSeqExplorerSessions();
  ~TSeqExplorerSessions() override;
  TSeqExplorerSessions(const TSeqExplorerSessions&) = delete;
  TSeqExplorerSessions& operator=(const TSeqExplorerSessions&) = delete;

  // A fresh state for newly opened data, installed (the previous one is freed).
  TVS_SeqDataExplorer& NewState();
  TVS_SeqDataExplorer* State() const { return FState.get(); }
  // Frees the state (the data were closed).
  void DropState();

  // Called by ShowSeqExplorer with the restored state and the session's record of it: the window
  // shows it (its own initialisation resets the state, so the record is applied again after it).
  std::function<void(TVS_SeqDataExplorer&, const TSeqSessionDisplay&)> OnShowRestored;
  // Called by CloseExplorers, and before the state is replaced or freed (the window that shows
  // it goes first).
  std::function<void()> OnClose;

  TSeqSessionDisplay SeqExplorerState() const override;
  void PrepareSeqExplorer(const TSeqSessionDisplay& state, bool translated) override;
  void ShowSeqExplorer(const TSeqSessionDisplay& state) override;
  TDistSessionDisplay DistExplorerState() const override { return FPrevious.DistExplorerState(); }
  void PrepareDistExplorer(const TDistSessionDisplay& state) override { FPrevious.PrepareDistExplorer(state); }
  void ShowDistExplorer(const TDistSessionDisplay& state) override { FPrevious.ShowDistExplorer(state); }
  void CloseExplorers() override;

 private:
  ISessionExplorers* FInstalledBefore;
  ISessionExplorers& FPrevious;
  std::unique_ptr<TVS_SeqDataExplorer> FState;
};

}  // namespace orva
