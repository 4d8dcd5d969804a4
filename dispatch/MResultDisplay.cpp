/*
 * Takes a finished analysis and turns it into a tree window. The functions that show a run first
 * fill the tree list in its TAnalysisInfo with names, information lines and statistics; then
 * HandOver closes the progress window and moves that state to the explorer, and Adopt gives the
 * explorer to the application. Whatever needs the run's state must therefore happen before
 * HandOver, and actions on the shown tree after it. Errors become messages here, except that a
 * session test gets some of them rethrown. The last functions recognise tree files by their
 * content and open them in the same kind of window.
 */
#include "dispatch/MResultDisplay.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <unistd.h>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "core/MVersionInfo.h"
#include "core/OrvaConsts.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/ITreeExplorer.h"
#include "dispatch/MAnalysisSummary.h"
#include "dispatch/MParsimCommand.h"
#include "dispatch/MTreeSessionFile.h"
#include "engines/distance/MSeqDistBase.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MModelInfo.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "engines/timetree/MSiteCoverage.h"
#include "fileio/nexus/MNexusBlocks.h"
#include "fileio/nexus/MNexusFile.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

// Creates the list on first use, so callers need no null check; they do have to expect an empty
// list, hence their Count tests.
TTreeList& TreeListOf(TAnalysisInfo& Info) {
  if (!Info.MyOriTreeList) Info.SetMyOriTreeList(std::make_unique<TTreeList>());
  return *Info.MyOriTreeList;
}

// The tree list's information lines: the progress window's option lines.
void SetInformationLines(TAnalysisRun& Run) {
  TTreeList& list = TreeListOf(*Run.Info);
  if (Run.Progress) list.SetInformation(Run.Progress->AnalysisOptions());
}

// Index i of the list gets the i-th used taxon's name.
void SetTaxonNames(TAnalysisInfo& Info) {
  TTreeList& list = TreeListOf(Info);
  const std::size_t n = Info.MyTaxaNames.size();
  if (list.OTUNames.size() < n) list.OTUNames.resize(n);
  for (std::size_t i = 0; i < n; ++i) list.OTUNames[i] = Info.MyTaxaNames[i];
}

void SetPartitionNames(TPartitionList& Parts, const TAnalysisInfo& Info) {
  for (std::size_t i = 0; i < Info.MyTaxaNames.size() && static_cast<int>(i) < Parts.NoOfOTUs(); ++i)
    Parts.SetOTUName(static_cast<int>(i), Info.MyTaxaNames[i]);
}

// The square matrix as the partition list keeps it (row-major).
std::vector<double> RowMajor(const PDistanceMatrix& D) {
  std::vector<double> out;
  for (const auto& row : D) out.insert(out.end(), row.begin(), row.end());
  return out;
}

void FinishSummaryOf(TAnalysisInfo& Info) {
  if (Info.AnalysisSummary) Info.AnalysisSummary.get()->FinishSummary(Info);
}

void AddCalculatedValue(TAnalysisInfo& Info, const std::string& Name, const std::string& Value) {
  if (Info.AnalysisSummary) Info.AnalysisSummary.get()->AddCalculatedValue(Name, Value);
}

// Needs Run.Info, so it has to run before HandOver moves it away; the status line is written only
// while a progress window exists.
void ComputeCoverage(TAnalysisRun& Run, int TreeIndex) {
  if (Run.Progress) {
    Run.Progress->UpdateRunStatusInfo("Status", "Computing data coverage");
    Run.Progress->Refresh();
  }
  TSiteCoverageComputer coverage;
  coverage.ComputeSiteCoverage(*Run.Info, TreeIndex);
}

// This changes the pack itself, so it must run just once for a result: a level of 6 would become 3
// and then 2.
void HalveSearchLevel(TAnalysisInfo& Info) {
  if (Info.MyTreePack) Info.MyTreePack->SearchLevel = HalvedSearchLevel(Info.MyTreePack->SearchLevel);
}

// The common ending: the explorer takes the run state, the progress window goes, the explorer
// belongs to the application. Without an explorer the run is freed.
void HandOver(std::unique_ptr<TAnalysisRun>& Run, std::unique_ptr<ITreeExplorer>& Explorer, ICommandHost& Host) {
  // An explorer made earlier by the caller is used as it is; one is asked for here only if there
  // is none. After this call the analysis state belongs to the explorer and must be reached
  // through it, not through Run.
  if (!Explorer) Explorer = Host.NewTreeExplorer();
  if (!Explorer) return;
  Run->FreeProgress();
  Explorer->ShowAnalysisResult(std::move(Run->Info));
}

