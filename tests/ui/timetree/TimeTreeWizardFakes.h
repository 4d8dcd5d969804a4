/*
 * Lets the timetree wizard run from start to launch without real dialogs, data files or analysis
 * threads. The environment installs itself as the global one on construction, answers each
 * question from fields that a test sets beforehand, and logs the calls in order. The tree loader
 * and the main window are scripted the same way. Runs handed to a launcher end in one function,
 * which copies the interesting values into a record and then takes ownership of the run. Nothing
 * is computed, so a test compares the records with what the wizard should have passed.
 */
#pragma once
// Stand-ins for what the timetree wizard reaches outside itself: a main window with scripted data,
// a tree loader over a Newick text, scripted outgroup dialogs and preferences, a calibration host
// window, and launchers that record what they receive and keep the runs they were handed.

#include <QWidget>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "data/MOtuInfo.h"
#include "dispatch/ITreeLoader.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeList.h"
#include "ui/timetree/TTimeTreeWizardEnv.h"

namespace orva::testing {

// The main window with the data questions answered from fields.
class WizardMainHost : public FakeMainWindowHost {
 public:
  bool EnsureDataForAnalysis() override {
    Calls.push_back("EnsureDataForAnalysis");
    return DataReady;
  }
  bool HasSequenceData() const override { return SeqData; }
  // Active stands for data other than sequences. Coding data, by contrast, counts only while
  // sequence data are present, which is why CodingData can default to true.
  bool HasActiveData() const override { return SeqData || Active; }
  bool HasCodingNucData() const override { return SeqData && CodingData; }
  void CloseDataActionExecute() override {
    Calls.push_back("CloseDataActionExecute");
    SeqData = false;
    Active = false;
  }
  // Logs the question without closing anything: the answer is true only when no data are active.
  // To get past it with data loaded, CloseDataActionExecute must run first, since it clears both
  // flags.
  bool PromptCloseActiveData() override {
    Calls.push_back("PromptCloseActiveData");
    return !HasActiveData();
  }
  void HideCloseDataButton() override { Calls.push_back("HideCloseDataButton"); }
  bool DataReady = true;
  bool SeqData = false;
  bool CodingData = true;
};

class TextTreeLoader : public ITreeLoader {
 public:
  TextTreeLoader(std::string Newick, bool Rooted, std::string Log, std::string File = "/data/tree.nwk")
      : FNewick(std::move(Newick)), FRooted(Rooted), FLog(std::move(Log)), FFile(std::move(File)) {}
  // An empty text stands for a load that fails. Info is written only after the text has parsed, so
  // a failed load leaves its tree and file name unchanged.
  bool LoadTree(TAnalysisInfo& Info) override {
    if (FNewick.empty()) return false;
    auto list = std::make_unique<TTreeList>();
    // Taxon names already in Info are passed to the import; with none, a null pointer is passed
    // and the names come from the Newick text alone.
    const std::vector<std::string>* names = Info.MyTaxaNames.empty() ? nullptr : &Info.MyTaxaNames;
    if (!list->ImportFromNewick(FNewick, names)) return false;
    // The script decides rootedness, whatever the import made of the text.
    list->isRooted = FRooted;
    Info.UserTreeFile = FFile;
    Info.UserTreeNewick = FNewick;
    Info.MyOriTreeList = std::move(list);
    return true;
  }
  std::string GetMessageLog() const override { return FLog; }

 private:
  std::string FNewick;
  bool FRooted;
  std::string FLog;
  std::string FFile;
};

// What a launcher saw at the moment of launch, held as copies so that later changes to the run
// don't alter it. Times are filled only by the launchers that receive them.
struct LaunchRecord {
  std::string Launcher;
  TDistTreeDlgOption Type = dtdoUnknown;
  int Calibrations = 0;
  double MaxRateRatio = 0;
  std::vector<std::string> Outgroup;  // outgroup taxa of the run's first tree
  int NoOfSeqs = 0;
  std::vector<double> Times, MinTimes, MaxTimes;
};

class FakeWizardEnv : public TTimeTreeWizardEnv {
 public:
  // The previous environment is put back on destruction, so nested instances must end in reverse
  // order of creation.
  FakeWizardEnv() { FPrevious = SetTimeTreeWizardEnv(this); }
  ~FakeWizardEnv() override { SetTimeTreeWizardEnv(FPrevious); }

