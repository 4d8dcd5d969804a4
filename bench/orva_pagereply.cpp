// orva_pagereply PAGE REQUEST [--preset SCRIPTFILE]: loads the HTML file in an offscreen browser,
// runs the preset script in the page, sends the request through the page-request protocol and
// prints the reply: its name, then per argument the index, TAB, and the text or "(unset)", with
// "(integer)" after an integer. The runner's verb pagereply starts it.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "core/MProcessMessage.h"
#include "subprocess/MRenderProcessHandler.h"
#include "ui/results/MBrowserRuntime.h"
#include "ui/results/TOrvaWebPage.h"

extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--preset")) {
    std::fprintf(stderr, "usage: orva_pagereply PAGE REQUEST [--preset SCRIPTFILE]\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  orva::PrepareBrowserRuntime(argv[0]);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QString preset;
  if (argc == 5) {
    QFile f(QString::fromLocal8Bit(argv[4]));
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "Cannot read the preset script %s\n", argv[4]);
      return 1;
    }
    preset = QString::fromUtf8(f.readAll());
  }
  const QFileInfo page(QString::fromLocal8Bit(argv[1]));
  if (!page.isFile()) {
    std::fprintf(stderr, "No page %s\n", argv[1]);
    return 1;
  }
  const std::string request = argv[2];
  int rc = 1;
  {
    orva::TOrvaWebPage web;
    QObject context;
    QObject::connect(&web, &QWebEnginePage::loadFinished, &app, [&](bool ok) {
      if (!ok) {
        std::fprintf(stderr, "The page %s did not load\n", argv[1]);
        app.exit(1);
        return;
      }
      web.runJavaScript(preset, [&](const QVariant&) {
        const bool sent = orva::SendProcessMessage(&web, request, &context, [&](const orva::TProcessMessage& m) {
          std::printf("%s\n", m.Name().c_str());
          for (size_t i = 0; i < m.Count(); ++i) {
            if (!m.IsSet(i))
              std::printf("%zu\t(unset)\n", i);
            else
              std::printf("%zu\t%s%s\n", i, m.GetString(i).c_str(), m.IsInt(i) ? "\t(integer)" : "");
          }
          app.exit(0);
        });
        if (!sent) {
          std::fprintf(stderr, "No reply: \"%s\" is not a request, or the page has no renderer\n", request.c_str());
          app.exit(1);
        }
      });
    });
    QTimer::singleShot(60000, &app, [&] {
      std::fprintf(stderr, "No reply within a minute\n");
      app.exit(1);
    });
    web.load(QUrl::fromLocalFile(page.absoluteFilePath()));
    rc = app.exec();
  }
  std::fflush(stdout);
  return rc;
}
