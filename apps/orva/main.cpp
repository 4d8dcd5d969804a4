// The workbench program. Its main window is not built yet: it installs the windows' side of the
// seams (main-thread posting, message boxes, progress windows, browser windows and the option
// dialog), unpacks the help and option pages, and opens an empty window titled with the program's
// name.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <memory>

#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MPageArchives.h"
#include "dispatch/MResultWriters.h"
#include "ui/core/MQtHtmlToText.h"
#include "ui/core/MQtMainThread.h"
#include "ui/core/MQtUserDialogs.h"
#include "ui/core/MRuntimeProgressDlg.h"
#include "ui/results/MBrowserRuntime.h"
#include "ui/results/MQtBrowserWindows.h"
#include "ui/results/TChromiumBrowser.h"
#include "ui/results/THtmlOptionsDialog.h"

// Under AddressSanitizer: Chromium frees some of its objects through a base of another size.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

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
  orva::PrepareBrowserRuntime(argv[0]);
  QApplication app(argc, argv);
  orva::TQtMainThread mainThread;
  orva::TQtUserDialogs dialogs;
  orva::InstallQtProgressWindows();
  orva::InstallQtHtmlToText();
  orva::InstallResultWriters();
  orva::TQtBrowserWindows browsers;
  dialogs.OnHelp = [](int helpContext) { orva::BrowserWindows().ShowHelpContext(helpContext); };
  auto optionsDialog = std::make_unique<orva::THtmlOptionsDialog>();
  orva::SetHtmlOptionsDialog(optionsDialog.get());

  StartPageArchiveThread<orva::TCheckHelpFilesThread>("Oh no! Failed to initialize the help system: ");
  StartPageArchiveThread<orva::TWebDialogFilesThread>("Oh no! Failed to initialize files for web options dialogs: ");

  QMainWindow window;
  window.setWindowTitle("ORVA");
  window.setProperty("helpContext", 6000);
  auto* label = new QLabel("ORVA", &window);
  label->setAlignment(Qt::AlignCenter);
  window.setCentralWidget(label);
  window.resize(640, 400);
  window.show();
  const int rc = app.exec();
  orva::SetHtmlOptionsDialog(nullptr);
  optionsDialog.reset();
  delete orva::HelpBrowser();  // pages go before the browser profile
  return rc;
}
