#pragma once
// The steps a wizard window drives, shared by the IQ-TREE wizard and the timetree wizard. Each
// returns true when the step did its work; a wizard tells its window which step to show next
// through its own step event.

namespace orva {

class IAnalysisWizard {
 public:
  virtual ~IAnalysisWizard() = default;
  virtual bool InitAnalysisInfo() = 0;
  virtual bool LoadTree() = 0;
  virtual bool LoadSequenceData() = 0;
  virtual bool SelectOutgroupFromTaxaList() = 0;
  virtual bool SelectOutgroupInTreeExplorer() = 0;
  virtual bool SpecifyCalibrations() = 0;
  virtual bool ChooseAnalysisSettings() = 0;
  virtual bool LaunchAnalysis() = 0;
};

}  // namespace orva
