// The node-height providers of the explorer's boxes: relative and calibrated times from branch
// lengths or from a likelihood fit, clock heights and branch lengths of likelihood results. Each
// receives a tree record, rewrites its branch lengths and returns the box's second value.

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
  // The window is shown here and hidden by the destructor, so it goes away on a normal return and
  // when an exception unwinds the provider. The providers declare it outside their try block, so
  // it is still up while FailProvider shows its message.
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
  // Two trees have the same shape when they have equally many taxa and each of the n - 1 internal
  // nodes has the same two children in the same order. For 4 taxa, nodes 0 to 2 are compared.
  bool sameShape = result.NoOfOTUs() == tree.NoOfOTUs();
  for (int i = 0; sameShape && i < tree.NoOfOTUs() - 1; ++i) {
    const auto& a = result.NodeArray()[static_cast<std::size_t>(i)];
    const auto& b = tree.NodeArray()[static_cast<std::size_t>(i)];
    sameShape = a.des1 == b.des1 && a.des2 == b.des2;
  }
  if (!sameShape) {
    // With another node layout the lengths cannot be matched by index, so the record takes over
    // the result's nodes too.
    tree.Assign(result);
    return;
  }
  tree.SetisBLen(true);
  if (result.isSE()) tree.SetisSE(true);
  // A rooted tree of n taxa has 2n - 2 branches, n to the taxa and n - 2 to the internal nodes
  // below the root. For 5 taxa the indices run from 0 to 7.
  for (int i = 0; i < 2 * tree.NoOfOTUs() - 2; ++i) {
    tree.SetBLen(i, result.BLen(i));
    if (result.isSE()) tree.SetSE(i, result.SE(i));
  }
}

// The user is told here, and the exception type carries that fact outwards: ComputeTimetree
// catches it without showing a second message.
[[noreturn]] void FailProvider(const std::string& prefix, const std::exception& e) {
  MessageDlg(prefix + e.what(), mtError, {mbOK});
  throw ETimetreeProviderFailed();
}

}  // namespace

// Hands the record's own lengths to the RelTime computer and writes the relative times back over
// them. The node table and the Nexus text go to the analysis as by-products.
double TTreeViewForm::BLenRelativeTimes(TTreeData& tree) {
  TProviderWait wait(this, "RelTime Analysis", "Computing relative divergence times...");
  try {
    // Thrown inside the try block, so that it reaches the user through FailProvider like a failure
    // of the computation.
    if (!FAnalysisInfo) throw EOrvaError("the explorer shows no analysis");
    // The old table is dropped before computing and the new one is stored only after success, so a
    // failed run leaves no rows of an earlier timetree.
    FAnalysisInfo->RelTimeNodeTable.clear();
    const std::vector<std::string> names = TimetreeTaxonNames();
    TNodeTable table;
    // True in the two providers that work from branch lengths and false in the two for likelihood
    // results. The computer is shared, so each run sets it anew.
    FReltimeComputer->SetIsBLensOnly(true);
    auto result = FReltimeComputer->ComputeRelTimeBLensWithTable(tree, table, RateRatioBound(), nullptr, names);
    // The computer reports failure with a null result, and its last log line then becomes the
    // error text.
    if (!result) throw EOrvaError(FReltimeComputer->Log().empty() ? "RelTime failed" : FReltimeComputer->Log().back());
    FAnalysisInfo->RelTimeNodeTable = table;
    TakeTimes(*result, tree);
    FOriTree->ShowDataCoverage = false;
    FTimeTree->ShowDataCoverage = false;
    FAnalysisInfo->TimetreeNexusText = FReltimeComputer->GetNexusExport(names, false, false);
    return tree.SBL();
  } catch (const ETimetreeProviderFailed&) {
    // A failure already shown to the user passes through unchanged, ahead of the general clause
    // that would show a message.
    throw;
  } catch (const std::exception& e) {
    FailProvider("Oh no! An error occurred when doing the reltime analysis: ", e);
  }
}

