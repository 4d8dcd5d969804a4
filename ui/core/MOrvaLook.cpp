/*
 * Gives the application its style, palette and fonts, and remembers the fixed-width family for
 * later callers. Font files are registered with Qt by path and then used by family name. Until
 * ApplyOrvaLook has run, or when the font file is absent, OrvaFixedFontFamily answers with the
 * system's fixed font.
 */
#include "ui/core/MOrvaLook.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QStyleFactory>

namespace orva {
namespace {

QString gFixedFamily;

// Registers the first of the files that exists and returns its family.
QString RegisterFont(std::initializer_list<const char*> files) {
  for (const char* f : files) {
    if (!QFile::exists(f)) continue;
    const int id = QFontDatabase::addApplicationFont(f);
    // A file Qt cannot load is passed over like a missing one; with none left the result is empty.
    if (id < 0) continue;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) return families.first();
  }
  return {};
}

}  // namespace

QPalette OrvaPalette() {
  QPalette p;
  const QColor window(0xEF, 0xEF, 0xEF), text(0x20, 0x20, 0x20), base(Qt::white), button(0xEF, 0xEF, 0xEF);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
  p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC));
  p.setColor(QPalette::ToolTipText, Qt::black);
  p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Light, Qt::white);
  p.setColor(QPalette::Midlight, QColor(0xCA, 0xCA, 0xCA));
  p.setColor(QPalette::Mid, QColor(0xB8, 0xB8, 0xB8));
  p.setColor(QPalette::Dark, QColor(0x9F, 0x9F, 0x9F));
  p.setColor(QPalette::Shadow, QColor(0x76, 0x76, 0x76));
  p.setColor(QPalette::Highlight, QColor(0x30, 0x8C, 0xC6));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x00, 0x00, 0xFF));
  p.setColor(QPalette::LinkVisited, QColor(0xFF, 0x00, 0xFF));
  // setColor without a group writes all groups, so the greyed text must come after the general
  // colours.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(0xA0, 0xA0, 0xA0));
  return p;
}

void ApplyOrvaLook(QApplication& app) {
  // create returns null for a style it does not know; setStyle takes ownership of the new one.
  if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);
  app.setPalette(OrvaPalette());
  const QString ui = RegisterFont({"/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"});
  // Registered for bold text in the same family, so the returned name is not needed.
  RegisterFont({"/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf"});
  gFixedFamily = RegisterFont({"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"});
  // Without the font file the application keeps the font it had.
  if (!ui.isEmpty()) {
    QFont f(ui);
    f.setPointSize(9);
    app.setFont(f);
  }
}

QString OrvaFixedFontFamily() {
  return gFixedFamily.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family() : gFixedFamily;
}

}  // namespace orva
