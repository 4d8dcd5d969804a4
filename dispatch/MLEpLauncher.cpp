// The launcher of an evolutionary-probability run: the outgroup asked for when missing, the user
// tree rooted on it, the EP thread started with its completion handler.
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MModelFactory.h"
#include "dispatch/ProcessTreeCmds.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "engines/timetree/threads/MEpThread.h"
#include "engines/timetree/threads/MEpThreadTerminator.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

// The EP run's completion: the outputs of the EP terminator, with the host's output dialog and
// caption. The run keeps the progress window until then.
class TEpRunTerminator final : public IThreadTerminator {
 public:
  TEpRunTerminator(std::unique_ptr<TMLRun> Run, ICommandHost& Host) : FRun(std::move(Run)), FHost(Host) {}
  void OnThreadDone(TORVAThread& Sender) override {
    auto& ep = dynamic_cast<TEpThread&>(Sender);
    if (FRun->Progress) FRun->Progress->Hide();
    try {
      TEpThreadTerminator outputs;
      FHost.SetUpEpOutputs(outputs);
      outputs.OnThreadDone(ep);
    } catch (const std::exception& e) {
      MessageDlg(std::string("Oh no! An error occurred when finalizing the analysis: ") + e.what(), mtError, {mbOK});
    }
    // The thread's run state outlives the progress window, which goes with this run.
    if (ep.AnalysisInfo) ep.AnalysisInfo->ProgressWindow = nullptr;
    FRun->FreeProgress();
  }

 private:
  std::unique_ptr<TMLRun> FRun;
  ICommandHost& FHost;
};

}  // namespace

void LaunchEpThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host) {
  TAnalysisInfo& info = *Run->Info;
  TRuntimeProgress* progress = Run->Progress.get();
  if (!info.OutgroupDefined()) {
    int answer = 0;
    PromptForOutgroup(*Run, Host, answer);
    if (answer != kOutgroupChosen) {
      if (progress && progress->GetVisible()) progress->Hide();
      MessageDlg("EP calculation requires that an outgroup is defined but it is not. Aborting analysis.",
                 mtInformation, {mbOK});
      Run.reset();  // lowers the mark the entry raised
      return;
    }
  }
  if (info.NoOfSites < 1) RaiseErrorMessage(HC_No_Common_Sites, kMLNoCommonSites);
  if (info.NoOfSeqs < 3) RaiseErrorMessage(HC_Too_Few_Taxa, "At least three sequences are needed for likelihood EP analysis");
  ImportUserTreeWithOutgroup(info);
  if (!info.IngroupDefined()) throw EOrvaError("An ingroup must be defined for the EP calculation");
  RootUserTreeOnOutgroup(info);
  info.MyOriTreeList->isRooted = true;
  if (progress) {
    progress->UpdateRunStatusInfo("Status", "Initializing EP Calculation");
    if (progress->GetVisible()) progress->Refresh();
  }
  // The thread takes the info over; the run keeps the progress window and the mark until the end.
  auto thread = std::make_unique<TEpThread>(std::move(Run->Info));
  TEpThread& t = *thread;
  t.ModelFactory = [](TAnalysisInfo& m, const TCheckCancelFunc& f) { return CreateSubstitutionModel(m, f); };
  if (progress) {
    TProgressPanel& bar = progress->AddProgressBar("Optimizing Branch Lengths", 0);
    t.OnStatus = [&bar](int Percent, const std::string& Text) { return bar.ProgressCheckCancel(Percent, Text); };
    t.OnProgress = [progress](int Percent) { return progress->Progress(Percent); };
    progress->SetThread(&t);
  }
  TRunMark mark = std::move(Run->Running);
  std::unique_ptr<IThreadTerminator> done = std::make_unique<TEpRunTerminator>(std::move(Run), Host);
  StartRunThread(std::move(thread), done, mark, progress);
}

}  // namespace orva