  // ---- scripts ----
  std::string Newick = "((((A:0.1,B:0.1):0.1,C:0.2):0.1,D:0.3):0.1,(E:0.2,F:0.2):0.2);";
  bool TreeRooted = false;
  std::string LoaderLog;
  std::vector<std::string> DataTaxa{"A", "B", "C", "D", "E", "F"};
  std::set<std::string> DataOutgroup;           // taxa of the active data marked as outgroup
  // An empty set inside the optional is an accepted page with no outgroup, which differs from an
  // unset optional.
  std::optional<std::set<std::string>> TaxaGpsAnswer;  // empty: Cancel
  // One answer is used up per question: {true, false} accepts the first, cancels the second, and
  // accepts all that follow.
  std::deque<bool> OptionAnswers;               // preferences: OK or Cancel (empty: OK)
  bool SelectTaxaOk = true;
  // E and F form one clade of the default tree.
  std::vector<std::string> SelectOutgroup{"E", "F"};
  std::optional<std::vector<std::string>> RootChoice;  // the explorer's chosen outgroup; empty: Cancel
  bool DeclineMemory = false;
  int DistSites = 100;
  bool LauncherRaises = false;

  // ---- records ----
  std::vector<std::string> Calls;
  std::vector<LaunchRecord> Launches;
  // Run i belongs to Launches[i], as both lists grow together.
  std::vector<std::unique_ptr<TAnalysisRun>> Runs;  // the runs the launchers took
  std::vector<TDistTreeDlgOption> OptionsAsked;
  std::vector<std::unique_ptr<QWidget>> ShownHosts;
  QWidget* LastHost = nullptr;

  std::unique_ptr<ITreeLoader> NewTreeLoader() override {
    Calls.push_back("NewTreeLoader");
    return std::make_unique<TextTreeLoader>(Newick, TreeRooted, LoaderLog);
  }
  bool ShowTaxaGpsOutgroupPage(TAnalysisInfo&) override {
    Calls.push_back("TaxaGps");
    if (!TaxaGpsAnswer) return false;
    DataOutgroup = *TaxaGpsAnswer;
    MarkRecords();
    return true;
  }
  bool ActiveDataHaveOutgroup() override { return !DataOutgroup.empty(); }
  // The ingroup is every offered name not in the scripted outgroup, in the order offered: A to F
  // with E and F scripted gives A, B, C, D. On Cancel both lists are left untouched.
  bool SelectOutgroupTaxa(const std::vector<std::string>& Names, std::vector<std::string>& Outgroup,
                          std::vector<std::string>& Ingroup) override {
    Calls.push_back("SelectOutgroupTaxa");
    if (!SelectTaxaOk) return false;
    Outgroup = SelectOutgroup;
    Ingroup.clear();
    for (const auto& n : Names)
      if (std::find(Outgroup.begin(), Outgroup.end(), n) == Outgroup.end()) Ingroup.push_back(n);
    return true;
  }
  bool SelectRootInTreeExplorer(TTreeList&, std::vector<std::string>& OutgroupTaxa) override {
    Calls.push_back("RootExplorer");
    if (!RootChoice) return false;
    OutgroupTaxa = *RootChoice;
    return true;
  }
  QWidget* OpenCalibrationHost(TTimeTreeWizard&, TAnalysisInfo&, TCalibrationCategory Category) override {
    Calls.push_back(std::string("CalibrationHost ") + (Category == ccSamplingTime ? "sample" : "div"));
    // Owned by the wizard from here (it frees it with deleteLater).
    LastHost = new QWidget;
    return LastHost;
  }
  void DetachCalibrationHost(QWidget*, TTimeTreeWizard&) override { Calls.push_back("DetachHost"); }
  bool GetAnalysisOptions(TAnalysisInfo&, TDistTreeDlgOption Operation, const std::string&) override {
    // Logged before the answer is taken, so cancelled questions appear too.
    OptionsAsked.push_back(Operation);
    if (OptionAnswers.empty()) return true;
    const bool ok = OptionAnswers.front();
    OptionAnswers.pop_front();
    return ok;
  }
  // Info receives raw pointers to records that stay owned here, hence OwnsOtuInfos is false. This
  // object must outlive their use, and a second call frees the records given out by the first.
  void PrepareTaxaAndGroups(TAnalysisInfo& Info, TDistTreeDlgOption) override {
    FRecords.clear();
    Info.MyUsedOtuInfos.clear();
    Info.MyTaxaNames = DataTaxa;
    for (const auto& n : DataTaxa) {
      auto r = std::make_unique<TOtuInfo>();
      r->Name = n;
      r->IsUsed = true;
      // The pointer is taken before the move; moving the owner doesn't move the record.
      Info.MyUsedOtuInfos.push_back(r.get());
      FRecords.push_back(std::move(r));
    }
    Info.OwnsOtuInfos = false;
    Info.OtuInfoAccess = ActiveOtuInfoAccess();
    // Applies an outgroup chosen before the records existed. The taxa page does the same for
    // records that already exist, so either order works.
    MarkRecords();
  }
  std::vector<std::string> ActiveTaxaNames() override { return DataTaxa; }
  void PrepareDataForMLAnalysis(TAnalysisInfo& Info) override {
    // One four-letter sequence per taxon, which is why NoOfSites is 4.
    Info.MySeqStrings.assign(DataTaxa.size(), "ACGT");
    Info.NoOfSeqs = static_cast<int>(DataTaxa.size());
    Info.NoOfSites = 4;
  }
  void PrepareDataForDistAnalysis(TAnalysisInfo& Info) override {
    Info.NoOfSeqs = static_cast<int>(DataTaxa.size());
    Info.NoOfSites = DistSites;
  }
  // True means that the user was warned and declined, so the wizard should not launch.
  bool WarnIfMLMemoryInsufficient(TAnalysisInfo&) override { return DeclineMemory; }

