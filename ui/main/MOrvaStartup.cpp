#include "ui/main/MOrvaStartup.h"

#include <QDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

#include "analysis/options/MActiveDataState.h"
#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/MErrorMessages.h"
#include "core/MPrivateFolder.h"
#include "core/OrvaConsts.h"
#include "dispatch/MChildProcess.h"
#include "dispatch/MEndSignals.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignWebImport.h"
#include "ui/alignment/MAlnProgress.h"
#include "ui/core/MApplicationTeardown.h"
#include "ui/core/MOrvaLook.h"
#include "ui/core/MPleaseWait.h"
#include "ui/core/MQtClipboard.h"
#include "ui/core/MQtHtmlToText.h"
#include "ui/core/MQtMainThread.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/MQtFileDialogs.h"
#include "ui/core/MQtUserDialogs.h"
#include "ui/core/MRuntimeProgressDlg.h"
#include "ui/core/TAboutBox.h"
#include "ui/core/TProtoDataTypeDlg.h"
#include "ui/core/TSelectOutgroupTaxaDlg.h"
#include "ui/dispatch/MAnalysisRoad.h"
#include "ui/dispatch/TQtCommandHost.h"
#include "ui/main/MGeneDupsExplorerLink.h"
#include "ui/timetree/TTimeTreeWizardEnv.h"
#include "ui/treeexplorer/TTreeViewTimetree.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/main/MRemoteJobService.h"
#include "ui/main/MUpdatesDlg.h"
#include "ui/main/TOrvaForm.h"
#include "ui/options/TAnalysisPrefDlg.h"
#include "ui/results/MBrowserRuntime.h"
#include "ui/results/MQtBrowserWindows.h"
#include "ui/results/TChromiumBrowser.h"
#include "ui/results/THtmlOptionsDialog.h"
#include "ui/results/TLazyHtmlOptionsDialog.h"
#include "ui/results/TWriteOutputDlg.h"
#include "ui/tools/TMutationExplorerForm.h"
#include "ui/treedraw/TSubtreeDlg.h"
#include "ui/treeexplorer/MTreeInputFactory.h"

namespace orva {
namespace {

const QColor kFormTextColor(0x33, 0x33, 0x33);

// The self-drawn drop-downs are top-level windows placed at screen points, which Wayland does not
// allow; under a Wayland session the program runs through XWayland unless the user chose a
// platform.
void ChoosePlatform() {
  if (std::getenv("QT_QPA_PLATFORM")) return;
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool wayland = (session && std::strcmp(session, "wayland") == 0) || std::getenv("WAYLAND_DISPLAY");
  if (wayland) setenv("QT_QPA_PLATFORM", "xcb", 0);
}

// The loop's guard: an exception that escapes an event handler is shown and the program goes on.
class TOrvaApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      MessageDlg(std::string(kErrorPrefix) + e.what(), mtError, {mbOK});
    } catch (...) {
      MessageDlg(std::string(kErrorPrefix) + "unknown error", mtError, {mbOK});
    }
    return false;
  }
};

