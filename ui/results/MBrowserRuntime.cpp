#include "ui/results/MBrowserRuntime.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <cstdlib>
#include <mutex>

#include "subprocess/MRenderProcessHandler.h"

namespace orva {

namespace {

class TLocalSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  QUrl Keep(const std::string& html) {
    const QString key = QStringLiteral("result-%1.html").arg(++FNext);
    FPages.insert(key, QByteArray(html.data(), static_cast<qsizetype>(html.size())));
    QUrl url;
    url.setScheme(QString::fromLatin1(kLocalScheme));
    url.setPath(key);
    return url;
  }
  void Forget(const QUrl& url) { FPages.remove(url.path()); }

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const auto it = FPages.constFind(job->requestUrl().path());
    if (it == FPages.constEnd()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(*it);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
  }

 private:
  QHash<QString, QByteArray> FPages;
  quint64 FNext = 0;
};

TLocalSchemeHandler* gLocal = nullptr;
QString gCachePath;

// A result page is laid out once, when its text has been read: laid out while it streams in, a
// large table is laid out again for every frame, which grows with the square of its rows. The
// sheet is adopted, so the page's own DOM and text stay as they are. Isolated world, main frame.
constexpr const char* kHoldLayoutSource = R"JS((function() {
  if (location.protocol !== "local:" || !document.adoptedStyleSheets) return;
  var sheet = new CSSStyleSheet();
  sheet.replaceSync("html { display: none !important; }");
  document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
  function release() {
    document.adoptedStyleSheets = document.adoptedStyleSheets.filter(function(s) { return s !== sheet; });
  }
  document.addEventListener("DOMContentLoaded", release, {once: true});
  window.addEventListener("load", release, {once: true});
})();)JS";

void InsertHoldLayoutScript(QWebEngineProfile* profile) {
  QWebEngineScript script;
  script.setName(QStringLiteral("orva/hold-layout"));
  script.setSourceCode(QString::fromUtf8(kHoldLayoutSource));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setRunsOnSubFrames(false);
  profile->scripts()->insert(script);
}

}  // namespace

void AddProxyAutoDetectSwitch() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.contains("--proxy-auto-detect")) return;
  if (!flags.isEmpty()) flags += ' ';
  flags += "--proxy-auto-detect";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void PrepareBrowserRuntime(const std::string& executablePath) {
  static std::once_flag once;
  std::call_once(once, [&] {
    QWebEngineUrlScheme scheme(kLocalScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
  });
  const QFileInfo exe(QString::fromStdString(executablePath));
  const QString renderer = exe.absolutePath() + "/" + QString::fromLatin1(kBrowserProcessName);
  // An explicit setting (a developer's, a test's) wins over the program beside the executable.
  if (qEnvironmentVariableIsEmpty("QTWEBENGINEPROCESS_PATH") && QFileInfo(renderer).isExecutable())
    qputenv("QTWEBENGINEPROCESS_PATH", renderer.toLocal8Bit());
  // The options dialogs and result pages are web pages: without this the runtime hides their
  // controls from screen readers on Linux (it reads it once, before the engine starts; a user's
  // own setting stays).
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
    qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
  AddProxyAutoDetectSwitch();
}

void SetBrowserCachePath(const std::string& folder) {
  gCachePath = QString::fromStdString(folder);
  if (gLocal != nullptr) QWebEngineProfile::defaultProfile()->setCachePath(gCachePath);
}

QWebEngineProfile* BrowserProfile() {
  QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
  if (gLocal == nullptr) {
    if (!gCachePath.isEmpty()) profile->setCachePath(gCachePath);
    gLocal = new TLocalSchemeHandler(profile);
    profile->installUrlSchemeHandler(kLocalScheme, gLocal);
    TCustomRenderProcessHandler::OnWebKitInitialized(profile);
    InsertHoldLayoutScript(profile);
  }
  return profile;
}

QUrl KeepLocalHtml(const std::string& html) {
  BrowserProfile();
  return gLocal->Keep(html);
}

void ForgetLocalHtml(const QUrl& url) {
  if (gLocal != nullptr && url.scheme() == QLatin1String(kLocalScheme)) gLocal->Forget(url);
}

}  // namespace orva