void Adopt(std::unique_ptr<ITreeExplorer>& Explorer, ICommandHost& Host) {
  if (Explorer && Explorer->AnalysisInfo()) Host.AdoptTreeExplorer(std::move(Explorer));
}

// A likelihood run state leaves the analyzer to its thread.
void UnsetAnalyzer(TAnalysisRun* Run) {
  // release gives up the pointer without deleting the object, so freeing the run does not touch
  // the analyzer. Info is tested too, because after HandOver the run can be left without it.
  if (Run && Run->Info) Run->Info->MyMLAnalyzer.release();
}

// The display's body; an error is shown, and whatever was not handed on is freed by the caller.
void ShowOrReport(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(e.what()));
  }
}

// The parsimony statistics of the explorer (nucleotides unless the amino-acid bit is set).
std::unique_ptr<TComputeParsimInfo> ParsimInfoFor(TParsimRun& Run, const TTreeData& Tree) {
  // The object is given the address of Run.SeqList, so indices and tree length must be computed
  // before SeqList is moved to the explorer.
  auto p = std::make_unique<TComputeParsimInfo>();
  p->SetIsNucData((Run.Info->SubsetOptions & dsoUseAmino) == 0);
  p->NoOfSites = Run.Info->NoOfSites;
  p->SetSeqs(&Run.SeqList);
  p->SetTreeData(Tree);
  return p;
}

// v holds CI, RI, RC, iCI, iRI and iRC in this order, which is also the order of both text tables.
// In the bootstrap case TreeLength is ignored and the length is read from the first tree's Value,
// so the list must not be empty.
void AddParsimSummary(TAnalysisInfo& Info, TTreeList& List, const double v[6], bool Bootstrap, int TreeLength) {
  static const char* const kNames[] = {"CI", "RI", "RC", "iCI", "iRI", "iRC"};
  static const char* const kNotes[] = {
      "(Consistency Index for all sites)", "(Retention Index for all sites)", "(Rescaled Index for all sites)",
      "(Consistency Index for parsimony informative sites)", "(Retention Index for parsimony informative sites)",
      "(Rescaled Index for parsimony informative sites)"};
  if (Bootstrap) AddCalculatedValue(Info, "Tree Length", FormatDoubleSafe(6, 0, false, List.Items(0)->Value));
  else AddCalculatedValue(Info, "Tree Length", FormatDoubleSafe(0, 8, false, TreeLength));
  for (int i = 0; i < 6; ++i)
    AddCalculatedValue(Info, kNames[i],
                       (Bootstrap ? FormatDoubleSafe(6, 15, false, v[i]) : FormatDoubleSafe(3, 8, false, v[i])) + kNotes[i]);
  auto& lines = List.Information;
  if (Bootstrap) {
    lines.push_back("CI = " + FormatDoubleSafe(6, 15, false, v[0]));
    lines.push_back("RI = " + FormatDoubleSafe(6, 15, false, v[1]));
    lines.push_back("RCI = " + FormatDoubleSafe(6, 15, false, v[2]) + "(for all sites)");
    lines.push_back("iCI = " + FormatDoubleSafe(6, 15, false, v[3]));
    lines.push_back("iRI = " + FormatDoubleSafe(6, 15, false, v[4]));
    lines.push_back("iRCI = " + FormatDoubleSafe(6, 15, false, v[5]) + "(for parsimony informative sites)");
  } else {
    lines.push_back("CI = " + FormatDoubleSafe(6, 0, false, v[0]) + "(for all sites)");
    lines.push_back("RI = " + FormatDoubleSafe(6, 0, false, v[1]) + "(for all sites)");
    lines.push_back("RCI = " + FormatDoubleSafe(6, 0, false, v[2]) + "(for all sites)");
    lines.push_back("iCI = " + FormatDoubleSafe(6, 0, false, v[3]) + "(for parsimony informative sites)");
    lines.push_back("iRI = " + FormatDoubleSafe(6, 0, false, v[4]) + "(for parsimony informative sites)");
    lines.push_back("iRCI = " + FormatDoubleSafe(6, 0, false, v[5]) + "(for parsimony informative sites)");
  }
}

void PersonalGenomeEnding(TAnalysisInfo& Info, ITreeExplorer& Explorer, ICommandHost& Host, bool Likelihood) {
  Host.EnableAncestorActions();
  Explorer.SetSiteNum(Info.AuxInt);
  if (Likelihood) {
    Explorer.ActionRootByOutgroupExecute();
    Explorer.ActionTopologyExecute();
  }
  // Missing or unreadable images must not cost the user the tree, so a failure in this step is
  // swallowed.
  try {
    const std::string folder = GetTuloxSpeciesImagesFolder();
    if (!folder.empty() && std::filesystem::is_directory(folder)) Explorer.LoadTaxonImagesFromFolder(folder);
  } catch (...) {
  }
}

