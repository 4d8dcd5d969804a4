#include "subprocess/MRenderProcessHandler.h"

#include <QMetaObject>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "subprocess/MPageRequests.h"

namespace orva {

namespace {

constexpr const char* kRenderErrorPrefix = "RENDER_PROCESS_ERROR: ";

TProcessMessage ErrorReply(const TPageRequest& request, const std::string& reason) {
  TProcessMessage m(request.ReplyName);
  m.SetSize(static_cast<size_t>(request.ArgCount));
  m.SetString(0, kRenderErrorPrefix + reason);
  return m;
}

void InsertScript(QWebEngineProfile* profile, const QString& name, const char* source) {
  QWebEngineScriptCollection* scripts = profile->scripts();
  for (const QWebEngineScript& s : scripts->find(name)) scripts->remove(s);
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(QString::fromUtf8(source));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  scripts->insert(script);
}

}  // namespace

const char* TMyHandler::ExtensionSource() {
  return R"JS((function() {
  if (typeof cef === "undefined") { window.cef = {}; }
  if (!cef.test) { cef.test = {}; }
  var calls = 0;
  // The native side: every function of the extension answers the same text.
  function native() { ++calls; return "TMyHandler"; }
  Object.defineProperty(cef.test, "native_calls", { get: function() { return calls; }, configurable: true });
  Object.defineProperty(cef.test, "test_param", {
    get: function() { return native("GetTestParam"); },
    set: function(b) { if (b) native("SetTestParam", b); },
    configurable: true
  });
  cef.test.test_object = function() { return native("GetTestObject"); };
})();)JS";
}

const char* TCustomRenderProcessHandler::ContextCreatedSource() { return "var myval = \"a test string\";"; }

void TCustomRenderProcessHandler::OnWebKitInitialized(QWebEngineProfile* profile) {
  InsertScript(profile, QStringLiteral("example/v8"), TMyHandler::ExtensionSource());
  InsertScript(profile, QStringLiteral("myval"), ContextCreatedSource());
}

TProcessMessage ReplyFromVisitorResult(const TPageRequest& request, const QVariant& result) {
  if (result.typeId() != QMetaType::QVariantList) return ErrorReply(request, "the page could not be read");
  const QVariantList args = result.toList();
  if (args.size() != request.ArgCount) return ErrorReply(request, "the page gave no values");
  TProcessMessage m(request.ReplyName);
  m.SetSize(static_cast<size_t>(request.ArgCount));
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QVariant& v = args[i];
    if (v.typeId() == QMetaType::QString) {
      m.SetString(static_cast<size_t>(i), v.toString().toStdString());
    } else if (v.typeId() == QMetaType::QVariantMap) {
      const QVariant n = v.toMap().value(QStringLiteral("i"));
      if (n.isValid()) m.SetInt(static_cast<size_t>(i), static_cast<std::int64_t>(n.toDouble()));
    }
  }
  return m;
}

bool TCustomRenderProcessHandler::OnProcessMessageReceived(QWebEnginePage* page, const TProcessMessage& message,
                                                           QObject* context, TReplyTarget target) {
  const TPageRequest* request = FindPageRequest(message.Name());
  if (request == nullptr) return false;
  QPointer<QObject> receiver(context);
  // Exactly one reply per recognised request: whatever the visit gives, and the error reply when
  // it cannot start.
  auto deliver = [receiver, target](const TProcessMessage& reply) {
    if (!receiver || !target) return;
    QMetaObject::invokeMethod(
        receiver.data(),
        [receiver, target, reply] {
          if (receiver) target(reply);
        },
        Qt::QueuedConnection);
  };
  if (page == nullptr) {
    deliver(ErrorReply(*request, "no page to read"));
    return true;
  }
  page->runJavaScript(QString::fromStdString(BuildVisitorScript(*request)), QWebEngineScript::ApplicationWorld,
                      [request, deliver](const QVariant& result) { deliver(ReplyFromVisitorResult(*request, result)); });
  return true;
}

bool SendProcessMessage(QWebEnginePage* page, const std::string& name, QObject* context, TReplyTarget target) {
  if (page == nullptr || page->renderProcessPid() <= 0) return false;
  return TCustomRenderProcessHandler::OnProcessMessageReceived(page, TProcessMessage(name), context, std::move(target));
}

}  // namespace orva
