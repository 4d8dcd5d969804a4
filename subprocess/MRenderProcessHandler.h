#pragma once
// The renderer side of the page-request protocol. Qt WebEngine keeps its renderer closed to
// native code, so the handler lives in the main program and reads a page through script run in
// the page's main frame, in an isolated world that page script cannot reach. A reply is delivered,
// queued, to the target given with its request, so replies that finish out of order still reach
// the window that asked.

#include <QPointer>
#include <functional>
#include <string>

#include "core/MProcessMessage.h"

class QObject;
class QVariant;
class QWebEnginePage;
class QWebEngineProfile;

namespace orva {

struct TPageRequest;

using TReplyTarget = std::function<void(const TProcessMessage&)>;

// The "example/v8" demonstration extension: cef.test.test_param and cef.test.test_object, whose
// native handler answers "TMyHandler" and counts its calls in cef.test.native_calls.
class TMyHandler {
 public:
  static const char* ExtensionSource();
};

class TCustomRenderProcessHandler {
 public:
  // The two scripts every frame's main world of Profile gets at document creation: the extension
  // (the page engine's start) and the global myval = "a test string" (each new script context).
  static void OnWebKitInitialized(QWebEngineProfile* profile);
  static const char* ContextCreatedSource();
  // A request from Page. A name of the request table (exactly, letter case counting) starts its
  // visit and returns true; the one reply then goes to Target unless Context is gone. Any other
  // name returns false and nothing is sent.
  static bool OnProcessMessageReceived(QWebEnginePage* page, const TProcessMessage& message, QObject* context,
                                       TReplyTarget target);
};

// Sends the request named Name to the renderer of Page: false when the page has no live render
// process (nothing is sent), else OnProcessMessageReceived's answer.
bool SendProcessMessage(QWebEnginePage* page, const std::string& name, QObject* context, TReplyTarget target);

// The reply built from a visitor script's result; a result that is not the script's list (the
// render process went away, the script could not run) is the error reply with the reason.
TProcessMessage ReplyFromVisitorResult(const TPageRequest& request, const QVariant& result);

}  // namespace orva