// The model lines of the first tree's model.
void AddModelInformation(TAnalysisInfo& Info) {
  auto* analyzer = Info.MyMLAnalyzer.get();
  if (!analyzer || !Info.AnalysisSummary) return;
  TModelInfo model;
  analyzer->GetModelInfo(model);
  TAnalysisSummary& summary = *Info.AnalysisSummary.get();
  summary.ModelInfoWithoutClock = std::make_unique<std::vector<std::string>>(model.ToStringList());
}

}  // namespace

// Under the default rounding mode 5 gives 2 (2.5 goes to the even 2), 7 gives 4 (from 3.5), and 1
// gives 0.
int HalvedSearchLevel(int Level) {
  // Half, rounded half to even.
  return static_cast<int>(std::nearbyint(Level / 2.0));
}

// Returns true when the result must not be shown. A full count passes at once, whatever its size,
// so 10 valid replicates of 10 are accepted; the minimum of 25 applies only after a failure. With
// 500 expected, 20 valid ones abort, while 480 give the notice "20 of 500" and the display goes
// on.
bool CheckBootstrapReplicates(TAnalysisInfo& Info, const TPartitionList* Partitions, bool BootRepsOnly) {
  const int expected = BootRepsOnly ? Info.BootReps : std::max(Info.BootReps, Info.NoOfReps);
  if (expected < 1) throw EOrvaError("Invalid number of bootstrap replicates: " + std::to_string(expected));
  const int valid = Info.ValidReps;
  if (valid == expected) return false;
  std::string message;
  bool abort = true;
  char buf[512];
  if (valid <= 0) {
    message = "The calculation has been aborted because all bootstrap replicates failed.";
  } else if (valid <= 24) {
    std::snprintf(buf, sizeof buf,
                  "The calculation has been aborted because %d of %d bootstrap replicates failed (minimum 25 "
                  "replicates are needed to continue).",
                  expected - valid, expected);
    message = buf;
  } else {
    std::snprintf(buf, sizeof buf,
                  "Notice: During the bootstrapping process %d of %d replicates failed and so bootstrap values are "
                  "based on only %d replicates.",
                  expected - valid, expected, valid);
    message = buf;
    abort = false;
    // The valid count replaces the requested one, for example 480 for 500: in BootReps when
    // BootRepsOnly is set, otherwise in NoOfReps if that is positive. The count must therefore be
    // read after this check, not before.
    if (Info.NoOfReps > 0 && !BootRepsOnly) Info.NoOfReps = valid;
    else if (Info.BootReps > 0) Info.BootReps = valid;
  }
  (void)Partitions;  // the partition lists record no failure messages of their replicates
  MessageDlg(message, mtInformation, {mbOK});
  return abort;
}

void ShowDistTreeResult(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host) {
  std::unique_ptr<ITreeExplorer> explorer;
  ShowOrReport([&] {
    TAnalysisInfo& info = *Run->Info;
    if (Run->Progress) Run->Progress->Hide();
    SetInformationLines(*Run);
    TTreeList& list = TreeListOf(info);
    if (info.MyTreePack && info.MyTreePack->ContainsTreeType(ttCPTest)) {
      list.StatsName = "CP value";
      list.MaxStats = 100;
    }
    // A shared DataD is used as it is; otherwise a matrix is moved out of the run, OriD if it has
    // content and DistMatrix if not. The moved matrix must not be read from the run after this.
    info.MyD = Run->DataD ? Run->DataD : std::make_shared<PDistanceMatrix>(std::move(Run->OriD.empty() ? Run->DistMatrix : Run->OriD));
    list.isRooted = info.MyTreePack && info.MyTreePack->ContainsTreeType(ttUPGMA);
    SetTaxonNames(info);
    FinishSummaryOf(info);
    // HandOver takes the common run type, so the run changes to a base-class pointer here; base
    // then frees what is left of it when the body ends.
    std::unique_ptr<TAnalysisRun> base = std::move(Run);
    HandOver(base, explorer, Host);
    Adopt(explorer, Host);
  });
}

