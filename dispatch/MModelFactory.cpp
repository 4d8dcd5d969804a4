/*
 * Turns the distance-model choice of a run into a likelihood model object with its parameters set.
 * ModelOf maps the choice to a class and answers null for a choice it has no class for.
 * CreateSubstitutionModel first settles the rate categories and invariant sites, since the
 * constructors take them, then resolves a null by a fallback or an error, and last takes
 * parameters from the sequences. Info is changed on the way: its category count is overwritten.
 */
#include "dispatch/MModelFactory.h"

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MTreePack.h"
#include "core/MErrorMessages.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MTN93Model.h"

namespace orva {

namespace {

template <class T>
std::unique_ptr<TGammaRateVariationModel> Nuc(bool Invar, int Cats) {
  return std::make_unique<T>(Invar, 0, Cats);
}

// Protein constructors take the frequency flag before the category count, which is why they need a
// helper apart from Nuc.
template <class T>
std::unique_ptr<TGammaRateVariationModel> Amino(bool Invar, int Cats, bool PlusF) {
  return std::make_unique<T>(Invar, 0, PlusF, Cats);
}

// A protein model and its Pi choice share one class and differ only in the PlusF flag; equal input
// is the Poisson class with the flag set. A new choice needs a case here, or it is handled as one
// without a model.
std::unique_ptr<TGammaRateVariationModel> ModelOf(TDistType Model, bool Invar, int Cats) {
  switch (Model) {
    case gdJukesCantor: return Nuc<TJCModel>(Invar, Cats);
    case gdKimura2para: return Nuc<TK2Model>(Invar, Cats);
    case gdRuruva: return Nuc<TT3Model>(Invar, Cats);
    case gdHKY: return Nuc<THKYModel>(Invar, Cats);
    case gdREV: return Nuc<TGTRModel>(Invar, Cats);
    case gdRuruvaNei: return Nuc<TTN93Model>(Invar, Cats);
    case gdPoisson: return Amino<TPoissonModel>(Invar, Cats, false);
    case gdEqualInput: return Amino<TPoissonModel>(Invar, Cats, true);
    case gdJones: return Amino<TJTTModel>(Invar, Cats, false);
    case gdJonesPi: return Amino<TJTTModel>(Invar, Cats, true);
    case gdDayhoff: return Amino<TDayhoffModel>(Invar, Cats, false);
    case gdDayhoffPi: return Amino<TDayhoffModel>(Invar, Cats, true);
    case gdMtRev24: return Amino<TmtREV24Model>(Invar, Cats, false);
    case gdMtRev24Pi: return Amino<TmtREV24Model>(Invar, Cats, true);
    case gdCpRev: return Amino<TcpREVModel>(Invar, Cats, false);
    case gdCpRevPi: return Amino<TcpREVModel>(Invar, Cats, true);
    case gdRtRev: return Amino<TrtREVModel>(Invar, Cats, false);
    case gdRtRevPi: return Amino<TrtREVModel>(Invar, Cats, true);
    case gdWAG: return Amino<TWAGModel>(Invar, Cats, false);
    case gdWAGPi: return Amino<TWAGModel>(Invar, Cats, true);
    case gdLG: return Amino<TLGModel>(Invar, Cats, false);
    case gdLGPi: return Amino<TLGModel>(Invar, Cats, true);
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<TGammaRateVariationModel> CreateSubstitutionModel(TAnalysisInfo& Info,
                                                                  const TCheckCancelFunc& StatusCallback) {
  if (!Info.MyDistPack) RaiseErrorMessage(4523, "Programming bug, as no applicable model is transmitted");
  const TDistPack& pack = *Info.MyDistPack;
  Info.NoOfGammaCat = 1;
  // A gamma count below 1 is raised to 1, so 0 gives 1 and 5 stays 5; without gamma the count
  // stays 1 whatever the pack holds.
  if (pack.ContainsDistType(gdGamma)) Info.NoOfGammaCat = pack.NoOfGammaCategories < 1 ? 1 : pack.NoOfGammaCategories;
  const bool invar = pack.ContainsDistType(gdInvar);
  std::unique_ptr<TGammaRateVariationModel> model = ModelOf(pack.DistModel(), invar, Info.NoOfGammaCat);
  if (!model) {
    if (!Info.MyTreePack || !Info.MyTreePack->ContainsTreeType(ttModelTest))
      RaiseErrorMessage(4523, "Programming bug, as no applicable model is transmitted");
    if (pack.ContainsDistType(gdOneNuc)) {
      model = Nuc<TTN93Model>(invar, Info.NoOfGammaCat);
      model->SetParamsFromSeqs(Info.MySeqStrings);
    } else {
      model = Amino<TJTTModel>(invar, Info.NoOfGammaCat, false);
    }
  }
  TCheckCancelFunc previous;
  // An empty callback must leave the model's own event alone, so the swap and its undoing both
  // hang on this flag. If setting the parameters throws, the event is not put back, but the model
  // is destroyed with the exception and no caller receives it.
  const bool replace = static_cast<bool>(StatusCallback);
  if (replace) {
    previous = model->OnProgress;
    model->OnProgress = StatusCallback;
  }
  // Without data (a model asked for its own matrices) there is nothing to take parameters from.
  if (!Info.MySeqStrings.empty()) model->SetParamsFromSeqs(Info.MySeqStrings);
  if (replace) model->OnProgress = previous;
  return model;
}

}  // namespace orva
