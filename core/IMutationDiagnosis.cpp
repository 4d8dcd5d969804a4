/*
 * Forwards variant query files to the installed mutation tools, or ignores them while there are
 * none.
 */
#include "core/IMutationDiagnosis.h"

namespace orva {
namespace {

class TNoDiagnosis final : public IMutationDiagnosis {
 public:
  void DiagnoseQueryFile(const std::string&) override {}
};

TNoDiagnosis gNoDiagnosis;
// A plain pointer without lock or atomic, which relies on callers staying on the main thread.
IMutationDiagnosis* gDiagnosis = nullptr;

}  // namespace

IMutationDiagnosis& MutationDiagnosis() { return gDiagnosis != nullptr ? *gDiagnosis : gNoDiagnosis; }

IMutationDiagnosis* SetMutationDiagnosis(IMutationDiagnosis* diagnosis) {
  IMutationDiagnosis* previous = gDiagnosis;
  gDiagnosis = diagnosis;
  return previous;
}

}  // namespace orva
