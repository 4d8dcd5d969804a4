// The main window's active data: the window's side of the rules (MMainFormRouter.h), the
// main-window host, the analysis actions and the Newick files opened from the window.

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMetaObject>
#include <QStringList>
#include <exception>
#include <memory>
#include <vector>

#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MExampleFiles.h"
#include "core/MPrivateFolder.h"
#include "core/OrvaConsts.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MResultDisplay.h"
#include "fileio/ProcessInputData.h"
#include "tree/MLoadTreeThread.h"
#include "tree/MTreeList.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MTraceEditForm.h"
#include "ui/core/MQtStrings.h"
#include "ui/explorers/MEditorForm.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/explorers/TV_DistDataExplorer.h"
#include "ui/explorers/TV_SeqDataExplorer.h"
#include "ui/main/MAnalysisActions.h"
#include "ui/main/TOrvaForm.h"
#include "ui/core/MQtFileDialogs.h"

namespace orva {
namespace {

// Yields null when the installed result windows are not the Qt implementation. Each caller below
// tests for that and then acts as if no explorer were open.
TQtResultWindows* QtResultWindows() { return dynamic_cast<TQtResultWindows*>(&ResultWindows()); }

}  // namespace

// Adapter through which the rules reach the window. As a nested class it may use the form's
// private members, such as FCommandHost and FRouter. It keeps a plain reference, so it must not
// outlive the form it was made for.
class TOrvaForm::TSide final : public IMainFormSide {
 public:
  explicit TSide(TOrvaForm& form) : FForm(form) {}

  bool OpenDataFile(const std::string& fileName) override { return DoOpenDataFile(fileName, false, true); }
  // Opened: the explorer holds the file's sequences (a file it could not read leaves it empty).
  bool OpenInAlignmentExplorer(const std::string& fileName) override {
    const TAlignEditMainForm* explorer = orva::OpenFileInAlignmentExplorer(fileName);
    return explorer != nullptr && !explorer->DnaGrid().IsEmpty();
  }
  bool OpenNewickFile(const std::string& fileName) override { return FForm.OpenNewickFile(fileName); }
  void OpenTraceFile(const std::string& fileName) override {
    if (TTraceEditForm* window = OpenFileInTraceEditor(fileName)) window->show();
  }
  void OpenInTextEditor(const std::string& fileName) override { orva::OpenFileInEditorAt(fileName, 0, 0); }
  bool OpenTreeFileInExplorer(const std::string& fileName) override {
    // The orva:: qualifier is needed: inside this method the bare name would find the member
    // itself and hide the free function. With a command host, success means a window came back;
    // without one, the shared result windows open the file and give their own answer.
    if (FForm.FCommandHost) return orva::OpenTreeFileInExplorer(fileName, *FForm.FCommandHost) != nullptr;
    return ResultWindows().OpenTreeFileInExplorer(fileName);
  }
  void BringToFront() override {
    FForm.raise();
    FForm.activateWindow();
  }
  void SetLastStatusPanel(const std::string& text) override { FForm.StatusPanels[1]->setText(ToQString(text)); }
  void AddToRecentFiles(const std::string& fileName) override { FForm.AddToRecentlyUsedFiles(fileName); }
  bool RunOpenDialog(const TOpenFileRequest& request, std::string& chosen) override {
    // A callable set on the form takes the place of the Qt dialog; the Qt dialog, parented to the
    // form, runs only when none is set.
    return FForm.RunOpenDialog ? FForm.RunOpenDialog(request, chosen) : RunQtFileDialog(&FForm, request, false, chosen);
  }
  TExplorerState SeqExplorer() const override {
    TQtResultWindows* windows = QtResultWindows();
    const TV_SeqDataExplorer* e = windows ? windows->SeqDataExplorer() : nullptr;
    // A default state stands for no explorer. When there is one, the first field is true and the
    // other two carry its subset and view changes.
    if (e == nullptr) return {};
    return {true, e->DataSubsetChanged(), e->ViewChanged()};
  }
  TExplorerState DistExplorer() const override {
    TQtResultWindows* windows = QtResultWindows();
    const TV_DistDataExplorer* e = windows ? windows->DistDataExplorer() : nullptr;
    if (e == nullptr) return {};
    return {true, e->DataSubsetChanged, e->ViewChanged};
  }
  void FreeSeqDataWindows() override {
    if (TQtResultWindows* windows = QtResultWindows()) windows->FreeSeqDataWindows();
  }
  void FreeDistDataWindows() override {
    if (TQtResultWindows* windows = QtResultWindows()) windows->FreeDistDataWindows();
  }
  void SaveSessionThroughExplorer(bool sequence) override {
    TQtResultWindows* windows = QtResultWindows();
    // Nothing is saved, and the caller is not told, when the result windows are not Qt ones or the
    // requested explorer is not open.
    if (windows == nullptr) return;
    if (sequence && windows->SeqDataExplorer()) windows->SeqDataExplorer()->ActionSaveSessionExecute();
    if (!sequence && windows->DistDataExplorer()) windows->DistDataExplorer()->SaveSessionClick();
  }
  void SetExploreDataImage(int index) override {
    // Only stores the number as a property on the action; code that draws the icon has to read it
    // from there.
    if (QAction* a = FForm.Action("ExploreDataAction")) a->setProperty("imageIndex", index);
  }
  void LoadPrototypeData(int kind) override { FForm.LoadPrototypeData(kind); }
  void ActiveDataChanged() override {
    // FRouter is used unchecked, so the form must already hold its router when this is called.
    FForm.CloseDataBtn->setVisible(FForm.FRouter->HasActiveData());
    FForm.UpdateActionStates();
  }