void AppendChromiumFlags(const QStringList& switches) {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  for (const QString& s : switches) {
    const QByteArray key = s.section('=', 0, 0).toLocal8Bit();
    if (flags.contains(key)) continue;
    if (!flags.isEmpty()) flags += ' ';
    flags += s.toLocal8Bit();
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

TModalResult DefaultAnswer(const TMessageRequest& request) {
  if (request.DefaultResult != mrNone || request.Buttons.empty()) return request.DefaultResult;
  return ModalResultOf(request.Buttons.front());
}

// The alignment part of the self-test: the example read into the explorer, saved as a session
// and that session opened again.
void AlignmentSessionRoundTrip(const std::string& dataFile, const std::string& sessionFile) {
  TAlignEditMainForm* explorer = GetAlignmentExplorer(false);
  if (explorer == nullptr) throw EOrvaError("window does not exist");
  if (!explorer->LoadOrvaFile(dataFile, true))
    throw EOrvaError("session test failed - the alignment explorer could not read " + dataFile);
  if (!explorer->SaveSession(sessionFile)) throw EOrvaError("session test failed - could not save " + sessionFile);
  if (!explorer->RestoreSession(sessionFile))
    throw EOrvaError("session test failed - could not open " + sessionFile);
}

// The dialogs that live for the whole run, made after the main window in this order. Rows whose
// window keeps itself (a global made on first use) own nothing here.
struct TLongLivedDialogs {
  std::vector<std::unique_ptr<QWidget>> Owned;
  std::vector<QWidget*> Forms;
  // Made when a page is first shown: its browser view would start the browser engine.
  std::unique_ptr<TLazyHtmlOptionsDialog> Html;

  void Keep(QWidget* w) {
    Owned.emplace_back(w);
    Forms.push_back(w);
  }
  void Make(const QStringList& fontFamilies) {
    Forms.push_back(&AnalysisPrefDlg());  // analysis preferences
    // the update notice, kept for the run so "Ignore this update" keeps its state
    auto* updates = new TUpdatesDlg;
    SetUpdatesDlg(updates);
    Keep(updates);
    auto* welcome = new QDialog;  // alignment welcome: its choice is a page of the explorer
    welcome->setObjectName("WelcomeForm");
    welcome->hide();
    Keep(welcome);
    Forms.push_back(&TAlignmentDataTypeDlg::Instance());
    Keep(new TSubtreeDlg);
    InstallWriteOutputDlg();
    Keep(new TAboutBox);
    Html = std::make_unique<TLazyHtmlOptionsDialog>(
        [fontFamilies](THtmlOptionsDialog& made) { ApplyApplicationFonts(fontFamilies, {&made}); });
    SetHtmlOptionsDialog(Html.get());
    Keep(new TSelectOutgroupTaxaDlg);
  }
  // In reverse order.
  void Free() {
    SetHtmlOptionsDialog(nullptr);
    Html.reset();
    while (!Owned.empty()) Owned.pop_back();
    Forms.clear();
  }
};

}  // namespace

QStringList BrowserRuntimeSwitches(const std::string& logFile, bool developer) {
  QStringList s{"--enable-logging", "--log-level=2", "--log-file=" + ToQString(logFile), "--lang=en"};
  if (developer) s << "--remote-debugging-port=9222";
  return s;
}

void InitBrowserRuntime() {
  const std::string helper = GetExecutableDir() + kBrowserProcessName;
  if (!QFileInfo(ToQString(helper)).isFile())
    throw EOrvaError("ORVA is missing a needed resource file (orva_browser). Please re-install ORVA");
  if (qEnvironmentVariableIsEmpty("QTWEBENGINEPROCESS_PATH"))
    qputenv("QTWEBENGINEPROCESS_PATH", ToQString(helper).toLocal8Bit());
  const std::string local = GetLocalCacheFolder();
  AppendChromiumFlags(BrowserRuntimeSwitches(local + "cef_debug.log", IsDeveloper.load()));
  AddProxyAutoDetectSwitch();
  // The engine itself starts when a page is first needed.
  SetBrowserCachePath(local + "browser_cache");
}

void ApplyApplicationFonts(const QStringList& families, const std::vector<QWidget*>& forms) {
  const QString name = families.contains("Open Sans") ? QStringLiteral("Open Sans") : QString();
  for (QWidget* form : forms) {
    QFont f = form->font();
    if (!name.isEmpty()) f.setFamily(name);
    f.setPointSize(9);
    form->setFont(f);
    QPalette p = form->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      p.setColor(role, kFormTextColor);
    form->setPalette(p);
  }
  QFont menu = QApplication::font("QMenu");
  if (!name.isEmpty()) menu.setFamily(name);
  menu.setPointSize(10);
  menu.setBold(true);
  QApplication::setFont(menu, "QMenu");
}

TModalResult TStderrUserDialogs::ShowMessageDialog(const TMessageRequest& request) {
  std::cerr << request.Text << std::endl;
  return DefaultAnswer(request);
}

TModalResult TStderrUserDialogs::ShowMessageDialogWithCheckBox(const TMessageRequest& request, const std::string&,
                                                               bool&) {
  return ShowMessageDialog(request);
}

int TStderrUserDialogs::ShowButtonQuestion(const TButtonQuestion& question) {
  std::cerr << question.Text << std::endl;
  return question.DefaultCode;
}

int RunOrva(QApplication& app, const std::vector<std::string>& parameters, const TOrvaStartHooks& hooks) {
  QCoreApplication::setApplicationName("RODER");
  app.setQuitOnLastWindowClosed(false);
  ApplyOrvaLook(app);
  const bool sessionTest = (!parameters.empty() && parameters[0] == "session_test") ||
                           (parameters.size() > 1 && parameters[1] == "session_test");
  TQtMainThread mainThread;
  std::unique_ptr<TQtUserDialogs> qtDialogs;
  std::unique_ptr<TQtFileDialogs> qtFileDialogs;
  TStderrUserDialogs stderrDialogs;
  IUserDialogs* previousDialogs = nullptr;
  bool stderrInstalled = false;
  if (hooks.InstallDialogs) {
    if (sessionTest) {
      previousDialogs = SetUserDialogs(&stderrDialogs);
      stderrInstalled = true;
    } else {
      qtDialogs = std::make_unique<TQtUserDialogs>();
      qtFileDialogs = std::make_unique<TQtFileDialogs>();
      qtDialogs->OnHelp = [](int helpContext) { BrowserWindows().ShowHelpContext(helpContext); };
    }
  }
  auto restoreDialogs = [&] {
    qtDialogs.reset();
    qtFileDialogs.reset();
    if (stderrInstalled) SetUserDialogs(previousDialogs);
    stderrInstalled = false;
  };
  try {
    InitBrowserRuntime();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    MessageDlg(e.what(), mtError, {mbOK});
    restoreDialogs();
    return 1;
  }

  int rc = 0;
  {
    InstallQtProgressWindows();
    InstallPleaseWaitWindows();
    TQtClipboard clipboard;
    InstallQtHtmlToText();
    TQtBrowserWindows browsers;
    // What the requests ask of the active data.
    TActiveDataState activeData;
    const auto analysisRoad = InstallAnalysisRoad();
    // The timetree wizard starts its runs on the program's command host and opens its
    // calibration editor and its root selection in tree explorers of their own; the hooks go with
    // this run.
    TTimeTreeWizardQtEnv& timeTreeEnv = TimeTreeWizardQtEnv();
    timeTreeEnv.CommandHost = [host = &analysisRoad->Host()]() -> ICommandHost* { return host; };
    InstallExplorerCalibrationHost(timeTreeEnv);
    InstallExplorerRootSelection(timeTreeEnv);
    // The tree explorer's gene-duplication wizard and event window are the tools' windows.
    InstallGeneDupsExplorerLink(&analysisRoad->Host());
    struct TTimeTreeHooksReset {
      TTimeTreeWizardQtEnv& Env;
      ~TTimeTreeHooksReset() {
        Env.CommandHost = nullptr;
        Env.CalibrationHost = nullptr;
        Env.CalibrationHostDetach = nullptr;
        Env.RootSelectionExplorer = nullptr;
        UninstallGeneDupsExplorerLink();
      }
    } timeTreeHooksReset{timeTreeEnv};
    TQtResultWindows resultWindows;
    TRemoteJobService remoteJobs;
    InstallTreeInputFormFactory();
    InstallAlignExplorerWebImport();
    // ClustalW runs in the alignment explorer show their progress window, with its Cancel.
    InstallClustalWProgressDialog();

    TLongLivedDialogs dialogs;
    std::unique_ptr<TOrvaForm> window;
    std::unique_ptr<TMutationTools> mutationTools;
    try {
      TFormLifecycle lifecycle;
      lifecycle.Parameters = parameters;
      lifecycle.SingleInstance = hooks.SingleInstance;
      lifecycle.StartPageThreads = hooks.StartPageThreads;
      lifecycle.CommandHost = &analysisRoad->Host();
      window = std::make_unique<TOrvaForm>(nullptr, &lifecycle);
      if (window->StartHandedOver()) {
        window.reset();
        restoreDialogs();
        return 0;
      }
      window->AlignmentSessionTest =
          hooks.AlignmentSessionTest ? hooks.AlignmentSessionTest : AlignmentSessionRoundTrip;
      if (hooks.ExamplesDir) window->ExamplesDir = hooks.ExamplesDir;
      if (hooks.RunOpenDialog) window->RunOpenDialog = hooks.RunOpenDialog;
      mutationTools = std::make_unique<TMutationTools>(window.get());
      const QStringList families = hooks.FontFamilies ? hooks.FontFamilies() : QFontDatabase::families();
      dialogs.Make(families);
      std::vector<QWidget*> forms{window.get()};
      forms.insert(forms.end(), dialogs.Forms.begin(), dialogs.Forms.end());
      ApplyApplicationFonts(families, forms);

      auto proto = std::make_unique<TProtoDataTypeDlg>();
      window->AskPrototypeDataType = [dlg = proto.get()] {
        return dlg->exec() == QDialog::Accepted ? dlg->DataTypeIndex() : -1;
      };
      window->show();
      rc = hooks.RunLoop ? hooks.RunLoop(*window) : app.exec();
      if (window->ExitRequested()) rc = window->RequestedExitCode();
      window->AskPrototypeDataType = [] { return -1; };
    } catch (const std::exception& e) {
      MessageDlg(std::string(kErrorPrefix) + e.what(), mtError, {mbOK});
      rc = 1;
    }
    mutationTools.reset();
    dialogs.Free();
    window.reset();
    delete HelpBrowser();  // pages go before the browser profile
  }
  restoreDialogs();
  return rc;
}

int OrvaMain(int argc, char** argv) {
  ChoosePlatform();
  // The "local" scheme is registered before the application exists, as the runtime requires.
  PrepareBrowserRuntime(argv[0]);
  TOrvaApplication app(argc, argv);
  // A signal that ends the program leaves neither the run's folder (a copy of the user's data)
  // nor a child program behind.
  CleanUpOnEndSignals();
  std::vector<std::string> parameters;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) parameters.push_back(ToStdString(args[i]));
  const int rc = RunOrva(app, parameters);
  // A quit during a run of an external program leaves no child behind; the pages go before the
  // application releases the browser profile.
  EndChildProcesses();
  DeleteBrowserPages();
  return rc;
}

}  // namespace orva
