#pragma once
// Loading fixture pages and waiting for replies in the browser tests.

#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <memory>
#include <optional>
#include <string>

#include "core/MProcessMessage.h"
#include "subprocess/MRenderProcessHandler.h"
#include "tests/ui/core/UiTestHelpers.h"

namespace orva::testing {

inline QString FixturePage(const char* name) { return QString(ORVA_TEST_DATA_DIR) + "/pages/" + name; }

inline bool LoadAndWait(QWebEnginePage& page, const QUrl& url) {
  bool done = false, ok = false;
  auto c = QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool r) {
    done = true;
    ok = r;
  });
  page.load(url);
  const bool finished = RunEventsUntil([&] { return done; });
  QObject::disconnect(c);
  return finished && ok;
}

inline QVariant RunScript(QWebEnginePage& page, const QString& script) {
  // Shared, so that a reply arriving after the wait has given up writes into live memory.
  auto result = std::make_shared<std::optional<QVariant>>();
  page.runJavaScript(script, [result](const QVariant& v) { *result = v; });
  RunEventsUntil([&] { return result->has_value(); });
  return result->value_or(QVariant());
}

// The reply to Request on Page, or nullopt when none came (or the request was refused).
inline std::optional<TProcessMessage> Ask(QWebEnginePage& page, const std::string& request, int waitMs = 10000) {
  std::optional<TProcessMessage> reply;
  QObject context;
  if (!SendProcessMessage(&page, request, &context, [&](const TProcessMessage& m) { reply = m; })) return std::nullopt;
  RunEventsUntil([&] { return reply.has_value(); }, waitMs);
  return reply;
}

// A screenshot once the page's compositor has drawn (a grab right after the load shows nothing).
inline void SavePageScreenshot(QWidget* w, const QString& name) {
  RunEventsUntil([] { return false; }, 700);
  SaveScreenshot(w, name);
}

}  // namespace orva::testing