// Follows one of two routes: sampling times give dates to the taxa, other calibrations constrain
// nodes. Both end in the same node table, the same rewriting of the record and the same marks on
// the boxes.
double TTreeViewForm::BLenCalibratedTimes(TTreeData& tree) {
  TProviderWait wait(this, "RelTime Analysis", "Computing divergence times...");
  try {
    if (!FAnalysisInfo || !FCalibrations) throw EOrvaError("the explorer shows no calibrated analysis");
    FAnalysisInfo->RelTimeNodeTable.clear();
    const std::vector<std::string> names = TimetreeTaxonNames();
    FReltimeComputer->SetIsBLensOnly(true);
    std::unique_ptr<TTreeData> result;
    TNodeTable table;
    if (FCalibrations->GetIsSampleTimes()) {
      TDivTimesArray times;
      // The times are asked for by the names in record order, so that they line up with the tree's
      // taxa.
      FCalibrations->GetSampleTimes(times, names);
      result = FReltimeComputer->ComputeRelTimeWithSampleTimes(tree, times, RateRatioBound());
      if (!result) throw EOrvaError(FReltimeComputer->Log().empty() ? "RelTime failed" : FReltimeComputer->Log().back());
      std::vector<std::string> labels;
      FOriTree->GetInternalNodeLabels(labels);
      // The computation with sample times is not given a table, so the table is written in a step
      // of its own.
      FReltimeComputer->WriteSampleTimesNodeTable(table, names, times, &labels);
    } else {
      // The calibrations are tied to the original box's trees before the computer uses them to
      // place constraints on nodes.
      if (FOriTree->TreeList()) FCalibrations->SetTreeList(*FOriTree->TreeList());
      result = FReltimeComputer->ComputeCalibratedTimetree(tree, table, RateRatioBound(), *FCalibrations, names);
      if (!result) throw EOrvaError(FReltimeComputer->Log().empty() ? "RelTime failed" : FReltimeComputer->Log().back());
    }
    FAnalysisInfo->RelTimeNodeTable = table;
    TakeTimes(*result, tree);
    FOriTree->SetDataCoverage(*result);
    FOriTree->ShowDataCoverage = false;
    FTimeTree->ShowDataCoverage = false;
    std::vector<int> ids;
    for (int i = 0; i < FCalibrations->GetCount(); ++i) ids.push_back(FCalibrations->GetCalibration(i)->GetTreeViewNodeId());
    // The marks go to whichever box is current, which is why FillTimetreeBox makes the timetree
    // box current before it calls a provider.
    FCurrentTree->SetCalibratedNodes(ids);
    TimetreeValuesShown = true;
    CalibrationMode = false;
    FAnalysisInfo->TimetreeNexusText = FReltimeComputer->GetNexusExport(names, true, false);
    return tree.SBL();
  } catch (const ETimetreeProviderFailed&) {
    throw;
  } catch (const std::exception& e) {
    FailProvider("Oh no! An error occurred when doing the reltime analysis: ", e);
  }
}

// Differs from BLenRelativeTimes in working on a copy, passing the internal node labels and taking
// the data coverage from the input tree.
double TTreeViewForm::MLRelativeTimes(TTreeData& tree) {
  TProviderWait wait(this, "RelTime Analysis", "Computing divergence times...");
  try {
    if (!FAnalysisInfo) throw EOrvaError("the explorer shows no analysis");
    FAnalysisInfo->RelTimeNodeTable.clear();
    const std::vector<std::string> names = TimetreeTaxonNames();
    std::vector<std::string> labels;
    FOriTree->GetInternalNodeLabels(labels);
    // TakeTimes overwrites the record, while the data coverage is read afterwards from the tree as
    // it came in. The copy keeps that state.
    const std::unique_ptr<TTreeData> input = tree.Clone();
    TNodeTable table;
    FReltimeComputer->SetIsBLensOnly(false);
    auto result = FReltimeComputer->ComputeRelTimeBLensWithTable(*input, table, RateRatioBound(), &labels, names);
    if (!result) throw EOrvaError(FReltimeComputer->Log().empty() ? "RelTime failed" : FReltimeComputer->Log().back());
    FAnalysisInfo->RelTimeNodeTable = table;
    TakeTimes(*result, tree);
    FOriTree->SetDataCoverage(*input);
    FOriTree->ShowDataCoverage = false;
    FTimeTree->ShowDataCoverage = false;
    FAnalysisInfo->TimetreeNexusText = FReltimeComputer->GetNexusExport(names, false, false);
    return tree.SBL();
  } catch (const ETimetreeProviderFailed&) {
    throw;
  } catch (const std::exception& e) {
    FailProvider("Oh no! An error occurred when doing the reltime analysis: ", e);
  }
}

