#pragma once
// The page class of every browser control: it maps the runtime's events once, to the handlers of
// the window that owns it. A page asking for a new window gets one from CreateWindowHook (a new
// tab); file inputs are answered by FileChooser; certificate errors are never overridden.

#include <QWebEnginePage>
#include <functional>

namespace orva {

class TOrvaWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  explicit TOrvaWebPage(QObject* parent = nullptr);

  // The window's file dialog for a file input: Multiple is the page's mode, Accepted its filters.
  std::function<QStringList(bool multiple, const QStringList& oldFiles, const QStringList& accepted)> FileChooser;
  // A page for a window the page opens (nullptr refuses it).
  std::function<QWebEnginePage*()> CreateWindowHook;

 signals:
  // A main-frame load ended: Ok, the runtime's error code (0 when Ok) and text, the address.
  void LoadEnded(bool ok, int errorCode, const QString& errorText, const QUrl& url);

 protected:
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
};

}  // namespace orva
