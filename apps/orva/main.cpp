// The workbench program. Its main window is not built yet: it installs the windows' side of the
// seams (main-thread posting, message boxes, progress windows) and opens an empty window titled
// with the program's name.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "dispatch/MResultWriters.h"
#include "ui/core/MQtHtmlToText.h"
#include "ui/core/MQtMainThread.h"
#include "ui/core/MQtUserDialogs.h"
#include "ui/core/MRuntimeProgressDlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  orva::TQtMainThread mainThread;
  orva::TQtUserDialogs dialogs;
  orva::InstallQtProgressWindows();
  orva::InstallQtHtmlToText();
  orva::InstallResultWriters();

  QMainWindow window;
  window.setWindowTitle("ORVA");
  auto* label = new QLabel("ORVA", &window);
  label->setAlignment(Qt::AlignCenter);
  window.setCentralWidget(label);
  window.resize(640, 400);
  window.show();
  return app.exec();
}
