#pragma once
// What the analysis requests ask of the active data, answered from the data model's active
// sequence and distance data. Installed by the program at start-up and by the runner; the
// dispatcher's tests use their own fake.

#include "analysis/options/IAnalysisRouter.h"

namespace orva {

class TActiveDataState final : public IActiveDataState {
 public:
  // Installs itself for its lifetime.
  TActiveDataState();
  ~TActiveDataState() override;
  TActiveDataState(const TActiveDataState&) = delete;
  TActiveDataState& operator=(const TActiveDataState&) = delete;

  bool HasSeqData() const override;
  bool HasDistData() const override;
  bool IsNucData() const override;
  bool IsCodingData() const override;
  bool IsProteinData() const override;
  std::string DataTypeString() const override;
  double AverageDistance() const override;

 private:
  IActiveDataState* FPrevious = nullptr;
};

}  // namespace orva
