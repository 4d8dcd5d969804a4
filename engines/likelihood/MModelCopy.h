#pragma once
// Private model copies for worker threads: every worker computes with its own model, so that
// matrices and parameters may change in one thread without disturbing another.

#include <memory>

#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {

// A new model of the source's own concrete class (JC, K2, T3, HKY, TN93, GTR; the protein
// models) with the source's shape (UseInvar, Gamma,
// NoOfRates, and "+F" for a protein model), then Assign from it: the copy computes the same
// transition matrices and likelihoods and does not depend on the source afterwards (only the
// borrowed SiteWeights are shared). Its OnProgress is empty. Null, or a model of any class that
// is not a concrete substitution model (a rate-variation holder), gives null.
// Run it before the worker starts; the source must not change during the copy.
std::unique_ptr<TGammaRateVariationModel> CopyModel(const TGammaRateVariationModel* Model);

}  // namespace orva
