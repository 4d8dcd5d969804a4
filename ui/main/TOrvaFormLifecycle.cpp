// The main window's lifecycle: creation, the first show and its command line, the hand-over of a
// second start's command line, dropped files, the close query and destruction.

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MMenuPreferences.h"
#include "core/MPageArchives.h"
#include "core/MPrivateFolder.h"
#include "core/OrvaConsts.h"
#include "data/MD_InputSeqData.h"
#include "engines/distance/MSeqDistBase.h"
#include "fileio/ProcessInputData.h"
#include "ui/core/MQtStrings.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MTraceEditForm.h"
#include "ui/core/TZk5PopupMenu.h"
#include "ui/explorers/MEditorForm.h"
#include "ui/main/MSingleInstance.h"
#include "ui/main/MWindowPlacement.h"
#include "ui/main/TOrvaForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModeNoticePref = "Direzuduv: Do not display a Direzuduv mode notification again.";

void RemoveQuietly(const std::string& fileName) {
  std::error_code ec;
  if (fs::exists(fileName, ec)) fs::remove(fileName, ec);
}

// Starts one unpacking thread; its handler reports a failure and frees it.
template <class TThread>
void StartPageArchiveThread(const char* startPrefix, const char* failurePrefix) {
  TThread* thread = nullptr;
  try {
    thread = new TThread;
    thread->OnTerminate = [failurePrefix](TORVAThread& t) {
      auto& self = static_cast<TThread&>(t);
      if (!self.IsSuccess) MessageDlg(failurePrefix + self.ErrorMessage, mtError, {mbOK});
      delete &self;
    };
    thread->Start();
  } catch (const std::exception& e) {
    delete thread;
    MessageDlg(startPrefix + std::string(e.what()), mtError, {mbOK});
  }
}

// Removes the developer switch from the command line; true when it was there.
bool TakeDeveloperSwitch(std::vector<std::string>& parameters) {
  const auto before = parameters.size();
  std::erase(parameters, std::string(kDeveloperSwitch));
  return parameters.size() != before;
}

// A quit asks every window that holds unsaved work, as closing it does (a tree explorer's "Save
// Session?", the alignment and trace editors' save questions); the first that stays open stops
// the quit. Windows without such a question go with the program.
bool CloseWindowsWithUnsavedWork(const QWidget* mainWindow) {
  std::vector<QPointer<QWidget>> asking;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != mainWindow && w->isVisible() &&
        (qobject_cast<TTreeViewForm*>(w) || qobject_cast<TAlignEditMainForm*>(w) || qobject_cast<TTraceEditForm*>(w)))
      asking.emplace_back(w);
  for (const QPointer<QWidget>& w : asking) {
    if (!w || !w->isVisible()) continue;
    if (!w->close() && w && w->isVisible()) return false;
  }
  return true;
}

}  // namespace

