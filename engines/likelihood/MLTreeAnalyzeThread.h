#pragma once
// The fit of a model on a user tree in the background (see MLTreeThread.h for ownership and
// failures).

#include <string>
#include <vector>

#include "engines/likelihood/MLTreeThread.h"

namespace orva {

// Fits the model on the user tree of the run (branch lengths and/or parameters), optionally
// turning it into a clock tree.
class TMLTreeAnalyzeThread : public TMLTreeThread {
 public:
  using TMLTreeThread::TMLTreeThread;
  ~TMLTreeAnalyzeThread() override;

  bool IsOptimizeBLens = false;
  bool IsOptimizeParams = false;
  // "taxon=group" lines of the evolutionary-probability run; not owned.
  const std::vector<std::string>* GroupNames = nullptr;
  bool DeveloperMode = false;
  TMakeClockTreeFunc MakeClockTree;  // needed only for a clock run

 protected:
  void Search() override;
  bool Initialize() override;
};

}  // namespace orva
