#include "ui/core/MQtHtmlToText.h"

#include <cstdlib>

#include <QGuiApplication>
#include <QTextDocument>

#include "core/IHtmlToText.h"
#include "ui/core/MQtStrings.h"

namespace orva {

void InstallQtHtmlToText() {
  SetHtmlToText([](const std::string& html) {
    QTextDocument doc;
    doc.setHtml(ToQString(html));
    QString text = doc.toPlainText();
    text.replace(QChar::ParagraphSeparator, '\n').replace(QChar::LineSeparator, '\n');
    return ToStdString(text);
  });
}

void InstallOffscreenHtmlToText() {
  if (!QGuiApplication::instance()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "orva";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit, and the application must outlive them.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
  }
  InstallQtHtmlToText();
}

}  // namespace orva
