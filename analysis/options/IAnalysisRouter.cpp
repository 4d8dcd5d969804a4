#include "analysis/options/IAnalysisRouter.h"

#include "core/MErrorMessages.h"

namespace orva {

namespace {

class TNoActiveData final : public IActiveDataState {
 public:
  bool HasSeqData() const override { return false; }
  bool HasDistData() const override { return false; }
  bool IsNucData() const override { return false; }
  bool IsCodingData() const override { return false; }
  bool IsProteinData() const override { return false; }
  std::string DataTypeString() const override { return ""; }
  double AverageDistance() const override { return 0.0; }
};

// Reached only when a request is dispatched before the command processors are installed.
class TNoRouter final : public IAnalysisRouter {
  // Marked noreturn because it always throws; the overrides below all end here, so a premature
  // command fails with one message instead of being silently dropped.
  [[noreturn]] static void Refuse() { throw EOrvaError("No analysis command processor is available."); }
 public:
  void ProcessDistTreeCommand(TDistTreeDlgOption, TProcessPack&) override { Refuse(); }
  void ProcessDistMatrixTreeCommand(TDistTreeDlgOption, TProcessPack&) override { Refuse(); }
  void ProcessParsimTreeCommand(TDistTreeDlgOption, TProcessPack&) override { Refuse(); }
  void ProcessMLTreeCommand(TDistTreeDlgOption, TProcessPack&) override { Refuse(); }
  void ProcessMLIQTreeCommand(TDistTreeDlgOption, TProcessPack&) override { Refuse(); }
  void ProcessDistCommand(TDistTreeDlgOption, TProcessPack&) override { Refuse(); }
  void ProcessDisparityCommand(TDistTreeDlgOption, TProcessPack&) override { Refuse(); }
  void ProcessMCLPatternCommand(TDistTreeDlgOption, TProcessPack&) override { Refuse(); }
  void ProcessMLRelTimeCommand(TDistTreeDlgOption, TProcessPack&) override { Refuse(); }
  void ProcessSeqRelTimeLSCommand(TDistTreeDlgOption, TProcessPack&) override { Refuse(); }
  void ProcessUserTreeRelTimeCommand(TDistTreeDlgOption, TProcessPack&) override { Refuse(); }
  void LaunchDatamonkeyCodonSelection(TDistTreeDlgOption, TProcessPack&) override { Refuse(); }
  void ProcessTajimaNeutralityTest(TProcessPack&) override { Refuse(); }
  void ProcessTajimaRelRateTest(TProcessPack&) override { Refuse(); }
  void ProcessNevrixCommand(TProcessPack&) override { Refuse(); }
  void ShowDistDataGroupAverages(TDistType) override { Refuse(); }
};

TNoActiveData gNoActiveData;
TNoRouter gNoRouter;
IActiveDataState* gActiveDataState = &gNoActiveData;
IAnalysisRouter* gAnalysisRouter = &gNoRouter;

}  // namespace

IActiveDataState& ActiveDataState() { return *gActiveDataState; }
IActiveDataState* SetActiveDataState(IActiveDataState* State) {
  IActiveDataState* previous = gActiveDataState;
  gActiveDataState = State ? State : &gNoActiveData;
  return previous == &gNoActiveData ? nullptr : previous;
}

IAnalysisRouter& AnalysisRouter() { return *gAnalysisRouter; }
IAnalysisRouter* SetAnalysisRouter(IAnalysisRouter* Router) {
  IAnalysisRouter* previous = gAnalysisRouter;
  gAnalysisRouter = Router ? Router : &gNoRouter;
  // Same convention as SetActiveDataState: null stands for the default router in both directions.
  return previous == &gNoRouter ? nullptr : previous;
}

}  // namespace orva
