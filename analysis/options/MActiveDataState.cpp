/*
 * Answers data queries from the data model's current sequence and distance objects, looked up anew
 * at each call.
 */
#include "analysis/options/MActiveDataState.h"

#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"

namespace orva {

// Instances must end in reverse order of creation, because each one reinstalls its predecessor.
TActiveDataState::TActiveDataState() { FPrevious = SetActiveDataState(this); }
TActiveDataState::~TActiveDataState() { SetActiveDataState(FPrevious); }

bool TActiveDataState::HasSeqData() const { return D_InputSeqData() != nullptr; }
bool TActiveDataState::HasDistData() const { return D_InputDistData() != nullptr; }
// HasSeqData comes first to guard the dereference.
bool TActiveDataState::IsNucData() const { return HasSeqData() && D_InputSeqData()->IsNuc; }
bool TActiveDataState::IsCodingData() const { return IsNucData() && D_InputSeqData()->IsCoding; }
bool TActiveDataState::IsProteinData() const { return HasSeqData() && D_InputSeqData()->IsAmino; }

std::string TActiveDataState::DataTypeString() const {
  // Distances win over sequences; coding precedes nucleotide because coding data also pass
  // IsNucData.
  if (HasDistData()) return "distances";
  if (IsCodingData()) return "coding";
  if (IsNucData()) return "nucleotide";
  if (IsProteinData()) return "protein";
  return "";
}

double TActiveDataState::AverageDistance() const { return HasDistData() ? D_InputDistData()->GetAvgDistance() : 0.0; }

}  // namespace orva
