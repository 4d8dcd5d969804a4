#pragma once
// The distance viewer's part of data sessions and of opening data: owns the display state of the
// active distance data, installs it as the data layer's IDistDisplayState, maps it onto the
// session's record and hands the window's part to a hook (the window layer sets it). The sequence
// entries go to the explorers installed before.

#include <functional>
#include <memory>

#include "data/MDataSession.h"
#include "dispatch/MVS_DistDataExplorer.h"

namespace orva {

class TDistExplorerSessions : public ISessionExplorers {
 public:
  // Installs itself as the session explorers; the destructor restores the previous ones and
  // removes the state.
  TDistExplorerSessions();
  ~TDistExplorerSessions() override;
  TDistExplorerSessions(const TDistExplorerSessions&) = delete;
  TDistExplorerSessions& operator=(const TDistExplorerSessions&) = delete;

  // A fresh state for newly opened data, installed (the previous one is freed).
  TVS_DistDataExplorer& NewState();
  TVS_DistDataExplorer* State() const { return FState.get(); }
  // Frees the state (the data were closed).
  void DropState();

  // Called by ShowDistExplorer with the restored state: the window shows it.
  std::function<void(TVS_DistDataExplorer&)> OnShowRestored;
  // Called by CloseExplorers, and before the state is replaced or freed (the window that shows it
  // goes first).
  std::function<void()> OnClose;

  TSeqSessionDisplay SeqExplorerState() const override { return FPrevious.SeqExplorerState(); }
  void PrepareSeqExplorer(const TSeqSessionDisplay& state, bool translated) override {
    FPrevious.PrepareSeqExplorer(state, translated);
  }
  void ShowSeqExplorer(const TSeqSessionDisplay& state) override { FPrevious.ShowSeqExplorer(state); }
  TDistSessionDisplay DistExplorerState() const override;
  void PrepareDistExplorer(const TDistSessionDisplay& state) override;
  void ShowDistExplorer(const TDistSessionDisplay& state) override;
  void CloseExplorers() override;

 private:
  ISessionExplorers* FInstalledBefore;
  ISessionExplorers& FPrevious;
  std::unique_ptr<TVS_DistDataExplorer> FState;
};

}  // namespace orva