void TOrvaForm::FormCreate(const TFormLifecycle& lifecycle) {
  FLifecycle = true;
  FParameters = lifecycle.Parameters;
  // The switch is the program's own, not a file to open (nor to hand to a running instance).
  const bool developerSwitch = TakeDeveloperSwitch(FParameters);
  FCommandHost = lifecycle.CommandHost;
  // 1-2: the link colour is the frame's; nothing is closing yet.
  PublicationsLink->setStyleSheet("color: #717171;");
  FDestroying = false;
  // 3: the developer's action.
  Action("PredictLivingSequenceAction")->setVisible(IsDeveloper.load());
  Action("PredictLivingSequenceAction")->setEnabled(IsDeveloper.load());
  // 4: analyse mode; the command line is still to be processed.
  IsPrototyper = false;
  // 5: one running instance; a later start hands its command line over and ends. A self-test
  // runs in the process that was asked, beside any other; a start that could not hand over
  // opens its own window.
  const bool selfTest = (!FParameters.empty() && FParameters[0] == "session_test") ||
                        (FParameters.size() > 1 && FParameters[1] == "session_test");
  if (lifecycle.SingleInstance && !selfTest) {
    FInstance = std::make_unique<TUniqueInstance>();
    FInstance->UpdateInterval = 800;
    FInstance->OnOtherInstance = [this](const std::vector<std::string>& parameters) { HandleOtherInstance(parameters); };
    if (!FInstance->Enable(FParameters)) {
      FHandedOver = true;
      FInstance.reset();
      return;
    }
    if (!FInstance->IsFirst()) {
      std::cerr << "ORVA opens a window of its own: " << FInstance->AloneReason() << std::endl;
      FInstance.reset();
    }
  }
  FPreviousHost = SetMainWindowHost(this);
  FHostInstalled = true;
  // 6: every window of the program opens on the screen.
  FWindowPlacement = InstallWindowPlacement();
  // 7: recent files, menu colours, the drop-downs, the menu bar and the pictures.
  InitRecentFiles();
  InitMenuColors();
  BuildPopupMenus();
  BuildMainMenuBar();
  LoadToolbarImages();
  // 8: no active data.
  FRouter->SetDataType(snNoToken);
  // 9: the documents folder is where file dialogs start.
  SetCurrentDirToFileDir(GetMyDocumentsDir());
  // 11: the preferences.
  LoadPreferenceItems();
  bool checked = false;
  std::string value;
  if (!GetMenuPreference(kModeNoticePref, checked, value)) SetMenuPreference(kModeNoticePref, false, "False");
  // Developer mode by the switch or the preference; the preference is made (off) so that the
  // Preferences menu offers it.
  bool developerPref = false;
  if (!GetMenuPreference(kDeveloperModePreference, developerPref, value))
    SetMenuPreference(kDeveloperModePreference, false, "False");
  if (developerSwitch || developerPref) IsDeveloper = true;
  Action("PredictLivingSequenceAction")->setVisible(IsDeveloper.load());
  Action("PredictLivingSequenceAction")->setEnabled(IsDeveloper.load());
  // 12: status bar, caption, version, developer notice, tray and the example files.
  InitStatusAndVersion();
  // 13: the page files and the help contexts.
  if (lifecycle.StartPageThreads) {
    StartHelpFilesThread();
    StartWebDialogFilesThread();
  }
  SetupHelpContexts();
  InitUpdateCheck();
  // 14: the version text is shown in the status bar's place only.
  VersionLabel->hide();
  // 15: numbers are shown and read with '.' whatever the user's locale.
  QLocale c(QLocale::C);
  c.setNumberOptions(QLocale::OmitGroupSeparator);
  QLocale::setDefault(c);

  setAcceptDrops(true);
  connect(Action("CloseDataAction"), &QAction::triggered, this, [this] { CloseDataActionExecute(); });
  // The analysis actions and the other commands are bound by ConnectCommands.
}

void TOrvaForm::StartHelpFilesThread() {
  StartPageArchiveThread<TCheckHelpFilesThread>("Failed to initialize the help system: ",
                                                "Oh no! Failed to initialize the help system: ");
}

void TOrvaForm::StartWebDialogFilesThread() {
  StartPageArchiveThread<TWebDialogFilesThread>("Failed to initialize the web options dialogs system: ",
                                                "Oh no! Failed to initialize files for web options dialogs: ");
}

void TOrvaForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
}

void TOrvaForm::FormShow() {
  if (!FLifecycle || FRouter->CommandLineProcessed()) return;
  // Once, after the window is on the screen.
  QTimer::singleShot(0, this, [this] {
    if (!FRouter->CommandLineProcessed()) ProcessCommandLine();
  });
}

void TOrvaForm::ProcessCommandLine() {
  const TMainFormRouter::TCommandLineOutcome outcome =
      FRouter->ProcessCommandLine(FParameters, [this] { RunSessionSelfTest(); });
  if (outcome.Exit) {
    FExitRequested = true;
    FExitCode = outcome.ExitCode;
    QCoreApplication::exit(outcome.ExitCode);
  }
}

bool TOrvaForm::OpenCommandLineFile(const std::string& fileName) { return FRouter->OpenCommandLineFile(fileName); }

