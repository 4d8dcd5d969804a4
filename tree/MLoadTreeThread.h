#pragma once
// Reading a tree file on a worker thread, so that the window stays responsive while a large file
// is parsed. The creator hands the thread a tree list and the file name, sets OnTerminate and
// starts it; the completion handler (main thread) takes the list back with TakeTreeList and reads
// IsSuccess and Messages. Nothing else touches the list until then; the owner frees the thread
// after the handler ran.

#include <memory>
#include <string>
#include <vector>

#include "core/MORVAThread.h"

namespace orva {

class TTreeList;

class TLoadTreeThread : public TORVAThread {
 public:
  TLoadTreeThread();
  ~TLoadTreeThread() override;

  bool IsSuccess = false;
  std::vector<std::string> Messages;  // why the load failed
  std::string FileName;

  void SetTreeList(std::unique_ptr<TTreeList> list) { FTreeList = std::move(list); }
  TTreeList* TreeList() const { return FTreeList.get(); }
  std::unique_ptr<TTreeList> TakeTreeList() { return std::move(FTreeList); }

 protected:
  void Execute() override;
  virtual bool LoadTree() = 0;

  std::unique_ptr<TTreeList> FTreeList;
};

class TLoadNewickTreeThread : public TLoadTreeThread {
 public:
  ~TLoadNewickTreeThread() override;

 protected:
  bool LoadTree() override;
};

}  // namespace orva
