/*
 * Runs the statistical tests on the active sequence data, from the preferences dialog to the shown
 * result. Each command opens a run, prepares the sequences into its TAnalysisInfo and checks how
 * many sites are left. The two Tajima commands then move the run state into a thread and the
 * progress window into a terminator, whose completion routine shows the page. The composition and
 * composite-likelihood commands instead compute on the calling thread with a distance engine and
 * show the result themselves. The data and the engine borrow the progress window for the length of
 * the work, while the run or the terminator owns it. Exceptions end as a message in the command or
 * completion routine.
 */
#include "dispatch/ProcessTestCmds.h"

#include <cmath>
#include <filesystem>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MAnalysisInfoCaptions.h"
#include "analysis/options/MDistPackNames.h"
#include "core/EOrvaError.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "core/MVersionInfo.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MAnalysisSummary.h"
#include "dispatch/MCommandMessages.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "dispatch/MLegendGenerator.h"
#include "dispatch/MProcessDistanceCommand.h"
#include "dispatch/MRunRegistry.h"
#include "dispatch/MTajimaClockTestThread.h"
#include "dispatch/MTajimaNeutralityTestThread.h"
#include "dispatch/MTajimaTestExport.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/distance/MAminoDist.h"
#include "engines/distance/MNucDist.h"

namespace orva {

namespace {

// Holds the run's progress window until the completion routine has run.
class TTajimaTestTerminator final : public IThreadTerminator {
 public:
  // Takes the progress window over from the run. Clock must match the real type of the thread,
  // because OnThreadDone casts on it.
  TTajimaTestTerminator(std::unique_ptr<TRuntimeProgress> Progress, bool Clock)
      : FProgress(std::move(Progress)), FClock(Clock) {}
  // The window is detached from the thread before it is hidden. This also hides it on the paths
  // where the completion routine returned early, such as after a stop.
  ~TTajimaTestTerminator() override {
    if (FProgress) {
      FProgress->SetThread(nullptr);
      if (FProgress->GetVisible()) FProgress->Hide();
    }
  }
  // The casts are unchecked: FClock is the only record of which thread class was started, so
  // StartTestThread must get true with a TTajimaClockTestThread and false with a
  // TTajimaNeutralityTestThread.
  void OnThreadDone(TORVAThread& Sender) override {
    if (FClock) TajimaClockTestDone(static_cast<TTajimaClockTestThread&>(Sender), FProgress.get());
    else TajimaNeutralityTestDone(static_cast<TTajimaNeutralityTestThread&>(Sender), FProgress.get());
  }

