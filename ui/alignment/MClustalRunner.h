#pragma once
// The explorer's ClustalW run: the options page of the data (DNA, protein, or codons), the
// in-process aligner on the selected block (by codons: translated first, the gaps carried back as
// whole codons) and the aligned block written back as one undoable step.

#include <memory>
#include <string>

#include "core/MStringUtils.h"
#include "ui/alignment/MAlignRunners.h"
#include "ui/alignment/MClustalOptionsPages.h"

namespace orva {

class TClustalW;
class TCustomClustalW;

class TClustalAlignmentRunner : public IAlignmentRunner {
 public:
  TClustalAlignmentRunner();
  ~TClustalAlignmentRunner() override;
  // The settings the pages show and change (the window's, kept in its session); not owned.
  void UseSettings(TCustomClustalW* settings) { FSettings = settings; }
  bool Start(TAlignGrid& grid, bool codons) override;
  void Cancel() override;

 private:
  void OptionsReply(const std::vector<std::string>& values);
  void Run();
  void Done(bool success);

  TCustomClustalW* FSettings = nullptr;
  bool FPageOpen = false;  // the options page waits with our handlers
  std::unique_ptr<TClustalW> FClustal;
  TAlignGrid* FGrid = nullptr;
  bool FCodons = false;
  TClustalPage FPage = cpDNA;
  TStringList FBases;
  std::string FGuideTreeFile;  // the run's guide tree; empty: the aligner builds its own
};

}  // namespace orva