void ShowDistBootstrapResult(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host) {
  std::unique_ptr<ITreeExplorer> explorer;
  ShowOrReport([&] {
    TAnalysisInfo& info = *Run->Info;
    if (CheckBootstrapReplicates(info, Run->BootPartitions.get())) return;
    SetInformationLines(*Run);
    TTreeList& list = TreeListOf(info);
    list.Information.push_back("No Of Bootstrap Reps = " + std::to_string(info.NoOfReps));
    list.StatsName = "Bootstrap value";
    if (Run->BootPartitions) list.MaxStats = Run->BootPartitions->TotalFrequency();
    info.MyD = std::make_shared<PDistanceMatrix>(std::move(Run->OriD.empty() ? Run->DistMatrix : Run->OriD));
    list.isRooted = info.MyTreePack && info.MyTreePack->ContainsTreeType(ttUPGMA);
    SetTaxonNames(info);
    if (TPartitionList* parts = Run->BootPartitions.get()) {
      // The partition list copies the information lines, so the replicate count has to be added to
      // them before.
      parts->Information = list.Information;
      parts->FreqName = "Frequency";
      parts->ValueName = "Bootstrap value";
      parts->DistanceMatrix = RowMajor(Run->BootD);
      SetPartitionNames(*parts, info);
      // Ownership moves from the run to the analysis state, together with the function that
      // deletes the list, so that the partitions travel to the explorer with info.
      info.MyBootPartitionList.reset(Run->BootPartitions.release(), {[](TPartitionList* p) { delete p; }, nullptr});
    }
    FinishSummaryOf(info);
    std::unique_ptr<TAnalysisRun> base = std::move(Run);
    HandOver(base, explorer, Host);
    Adopt(explorer, Host);
  });
}

void ShowMPTreeResult(std::unique_ptr<TParsimRun> Run, ICommandHost& Host) {
  std::unique_ptr<ITreeExplorer> explorer;
  ShowOrReport([&] {
    TAnalysisInfo& info = *Run->Info;
    SetInformationLines(*Run);
    TTreeList& list = TreeListOf(info);
    list.isRooted = false;
    SetTaxonNames(info);
    HalveSearchLevel(info);
    // The explorer is made early here, since it has to take the parsimony statistics before
    // HandOver passes it the run state.
    explorer = Host.NewTreeExplorer();
    if (list.Count() > 0) {
      auto parsim = ParsimInfoFor(*Run, *list.Items(0));
      double v[6];
      parsim->ComputeIndices(v[0], v[1], v[2], v[3], v[4], v[5]);
      const int length = parsim->ComputeTreeLength();
      list.Items(0)->Value = length;
      AddParsimSummary(info, list, v, false, length);
      if (explorer)
        explorer->SetParsimInfo(std::move(parsim),
                                std::make_unique<std::vector<std::vector<std::uint32_t>>>(std::move(Run->SeqList)));
    }
    list.ValueName = "TreeLength";
    if (list.Count() > 0) ComputeCoverage(*Run, 0);
    FinishSummaryOf(info);
    const bool ancState = info.MyTreePack && info.MyTreePack->ContainsTreeType(ttAncState);
    const bool tulox = info.IsTuloxAnalysis;
    std::unique_ptr<TAnalysisRun> base = std::move(Run);
    HandOver(base, explorer, Host);
    if (!explorer) return;
    if (ancState) explorer->ActionAncStateShowAllExecute();
    if (tulox) PersonalGenomeEnding(*explorer->AnalysisInfo(), *explorer, Host, false);
    Adopt(explorer, Host);
  });
}

void ShowMPBootstrapResult(std::unique_ptr<TParsimRun> Run, ICommandHost& Host) {
  std::unique_ptr<ITreeExplorer> explorer;
  ShowOrReport([&] {
    TAnalysisInfo& info = *Run->Info;
    // The parsimony bootstrap counts its replicates in BootReps; the last argument keeps a larger
    // NoOfReps from raising the expected number.
    if (CheckBootstrapReplicates(info, Run->BootstrapPartitions.get(), true)) return;
    SetInformationLines(*Run);
    TTreeList& list = TreeListOf(info);
    list.Information.push_back("No Of Bootstrap Reps = " + std::to_string(info.BootReps));
    list.StatsName = "Bootstrap value";
    if (Run->BootstrapPartitions) list.MaxStats = Run->BootstrapPartitions->TotalFrequency();
    SetTaxonNames(info);
    if (TPartitionList* parts = Run->BootstrapPartitions.get()) {
      // The partition list gets the lines as they stand now, without the consistency and retention
      // indices, which are appended to the tree list further down.
      parts->Information = list.Information;
      SetPartitionNames(*parts, info);
      parts->ValueName = "Bootstrap value";
    }
    HalveSearchLevel(info);
    explorer = Host.NewTreeExplorer();
    if (list.Count() > 0) {
      auto parsim = ParsimInfoFor(*Run, *list.Items(0));
      double v[6];
      parsim->ComputeIndices(v[0], v[1], v[2], v[3], v[4], v[5]);
      AddParsimSummary(info, list, v, true, 0);
      if (explorer)
        explorer->SetParsimInfo(std::move(parsim),
                                std::make_unique<std::vector<std::vector<std::uint32_t>>>(std::move(Run->SeqList)));
    }
    list.ValueName = "TreeLength";
    for (int i = 0; i < list.Count(); ++i) ComputeCoverage(*Run, i);
    if (Run->BootstrapPartitions)
      info.MyBootPartitionList.reset(Run->BootstrapPartitions.release(), {[](TPartitionList* p) { delete p; }, nullptr});
    FinishSummaryOf(info);
    std::unique_ptr<TAnalysisRun> base = std::move(Run);
    HandOver(base, explorer, Host);
    Adopt(explorer, Host);
  });
}