 private:
  std::unique_ptr<TRuntimeProgress> FProgress;
  bool FClock;
};

// Opening steps 1 to 5: false when the user cancelled the preferences.
bool OpenTestRun(TAnalysisRun& Run, TProcessPack& Pack, TDistTreeDlgOption Operation, const char* Caption,
                 ICommandHost& Host) {
  // InitRun comes first, since the lines below use the run's Progress and Info.
  Run.InitRun(&Pack, Operation, Host.ActiveDataFileName(), Host.ActiveDataTitle());
  // A null Caption leaves the window's caption as InitRun set it; the composition and
  // composite-likelihood commands pass null.
  if (Caption) Run.Progress->SetCaption(GetShortProgramName() + Caption);
  // The window is shown only after the preferences are accepted, so a cancel returns before it
  // appears.
  if (!Host.GetAnalysisOptions(*Run.Info, Operation)) return false;
  Run.Progress->AddRunStatusInfo("Status", "Preparing data");
  Run.Progress->Show();
  Run.Info->MySeqs.clear();
  return true;
}

// The active data prepared with the run's options for Taxa (null: the used taxa).
void PrepareTestData(TAnalysisInfo& Info, TRuntimeProgress& Progress, ICommandHost& Host,
                     const std::vector<TOtuInfo*>* Taxa = nullptr) {
  TD_InputSeqData* data = Host.ActiveSeqData();
  if (!data) throw EOrvaError("No sequence data are active.");
  // The data belong to the host and the window to the run, so this pointer is lent for the
  // preparation alone and is taken back on both ways out. Without the reset in the catch block a
  // failed preparation would leave the data pointing at a window that the run then frees.
  data->RuntimeProgress = &Progress;
  try {
    TDataPrepRequest request = Info.DataPrepRequest();
    // The given taxa replace the request's own list, order included; the clock test relies on this
    // to get A, B and the outgroup as sequences 0, 1 and 2.
    if (Taxa) request.UsedOtuInfos = *Taxa;
    // The counts go through locals, so Info keeps its old counts when the preparation raises.
    int sites = 0, seqs = 0;
    Info.MySeqs.clear();
    data->PrepareDataForDistAnalysis(request, Info.MySeqs, sites, seqs);
    Info.NoOfSites = sites;
    Info.NoOfSeqs = seqs;
  } catch (...) {
    data->RuntimeProgress = nullptr;
    throw;
  }
  data->RuntimeProgress = nullptr;
}

// The bound is inclusive: 9 common sites raise the error, 10 go on and are listed among the
// analysis options.
void RequireTenSites(TAnalysisInfo& Info, TRuntimeProgress& Progress) {
  if (Info.NoOfSites < 10) RaiseErrorMessage(HC_No_Common_Sites, TooFewCommonSitesMessage());
  Progress.AddAnalysisOptions("No. of Sites", std::to_string(Info.NoOfSites));
}

// The pairwise engine on the run's prepared sequences, reporting to Progress (through Shown) and
// stopped by its stop button; results into D (and V when given).
void ConfigureEngine(TSeqDistBase& Engine, const TAnalysisInfo& Info, TRuntimeProgress& Progress,
                     TRuntimeDistProgress& Shown, PDistanceMatrix& D, PDistanceMatrix* V) {
  // The engine keeps plain pointers to Shown, the distance pack, the matrices and the sequence
  // characters. Everything passed in must therefore outlive the computation.
  Engine.SetProgressDlg(&Shown);
  Engine.SetStopBtn([&Progress] { return Progress.GetStopExecution(); });
  Engine.SetDistPack(Info.MyDistPack.get());
  Engine.Seqs.clear();
  // These pointers lead into the strings of Info.MySeqs, so that vector must not be changed or
  // cleared until the engine has finished.
  for (const std::string& s : Info.MySeqs) Engine.Seqs.push_back(reinterpret_cast<const std::uint8_t*>(s.data()));
  Engine.NoOfSeqs = Info.NoOfSeqs;
  Engine.DistMat = &D;
  Engine.VarMat = V;
  Engine.NoOfSites = Info.NoOfSites;
  Progress.UpdateRunStatusInfo("Status", "Computing");
}

// Rounds before formatting, so the digits shown are those of the rounded value: 2.34567 with 3
// decimals becomes 2.346.
std::string GeneralRounded(double v, int decimals) { return FloatToStrGeneral(RoundToDecimals(v, decimals), 15); }

void ShowInformation(const std::string& Text) { MessageDlg(Text, mtInformation, {mbOK}); }

// Hands the thread and the progress window over to the run registry. Run.Progress is empty
// afterwards whether or not the start succeeds, so callers must take any pointer to the window
// they need before this call.
template <class TThread>
void StartTestThread(std::unique_ptr<TThread> Thread, TAnalysisRun& Run, bool Clock) {
  TRuntimeProgress* progress = Run.Progress.get();
  // The thread's address is taken while Thread still owns it; after the move below Thread.get()
  // would be null.
  progress->SetThread(Thread.get());
  std::unique_ptr<TORVAThread> thread = std::move(Thread);
  std::unique_ptr<IThreadTerminator> done = std::make_unique<TTajimaTestTerminator>(std::move(Run.Progress), Clock);
  try {
    StartAnalysisThread(thread, done);
  } catch (...) {
    // Not started: the thread and its run state go here, the progress window with the terminator.
    done.reset();
    throw;
  }
}

}  // namespace

// Keeps the advice at the end of the general message and puts a new first sentence before it. The
// general message must contain "If you selected": without it find gives npos and substr raises
// std::out_of_range.
std::string TooFewCommonSitesMessage() {
  const std::string full = NoCommonSitesTableMessage();
  return "Less than 10 common sites found!  " + full.substr(full.find("If you selected"));
}

// ---- Tajima's tests ----

void ProcessTajimaClockTestCommand(TProcessPack& ProcessPack, ICommandHost& Host) {
  TAnalysisRun run;
  try {
    if (!OpenTestRun(run, ProcessPack, dtdoTajimaClockTest, ": Tajima's relative rate test", Host)) return;
    TAnalysisInfo& info = *run.Info;
    TStringList names;
    // A problem with the choice of taxa is shown as information with its own wording, so it is
    // caught here instead of by the outer handler. The progress window goes first so that it does
    // not stay up beside the message.
    try {
      info.GetTaxaTriplet(names);
      if (names.size() != 3) throw EOrvaError("Three taxa (A, B and the outgroup) must be chosen.");
    } catch (const std::exception& e) {
      run.FreeProgress();
      ShowInformation(std::string("ORVA Encountered a problem in the Tajima Clock Test Details: ") + e.what());
      return;
    }
    // A, B and C in this order, from the used taxa.
    std::vector<TOtuInfo*> three;
    // The outer loop runs over the chosen names, which keeps A, B, outgroup order whatever the
    // order of the used taxa. The first used taxon with a matching name is taken; a name without a
    // match leaves fewer than three entries and raises below.
    for (const std::string& name : names)
      for (TOtuInfo* o : info.MyUsedOtuInfos)
        if (o->Name == name) {
          three.push_back(o);
          break;
        }
    if (three.size() != 3) throw EOrvaError("The chosen taxa are not among the taxa in use.");
    PrepareTestData(info, *run.Progress, Host, &three);
    // One common site is enough for this test, unlike the ten that RequireTenSites asks of the
    // others.
    if (info.NoOfSites < 1) RaiseErrorMessage(HC_No_Common_Sites, NoCommonSitesTableMessage());
    // The window's address is saved because StartTestThread moves run.Progress into the
    // terminator. The callback may use it while the thread runs, as the terminator keeps the
    // window until completion.
    TRuntimeProgress* progress = run.Progress.get();
    // The thread owns the run state from here on, so run.Info is empty and the reference info must
    // not be relied on any more.
    auto thread = std::make_unique<TTajimaClockTestThread>(std::move(run.Info), std::vector<std::string>(names));
    thread->SetProgressEvent([progress](int p) { return progress->Progress(p); });
    StartTestThread(std::move(thread), run, true);
  } catch (const std::exception& e) {
    run.FreeProgress();
    ShowCommandError(e);
  }
}

void ProcessTajimaNeutralityTestCommand(TProcessPack& ProcessPack, ICommandHost& Host) {
  TAnalysisRun run;
  try {
    if (!OpenTestRun(run, ProcessPack, dtdoTajimaNeutralityTest, ": Tajima's Test of Neutrality", Host)) return;
    TAnalysisInfo& info = *run.Info;
    TRuntimeProgress& progress = *run.Progress;
    // No taxa are passed, so the sequences are those of the run's own preparation request.
    PrepareTestData(info, progress, Host);
    RequireTenSites(info, progress);
    progress.SetPercentDone(0);
    progress.UpdateRunStatusInfo("Status", "Estimating the number of seqregating sites");
    progress.Refresh();
    // Gives the host a chance to handle pending messages, so the new status can appear before the
    // thread is set up.
    Host.ProcessMessages();
    auto thread = std::make_unique<TTajimaNeutralityTestThread>(std::move(run.Info));
    // The lambda copies this pointer rather than referring to a local, since it is called after
    // this command has returned.
    TRuntimeProgress* p = &progress;
    thread->ProgressCallback = [p](int percent) { return p->Progress(percent); };
    StartTestThread(std::move(thread), run, false);
  } catch (const std::exception& e) {
    run.FreeProgress();
    ShowCommandError(e);
  }
}

namespace {

// Either sign of a stop counts: the request flag may be set although the thread finished its body,
// and its result is then dropped as well.
bool WasStopped(const TORVAThread& Thread, bool StopRequested) {
  return StopRequested || Thread.Outcome() == toStopped;
}

// The failure's text: the thread's own, or what escaped its body.
std::string FailureOf(const TORVAThread& Thread, const std::string& Own) {
  // The thread's own message wins. The fatal error is read only for a failed outcome; in other
  // cases the text is empty and the message box ends after its colon.
  if (!Own.empty()) return Own;
  return Thread.Outcome() == toFailed ? Thread.FatalError().Message : std::string();
}

// Does nothing when the run has no state or no summary, so the completion routines need no check
// of their own.
void AddSummary(TAnalysisInfo* Info, const std::function<void(TAnalysisSummary&)>& Add) {
  if (Info && Info->AnalysisSummary) Add(*Info->AnalysisSummary.get());
}

}  // namespace

// Runs inside the terminator's OnThreadDone, while the terminator still owns Progress. Standard
// exceptions are turned into a message here instead of passing back into the code that ends the
// thread.
void TajimaNeutralityTestDone(TTajimaNeutralityTestThread& Thread, TRuntimeProgress* Progress) {
  try {
    if (Progress) Progress->UpdateRunStatusInfo("Status", "Preparing result display");
    // After a stop nothing is shown; the window is hidden by the terminator's destructor.
    if (WasStopped(Thread, Thread.StopRequested())) return;
    // Both tests are needed: Success is the thread's own verdict, and the outcome tells whether
    // its body ran to the end.
    if (Thread.Success() && Thread.Outcome() == toFinished) {
      const std::string html = Thread.GetResultHtml();
      ShowTestPage(bmResults, "Tajima_neutrality_test.htm", html, Thread.NamedValues(), Thread.GetExport());
      AddSummary(Thread.Info(), [&Thread](TAnalysisSummary& s) { Thread.AddToSummary(s); });
      if (Progress) Progress->Hide();
      return;
    }
    if (Progress) Progress->Hide();
    MessageDlg("Oh no! Tajima neutrality test failed: " + FailureOf(Thread, Thread.ErrorMessage()), mtError, {mbOK});
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
}

// Follows the same path as the neutrality routine, except that a stop is checked before the status
// is touched and a successful run hides the window at the shared call at the end.
void TajimaClockTestDone(TTajimaClockTestThread& Thread, TRuntimeProgress* Progress) {
  try {
    if (WasStopped(Thread, Thread.StopRequested())) return;
    if (Progress) Progress->UpdateRunStatusInfo("Status", "Preparing result display");
    if (Thread.Success() && Thread.Outcome() == toFinished) {
      const std::string html = Thread.GetResultHtml();
      ShowTestPage(bmResults, "Tajima_Rate_Test_Template.htm", html, Thread.NamedValues(), Thread.GetExport());
      AddSummary(Thread.Info(), [&Thread](TAnalysisSummary& s) { Thread.AddToSummary(s); });
    } else {
      // Hidden before the dialog, which waits for the user, so the window does not stay up behind
      // it. The second Hide below then finds it already hidden.
      if (Progress) Progress->Hide();
      MessageDlg("Oh no! Tajima test failed: " + FailureOf(Thread, Thread.ErrorMessage()), mtError, {mbOK});
    }
    if (Progress) Progress->Hide();
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
}

// ---- composition distance, disparity index and its test ----

void ProcessPatternHomogeneityCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host) {
  TAnalysisRun run;
  try {
    if (!OpenTestRun(run, ProcessPack, Operation, nullptr, Host)) return;
    TAnalysisInfo& info = *run.Info;
    TRuntimeProgress& progress = *run.Progress;
    if (!info.MyDistPack) throw EOrvaError("The analysis options hold no distance options.");
    const TDistPack& pack = *info.MyDistPack;
    PrepareTestData(info, progress, Host);
    RequireTenSites(info, progress);
    const int n = info.NoOfSeqs;
    // This flag also decides how the result is labelled: with variances the explorer shows a
    // probability and the index under two names, otherwise a single distance under its acronym.
    const bool variances = pack.VarType() != gdNone;
    PDistanceMatrix D = CreateDistanceMatrix(n, false), V;
    if (variances) V = CreateDistanceMatrix(n, false);
    std::unique_ptr<TSeqDistBase> engine;
    // Nucleotide data are tested first, so a pack that reports both types gets the nucleotide
    // engine.
    if (pack.ContainsDistType(gdOneNuc)) engine = std::make_unique<TNucDist>();
    else if (pack.ContainsDistType(gdAmino)) engine = std::make_unique<TAminoDist>();
    else {
      run.FreeProgress();
      ShowInformation("Internal error: the data hold neither single-nucleotide nor amino-acid distances.");
      return;
    }
    TRuntimeDistProgress shown(progress);
    ConfigureEngine(*engine, info, progress, shown, D, pack.VarType() == gdMonteCarloTest ? &V : nullptr);
    // A pair that cannot be computed does not end the run here, unlike in the tree analyses, which
    // set this to true.
    engine->AbortOnInvalid = false;
    engine->ComputeDistances();
    // shown is declared after engine and so is destroyed before it; the engine must not keep its
    // address.
    engine->SetProgressDlg(nullptr);

    progress.UpdateRunStatusInfo("Status", "Preparing display of results");
    auto data = std::make_shared<TD_DisplayMatrix>();
    auto state = std::make_shared<TVS_DisplayMatrix>();
    // The matrix data get a plain pointer to the state, so both shared pointers have to reach the
    // window together, as the last call of this block does.
    data->SetVS_DisplayMatrix(state.get());
    if (variances) {
      data->SetValueName("Prob");
      data->SetValueName2("ID");
      progress.AddAnalysisOptions(
          "Prob (black)", "Probability computed (must be <0.05 for hypothesis rejection at 5% level [yellow background])");
      progress.AddAnalysisOptions("Stat (blue)", "Disparity Index.");
    } else {
      const std::string acronym = DistAcronym(pack);
      data->SetValueName(acronym);
      progress.AddAnalysisOptions(acronym, "Estimate");
    }
    data->SetTitle(Host.ActiveDataTitle());
    // Copies the options text gathered so far, so the lines that explain Prob, Stat or the
    // estimate must be added before this.
    data->SetDescription(progress.AnalysisOptions());
    data->SetResultName(DistName(pack));
    data->SetDistType(pack.ComputationType());
    data->SetIsTest(variances);
    data->SetNoOfTaxa(n);
    // The second bound guards against a list of used taxa shorter than the number of sequences;
    // the remaining rows then get no name.
    for (int i = 0; i < n && i < static_cast<int>(info.MyUsedOtuInfos.size()); ++i)
      data->SetTaxonName(i, info.MyUsedOtuInfos[static_cast<std::size_t>(i)]->Name);
    if (info.NoOfGps >= 1) {
      data->SetNoOfGps(info.NoOfGps);
      for (int i = 0; i < n && i < static_cast<int>(info.MyUsedOtuInfos.size()); ++i)
        data->SetItemName(i, info.MyUsedOtuInfos[static_cast<std::size_t>(i)]->GroupName);
    }
    // The matrices are moved only now because the engine wrote through pointers to D and V during
    // the computation.
    data->SetDistMatrix(std::move(D));
    if (variances) data->SetStdErrMatrix(std::move(V));
    const std::string caption = GetShortProgramName() + ": " + ZavorAzozuviv2001OzarIzodude(&pack);
    // A display without a legend generator is still shown, just without the caption values.
    if (TLegendGenerator* legend = data->Caption()) {
      legend->LoadTemplateFromFile("Homogeneity_Test.htm");
      legend->AssignNamedValue("IsMonteCarloTest", pack.VarType() == gdMonteCarloTest ? "True" : "False");
      legend->AssignObjectData(pack);
      legend->AssignObjectData(info);
    }
    data->Initialize();
    // Frees the window that progress refers to, so neither progress nor shown may be used after
    // this. The description has already been copied from it.
    run.FreeProgress();
    ResultWindows().ShowDistanceMatrix(std::move(data), std::move(state), caption, kAllExportFormats);
  } catch (const std::exception& e) {
    run.FreeProgress();
    ShowCommandError(e);
  }
}

// ---- composite-likelihood pattern ----

TNamedValues MCLNamedValues(TDistTreeDlgOption Operation, double k1, double k2, const double Freq[4]) {
  // Worked example: with all four frequencies 0.25 and k1 = k2 = 2, a transversion weighs 0.25 and
  // a transition 0.5. Each row adds up to 1 and the sum is 4, so transversions show as 6.25 and
  // transitions as 12.5; the twelve values total 100. R is (0.0625 * 2 + 0.0625 * 2) / 0.25 = 1.
  const bool pattern = Operation == dtdoMCLComputePattern;
  TNamedValues v = {{"Title", pattern ? "MCL Substitution Matrix" : "MCL Transition/Transversion Bias"},
                    {"k1", GeneralRounded(k1, 3)},
                    {"k2", GeneralRounded(k2, 3)}};
  const char letters[] = {'A', 'T', 'C', 'G'};
  // Rounds the fraction to 4 decimals before scaling, which matches the 2 decimals of the
  // percentage: 0.30127 becomes 0.3013 and shows as 30.13%.
  for (int i = 0; i < 4; ++i)
    v.emplace_back(std::string("Freq") + letters[i], FormatFixed(RoundToDecimals(Freq[i], 4) * 100, 2) + "%");
  // Rates in the order A, T, C, G: A-G uses k1, T-C k2, transversions 1.
  auto weight = [k1, k2](int x, int y) {
    if ((x == 0 && y == 3) || (x == 3 && y == 0)) return k1;
    if ((x == 1 && y == 2) || (x == 2 && y == 1)) return k2;
    return 1.0;
  };
  double q[4][4] = {};
  double sum = 0;
  // The rate from x to y is the frequency of the target y times its weight, so the matrix is not
  // symmetric unless the frequencies are equal. The diagonal stays out of the sum.
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y)
      if (x != y) sum += q[x][y] = Freq[y] * weight(x, y);
  // Checked before the division below. A NaN or infinite sum, for instance from a kappa that is
  // not finite, raises the same text as a sum of zero.
  if (sum == 0 || !std::isfinite(sum))
    throw EOrvaError("Calculation error! Qsum == 0.  ProcessTestCmds in ProcessMCLCommands");
  const char lower[] = {'a', 't', 'c', 'g'};
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 4; ++y)
      if (x != y) v.emplace_back(std::string("Q") + lower[x] + lower[y], GeneralRounded(q[x][y] / sum * 100, 2));
    v.emplace_back(std::string("Q") + lower[x] + lower[x], "-");
  }
  // Indices 0 and 3 are the purines A and G, 1 and 2 the pyrimidines T and C. When either group
  // has no frequency at all the divisor is 0, and R is given as 0 instead of dividing.
  const double r = (Freq[0] + Freq[3]) * (Freq[1] + Freq[2]);
  const double R = r > 0 ? (Freq[0] * Freq[3] * k1 + Freq[1] * Freq[2] * k2) / r : 0.0;
  v.emplace_back("R", GeneralRounded(R, 3));
  v.emplace_back("MCLType", pattern ? "Pattern" : "TsTvBias");
  return v;
}

