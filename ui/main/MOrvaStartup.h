#pragma once
// The program's start: the browser runtime's settings, the seams the windows install, the main
// window and the dialogs that live for the whole run, the application's fonts and the message
// loop under a guard. The program's main calls OrvaMain; tests call RunOrva with the application
// they made, and drive the window from its loop hook.

#include <QApplication>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "core/IFileDialogs.h"
#include "core/IUserDialogs.h"

class QWidget;

namespace orva {

class TOrvaForm;

// The runtime switches of the browser: its log (errors only), its language, and the debugging
// port only for a developer. Developer is the developer flag at the moment of the call.
QStringList BrowserRuntimeSwitches(const std::string& logFile, bool developer);

// Checks that the browser's second program lies beside the executable and applies the runtime
// settings; raises EOrvaError with the re-install message when the program is missing. The
// profile's cache folder is named for when the engine starts (it does not start here).
void InitBrowserRuntime();

// Name "Open Sans" when Families lists it, else empty; Forms get that name (when not empty),
// 9 points and #333333 for their text; the menus' font gets the name, 10 points, bold.
void ApplyApplicationFonts(const QStringList& families, const std::vector<QWidget*>& forms);

// Messages to standard error; every question takes its default answer (unattended self-tests).
class TStderrUserDialogs final : public IUserDialogs {
 public:
  TModalResult ShowMessageDialog(const TMessageRequest& request) override;
  TModalResult ShowMessageDialogWithCheckBox(const TMessageRequest& request, const std::string& checkBoxCaption,
                                             bool& checked) override;
  int ShowButtonQuestion(const TButtonQuestion& question) override;
};

struct TOrvaStartHooks {
  // The system's font families; empty: Qt's font database.
  std::function<QStringList()> FontFamilies;
  // Tests install their own dialogs and keep them.
  bool InstallDialogs = true;
  bool SingleInstance = true;
  bool StartPageThreads = true;
  // Runs the loop with the shown window; empty: the application's exec().
  std::function<int(TOrvaForm& window)> RunLoop;
  // The example folder the self-test reads; empty: the user's.
  std::function<std::string()> ExamplesDir;
  // The self-test's alignment step; empty: the alignment explorer's session save and reopen.
  std::function<void(const std::string& dataFile, const std::string& sessionFile)> AlignmentSessionTest;
  // The window's open dialog; empty: the window's own.
  std::function<bool(const TFileDialogRequest&, std::string&)> RunOpenDialog;
};

// The start with an existing application; Parameters are the command line without the
// program's name. Returns the exit status.
int RunOrva(QApplication& app, const std::vector<std::string>& parameters, const TOrvaStartHooks& hooks = {});

// The program's entry: the application (with its loop guard) and RunOrva.
int OrvaMain(int argc, char** argv);

}  // namespace orva
