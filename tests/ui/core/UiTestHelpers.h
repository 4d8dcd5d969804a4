#pragma once
// Helpers of the window tests: running the event loop until something happened, answering the
// next modal box, and saving screenshots under the build folder for a person to look at.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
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

// Puts Target into the dialog as the chosen file; true when the dialog now holds it. A dialog
// whose name field has the focus ignores selectFile and keeps the name it proposed (when the window
// is activated before the answer comes, which a loaded machine makes likely), so the name is then
// typed into the field as a user would.
inline bool PutFileName(QFileDialog* dialog, const QString& target) {
  const auto holdsTarget = [&] {
    return QFileInfo(dialog->selectedFiles().value(0)).absoluteFilePath() == QFileInfo(target).absoluteFilePath();
  };
  dialog->selectFile(target);
  if (!holdsTarget())
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(target);
  return holdsTarget();
}

// Answers Dialog with Target once it is shown: Check sees it first. The dialog is accepted only
// once it holds Target (see PutFileName). A question it asks on
// accepting (a file that would be replaced), or a dialog that will not take the name within ten
// seconds, fails the case and cancels the dialog, rather than leaving the case waiting inside a
// modal loop nobody ends.
inline void AnswerFileDialog(QFileDialog* dialog, const QString& target,
                             std::function<void(QFileDialog*)> check = {}) {
  auto* poll = new QTimer(dialog);
  auto shownTicks = std::make_shared<int>(0);
  const auto giveUp = [=](const std::string& why) {
    ADD_FAILURE() << why;
    dialog->reject();
    poll->deleteLater();
  };
  QObject::connect(poll, &QTimer::timeout, dialog, [=] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      const std::string text = box->text().toStdString();
      box->reject();
      giveUp("the file dialog asked: " + text);
      return;
    }
    if (!dialog->isVisible()) return;
    if (*shownTicks == 0 && check) check(dialog);
    if (++*shownTicks > 500) {
      giveUp("the file dialog did not take " + target.toStdString());
      return;
    }
    if (!PutFileName(dialog, target)) return;
    QMetaObject::invokeMethod(dialog, "accept");
    if (!dialog->isVisible()) poll->deleteLater();
  });
  poll->start(20);
}

// Answers the next file dialog shown modally with Target (see AnswerFileDialog).
inline void AnswerNextFileDialog(const std::string& target) {
  const QString file = QString::fromStdString(target);
  OnNextModal<QFileDialog>([file](QFileDialog* d) { AnswerFileDialog(d, file); });
}

}  // namespace orva::testing