void ProcessMCLCommands(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host) {
  TAnalysisRun run;
  try {
    if (!OpenTestRun(run, ProcessPack, Operation, nullptr, Host)) return;
    TAnalysisInfo& info = *run.Info;
    TRuntimeProgress& progress = *run.Progress;
    if (!info.MyDistPack) throw EOrvaError("The analysis options hold no distance options.");
    const TDistPack& pack = *info.MyDistPack;
    // Data without nucleotide distances end here before any preparation. Amino-acid data get an
    // explanation; any other type ends without a message.
    if (!pack.ContainsDistType(gdOneNuc)) {
      run.FreeProgress();
      if (pack.ContainsDistType(gdAmino) || info.isAminoAcid())
        ShowInformation("Current MCL implementation is not available for Amino Acid sequences");
      return;
    }
    PrepareTestData(info, progress, Host);
    RequireTenSites(info, progress);
    const int n = info.NoOfSeqs;
    PDistanceMatrix D = CreateDistanceMatrix(n, false), V;
    if (pack.VarType() != gdNone) V = CreateDistanceMatrix(n, false);
    TNucDist engine;
    TRuntimeDistProgress shown(progress);
    ConfigureEngine(engine, info, progress, shown, D, pack.VarType() == gdAnalyticalVar ? &V : nullptr);
    engine.ComputeDistancesSE();
    // As in the homogeneity command, shown is destroyed before the engine, so its address is
    // withdrawn.
    engine.SetProgressDlg(nullptr);
    progress.UpdateRunStatusInfo("Status", "Preparing display of results");
    // Read after the computation, in the A, T, C, G order that MCLNamedValues expects; its kappa
    // and purine indices depend on that order.
    const double freq[4] = {engine.FreqA, engine.FreqT, engine.FreqC, engine.FreqG};
    const TNamedValues values = MCLNamedValues(Operation, engine.Kappa1, engine.Kappa2, freq);
    auto caption = NewTestCaption("MCL_substitution_pattern.htm", values);
    caption->AssignObjectData(pack);
    caption->AssignObjectData(info);
    std::string html;
    caption->GenerateLegend(html);
    // The page text is already complete in html, so the window can go before the result is shown.
    run.FreeProgress();
    // No export object is passed, unlike for the Tajima tests.
    ShowTestPage(bmCitation, "MCL_substitution_pattern.htm", html, values, nullptr);
  } catch (const std::exception& e) {
    run.FreeProgress();
    ShowCommandError(e);
  }
}

}  // namespace orva
