// The caption browsers of the program: a Chromium view in the caption panel and citation-mode
// browser windows, made only once the browser runtime was prepared before the application.
#include "ui/treeexplorer/TCaptionBrowser.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include "core/IBrowserWindows.h"
#include "ui/results/MBrowserRuntime.h"
#include "ui/results/TChromiumBrowser.h"
#include "ui/results/TOrvaWebPage.h"

namespace orva {

namespace {

// Looking up an unregistered scheme gives a default one with another name, so equal names mean
// that the local scheme was registered.
bool BrowserRuntimeReady() {
  return QWebEngineUrlScheme::schemeByName(QByteArray(kLocalScheme)).name() == QByteArray(kLocalScheme);
}

class TChromiumCaptionBrowser final : public TCaptionBrowser {
 public:
  explicit TChromiumCaptionBrowser(QWidget* parent) : TCaptionBrowser(parent) {
    setObjectName("CaptionBrowser");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FView = new QWebEngineView(this);
    // The view is the page's parent, so the page is destroyed with it.
    FView->setPage(new TOrvaWebPage(FView));
    layout->addWidget(FView);
  }
  ~TChromiumCaptionBrowser() override { ForgetLocalHtml(FUrl); }

  void LoadHtml(const std::string& html) override {
    // The new text is kept and loading before the old URL is forgotten, so the page on display
    // does not lose its text first. On the first call the old URL is empty.
    const QUrl old = FUrl;
    FUrl = KeepLocalHtml(html);
    FView->load(FUrl);
    ForgetLocalHtml(old);
  }

  // Works asynchronously: the script's callback starts the copy, then either a clipboard change or
  // the timer ends the wait. If the view is destroyed before that, done is not called.
  void SelectAllAndCopy(std::function<void()> done) override {
    QClipboard* clipboard = QApplication::clipboard();
    // Shared by the copies of finish, so that the signal and the timer together run done once.
    auto finished = std::make_shared<bool>(false);
    auto finish = [finished, done = std::move(done)] {
      if (*finished) return;
      *finished = true;
      if (done) done();
    };
    // The whole main frame selected by the page itself (Select All acts on a focused frame only),
    // then the page's Copy; where the page's Copy reaches no clipboard (no focus, no display) the
    // selected text is put there.
    QPointer<QWebEngineView> view(FView);
    FView->page()->runJavaScript(
        QStringLiteral("window.getSelection().selectAllChildren(document.body); window.getSelection().toString();"),
        QWebEngineScript::ApplicationWorld, [view, clipboard, finish, finished](const QVariant& selected) {
          if (!view) return;
          // Owns both the connection and the timer's context; deleting it, or the view that is its
          // parent, cancels whichever is still pending.
          auto* guard = new QObject(view);
          // Connected before Copy is triggered, so that the change it causes is not missed.
          QObject::connect(clipboard, &QClipboard::dataChanged, guard, [finish, guard] {
            finish();
            guard->deleteLater();
          });
          QTimer::singleShot(500, guard, [clipboard, finish, finished, guard, text = selected.toString()] {
            // Setting the text can itself raise dataChanged and run finish; the flag makes the
            // call below harmless then, and that call still ends the wait if no signal came.
            if (!*finished) clipboard->setText(text);
            finish();
            guard->deleteLater();
          });
          view->page()->triggerAction(QWebEnginePage::SelectAll);
          view->page()->triggerAction(QWebEnginePage::Copy);
        });
  }

  // Printing goes on after this returns, so the printer must live until done runs. The guard
  // limits the connection to this one job and is removed by deleteLater because its own handler is
  // still running.
  void PrintPage(QPrinter& printer, std::function<void(bool)> done) override {
    auto* guard = new QObject(this);
    connect(FView, &QWebEngineView::printFinished, guard, [done, guard](bool ok) {
      guard->deleteLater();
      if (done) done(ok);
    });
    FView->print(&printer);
  }

  // The web view can hand keyboard focus to an inner widget set as its focus proxy, so both are
  // asked.
  bool BrowserHasFocus() const override { return FView->hasFocus() || (FView->focusProxy() && FView->focusProxy()->hasFocus()); }

 private:
  QWebEngineView* FView = nullptr;
  QUrl FUrl;
};

// A function-local static is built on first use, so a factory can be installed at any point of
// program start.
TCaptionBrowserFactory& BrowserFactory() {
  static TCaptionBrowserFactory factory;
  return factory;
}

TCaptionWindowFactory& WindowFactory() {
  static TCaptionWindowFactory factory;
  return factory;
}

}  // namespace

void SetCaptionBrowserFactory(TCaptionBrowserFactory factory) { BrowserFactory() = std::move(factory); }
void SetCaptionWindowFactory(TCaptionWindowFactory factory) { WindowFactory() = std::move(factory); }

// An installed factory is used without checking the runtime. Otherwise the result is null when the
// runtime was not prepared, and callers must expect that.
TCaptionBrowser* NewCaptionBrowser(QWidget* parent) {
  if (BrowserFactory()) return BrowserFactory()(parent);
  return BrowserRuntimeReady() ? new TChromiumCaptionBrowser(parent) : nullptr;
}

TCaptionWindowRef NewCaptionWindow(QWidget* owner) {
  if (WindowFactory()) return WindowFactory()(owner);
  if (!BrowserRuntimeReady()) return {};
  TChromiumBrowser* b = CreateNewChromiumBrowserWithOwner(bmCitation, owner, true);
  // One object fills both fields, as the widget and as the browser interface.
  return {b, b};
}

}  // namespace orva
