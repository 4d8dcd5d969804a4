/*
 * Supplies the starting colours of the self-drawn menus, copies them between settings objects and
 * derives the row height from a font.
 */
#include "ui/core/TZk5MenuSettings.h"

#include <QFontMetrics>

#include "ui/core/MOrvaLook.h"

namespace orva {

TZk5MenuSettings::TZk5MenuSettings() {
  // Headers and rows start with the same face colour whether active or not, so highlighting
  // becomes visible only after a caller sets different active colours.
  const QColor face = OrvaPalette().color(QPalette::Button);
  FActiveItemBgColor = face;
  FActiveItemFontColor = Qt::black;
  FActiveHeaderBgColor = face;
  FActiveHeaderFontColor = Qt::black;
  FHeaderBorderColor = QColor(0xC0, 0xC0, 0xC0);
  FItemBgColor = face;
  FDividerColor = QColor(0xC0, 0xC0, 0xC0);
  FItemFontColor = Qt::black;
  FHeaderBgColor = face;
  FHeaderFontColor = Qt::black;
}

void TZk5MenuSettings::Assign(const TZk5MenuSettings& source) {
  FActiveItemBgColor = source.FActiveItemBgColor;
  FActiveItemFontColor = source.FActiveItemFontColor;
  FActiveHeaderBgColor = source.FActiveHeaderBgColor;
  FActiveHeaderFontColor = source.FActiveHeaderFontColor;
  FItemBgColor = source.FItemBgColor;
  FDividerColor = source.FDividerColor;
  FItemFontColor = source.FItemFontColor;
  FHeaderBgColor = source.FHeaderBgColor;
  FHeaderFontColor = source.FHeaderFontColor;
}

// Adds 8 pixels to the font height, so a height of 16 gives rows of 24.
int Zk5DefaultRowHeight(const QFont& font) { return QFontMetrics(font).height() + 8; }

}  // namespace orva
