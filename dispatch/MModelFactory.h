#pragma once
// The likelihood model of an analysis: the distance-model choice of the run state turned into a
// substitution model with its rate categories, invariant sites, the frequency option of the
// protein models and parameters taken from the prepared sequences. The model keeps one worker:
// the analyser it is handed to gives it the count of the settings it is built with.

#include <memory>

#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {

class TAnalysisInfo;

// A new model the caller owns. Sets Info.NoOfGammaCat (1 without a gamma model). StatusCallback,
// when set, replaces the model's status event while its parameters are set from
// Info.MySeqStrings; the model's previous event is put back afterwards. A distance-only model
// choice falls back to Ruruva-Nei (nucleotides) or JTT (amino acids) in a model test; otherwise
// it raises "Programming bug, as no applicable model is transmitted" (code 4523).
std::unique_ptr<TGammaRateVariationModel> CreateSubstitutionModel(TAnalysisInfo& Info,
                                                                  const TCheckCancelFunc& StatusCallback);

}  // namespace orva
