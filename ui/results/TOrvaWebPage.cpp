/*
 * Turns the browser engine's loading events into one LoadEnded signal and passes file inputs and
 * new-window requests to the hooks its owner sets.
 */
#include "ui/results/TOrvaWebPage.h"

#include <QWebEngineLoadingInfo>

#include "ui/results/MBrowserRuntime.h"

namespace orva {

TOrvaWebPage::TOrvaWebPage(QObject* parent) : QWebEnginePage(BrowserProfile(), parent) {
  connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
      case QWebEngineLoadingInfo::LoadSucceededStatus:
        emit LoadEnded(true, 0, QString(), info.url());
        break;
      case QWebEngineLoadingInfo::LoadFailedStatus:
      case QWebEngineLoadingInfo::LoadStoppedStatus:
        // A stopped load is the runtime's "aborted" (-3).
        emit LoadEnded(false, info.status() == QWebEngineLoadingInfo::LoadStoppedStatus ? -3 : info.errorCode(),
                       info.errorString(), info.url());
        break;
      // A started load falls here and emits nothing, so LoadEnded comes only with an outcome.
      default:
        break;
    }
  });
}

QStringList TOrvaWebPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                      const QStringList& acceptedMimeTypes) {
  // An empty list tells the engine that nothing was chosen, so without a chooser the file input
  // acts as if cancelled.
  if (!FileChooser) return {};
  return FileChooser(mode == FileSelectOpenMultiple, oldFiles, acceptedMimeTypes);
}

QWebEnginePage* TOrvaWebPage::createWindow(WebWindowType) { return CreateWindowHook ? CreateWindowHook() : nullptr; }

}  // namespace orva
