#pragma once
// The seams of the analysis dispatcher: what it asks of the active data (and of the main window
// about them), and the command processors it hands requests to. The data model and the command
// processors install their implementations; without them no data are active and no processor
// runs. Tests install recording fakes (tests/analysis/options/FakeAnalysisRouter.h).

#include <string>

#include "analysis/options/MDistPack.h"

namespace orva {

class TProcessPack;

class IActiveDataState {
 public:
  virtual ~IActiveDataState() = default;
  virtual bool HasSeqData() const = 0;
  virtual bool HasDistData() const = 0;
  // Sequence data are nucleotide / nucleotide and protein-coding / amino-acid sequences.
  virtual bool IsNucData() const = 0;
  virtual bool IsCodingData() const = 0;
  virtual bool IsProteinData() const = 0;
  // "distances", "coding", "nucleotide" or "protein"; empty when nothing is active.
  virtual std::string DataTypeString() const = 0;
  // Overall mean of the valid distances of the active distance matrix.
  virtual double AverageDistance() const = 0;
};

// The command processors of the other subsystems, one entry per target of the dispatch table.
class IAnalysisRouter {
 public:
  virtual ~IAnalysisRouter() = default;
  virtual void ProcessDistTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) = 0;
  virtual void ProcessDistMatrixTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) = 0;
  virtual void ProcessParsimTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) = 0;
  virtual void ProcessMLTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) = 0;
  virtual void ProcessMLIQTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) = 0;
  virtual void ProcessDistCommand(TDistTreeDlgOption Op, TProcessPack& Request) = 0;
  virtual void ProcessDisparityCommand(TDistTreeDlgOption Op, TProcessPack& Request) = 0;
  virtual void ProcessMCLPatternCommand(TDistTreeDlgOption Op, TProcessPack& Request) = 0;
  virtual void ProcessMLRelTimeCommand(TDistTreeDlgOption Op, TProcessPack& Request) = 0;
  virtual void ProcessSeqRelTimeLSCommand(TDistTreeDlgOption Op, TProcessPack& Request) = 0;
  virtual void ProcessUserTreeRelTimeCommand(TDistTreeDlgOption Op, TProcessPack& Request) = 0;
  virtual void LaunchDatamonkeyCodonSelection(TDistTreeDlgOption Op, TProcessPack& Request) = 0;
  virtual void ProcessTajimaNeutralityTest(TProcessPack& Request) = 0;
  virtual void ProcessTajimaRelRateTest(TProcessPack& Request) = 0;
  virtual void ProcessNevrixCommand(TProcessPack& Request) = 0;
  // Group averages of the active distance matrix in a distance-matrix window.
  virtual void ShowDistDataGroupAverages(TDistType Kind) = 0;
};

// The installed implementations (never null: the defaults report no data and refuse to run).
IActiveDataState& ActiveDataState();
IActiveDataState* SetActiveDataState(IActiveDataState* State);
IAnalysisRouter& AnalysisRouter();
IAnalysisRouter* SetAnalysisRouter(IAnalysisRouter* Router);

}  // namespace orva
