#pragma once
// The model test in the background (see MLTreeThread.h for ownership and failures).

#include <memory>

#include "engines/likelihood/MLTreeThread.h"

namespace orva {

class TMLTreeAnalyzer;

// The model test of the model-selection analysis.
class TModelTestThread : public TMLTreeThread {
 public:
  explicit TModelTestThread(std::unique_ptr<TMLTreeAnalyzer> Analyzer, int NoOfThreads);
  ~TModelTestThread() override;

  int NoOfThreads;
  TModelTestFunc RunModelTest;

 protected:
  void Search() override;
  bool Initialize() override;
  void DoOnProgress() override;
};

}  // namespace orva