void ShowMLTreeResult(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host) {
  std::unique_ptr<ITreeExplorer> explorer;
  const char* const prefix = "Oh no! An error occurred when displaying the tree: ";
  try {
    TAnalysisInfo& info = *Run->Info;
    TTreeList& list = TreeListOf(info);
    // With an analyzer present its tree replaces whatever the list held, so the list has one tree
    // afterwards; without one the list is shown as it came.
    if (auto* analyzer = info.MyMLAnalyzer.get()) {
      list.Clear();
      auto tree = std::make_unique<TTreeData>(info.NoOfSeqs, true, false, false);
      analyzer->GetMLTree(*tree);
      list.Add(tree);
    }
    SetInformationLines(*Run);
    list.isRooted = false;
    SetTaxonNames(info);
    HalveSearchLevel(info);
    list.ValueName = "LogL";
    if (list.Count() > 0) ComputeCoverage(*Run, 0);
    const TTreePack* pack = info.MyTreePack.get();
    // Without a pack, or with none of these tree types, no window opens. The analyzer is let go
    // before the return, so that freeing the run does not delete it.
    const bool shown = pack && (pack->ContainsTreeType(ttInferTree) || pack->ContainsTreeType(ttAncState) ||
                                pack->ContainsTreeType(ttBLens));
    if (!shown) {
      UnsetAnalyzer(Run.get());
      return;
    }
    FinishSummaryOf(info);
    AddModelInformation(info);
    // The flags are read into locals before HandOver, since pack and info go to the explorer with
    // it.
    const bool ancState = pack->ContainsTreeType(ttAncState);
    // A tree with a clock is shown linearized, except when the request was for the branch lengths
    // of the user's tree.
    const bool linearized = pack->ContainsTreeType(ttClock) && info.InitialUsrOperation != dtdoMLComputeUserTreeBLens;
    const bool tulox = info.IsTuloxAnalysis;
    explorer = Host.NewTreeExplorer();
    if (!explorer) {
      UnsetAnalyzer(Run.get());
      return;
    }
    HandOver(Run, explorer, Host);
    if (ancState) explorer->ActionAncStateShowAllExecute();
    if (linearized) explorer->ActionLinearizedExecute();
    if (tulox) PersonalGenomeEnding(*explorer->AnalysisInfo(), *explorer, Host, true);
    if (IsSessionTest && !TestTreeSessionFile(*explorer)) throw EOrvaError("tree session file testing failed");
    Adopt(explorer, Host);
  } catch (const std::exception& e) {
    // If HandOver has already taken the state, this finds no Info and does nothing; before that
    // point it keeps the run from deleting the analyzer.
    UnsetAnalyzer(Run.get());
    // A session test needs the failure itself, so the exception goes on to the caller instead of
    // ending in a message box.
    if (IsSessionTest) throw;
    MessageDlg(prefix + std::string(e.what()), mtError, {mbOK});
  }
}

