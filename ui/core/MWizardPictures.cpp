/*
 * Paints button plates and round help marks into transparent pixmaps, taking their colours from
 * the shared wizard colours and their lettering from one font helper. Each call draws a new
 * picture from its arguments.
 */
#include "ui/core/MWizardPictures.h"

#include <QFont>
#include <QPen>
#include <algorithm>
#include <QPainter>

#include "ui/core/TPictureButton.h"

namespace orva {
namespace {

QColor PlateColor(TWizardPictureState state) {
  switch (state) {
    case TWizardPictureState::Normal: return WizardActiveColor();
    case TWizardPictureState::Hover: return WizardActiveColor().darker(125);
    case TWizardPictureState::Disabled: return WizardInactiveColor();
  }
  return WizardActiveColor();
}

QFont CaptionFont(int height) {
  QFont f(QStringLiteral("Open Sans"));
  f.setBold(true);
  // Two fifths of the height, but at least 8 pixels: a 36 pixel plate gives 14, an 18 pixel one
  // gives 7 and so 8.
  f.setPixelSize(std::max(8, height * 2 / 5));
  return f;
}

}  // namespace

QPixmap WizardButtonPicture(const QString& caption, TWizardPictureState state, const QSize& size) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QColor plate = PlateColor(state);
  p.setPen(Qt::NoPen);
  p.setBrush(plate);
  // A quarter of the height, capped at 8: height 18 gives 4.5, height 36 gives 8.
  const qreal radius = std::min(size.height() / 4.0, 8.0);
  p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), radius, radius);
  p.setFont(CaptionFont(size.height()));
  p.setPen(Qt::white);
  p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, caption);
  p.end();
  // a button showing the picture is named by its text, for screen readers and tests alike
  TPictureButton::RememberPictureCaption(pm, caption);
  return pm;
}

QPixmap WizardHelpPicture(bool hover, int diameter) {
  QPixmap pm(diameter, diameter);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ring = hover ? WizardActiveColor() : WizardInactiveColor();
  p.setPen(QPen(ring, 1.5));
  p.setBrush(hover ? ring : QColor(Qt::white));
  // The inset of 1 leaves room for the outer half of the 1.5 wide pen.
  p.drawEllipse(QRectF(1, 1, diameter - 2, diameter - 2));
  QFont f = CaptionFont(diameter * 2);
  // Replaces the size CaptionFont chose, keeping its family and weight: diameter 18 gives 12.
  f.setPixelSize(diameter * 2 / 3);
  p.setFont(f);
  p.setPen(hover ? QColor(Qt::white) : ring.darker(140));
  p.drawText(QRect(0, 0, diameter, diameter), Qt::AlignCenter, QStringLiteral("?"));
  return pm;
}

}  // namespace orva