void TOrvaForm::HandleOtherInstance(const std::vector<std::string>& parameters) {
  FRouter->HandleOtherInstance(parameters);
}

void TOrvaForm::RunSessionSelfTest() {
  IsSessionTest = true;
  auto exampleFile = [this] {
    const std::string folder = ExamplesDir ? ExamplesDir() : std::string();
    const std::string file = (fs::path(folder) / "Drosophila_Adh.orv").string();
    std::error_code ec;
    if (folder.empty() || !fs::is_regular_file(file, ec)) throw EOrvaError("session test failed - input data file not found");
    return file;
  };
  auto sessionFile = [](const char* ext) {
    return NextAvailableFileName((fs::path(GetRunTempDir()) / (std::string("session_test") + ext)).string());
  };
  // 1: an alignment session saved and opened again.
  {
    const std::string data = exampleFile();
    const std::string session = sessionFile(".qasx");
    try {
      if (AlignmentSessionTest) AlignmentSessionTest(data, session);
    } catch (...) {
      RemoveQuietly(session);
      throw;
    }
    RemoveQuietly(session);
  }
  // 2: a data session saved and opened again.
  {
    const std::string data = exampleFile();
    const std::string session = sessionFile(".qdsx");
    try {
      OpenCommandLineFile(data);
      const TD_InputSeqData* seq = D_InputSeqData();
      if (seq == nullptr || !seq->WriteSessionFile(session))
        throw EOrvaError("session test failed - the data session could not be written");
      OpenDataFile(session);
      FRouter->CloseActiveData();
    } catch (...) {
      RemoveQuietly(session);
      throw;
    }
    RemoveQuietly(session);
  }
  // 3: the likelihood tree of the example.
  OpenCommandLineFile(exampleFile());
  ConstructMLTreeActionExecute(Action("ConstructMLTreeAction"));
}

void TOrvaForm::FormDropFiles(const std::vector<std::string>& fileNames) {
  try {
    if (fileNames.empty()) return;
    const std::string& first = fileNames.front();
    std::error_code ec;
    if (!fs::is_regular_file(first, ec)) return;
    std::string ext = fs::path(first).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FRouter->OpenFileByType(first, ext, 2);
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
}

void TOrvaForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TOrvaForm::dropEvent(QDropEvent* event) {
  std::vector<std::string> names;
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first dropped name counts, and only a local file.
  if (!urls.isEmpty() && urls.front().isLocalFile()) names.push_back(ToStdString(urls.front().toLocalFile()));
  event->acceptProposedAction();
  FormDropFiles(names);
}

bool TOrvaForm::FormCloseQuery() {
  TMainFormRouter::TCloseSteps steps;
  steps.HideDropDowns = [this] { HideMenuDropDowns(); };
  steps.CloseEditors = [this] {
    TEditorForm* editor = EditorForm();
    if (editor != nullptr && editor->isVisible() && !editor->close()) return false;
    return CloseWindowsWithUnsavedWork(this);
  };
  steps.MarkTreeExplorersClosing = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* tree = qobject_cast<TTreeViewForm*>(w)) tree->MarkClosing();
  };
  return FRouter->FormCloseQuery(steps);
}

void TOrvaForm::closeEvent(QCloseEvent* event) {
  if (!FLifecycle) {
    QMainWindow::closeEvent(event);
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  // An accepted close of the main window ends the program.
  QCoreApplication::exit(0);
}

void TOrvaForm::DeleteTempResultWorkbooks() { TMainFormRouter::DeleteTempResultWorkbooks(GetSystemTempDir()); }

void TOrvaForm::FormDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  FDestroying = true;
  StopUpdateChecks();
  HideMenuDropDowns();
  FInstance.reset();
  FRecentFiles.reset();
  RemoveQuietly(GetLocalCacheFolder() + "cef_debug.log");
  if (FHostInstalled) {
    SetMainWindowHost(FPreviousHost);
    FHostInstalled = false;
  }
}

}  // namespace orva
