#include "engines/likelihood/MModelCopy.h"

#include <type_traits>

#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MTN93Model.h"

namespace orva {

namespace {

// The first class of the list that the source belongs to; derived classes come before their
// base, so a JC model is never taken for an HKY model.
template <class T, class... Rest>
std::unique_ptr<TGammaRateVariationModel> MakeLike(const TGammaRateVariationModel& M) {
  if (const auto* m = dynamic_cast<const T*>(&M)) {
    if constexpr (std::is_base_of_v<TProteinMatrixModel, T>) return std::make_unique<T>(M.UseInvar, M.Gamma, m->UseFreq, M.NoOfRates);
    else return std::make_unique<T>(M.UseInvar, M.Gamma, M.NoOfRates);
  }
  if constexpr (sizeof...(Rest) > 0) return MakeLike<Rest...>(M);
  else return nullptr;
}

}  // namespace

std::unique_ptr<TGammaRateVariationModel> CopyModel(const TGammaRateVariationModel* Model) {
  if (!Model) return nullptr;
  std::unique_ptr<TGammaRateVariationModel> copy;
  if (Model->SeqDataType == 0) copy = MakeLike<TJCModel, TK2Model, TT3Model, THKYModel, TTN93Model, TGTRModel>(*Model);
  else if (Model->SeqDataType == 1)
    copy = MakeLike<TDayhoffModel, TJTTModel, TWAGModel, TLGModel, TmtREV24Model, TcpREVModel, TrtREVModel, TPoissonModel>(*Model);
  if (!copy) return nullptr;
  copy->Assign(*Model);
  return copy;
}

}  // namespace orva
