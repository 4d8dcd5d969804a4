#pragma once
// Running a link on a worker: the link's events are relayed to the main thread, each call waiting
// there until the handler has returned (so an options list lives until it has been shown).

#include <functional>
#include <string>

#include "core/MORVAThread.h"
#include "dispatch/MAppLink.h"

namespace orva {

class TRuntimeProgress;

class TAppLinkThread : public TORVAThread {
 public:
  ~TAppLinkThread() override;

  bool Success = false;
  bool CancelReply = false;
  TStringList Errors;

  std::function<void(const std::string&, const std::string&)> OnStatus;
  std::function<void(int)> OnProgress;
  std::function<void(const std::string&)> OnOutput;
  // An empty text asks only whether the user wants to stop (nothing to show).
  std::function<bool(const std::string&)> OnCheckCancel;
  std::function<void(const TOptionLines&)> OnOptions;

  // The five handlers to the progress window's methods (command-line tab, status lines, percent,
  // options pane, its Stop button).
  void ConnectProgress(TRuntimeProgress& progress);

 protected:
  // Hooks the link's events to the relays, executes it; false with "Failed to run application: "
  // when something escapes.
  template <class TLink>
  bool RunLink(TLink& link);

  virtual void SyncOutput();
  void DoOutput(const std::string& text);
  void DoStatus(const std::string& name, const std::string& value);
  void DoProgress(int percent);
  void DoOptions(const TOptionLines& list);
  virtual void SyncStatus();
  virtual void SyncProgress();
  virtual void SyncOptions();
  bool DoCheckCancel(const std::string& text);
  virtual void SyncCheckCancel();

 private:
  std::string FText, FStatusName, FStatusValue;
  int FPercent = 0;
  const TOptionLines* FOptions = nullptr;
};

class TMuscleLinkThread : public TAppLinkThread {
 public:
  ~TMuscleLinkThread() override;
  TMuscleLink* Link = nullptr;  // not owned

 protected:
  void Execute() override;
};

class TIQTreeLinkThread : public TAppLinkThread {
 public:
  ~TIQTreeLinkThread() override;
  TIQTreeLink* Link = nullptr;  // not owned

 protected:
  void Execute() override;
};

}  // namespace orva
