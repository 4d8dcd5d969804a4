#pragma once
// The explorer's MUSCLE run: the options of the data type from the tool options window, the
// selected block written for MUSCLE (by codons: translated first), the link run on its thread with
// the progress window, and the aligned block written back as one undoable step, the residues MUSCLE
// cannot read given back in place and the gaps of a codon alignment whole codons.

#include <functional>
#include <memory>
#include <string>

#include "core/MStringUtils.h"
#include "ui/alignment/MAlignRunners.h"

namespace orva {

class IAppOptionsDialog;
class TMuscleLink;
class TMuscleLinkThread;
class TRuntimeProgress;

// The options window the runner shows (tests script one); null restores the default window.
using TAppOptionsDialogFactory = std::function<std::unique_ptr<IAppOptionsDialog>()>;
TAppOptionsDialogFactory SetMuscleOptionsDialogFactory(TAppOptionsDialogFactory factory);

// The messages of the result statuses of a MUSCLE run; empty for 0 and unknown ones.
std::string MuscleStatusMessage(int status);

class TMuscleAlignmentRunner : public IAlignmentRunner {
 public:
  TMuscleAlignmentRunner();
  ~TMuscleAlignmentRunner() override;
  bool Start(TAlignGrid& grid, bool codons) override;
  void Cancel() override;
  // The progress window of the current run (tests look at it); null when none runs.
  TRuntimeProgress* Progress() const { return FProgress.get(); }

 private:
  void ThreadDone();
  void Finish(bool success);

  TAlignGrid* FGrid = nullptr;
  bool FCodons = false;
  TStringList FRows, FBases, FNames;
  std::unique_ptr<TRuntimeProgress> FProgress;
  std::unique_ptr<TMuscleLink> FLink;
  std::unique_ptr<TMuscleLinkThread> FThread;
};

}  // namespace orva
