#pragma once
// Recording stand-ins for the dispatcher's seams: the active data of a chosen kind, and command
// processors that record "Target operation" lines instead of running.

#include <string>
#include <vector>

#include "analysis/options/IAnalysisRouter.h"
#include "analysis/options/MProcessPack.h"

namespace orva::testing {

enum class TFakeData { None, Nucleotide, Coding, Protein, Distance };

class FakeActiveData : public IActiveDataState {
 public:
  explicit FakeActiveData(TFakeData Kind = TFakeData::None) : Kind(Kind) { FPrevious = SetActiveDataState(this); }
  ~FakeActiveData() override { SetActiveDataState(FPrevious); }
  bool HasSeqData() const override { return Kind != TFakeData::None && Kind != TFakeData::Distance; }
  bool HasDistData() const override { return Kind == TFakeData::Distance; }
  bool IsNucData() const override { return Kind == TFakeData::Nucleotide || Kind == TFakeData::Coding; }
  bool IsCodingData() const override { return Kind == TFakeData::Coding; }
  bool IsProteinData() const override { return Kind == TFakeData::Protein; }
  std::string DataTypeString() const override { return Word; }
  double AverageDistance() const override { return Average; }

  TFakeData Kind;
  std::string Word;
  double Average = 0.0;

 private:
  IActiveDataState* FPrevious = nullptr;
};

class FakeAnalysisRouter : public IAnalysisRouter {
 public:
  FakeAnalysisRouter() { FPrevious = SetAnalysisRouter(this); }
  ~FakeAnalysisRouter() override { SetAnalysisRouter(FPrevious); }

  void ProcessDistTreeCommand(TDistTreeDlgOption Op, TProcessPack&) override { Record("ProcessDistTreeCommand", Op); }
  void ProcessDistMatrixTreeCommand(TDistTreeDlgOption Op, TProcessPack&) override { Record("ProcessDistMatrixTreeCommand", Op); }
  void ProcessParsimTreeCommand(TDistTreeDlgOption Op, TProcessPack&) override { Record("ProcessParsimTreeCommand", Op); }
  void ProcessMLTreeCommand(TDistTreeDlgOption Op, TProcessPack&) override { Record("ProcessMLTreeCommand", Op); }
  void ProcessMLIQTreeCommand(TDistTreeDlgOption Op, TProcessPack&) override { Record("ProcessMLIQTreeCommand", Op); }
  void ProcessDistCommand(TDistTreeDlgOption Op, TProcessPack&) override { Record("ProcessDistCommand", Op); }
  void ProcessDisparityCommand(TDistTreeDlgOption Op, TProcessPack&) override { Record("ProcessDisparityCommand", Op); }
  void ProcessMCLPatternCommand(TDistTreeDlgOption Op, TProcessPack&) override { Record("ProcessMCLPatternCommand", Op); }
  void ProcessMLRelTimeCommand(TDistTreeDlgOption Op, TProcessPack&) override { Record("ProcessMLRelTimeCommand", Op); }
  void ProcessSeqRelTimeLSCommand(TDistTreeDlgOption Op, TProcessPack&) override { Record("ProcessSeqRelTimeLSCommand", Op); }
  void ProcessUserTreeRelTimeCommand(TDistTreeDlgOption Op, TProcessPack&) override { Record("ProcessUserTreeRelTimeCommand", Op); }
  void LaunchDatamonkeyCodonSelection(TDistTreeDlgOption Op, TProcessPack&) override { Record("LaunchDatamonkeyCodonSelection", Op); }
  void ProcessTajimaNeutralityTest(TProcessPack&) override { Calls.push_back("ProcessTajimaNeutralityTest"); }
  void ProcessTajimaRelRateTest(TProcessPack&) override { Calls.push_back("ProcessTajimaRelRateTest"); }
  void ProcessNevrixCommand(TProcessPack&) override { Calls.push_back("ProcessNevrixCommand"); }
  void ShowDistDataGroupAverages(TDistType Kind) override {
    Calls.push_back(std::string("ShowDistDataGroupAverages ") + DistTypeName(Kind));
  }

  std::vector<std::string> Calls;

 private:
  void Record(const char* Target, TDistTreeDlgOption Op) {
    Calls.push_back(std::string(Target) + " " + DistTreeDlgOptionName(Op));
  }
  IAnalysisRouter* FPrevious = nullptr;
};

}  // namespace orva::testing