// The result tells the caller whether the display went through: false after an abort or an error,
// true otherwise, even when the host offers no explorer.
bool ShowMLBootstrapResult(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host) {
  std::unique_ptr<ITreeExplorer> explorer;
  try {
    TAnalysisInfo& info = *Run->Info;
    TPartitionList* parts = info.MyBootPartitionList.get();
    if (CheckBootstrapReplicates(info, parts)) {
      UnsetAnalyzer(Run.get());
      return false;
    }
    TTreeList& list = TreeListOf(info);
    // ComputeCoverage below works on tree 0, so an empty list first gets a tree sized for the
    // run's sequences.
    if (list.Count() == 0) list.Add(std::make_unique<TTreeData>(info.NoOfSeqs, true, false, true));
    SetInformationLines(*Run);
    list.Information.push_back("No Of Bootstrap Reps = " + std::to_string(info.BootReps));
    list.StatsName = "Bootstrap value";
    if (parts) list.MaxStats = parts->TotalFrequency();
    list.ValueName = "LogL";
    SetTaxonNames(info);
    ComputeCoverage(*Run, 0);
    if (parts) {
      parts->Information = list.Information;
      SetPartitionNames(*parts, info);
      parts->ValueName = "Bootstrap value";
      parts->ValueName = "LogL";
    }
    AddModelInformation(info);
    FinishSummaryOf(info);
    explorer = Host.NewTreeExplorer();
    if (!explorer) {
      UnsetAnalyzer(Run.get());
      return true;
    }
    HandOver(Run, explorer, Host);
    Adopt(explorer, Host);
    return true;
  } catch (const std::exception& e) {
    UnsetAnalyzer(Run.get());
    MessageDlg("Oh no! An error occurred when displaying the tree: " + std::string(e.what()), mtError, {mbOK});
    return false;
  }
}

namespace {

// The common body of the RelTime results. Rooted = false leaves the list's own setting alone
// instead of clearing it. Run comes by reference and stays with the caller, who frees what
// HandOver did not take.
void ShowRelTime(std::unique_ptr<TAnalysisRun>& Run, ICommandHost& Host, bool Rooted, bool Likelihood) {
  std::unique_ptr<ITreeExplorer> explorer;
  ShowOrReport([&] {
    TAnalysisInfo& info = *Run->Info;
    SetInformationLines(*Run);
    FinishSummaryOf(info);
    if (Rooted) TreeListOf(info).isRooted = true;
    // The texts are copied out first because the analyzer moves to the explorer together with
    // info, while the captions are set only after that move.
    std::string logL, fullName, seqs;
    std::vector<std::string> modelLines;
    if (Likelihood) {
      if (auto* analyzer = info.MyMLAnalyzer.get()) {
        logL = FormatDoubleSafe(2, 0, false, analyzer->GetLogLikelihood());
        TModelInfo model;
        analyzer->GetModelInfo(model);
        fullName = model.FullName;
        modelLines = model.ToStringList();
        seqs = std::to_string(analyzer->GetNoOfSeqs());
      }
      if (info.AnalysisSummary && !modelLines.empty())
        info.AnalysisSummary.get()->ModelInfoWithoutClock = std::make_unique<std::vector<std::string>>(modelLines);
    }
    // A timetree run state owns its analyser (the RelTime threads hand it over): it goes with
    // the run state, to the explorer or freed with the run.
    explorer = Host.NewTreeExplorer();
    if (!explorer) return;
    HandOver(Run, explorer, Host);
    explorer->ClearRelTimeCallback();
    if (Likelihood) {
      explorer->SetCaptionValue("LogLikelihoodCE", logL);
      explorer->SetCaptionValue("FullModelName", fullName);
      explorer->SetCaptionValue("NoOfSeqs", seqs);
    }
    Adopt(explorer, Host);
  });
}

}  // namespace

void ShowRelTimeBLenResult(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host) {
  UnsetAnalyzer(Run.get());
  ShowRelTime(Run, Host, false, false);
}

void ShowRelTimeLSResult(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host) { ShowRelTime(Run, Host, true, false); }

void ShowRelTimeMLResult(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host) { ShowRelTime(Run, Host, true, true); }

void ShowGeneDupsResult(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host) {
  std::unique_ptr<ITreeExplorer> explorer;
  try {
    TAnalysisInfo& info = *Run->Info;
    TTreeList& list = TreeListOf(info);
    int dups = 0, speciations = 0;
    if (list.Count() > 0) {
      const TTreeData& tree = *list.Items(0);
      // A rooted binary tree of n taxa has 2n - 1 nodes, so 5 taxa give the indexes 0 to 8, tips
      // included.
      for (int x = 0; x < 2 * tree.NoOfOTUs() - 1; ++x) {
        if (tree.IsGeneDupEvent(x)) ++dups;
        if (tree.IsSpeciationEvent(x)) ++speciations;
      }
    }
    info.SetNumGeneDups(dups);
    info.SetNumSpeciations(speciations);
    SetInformationLines(*Run);
    // The root index is read before HandOver takes info; below, a negative index means that no
    // rerooting is done.
    const int root = info.GeneDupsRootIndex();
    explorer = Host.NewTreeExplorer();
    if (!explorer) return;
    HandOver(Run, explorer, Host);
    explorer->SetGeneDupMarkers(true, dups >= 1, speciations >= 1, speciations >= 1);
    explorer->ClearRelTimeCallback();
    if (root >= 0) explorer->RootOnNode(root);
    explorer->Show();
    explorer->Repaint();
    Adopt(explorer, Host);
  } catch (const std::exception& e) {
    // The explorer is told that it is closing before it is destroyed, and both happen before the
    // message box, so the half-built window is gone when the user reads it.
    if (explorer) explorer->MarkClosing();
    explorer.reset();
    MessageDlg("Oh no! An error occurred when displaying the tree: " + std::string(e.what()), mtError, {mbOK});
  }
}

