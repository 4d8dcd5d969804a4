#include "ui/core/MApplicationTeardown.h"

#include <QEvent>
#include <QPointer>
#include <QObject>
#include <QWidget>
#include <cstdio>
#include <vector>

#include "core/MExitSteps.h"

namespace orva {

void DeleteBrowserPages() {
  if (QCoreApplication::instance() == nullptr) return;
  // Queued deletions first (a closed window's page among them), then the pages left; a page may
  // own another, so each is deleted only while it still exists. By class name: this library does
  // not link the browser.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::vector<QPointer<QObject>> pages;
  for (QWidget* w : QApplication::topLevelWidgets())
    for (QObject* o : w->findChildren<QObject*>())
      if (o->inherits("QWebEnginePage")) pages.emplace_back(o);
  for (const QPointer<QObject>& page : pages) delete page.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ReleaseApplication(std::unique_ptr<QApplication>& app) {
  if (!app) return;
  DeleteBrowserPages();
  app.reset();
}

void EnsureApplicationWithExitStep(const char* name) {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char programName[64] = {};
  std::snprintf(programName, sizeof programName, "%s", name);
  static char* argv[] = {programName, nullptr};
  static std::unique_ptr<QApplication> app;
  app = std::make_unique<QApplication>(argc, argv);
  AddExitStep([] { ReleaseApplication(app); });
}

}  // namespace orva