  void LaunchRelTimeBLensAnalysis(std::unique_ptr<TAnalysisRun>& Run) override { Take("RelTimeBLens", Run); }
  void LaunchRelTimeBLensWithCalibrations(std::unique_ptr<TAnalysisRun>& Run, TCalibrations&) override {
    Take("RelTimeBLensWithCalibrations", Run);
  }
  void LaunchCorrTestBLensAnalysis(std::unique_ptr<TAnalysisRun>& Run) override { Take("CorrTestBLens", Run); }
  void LaunchRelTimeMLAnalysis(std::unique_ptr<TAnalysisRun>& Run) override { Take("RelTimeML", Run); }
  // The times are added to the record after Take has stored it, through the reference it returns.
  void LaunchRelTimeMLWithSampleTimes(std::unique_ptr<TAnalysisRun>& Run, const TDivTimesArray& Times) override {
    Take("RelTimeMLWithSampleTimes", Run).Times = Times;
  }
  void LaunchRelTimeMLWithTimeConstraints(std::unique_ptr<TAnalysisRun>& Run, const TDivTimesArray& MinTimes,
                                          const TDivTimesArray& MaxTimes) override {
    LaunchRecord& r = Take("RelTimeMLWithTimeConstraints", Run);
    r.MinTimes = MinTimes;
    r.MaxTimes = MaxTimes;
  }
  void LaunchRelTimeLSAnalysis(std::unique_ptr<TAnalysisRun>& Run) override { Take("RelTimeLS", Run); }
  void LaunchCorrTestMLAnalysis(std::unique_ptr<TAnalysisRun>& Run) override { Take("CorrTestML", Run); }
  void LaunchEpAnalysis(std::unique_ptr<TAnalysisRun>& Run) override { Take("EP", Run); }
  void SubmitCodonSelectionToDatamonkey(std::unique_ptr<TAnalysisRun>& Run) override {
    // Checked ahead of Take so that this launcher fails with its own message.
    if (LauncherRaises) throw EOrvaError("no network");
    Take("CodonSelection", Run);
  }

 private:
  // A scripted failure is thrown before anything is recorded or moved, so the caller still owns
  // its run. Otherwise the caller's pointer is null afterwards. The returned reference is valid
  // only until the next launch, which may reallocate Launches.
  LaunchRecord& Take(const std::string& Name, std::unique_ptr<TAnalysisRun>& Run) {
    if (LauncherRaises) throw EOrvaError("the thread could not start");
    LaunchRecord r;
    r.Launcher = Name;
    const TAnalysisInfo& info = *Run->Info;
    r.Type = info.InitialUsrOperation;
    r.Calibrations = info.NumCalibrations();
    r.MaxRateRatio = info.MaxRateRatio;
    r.NoOfSeqs = info.NoOfSeqs;
    // A run without a tree is recorded with an empty outgroup.
    if (info.MyOriTreeList && info.MyOriTreeList->Count() > 0) {
      const TTreeData& t = *info.MyOriTreeList->Items(0);
      for (int i = 0; i < t.NoOfOTUs(); ++i)
        if (t.IsOutgroupMember(i)) r.Outgroup.push_back(info.MyOriTreeList->OTUNames[static_cast<std::size_t>(i)]);
    }
    Launches.push_back(r);
    Runs.push_back(std::move(Run));
    return Launches.back();
  }
  void MarkRecords() {
    for (auto& r : FRecords) r->IsOutgroup = DataOutgroup.count(r->Name) > 0;
  }

  std::vector<std::unique_ptr<TOtuInfo>> FRecords;
  TTimeTreeWizardEnv* FPrevious = nullptr;
};

// A divergence-time constraint on the MRCA of two taxa, or a tip date.
inline std::unique_ptr<TCalibrationTime> Constraint(const std::string& A, const std::string& B, double Min, double Max) {
  auto c = std::make_unique<TCalibrationTime>(false);
  c->TaxonA = A;
  c->TaxonB = B;
  c->MinTime = Min;
  c->MaxTime = Max;
  return c;
}
// A tip date is a single point, so minimum and maximum are equal, and the taxon serves as node
// name too.
inline std::unique_ptr<TCalibrationTime> SampleTime(const std::string& Taxon, double Time) {
  auto c = std::make_unique<TCalibrationTime>(true);
  c->Category = ccSamplingTime;
  c->TaxonA = Taxon;
  c->NodeName = Taxon;
  c->MinTime = Time;
  c->MaxTime = Time;
  return c;
}

}  // namespace orva::testing