double TTreeViewForm::MLCalibratedTimes(TTreeData& tree) {
  TProviderWait wait(this, "RelTime Analysis", "Computing divergence times...");
  try {
    if (!FAnalysisInfo || !FCalibrations) throw EOrvaError("the explorer shows no calibrated analysis");
    // A set already marked as validated is not checked again. When validation fails but 2
    // constraints are still valid, the run goes on with a warning; with 0 valid ones it stops.
    if (!FCalibrations->IsValidated) {
      std::string msg;
      // The set's own messages decide: faults stop the computation, warnings are shown.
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
      result = FReltimeComputer->ComputeRelTimeWithSampleTimes(*input, times, RateRatioBound());
      if (!result) throw EOrvaError(FReltimeComputer->Log().empty() ? "RelTime failed" : FReltimeComputer->Log().back());
      FReltimeComputer->WriteSampleTimesNodeTable(table, names, times, &labels);
    } else {
      TDivTimesArray minTimes, maxTimes;
      // These limits are only for the node table written below. Without a sequence count in the
      // analysis, the number of taxon names stands in for it.
      FCalibrations->GetMinMaxTimes(minTimes, maxTimes, FCalibrations->UseAltNodeIndex, FAnalysisInfo->NoOfSeqs > 0 ? FAnalysisInfo->NoOfSeqs : static_cast<int>(names.size()));
      if (FOriTree->TreeList()) FCalibrations->SetTreeList(*FOriTree->TreeList());
      // The table filled by this call is dropped. The one that is kept is written below with the
      // node labels and the time limits.
      TNodeTable unused;
      result = FReltimeComputer->ComputeCalibratedTimetree(*input, unused, RateRatioBound(), *FCalibrations, names);
      if (!result) throw EOrvaError(FReltimeComputer->Log().empty() ? "RelTime failed" : FReltimeComputer->Log().back());
      FReltimeComputer->WriteCalibratedNodeTable(table, names, &labels, minTimes, maxTimes);
    }
    FAnalysisInfo->RelTimeNodeTable = table;
    TakeTimes(*result, tree);
    FOriTree->SetDataCoverage(*input);
    FOriTree->ShowDataCoverage = false;
    FTimeTree->ShowDataCoverage = false;
    FAnalysisInfo->TimetreeNexusText = FReltimeComputer->GetNexusExport(names, true, false);
    return tree.SBL();
  } catch (const ETimetreeProviderFailed&) {
    throw;
  } catch (const std::exception& e) {
    FailProvider("Oh no! An error occurred when doing the reltime analysis: ", e);
  }
}

// Returns the log likelihood and rewrites the tree. Without an analyser it returns 0 and leaves
// the tree untouched.
double TTreeViewForm::MLNodeHeights(TTreeData& tree) {
  if (!FMLAnalyzer) return 0;
  TMLTreeAnalyzer& a = *FMLAnalyzer.get();
  const bool clockResult =
      FAnalysisInfo && (FAnalysisInfo->ClockType == ctLocal || FAnalysisInfo->InitialUsrOperation == dtdoMLClockTest);
  if (clockResult) {
    // For a local clock or a clock test the analyser's own tree is copied out as it stands, with
    // no new clock tree made and no wait window.
    a.GetMLTree(tree);
  } else {
    TProviderWait wait(this, "Likelihood Analysis", "Computing node heights...");
    a.MakeClockTree(tree, RateRatioBound());
  }
  return a.GetLogLikelihood();
}

// Borrows the analyser to fit the given topology and then gives it back its own tree.
double TTreeViewForm::MLBranchLengths(TTreeData& tree) {
  if (!FMLAnalyzer) return 0;
  TProviderWait wait(this, "Likelihood Analysis", "Computing branch lengths...");
  TMLTreeAnalyzer& a = *FMLAnalyzer.get();
  // Room for the analyser's own tree, which the fit below replaces.
  auto own = std::make_unique<TTreeData>(tree.NoOfOTUs(), true, false, false);
  const bool hadTree = a.GetMLTree(*own);
  // The given topology fitted, its lengths copied out, the analyser's own tree restored.
  a.SetInitTree(tree.Clone());
  a.Initialize();
  a.OptimizeBLens();
  a.GetMLTree(tree);
  // Read before the restore, since Initialize then sets the analyser up for its own tree again.
  const double logL = a.GetLogLikelihood();
  // Restored only if there was a tree to copy out; otherwise the analyser keeps the fitted one.
  if (hadTree) {
    a.SetInitTree(std::move(own));
    a.Initialize();
  }
  tree.Value = logL;
  return logL;
}

}  // namespace orva