std::string GetTuloxSpeciesImagesFolder() {
  static const char* const kImages[] = {"cavPor3.bmp", "equCab2.bmp", "gorGor1.bmp", "hg19.bmp",   "mm9.bmp",
                                        "oryCun2.bmp", "panTro2.bmp", "ponAbe2.bmp", "rheMac2.bmp", "rn4.bmp"};
  std::string folder;
  try {
    // Each image is looked up, and one lookup that throws gives an empty result, which the caller
    // takes as no images. The folder returned is the parent of the last file.
    for (const char* image : kImages) {
      const std::string file = GetPrivateFile(std::string("Private\\tulox\\bitmaps\\") + image, true);
      folder = std::filesystem::path(file).parent_path().string();
    }
  } catch (...) {
    return "";
  }
  return folder;
}

bool TestTreeSessionFile(ITreeExplorer& Explorer) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("orva_session_test_" + std::to_string(::getpid()) + ".qtsx");
  // remove deletes the file when the function is left, by return or by exception; the error_code
  // form is used because a destructor must not throw. The process id in the name keeps two
  // programs running at once from sharing a file.
  struct TRemove {
    std::filesystem::path File;
    ~TRemove() {
      std::error_code ec;
      std::filesystem::remove(File, ec);
    }
  } remove{file};
  if (!Explorer.SaveTreeSession(file.string())) throw EOrvaError("tree session (SAVE) file test failed");
  if (!Explorer.RetrieveTreeSession(file.string())) throw EOrvaError("tree session (LOAD) file test failed");
  return true;
}

bool IsTreeSessionFileName(const std::string& FileName) {
  const std::string ext = LowerAscii(std::filesystem::path(FileName).extension().string());
  // Without this test a name with no extension would match, since an empty string is found in any
  // text. The extension is already in lower case, so RUN.QTSX counts as a session.
  if (ext.empty()) return false;
  return std::string("*.qts;*.qtsx").find(ext) != std::string::npos;
}

// Judges the file by its first 4096 bytes, not by its name. The tests go from the strictest mark
// to the loosest: the session magic at the very start, then "#NEXUS", then a mere parenthesis.
// Anything that is not a regular file, a folder for example, counts as Missing.
TTreeFileKind TreeFileKindOf(const std::string& FileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FileName, ec)) return TTreeFileKind::Missing;
  std::ifstream in(FileName, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer must be cut to what was read; the padding NUL bytes would
  // otherwise rule out Newick.
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.rfind(std::string(kTreeSessionMagic), 0) == 0) return TTreeFileKind::Session;
  // Bytes up to 32 (spaces, tabs, line ends) are skipped. In a file that starts with the mark, a
  // newline and "#nexus", b goes from 3 to 4 and the file is still recognised, as case does not
  // count.
  std::size_t b = head.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // a UTF-8 byte-order mark
  while (b < head.size() && static_cast<unsigned char>(head[b]) <= 32) ++b;
  if (SameText(head.substr(b, 6), "#NEXUS")) return TTreeFileKind::Nexus;
  // Newick is text with a parenthesis; a binary file (a NUL byte) never is.
  if (head.find('\0') == std::string::npos && head.find('(') != std::string::npos) return TTreeFileKind::Newick;
  return TTreeFileKind::Other;
}

std::unique_ptr<TTreeList> ReadNexusTreeFile(const std::string& FileName) {
  TNexusFile file;
  file.FileName = FileName;
  if (!file.Parse())
    throw EOrvaError("The NEXUS file \"" + FileName + "\" could not be read: " + file.ErrorMessage +
                     (file.ErrorRow >= 0 ? " (line " + std::to_string(file.ErrorRow) + ")" : std::string()));
  if (file.TreeBlocks().empty()) throw EOrvaError("The NEXUS file \"" + FileName + "\" has no TREES block.");
  auto list = std::make_unique<TTreeList>();
  // Only the first TREES block is read; later ones are ignored. A block that yields no tree counts
  // as a failure, so a returned list has at least one.
  if (!file.TreeBlocks()[0]->ReadTrees(*list) || list->NoOfTrees() == 0)
    throw EOrvaError("The TREES block of the NEXUS file \"" + FileName + "\" holds no tree that could be read.");
  return list;
}

