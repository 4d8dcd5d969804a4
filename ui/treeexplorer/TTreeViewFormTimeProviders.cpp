// The node-height providers of the explorer's boxes: relative and calibrated times from branch
// lengths or from a likelihood fit, clock heights and branch lengths of likelihood results. Each
// receives a tree record, rewrites its branch lengths and returns the box's second value.

#include <functional>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/core/MPleaseWait.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeViewTimetree.h"

namespace orva {

namespace {

// The wait window of one provider call.
class TProviderWait {
 public:
  TProviderWait(QWidget* owner, const char* caption, const char* message) : FWait(owner) {
    FWait.SetCaption(caption);
    FWait.SetMessageText(message);
    FWait.Show();
  }
  ~TProviderWait() { FWait.Hide(); }

 private:
  TPleaseWait FWait;
};

// The computed lengths (and errors) into Tree. The computer keeps the node layout of a tree that is
// already rooted on its outgroup; otherwise the result replaces the record whole.
void TakeTimes(const TTreeData& result, TTreeData& tree) {
  bool sameShape = result.NoOfOTUs() == tree.NoOfOTUs();
  for (int i = 0; sameShape && i < tree.NoOfOTUs() - 1; ++i) {
    const auto& a = result.NodeArray()[static_cast<std::size_t>(i)];
    const auto& b = tree.NodeArray()[static_cast<std::size_t>(i)];
    sameShape = a.des1 == b.des1 && a.des2 == b.des2;
  }
  if (!sameShape) {
    tree.Assign(result);
    return;
  }
  tree.SetisBLen(true);
  if (result.isSE()) tree.SetisSE(true);
  for (int i = 0; i < 2 * tree.NoOfOTUs() - 2; ++i) {
    tree.SetBLen(i, result.BLen(i));
    if (result.isSE()) tree.SetSE(i, result.SE(i));
  }
}

// A RelTime provider's run: its wait window, and its failures shown with the provider's message.
double RunRelTimeProvider(QWidget* owner, const char* message, const std::function<double()>& body) {
  TProviderWait wait(owner, "RelTime Analysis", message);
  try {
    return body();
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occurred when doing the reltime analysis: ") + e.what(), mtError, {mbOK});
    throw ETimetreeProviderFailed();
  }
}

std::unique_ptr<TTreeData> Checked(std::unique_ptr<TTreeData> result, const TReltimeComputer& computer) {
  if (!result) throw EOrvaError(computer.Log().empty() ? "RelTime failed" : computer.Log().back());
  return result;
}

// What every RelTime provider does with its result: the node table into the analysis, the times
// into the record, the coverage (of Coverage, when given) into the original box and coverage
// display off, the NEXUS text rebuilt.
struct TRelTimeOutcome {
  TAnalysisInfo& Info;
  TReltimeComputer& Computer;
  TTreeViewBox& Original;
  TTreeViewBox& Timetree;
  const std::vector<std::string>& Names;

