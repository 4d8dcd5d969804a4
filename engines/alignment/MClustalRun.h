#pragma once
// The working state of one ClustalW run, shared by its stages: the settings, the code rows, the
// distance (later similarity) matrix, the weights, the stop check and the progress counts.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/MMatrixHelpers.h"

namespace orva {

struct TClustalSettings {
  bool IsDNA = false;
  std::string PWDNAMatrix = "iub", MADNAMatrix = "iub";
  std::string PWProteinMatrix = "gonnet", MAProteinMatrix = "gonnet";
  double DNAPWGapOpen = 15.0, DNAPWGapExtend = 6.66, DNAMAGapOpen = 15.0, DNAMAGapExtend = 6.66;
  double ProtPWGapOpen = 10.0, ProtPWGapExtend = 0.1, ProtMAGapOpen = 10.0, ProtMAGapExtend = 0.2;
  int DivergenceCutoff = 30;
  double TransitionWeight = 0.5;
  bool NegMatrix = false;
  bool NoPrefPenalties = false;  // residue-specific penalties off
  bool NoHydPenalties = false;   // hydrophilic penalties off
  bool UseEndGaps = false;       // end gaps count when gap positions are marked
  int GapDist = 4;
  int Threads = 1;  // workers of the pairwise stage and of the tree's independent profile alignments
  // The working penalties, chosen from the data type when the run starts.
  double PWGapOpen() const { return IsDNA ? DNAPWGapOpen : ProtPWGapOpen; }
  double PWGapExtend() const { return IsDNA ? DNAPWGapExtend : ProtPWGapExtend; }
  double MAGapOpen() const { return IsDNA ? DNAMAGapOpen : ProtMAGapOpen; }
  double MAGapExtend() const { return IsDNA ? DNAMAGapExtend : ProtMAGapExtend; }
};

// Progress as counts that the workers add to and a window reads; nothing waits on the window.
struct TClustalProgress {
  std::atomic<int> PairwiseMax{0}, PairwisePos{0}, MultipleMax{0}, MultiplePos{0};
  // One unit on a bar while it is below its maximum (any thread).
  static void Step(std::atomic<int>& pos, const std::atomic<int>& max) {
    int p = pos.load(std::memory_order_relaxed);
    while (p < max.load(std::memory_order_relaxed) && !pos.compare_exchange_weak(p, p + 1, std::memory_order_relaxed)) {
    }
  }
  void PairwiseStep() { Step(PairwisePos, PairwiseMax); }
  void MultipleStep() { Step(MultiplePos, MultipleMax); }
};

using TClustalRow = std::vector<std::uint8_t>;  // position 0 unused, 1..len codes, then an end code

struct TClustalRun {
  TClustalSettings Settings;
  std::vector<TClustalRow> Seqs;  // 0-based sequence index
  std::vector<int> Lengths;
  PDistanceMatrix D;              // distances, then percent similarities
  std::vector<int> Weights;
  std::function<bool()> Terminated = [] { return false; };
  TClustalProgress* Progress = nullptr;
  // Called for each profile alignment with its group size (sequences) and score (--steps).
  std::function<void(int, int)> OnProfileStep;
  // Answers the divergence question: true continues (Ignore).
  std::function<bool()> IgnoreDivergent = [] { return true; };

  int NumSeqs() const { return static_cast<int>(Seqs.size()); }
};

// Codes Text (letters of kClustalAlphabet and '-') into a row: '-' is the input gap code; ends
// with kClustalEnd. Raises EOrvaError for any other character.
TClustalRow EncodeClustalRow(const std::string& text);

}  // namespace orva