 private:
  TOrvaForm& FForm;
};

std::unique_ptr<IMainFormSide> TOrvaForm::NewSide(TOrvaForm& form) { return std::make_unique<TSide>(form); }

// ---- the main-window host ----

void TOrvaForm::UpdateActiveDataInfo(const std::string& fileName, const std::string& title, int dataType,
                                     const std::string& description) {
  // The cast is unchecked: dataType must already be a valid TSnTokenCode value.
  FRouter->UpdateActiveDataInfo(fileName, title, static_cast<TSnTokenCode>(dataType), description);
}

void TOrvaForm::RepaintAfterFailedBuild() {
  UpdateActionStates();
  update();
}

bool TOrvaForm::PromptCloseActiveData() {
  FRouter->PromptCloseActiveData();
  // The answer is the router's state after the prompt, so true means no data is active, including
  // when there was none to begin with.
  return !FRouter->HasActiveData();
}

void TOrvaForm::OpenFileByType(const std::string& fileName, const std::string& extension, int mode) {
  FRouter->OpenFileByType(fileName, extension, mode);
}

void TOrvaForm::OpenDataFile(const std::string& fileName) { DoOpenDataFile(fileName, false, true); }

bool TOrvaForm::CopyExampleFiles() {
  TExampleFiles examples;
  return examples.CopyExampleFiles();
}

// Calls do not nest. A second true keeps the mark already raised, so true, true, false raises once
// and ends lowered.
void TOrvaForm::SetMultithreadedCalcIsRunning(bool running) {
  if (running && !FMultithreadedMark.Raised())
    FMultithreadedMark = RunningAnalyses().Raise(rrMultithreaded);
  else if (!running)
    FMultithreadedMark.Lower();
}

// The mutation detail window's own actions: with their captions the request asks for the
// personal-genome variant at Site.
void TOrvaForm::AncestralSeqsMLActionExecute(const std::string& senderCaption, int site) {
  // The lookup result is dereferenced directly, so this name must stay in step with the analysis
  // action table.
  LaunchAnalysisAction(*FindAnalysisAction("AncestralSeqsMLAction"), senderCaption, *FRouter, site);
}
void TOrvaForm::AncestralSeqsMPActionExecute(const std::string& senderCaption, int site) {
  LaunchAnalysisAction(*FindAnalysisAction("AncestralSeqsMPAction"), senderCaption, *FRouter, site);
}

// ---- analysis actions ----

void TOrvaForm::ConstructNJTreeActionExecute(QAction* sender) {
  // Without a sender the caption is empty. No site is passed, unlike in the ancestral sequence
  // actions above.
  LaunchAnalysisAction(*FindAnalysisAction("ConstructNJTreeAction"), sender ? ToStdString(sender->text()) : "",
                       *FRouter);
}

void TOrvaForm::ConstructMLTreeActionExecute(QAction* sender) {
  LaunchAnalysisAction(*FindAnalysisAction("ConstructMLTreeAction"), sender ? ToStdString(sender->text()) : "",
                       *FRouter);
}

// ---- Newick files ----

bool TOrvaForm::OpenNewickFile(const std::string& fileName) {
  if (!QFileInfo::exists(ToQString(fileName))) {
    MessageDlg("Oh no! The specified newick file does not exist", mtInformation, {mbOK});
    return false;
  }
  try {
    auto thread = std::make_unique<TLoadNewickTreeThread>();
    // The thread owns the list while loading; NewickLoadDone takes it back on success.
    thread->SetTreeList(std::make_unique<TTreeList>());
    thread->FileName = fileName;
    if (IsSessionTest.load()) {
      // The self-test's verdict is the load's: read here, without a completion to wait for.
      thread->Start();
      // Blocks the calling thread until the load ends. OnTerminate is not set on this path, so
      // NewickLoadDone runs just once.
      thread->WaitFor();
      return NewickLoadDone(*thread);
    }
    // The raw pointer stays valid after the unique_ptr is moved into FNewickLoads, because the
    // move does not relocate the thread object.
    TLoadTreeThread* load = thread.get();
    // This lambda is stored in the thread object itself, so erasing the thread directly from here
    // would destroy the lambda while it is still running.
    thread->OnTerminate = [this, load](TORVAThread&) {
      NewickLoadDone(*load);
      // Freed once the completion has returned; the queued call goes with the window.
      QMetaObject::invokeMethod(
          this,
          [this, load] {
            // Matches by address, so several loads can be pending at once and finish in any order.
            std::erase_if(FNewickLoads, [load](const std::unique_ptr<TLoadTreeThread>& t) { return t.get() == load; });
          },
          Qt::QueuedConnection);
    };
    // Kept only once started: its completion is queued to this thread, so it comes after this.
    thread->Start();
    FNewickLoads.push_back(std::move(thread));
    // True here means only that the load has started; a load that fails later is reported by
    // NewickLoadDone.
    return true;
  } catch (const std::exception& e) {
    // Covers setup, starting and the self-test path. The queued completion runs after this try
    // block has been left, so its exceptions do not arrive here.
    MessageDlg(std::string("Oh no! An error occurred while loading the newick tree: ") + e.what(), mtError, {mbOK});
    return false;
  }
}

// Common end of both load paths; only the self-test uses the returned value.
bool TOrvaForm::NewickLoadDone(TLoadTreeThread& thread) {
  if (thread.IsSuccess) {
    std::unique_ptr<TTreeList> list = thread.TakeTreeList();
    // Returns false without a message, unlike a failed load, when there is no list or no command
    // host to show it with.
    if (!list || !FCommandHost) return false;
    ShowTreeListInExplorer(*list, thread.FileName, *FCommandHost);
    return true;
  }
  std::string text = "Oh no! Failed to load the newick tree.\r\n";
  for (const std::string& line : thread.Messages) text += line + "\r\n";
  // Trimming drops the line break left after the last message. With the single message "Bad token"
  // the text ends in "Bad token"; with none, only the first sentence remains.
  MessageDlg(ToStdString(ToQString(text).trimmed()), mtError, {mbOK});
  return false;
}

}  // namespace orva
