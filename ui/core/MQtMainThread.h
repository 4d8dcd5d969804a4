#pragma once
// The Qt side of main-thread posting: wakes the GUI thread's event loop, which then runs the
// queue of synchronised calls (core/IMainThread.h). Create it on the GUI thread after the
// application object; it installs itself and uninstalls when destroyed.

#include <QObject>
#include <atomic>

#include "core/IMainThread.h"

namespace orva {

class TQtMainThread : public QObject, public IMainThreadWakeup {
  Q_OBJECT
 public:
  explicit TQtMainThread(QObject* parent = nullptr);
  ~TQtMainThread() override;
  void WakeMainThread() override;

 private:
  std::atomic<bool> FWakePending{false};
};

}  // namespace orva
