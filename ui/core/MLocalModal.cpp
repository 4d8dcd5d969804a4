/*
 * Lets a caller wait for a window in a nested event loop while the rest of the program keeps
 * handling events. The waiting call keeps its TRun on its own stack and lists it by window in
 * Runs(), where FinishLocalModal finds it. Finishing, closing or hiding, and destruction of the
 * window each store a result and then leave the loop.
 */
#include "ui/core/MLocalModal.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <map>

namespace orva {
namespace {

struct TRun {
  QEventLoop Loop;
  int Result = 0;
};

std::map<const QWidget*, TRun*>& Runs() {
  static std::map<const QWidget*, TRun*> runs;
  return runs;
}

// Ends the run when the window closes or hides before its code finished it.
class TCloseWatcher final : public QObject {
 public:
  TCloseWatcher(TRun& run, int cancelResult) : FRun(run), FCancel(cancelResult) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // exit() makes isRunning() false, so a window that hides itself right after FinishLocalModal
    // keeps the result given there.
    if ((event->type() == QEvent::Close || event->type() == QEvent::Hide) && FRun.Loop.isRunning()) {
      FRun.Result = FCancel;
      FRun.Loop.exit();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TRun& FRun;
  int FCancel;
};

}  // namespace

int ExecLocalModal(QWidget* window, int cancelResult) {
  // A second wait on the same window would replace the outer call's entry, so it gets the cancel
  // result at once.
  if (!window || Runs().count(window)) return cancelResult;
  TRun run;
  run.Result = cancelResult;
  TCloseWatcher watcher(run, cancelResult);
  // Becomes null if the window is deleted during the wait; the cleanup on it is then skipped.
  QPointer<QWidget> guard(window);
  Runs()[window] = &run;
  window->setWindowModality(Qt::WindowModal);
  window->installEventFilter(&watcher);
  window->show();
  window->raise();
  window->activateWindow();
  QObject::connect(window, &QObject::destroyed, &run.Loop, [&run, cancelResult] {
    run.Result = cancelResult;
    run.Loop.exit();
  });
  run.Loop.exec();
  Runs().erase(window);
  if (guard) {
    guard->removeEventFilter(&watcher);
    guard->setWindowModality(Qt::NonModal);
  }
  return run.Result;
}

void FinishLocalModal(QWidget* window, int result) {
  const auto it = Runs().find(window);
  if (it == Runs().end()) return;
  it->second->Result = result;
  it->second->Loop.exit();
}

bool IsLocalModalRunning(const QWidget* window) { return Runs().count(window) != 0; }

}  // namespace orva