  double Take(TNodeTable& table, const TTreeData& result, TTreeData& tree, const TTreeData* coverage,
              bool divTimes) const {
    Info.RelTimeNodeTable = std::move(table);
    TakeTimes(result, tree);
    if (coverage) Original.SetDataCoverage(*coverage);
    Original.ShowDataCoverage = false;
    Timetree.ShowDataCoverage = false;
    Info.TimetreeNexusText = Computer.GetNexusExport(Names, divTimes, false);
    return tree.SBL();
  }
};

}  // namespace

double TTreeViewForm::BLenRelativeTimes(TTreeData& tree) {
  return RunRelTimeProvider(this, "Computing relative divergence times...", [&] {
    if (!FAnalysisInfo) throw EOrvaError("the explorer shows no analysis");
    FAnalysisInfo->RelTimeNodeTable.clear();
    const std::vector<std::string> names = TimetreeTaxonNames();
    TNodeTable table;
    FReltimeComputer->SetIsBLensOnly(true);
    const auto result = Checked(
        FReltimeComputer->ComputeRelTimeBLensWithTable(tree, table, RateRatioBound(), nullptr, names), *FReltimeComputer);
    const TRelTimeOutcome outcome{*FAnalysisInfo, *FReltimeComputer, *FOriTree, *FTimeTree, names};
    return outcome.Take(table, *result, tree, nullptr, false);
  });
}

double TTreeViewForm::BLenCalibratedTimes(TTreeData& tree) {
  return RunRelTimeProvider(this, "Computing divergence times...", [&] {
    if (!FAnalysisInfo || !FCalibrations) throw EOrvaError("the explorer shows no calibrated analysis");
    FAnalysisInfo->RelTimeNodeTable.clear();
    const std::vector<std::string> names = TimetreeTaxonNames();
    FReltimeComputer->SetIsBLensOnly(true);
    std::unique_ptr<TTreeData> result;
    TNodeTable table;
    if (FCalibrations->GetIsSampleTimes()) {
      TDivTimesArray times;
      FCalibrations->GetSampleTimes(times, names);
      result = Checked(FReltimeComputer->ComputeRelTimeWithSampleTimes(tree, times, RateRatioBound()), *FReltimeComputer);
      std::vector<std::string> labels;
      FOriTree->GetInternalNodeLabels(labels);
      FReltimeComputer->WriteSampleTimesNodeTable(table, names, times, &labels);
    } else {
      if (FOriTree->TreeList()) FCalibrations->SetTreeList(*FOriTree->TreeList());
      result = Checked(FReltimeComputer->ComputeCalibratedTimetree(tree, table, RateRatioBound(), *FCalibrations, names),
                       *FReltimeComputer);
    }
    const TRelTimeOutcome outcome{*FAnalysisInfo, *FReltimeComputer, *FOriTree, *FTimeTree, names};
    const double sbl = outcome.Take(table, *result, tree, result.get(), true);
    std::vector<int> ids;
    for (int i = 0; i < FCalibrations->GetCount(); ++i) ids.push_back(FCalibrations->GetCalibration(i)->GetTreeViewNodeId());
    FCurrentTree->SetCalibratedNodes(ids);
    TimetreeValuesShown = true;
    CalibrationMode = false;
    return sbl;
  });
}

double TTreeViewForm::MLRelativeTimes(TTreeData& tree) {
  return RunRelTimeProvider(this, "Computing divergence times...", [&] {
    if (!FAnalysisInfo) throw EOrvaError("the explorer shows no analysis");
    FAnalysisInfo->RelTimeNodeTable.clear();
    const std::vector<std::string> names = TimetreeTaxonNames();
    std::vector<std::string> labels;
    FOriTree->GetInternalNodeLabels(labels);
    const std::unique_ptr<TTreeData> input = tree.Clone();
    TNodeTable table;
    FReltimeComputer->SetIsBLensOnly(false);
    const auto result = Checked(
        FReltimeComputer->ComputeRelTimeBLensWithTable(*input, table, RateRatioBound(), &labels, names), *FReltimeComputer);
    const TRelTimeOutcome outcome{*FAnalysisInfo, *FReltimeComputer, *FOriTree, *FTimeTree, names};
    return outcome.Take(table, *result, tree, input.get(), false);
  });
}

double TTreeViewForm::MLCalibratedTimes(TTreeData& tree) {
  return RunRelTimeProvider(this, "Computing divergence times...", [&] {
    if (!FAnalysisInfo || !FCalibrations) throw EOrvaError("the explorer shows no calibrated analysis");
    if (!FCalibrations->IsValidated) {
      std::string msg;
      // The set's own messages decide: a set left without a valid calibration stops the
      // computation, other findings are shown as a warning.
      if (!FCalibrations->Validate(msg) && FCalibrations->GetNumValidCalibrations() == 0)
        throw EOrvaError("Validation of time constraints failed: " + msg);
      if (!msg.empty()) MessageDlg("TimeConstraints validation warning: " + msg, mtWarning, {mbOK});
    }
    FAnalysisInfo->RelTimeNodeTable.clear();
    const std::vector<std::string> names = TimetreeTaxonNames();
    std::vector<std::string> labels;
    FOriTree->GetInternalNodeLabels(labels);
    const std::unique_ptr<TTreeData> input = tree.Clone();
    TNodeTable table;
    std::unique_ptr<TTreeData> result;
    FReltimeComputer->SetIsBLensOnly(false);
    if (FCalibrations->GetIsSampleTimes()) {
      TDivTimesArray times;
      FCalibrations->GetSampleTimes(times, names);
      result = Checked(FReltimeComputer->ComputeRelTimeWithSampleTimes(*input, times, RateRatioBound()), *FReltimeComputer);
      FReltimeComputer->WriteSampleTimesNodeTable(table, names, times, &labels);
    } else {
      TDivTimesArray minTimes, maxTimes;
      FCalibrations->GetMinMaxTimes(minTimes, maxTimes, FCalibrations->UseAltNodeIndex, static_cast<int>(names.size()));
      if (FOriTree->TreeList()) FCalibrations->SetTreeList(*FOriTree->TreeList());
      TNodeTable unused;
      result = Checked(FReltimeComputer->ComputeCalibratedTimetree(*input, unused, RateRatioBound(), *FCalibrations, names),
                       *FReltimeComputer);
      FReltimeComputer->WriteCalibratedNodeTable(table, names, &labels, minTimes, maxTimes);
    }
    const TRelTimeOutcome outcome{*FAnalysisInfo, *FReltimeComputer, *FOriTree, *FTimeTree, names};
    return outcome.Take(table, *result, tree, input.get(), true);
  });
}

double TTreeViewForm::MLNodeHeights(TTreeData& tree) {
  if (!FMLAnalyzer) return 0;
  TMLTreeAnalyzer& a = *FMLAnalyzer.get();
  const bool clockResult =
      FAnalysisInfo && (FAnalysisInfo->ClockType == ctLocal || FAnalysisInfo->InitialUsrOperation == dtdoMLClockTest);
  if (clockResult) {
    a.GetMLTree(tree);
  } else {
    TProviderWait wait(this, "Likelihood Analysis", "Computing node heights...");
    a.MakeClockTree(tree, RateRatioBound());
  }
  return a.GetLogLikelihood();
}

double TTreeViewForm::MLBranchLengths(TTreeData& tree) {
  if (!FMLAnalyzer) return 0;
  TProviderWait wait(this, "Likelihood Analysis", "Computing branch lengths...");
  TMLTreeAnalyzer& a = *FMLAnalyzer.get();
  auto own = std::make_unique<TTreeData>(tree.NoOfOTUs(), true, false, false);
  const bool hadTree = a.GetMLTree(*own);
  // The given topology fitted, its lengths copied out, the analyser's own tree restored.
  a.SetInitTree(tree.Clone());
  a.Initialize();
  a.OptimizeBLens();
  a.GetMLTree(tree);
  const double logL = a.GetLogLikelihood();
  if (hadTree) {
    a.SetInitTree(std::move(own));
    a.Initialize();
  }
  tree.Value = logL;
  return logL;
}

}  // namespace orva
