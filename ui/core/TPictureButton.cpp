#include "ui/core/TPictureButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace orva {

TPictureButton::TPictureButton(const QPixmap& normal, const QPixmap& hover, QWidget* parent)
    : QLabel(parent), FNormal(normal), FHover(hover) {
  setPixmap(FNormal);
  setFixedSize(FNormal.size());
  setCursor(Qt::PointingHandCursor);
}

QPixmap TPictureButton::MakePicture(const QString& text, const QColor& plate, const QSize& size) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(plate.darker(130));
  p.setBrush(plate);
  p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0), 6, 6);
  QFont f = p.font();
  f.setBold(true);
  p.setFont(f);
  p.setPen(plate.lightness() > 140 ? Qt::black : Qt::white);
  p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
  return pm;
}

void TPictureButton::SetPictures(const QPixmap& normal, const QPixmap& hover) {
  FNormal = normal;
  FHover = hover;
  setFixedSize(FNormal.deviceIndependentSize().toSize());
  setPixmap(FHovered ? FHover : FNormal);
}

void TPictureButton::SetHovered(bool hovered) {
  FHovered = hovered;
  setPixmap(hovered ? FHover : FNormal);
}

void TPictureButton::enterEvent(QEnterEvent* event) {
  SetHovered(true);
  QLabel::enterEvent(event);
}

void TPictureButton::leaveEvent(QEvent* event) {
  SetHovered(false);
  QLabel::leaveEvent(event);
}

void TPictureButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

void TPictureButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked();
  QLabel::mouseDoubleClickEvent(event);
}

}  // namespace orva
