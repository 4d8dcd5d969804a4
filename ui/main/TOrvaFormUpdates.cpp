// The main window's update check: one check 1.5 s after start and one per press of Updates, each
// on its own thread; the notice is shown by the completion handler in the main thread. Checks
// still running when the window goes are stopped and waited for, so no handler outlives it.

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "core/IMainThread.h"
#include "core/IUserDialogs.h"
#include "core/MNetworkSettings.h"
#include "ui/core/MQtStrings.h"
#include "ui/main/MUpdatesDlg.h"
#include "ui/main/TOrvaForm.h"

namespace orva {
namespace {

constexpr const char* kNoUpdates = "No updates are available at this time";
constexpr const char* kStartFailedPrefix = "Oh no! ORVA encountered an error when checking for updates: ";
constexpr const char* kDoneFailedPrefix = "Notice: ORVA tried checking for updates but encountered an error: ";
constexpr int kCheckUpdatesDelayMs = 1500;

}  // namespace

void TOrvaForm::InitUpdateCheck() {
  if (CheckUpdatesTimer) return;
  CheckUpdatesTimer = new QTimer(this);
  CheckUpdatesTimer->setObjectName("CheckUpdatesTimer");
  CheckUpdatesTimer->setSingleShot(true);
  CheckUpdatesTimer->setInterval(kCheckUpdatesDelayMs);
  connect(CheckUpdatesTimer, &QTimer::timeout, this, [this] { CheckUpdatesTimerTimer(); });
  CheckUpdatesTimer->start();
}

void TOrvaForm::CheckUpdatesTimerTimer() {
  // Once per run.
  if (CheckUpdatesTimer) CheckUpdatesTimer->stop();
  StartUpdateCheck(false);
}

void TOrvaForm::StartUpdateCheck(bool userAsked) {
  if (FUpdateChecksStopped) return;
  FUpdateUserAsked = userAsked;
  TUpdateThread* started = nullptr;
  try {
    // The settings are read here, in the main thread; an empty endpoint turns the check off.
    const TNetworkSettings settings = ReadNetworkSettings();
    if (settings.UpdateEndpoint.empty()) {
      if (FUpdateUserAsked) MessageDlg(kNoUpdates, mtInformation, {mbOK});
      FUpdateUserAsked = false;
      return;
    }
    auto thread = std::make_unique<TUpdateThread>(settings.UpdateEndpoint, settings.CaBundleFile);
    started = thread.get();
    thread->OnTerminate = [this](TORVAThread& t) {
      if (FUpdateChecksStopped) return;
      auto it = std::find_if(FUpdateThreads.begin(), FUpdateThreads.end(),
                             [&t](const std::unique_ptr<TUpdateThread>& p) { return p.get() == &t; });
      if (it == FUpdateThreads.end()) return;
      std::unique_ptr<TUpdateThread> done = std::move(*it);
      FUpdateThreads.erase(it);
      UpdateCheckDone(*done);
      // Freed after this handler has returned: the thread object still runs it.
      TUpdateThread* finished = done.release();
      QueueOnMainThread([finished] { delete finished; });
    };
    FUpdateThreads.push_back(std::move(thread));
    started->Start();
  } catch (const std::exception& e) {
    if (started)
      FUpdateThreads.erase(std::remove_if(FUpdateThreads.begin(), FUpdateThreads.end(),
                                          [started](const std::unique_ptr<TUpdateThread>& p) { return p.get() == started; }),
                           FUpdateThreads.end());
    MessageDlg(kStartFailedPrefix + std::string(e.what()), mtError, {mbOK});
  }
}

void TOrvaForm::UpdateCheckDone(TUpdateThread& thread) {
  try {
    if (thread.Ignore) {
      // Nothing, also when the user asked.
    } else if (thread.Parsed && (thread.HasUpdate || thread.HasNewVersion)) {
      TUpdatesDlg* dlg = GetUpdatesDlg();
      if (!dlg) {
        // A window made without the program's start keeps a notice of its own.
        dlg = new TUpdatesDlg(this);
        dlg->setWindowFlag(Qt::Window);
        SetUpdatesDlg(dlg);
      }
      dlg->HeaderLabel->setText(ToQString(UpdateNoticeHeader(thread)));
      dlg->Memo->clear();
      for (const std::string& line : UpdateNoticeLines(thread)) dlg->Memo->appendPlainText(ToQString(line));
      // The notice is read from its top.
      dlg->Memo->moveCursor(QTextCursor::Start);
      dlg->Memo->ensureCursorVisible();
      FUpdateUrl = thread.Url;
      dlg->Url = thread.Url;
      dlg->move(geometry().center() - dlg->rect().center());
      const int result = dlg->exec();
      if (result != QDialog::Accepted && dlg->IgnoreCheckBox->isChecked()) thread.IgnoreThisBuild();
    } else if (FUpdateUserAsked) {
      MessageDlg(kNoUpdates, mtInformation, {mbOK});
    }
  } catch (const std::exception& e) {
    MessageDlg(kDoneFailedPrefix + std::string(e.what()), mtError, {mbOK});
  }
  FUpdateUserAsked = false;
}

void TOrvaForm::StopUpdateChecks() {
  FUpdateChecksStopped = true;
  if (CheckUpdatesTimer) CheckUpdatesTimer->stop();
  for (const auto& t : FUpdateThreads) t->Terminate();
  // Each destructor waits for its thread; their queued handlers see the objects gone.
  FUpdateThreads.clear();
}

}  // namespace orva
