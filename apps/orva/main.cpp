// The workbench program: installs the windows' side of the seams (main-thread posting, message
// boxes, progress windows, browser windows and the option dialog) and the road from a request to
// its command processor, unpacks the help and option pages, and opens the main window.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MPageArchives.h"
#include "ui/alignment/MAlignWebImport.h"
#include "ui/core/MOrvaLook.h"
#include "ui/core/MPleaseWait.h"
#include "ui/core/MQtClipboard.h"
#include "ui/core/MQtHtmlToText.h"
#include "ui/core/MQtMainThread.h"
#include "ui/core/MQtUserDialogs.h"
#include "ui/core/MRuntimeProgressDlg.h"
#include "ui/dispatch/MAnalysisRoad.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/main/TOrvaForm.h"
#include "ui/results/MBrowserRuntime.h"
#include "ui/results/MQtBrowserWindows.h"
#include "ui/results/TChromiumBrowser.h"
#include "ui/results/THtmlOptionsDialog.h"
#include "ui/tools/TMutationExplorerForm.h"
#include "ui/treeexplorer/MTreeInputFactory.h"

// Under AddressSanitizer: Chromium frees some of its objects through a base of another size.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// The self-drawn drop-downs are top-level windows placed at screen points, which Wayland does not
// allow; under a Wayland session the program runs through XWayland unless the user chose a
// platform.
void ChoosePlatform() {
  if (std::getenv("QT_QPA_PLATFORM")) return;
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool wayland = (session && std::strcmp(session, "wayland") == 0) || std::getenv("WAYLAND_DISPLAY");
  if (wayland) setenv("QT_QPA_PLATFORM", "xcb", 0);
}

// Starts one unpacking thread; its handler reports a failure and frees it.
template <class TThread>
void StartPageArchiveThread(const char* failurePrefix) {
  auto* thread = new TThread;
  thread->OnTerminate = [failurePrefix](orva::TORVAThread& t) {
    auto& self = static_cast<TThread&>(t);
    if (!self.IsSuccess) orva::MessageDlg(failurePrefix + self.ErrorMessage, orva::mtError, {orva::mbOK});
    delete &self;
  };
  thread->Start();
}

}  // namespace

int main(int argc, char** argv) {
  ChoosePlatform();
  orva::PrepareBrowserRuntime(argv[0]);
  QApplication app(argc, argv);
  orva::ApplyOrvaLook(app);
  orva::TQtMainThread mainThread;
  orva::TQtUserDialogs dialogs;
  orva::InstallQtProgressWindows();
  orva::InstallPleaseWaitWindows();
  orva::TQtClipboard clipboard;
  orva::InstallQtHtmlToText();
  orva::TQtBrowserWindows browsers;
  dialogs.OnHelp = [](int helpContext) { orva::BrowserWindows().ShowHelpContext(helpContext); };
  auto optionsDialog = std::make_unique<orva::THtmlOptionsDialog>();
  orva::SetHtmlOptionsDialog(optionsDialog.get());
  const auto analysisRoad = orva::InstallAnalysisRoad();
  orva::TQtResultWindows resultWindows;
  orva::InstallTreeInputFormFactory();
  orva::InstallAlignExplorerWebImport();

  StartPageArchiveThread<orva::TCheckHelpFilesThread>("Oh no! Failed to initialize the help system: ");
  StartPageArchiveThread<orva::TWebDialogFilesThread>("Oh no! Failed to initialize files for web options dialogs: ");

  orva::TOrvaForm window;
  orva::TMutationTools mutationTools(&window);
  window.show();
  const int rc = app.exec();
  orva::SetHtmlOptionsDialog(nullptr);
  optionsDialog.reset();
  delete orva::HelpBrowser();  // pages go before the browser profile
  return rc;
}
