#pragma once
// Helpers of the window tests: running the event loop until something happened, answering the
// next modal box, and saving screenshots under the build folder for a person to look at.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>

namespace orva::testing {

// The default timeout is generous: on a loaded CI machine a second of worker steps can take several.
// The default wait is long: on a machine running many tests at once a browser page can take tens
// of seconds to load, and the wait only runs out when something is wrong.
inline bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs = 90000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// Saves the widget's picture as <build>/screenshots/<name>.png; returns the path.
inline QString SaveScreenshot(QWidget* w, const QString& name) {
  const QString dir = QString(ORVA_BINARY_DIR) + "/screenshots";
  QDir().mkpath(dir);
  const QString path = dir + "/" + name + ".png";
  w->grab().save(path);
  return path;
}

// When a modal window of type T is up, calls act with it (which should close it).
template <typename T>
void OnNextModal(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start();
}

// When the next message box is up, calls inspect with it (which should close it).
inline void OnNextMessageBox(std::function<void(QMessageBox*)> inspect) { OnNextModal<QMessageBox>(std::move(inspect)); }

}  // namespace orva::testing
