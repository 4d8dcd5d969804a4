// The workbench program: installs the windows' side of the seams (main-thread posting, message
// boxes, progress windows) and opens the main window.
#include <QApplication>
#include <cstdlib>
#include <cstring>

#include "dispatch/MResultWriters.h"
#include "ui/core/MOrvaLook.h"
#include "ui/core/MQtHtmlToText.h"
#include "ui/core/MQtMainThread.h"
#include "ui/core/MQtUserDialogs.h"
#include "ui/core/MRuntimeProgressDlg.h"
#include "ui/main/TOrvaForm.h"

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

}  // namespace

int main(int argc, char** argv) {
  ChoosePlatform();
  QApplication app(argc, argv);
  orva::ApplyOrvaLook(app);
  orva::TQtMainThread mainThread;
  orva::TQtUserDialogs dialogs;
  orva::InstallQtProgressWindows();
  orva::InstallQtHtmlToText();
  orva::InstallResultWriters();

  orva::TOrvaForm window;
  window.show();
  return app.exec();
}
