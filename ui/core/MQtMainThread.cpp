#include "ui/core/MQtMainThread.h"

#include <QMetaObject>

namespace orva {

TQtMainThread::TQtMainThread(QObject* parent) : QObject(parent) { SetMainThread(this); }

TQtMainThread::~TQtMainThread() {
  SetMainThread(nullptr);
  RunMainThreadQueue();  // nobody may stay blocked on a call that will never run
}

void TQtMainThread::WakeMainThread() {
  // One wake-up in flight is enough: it runs everything queued by then, and clears the flag first
  // so that calls queued while it runs post the next one.
  if (FWakePending.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FWakePending = false;
        RunMainThreadQueue();
      },
      Qt::QueuedConnection);
}

}  // namespace orva
