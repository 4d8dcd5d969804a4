#pragma once
// The alignment step of an analysis: the ClustalW options of a request turned into the settings
// of a TClustalW, the alignment of a working set, and the pairwise alignment of a target against
// each reference (placing a sequence).

#include <memory>

#include "core/MStringUtils.h"
#include "engines/alignment/MClustalW.h"

namespace orva {

class TSequenceList;

// Sets Clustal from Settings (lines Name=Value with the analysis keys). Keys not present keep the
// component's values; a number that does not convert raises EOrvaError naming the key and text.
// With a protein-coding request Working (may be null) gets the code table and is translated.
void ApplyClustalOptions(TCustomClustalW& clustal, const TStringList& settings, TSequenceList* working);

// The working set of the analysis step: its component and sequences.
class TAlignmentWorkSet {
 public:
  TClustalW Clustal;
  bool Flag = false;
  std::unique_ptr<TSequenceList> Sequences;

  TAlignmentWorkSet();
  ~TAlignmentWorkSet();
  // Starts the alignment of Sequences; errors while starting are shown as a warning.
  void ClustalAlignWorkSet(const TStringList& settings);
  // Target against each reference, each pair aligned to the end on the calling thread: entries
  // 2k and 2k+1 are the target and reference k. A pair that fails raises.
  std::unique_ptr<TSequenceList> ClustalPairwiseAlignPairs(const std::string& targetName, const std::string& target,
                                                          const TStringList& settings);
};

}  // namespace orva