namespace {

std::string NotASessionMessage(const std::string& FileName) {
  return "The file \"" + std::filesystem::path(FileName).filename().string() +
         "\" is not a tree session (a session file begins with \"" + std::string(kTreeSessionMagic) +
         "\"), nor a Newick or NEXUS tree file.";
}

// The trees of a file named as a session that is none: NEXUS or Newick text saved under that name.
std::unique_ptr<TTreeList> ReadTreesNamedAsSession(const std::string& FileName, TTreeFileKind Kind) {
  if (Kind == TTreeFileKind::Nexus) return ReadNexusTreeFile(FileName);
  if (Kind != TTreeFileKind::Newick) throw EOrvaError(NotASessionMessage(FileName));
  auto list = std::make_unique<TTreeList>();
  try {
    // Success needs both a true result and at least one tree. A false result or an empty list
    // falls through to the last throw, while the reader's own error is added to the standard
    // message.
    if (list->ImportFromNewickFile(FileName, nullptr, false) && list->NoOfTrees() > 0) return list;
  } catch (const EOrvaError& e) {
    throw EOrvaError(NotASessionMessage(FileName) + " " + e.Message());
  }
  throw EOrvaError(NotASessionMessage(FileName));
}

}  // namespace

// Returns a pointer for use only: the explorer is given to the host. nullptr stands for a
// cancelled dialog, no explorer or a failure; an explorer that was not adopted is destroyed on
// return.
ITreeExplorer* OpenTreeFileInExplorer(const std::string& FileName, ICommandHost& Host) {
  const char* const kNewickFailed =
      "ORVA encountered a problem importing your newick file, it may not be a valid newick standard file.";
  try {
    std::unique_ptr<ITreeExplorer> explorer = Host.NewTreeExplorer();
    if (!explorer) return nullptr;
    explorer->SetFileMenuItemEnabled(5, false);
    std::string name = FileName;
    if (name.empty() && !explorer->ExecuteOpenDialog(name)) return nullptr;
    const TTreeFileKind kind = TreeFileKindOf(name);
    const bool sessionName = IsTreeSessionFileName(name);
    // Content decides before the name. A missing file with a session name still goes to the
    // session reader, which reports it; a NEXUS text saved as .qts goes to the next branch, and
    // whatever is left is tried as Newick.
    if (kind == TTreeFileKind::Session || (kind == TTreeFileKind::Missing && sessionName)) {
      // An unreadable session frees the hidden window; its reader has said why.
      if (!explorer->RetrieveTreeSession(name)) return nullptr;
      explorer->Show();
      explorer->RefreshAfterLoading();
    } else if (kind == TTreeFileKind::Nexus || sessionName) {
      // Read before any window shows, so that a file that is no tree says so alone.
      std::unique_ptr<TTreeList> list = ReadTreesNamedAsSession(name, kind);
      explorer->Show();
      if (!explorer->ImportFromTreeList(*list, name)) {
        MessageDlg(kNewickFailed, mtError, {mbOK});
        return nullptr;
      }
    } else {
      if (!explorer->ImportNewickFile(name)) {
        MessageDlg(kNewickFailed, mtError, {mbOK});
        return nullptr;
      }
      explorer->Show();
    }
    explorer->SetCaption(GetShortProgramName() + ": Tree Explorer (" +
                         std::filesystem::path(name).filename().string() + ")");
    ITreeExplorer* shown = explorer.get();
    Host.AdoptTreeExplorer(std::move(explorer));
    return shown;
  } catch (const EOrvaError& e) {
    if (IsSessionTest) throw;
    ShowErrorMessage(e);
  } catch (const std::exception& e) {
    if (IsSessionTest) throw;
    ShowErrorMessage(EOrvaError(e.what()));
  }
  return nullptr;
}

void ShowTreeListInExplorer(TTreeList& List, const std::string& FileName, ICommandHost& Host) {
  try {
    std::unique_ptr<ITreeExplorer> explorer = Host.NewTreeExplorer();
    if (!explorer) return;
    explorer->Show();
    // The window is already visible here; when the import fails, leaving the function destroys it,
    // since the host has not adopted it yet.
    if (!explorer->ImportFromTreeList(List, FileName)) {
      MessageDlg("ORVA encountered a problem importing your newick file, it may not be a valid newick standard file.",
                 mtError, {mbOK});
      return;
    }
    Host.AdoptTreeExplorer(std::move(explorer));
  } catch (const std::exception& e) {
    MessageDlg("Oh no! An error occurred when loading the newick tree: " + std::string(e.what()), mtError, {mbOK});
  }
}

}  // namespace orva
