#pragma once
// The ClustalW component: every ClustalW setting with its default, the sequences and names to
// align, the worker of the last run and the optional progress window. Align prepares the
// sequences, starts the worker and returns at once; when the worker ends, the aligned rows stand
// in Sequences, the replaced residues are put back and OnAlignmentDone fires (main thread).

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/MStringUtils.h"
#include "engines/alignment/IClustalWProgress.h"
#include "engines/alignment/MAlnThread.h"
#include "tree/MTreeData.h"

namespace orva {

std::string ProteinMatrixToStr(TProteinMatrix m);
TProteinMatrix StrToProteinMatrix(const std::string& s);
std::string DNAMatrixToStr(TDNAMatrix m);
TDNAMatrix StrToDNAMatrix(const std::string& s);
std::string BoolToOnOff(bool b);
bool OnOffToBool(const std::string& s);

class TCustomClustalW {
 public:
  TCustomClustalW();
  // Stops a running worker and waits for it before anything it uses goes.
  virtual ~TCustomClustalW();
  TCustomClustalW(const TCustomClustalW&) = delete;
  TCustomClustalW& operator=(const TCustomClustalW&) = delete;

  TDNAMatrix DNAMatrix = iub;
  TProteinMatrix ProteinMatrix = gonnet;
  double DNAPWGapOpeningPenalty = 15.0;
  double DNAPWGapExtensionPenalty = 6.66;
  double DNAMAGapOpeningPenalty = 15.0;
  double DNAMAGapExtensionPenalty = 6.66;
  double ProteinPWGapOpeningPenalty = 10.0;
  double ProteinPWGapExtensionPenalty = 0.1;
  double ProteinMAGapOpeningPenalty = 10.0;
  double ProteinMAGapExtensionPenalty = 0.2;
  int DelayDivergentCutoff = 30;
  double TransitionWeight = 0.5;
  bool UseNegativeMatrix = false;
  bool ResidueSpecificPenalties = true;
  bool HydrophilicPenalties = true;
  bool EndGapSeparation = false;
  int GapSeparationDistance = 4;
  bool IsDNA = false;
  bool ResetGaps = true;
  bool AlignCodons = false;
  TStringList Sequences;
  TStringList SeqNames;
  std::string ReplacedResidues;
  std::function<void(TClustalWThread&)> OnAlignmentDone;
  bool AlignmentSucceeded = false;
  std::string GuideTreeFile;
  std::string OpenGuideTreeFile;
  // Pairwise workers (at least 1; the processor count by default).
  int NumThreads = 1;

  void SetSequences(const TStringList& lines);
  void SetSeqNames(const TStringList& lines);
  // A guide tree handed to every following run (instead of the pairwise stage).
  void SetGuideTree(const TTreeData& tree);
  // Called for each profile alignment of the first pass, on the worker.
  std::function<void(int, int, int, double)> OnProfileStep;

  // Starts a run and returns at once; refused while the previous run goes on.
  void Align();
  // The same run on the calling thread, to its end, without a progress window; the completion
  // handler runs before it returns. Returns AlignmentSucceeded.
  bool AlignOnThisThread();
  bool Running() const;
  // Waits for the run to end (its completion handler included).
  void WaitForDone();
  TClustalWThread* Thread() const { return FThread.get(); }
  IClustalWProgress* ProgressDlg() const { return FProgressDlg.get(); }

  void ThreadDone(TClustalWThread& sender);
  void LoadGuideTree();

 protected:
  std::unique_ptr<IClustalWProgress> FProgressDlg;

 private:
  // Align's steps before the start: gaps, replaced residues, a configured worker.
  void PrepareRun();
  std::unique_ptr<TClustalWThread> FThread;
  std::unique_ptr<TTreeData> FUserTree;
  std::atomic<bool> FDone{true};
};

class TClustalW : public TCustomClustalW {
 public:
  TClustalW();
  bool ShowProgress() const { return FProgressDlg != nullptr; }
  void SetShowProgress(bool value);
};

}  // namespace orva
