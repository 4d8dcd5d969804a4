#include "ui/core/TPictureButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <unordered_map>

#include "ui/core/MSelfDrawnAccessible.h"

namespace orva {

TPictureButton::TPictureButton(const QPixmap& normal, const QPixmap& hover, QWidget* parent)
    : QLabel(parent), FNormal(normal), FHover(hover) {
  setPixmap(FNormal);
  setFixedSize(FNormal.size());
  setCursor(Qt::PointingHandCursor);
  InstallSelfDrawnAccessibility();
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
  p.end();
  RememberPictureCaption(pm, text);
  return pm;
}

namespace {

// The texts of the pictures MakePicture drew, by the pictures' keys (copies share the key), so
// that a button made from one is named by its text.
std::unordered_map<qint64, QString>& PictureCaptions() {
  static std::unordered_map<qint64, QString> captions;
  return captions;
}

}  // namespace

void TPictureButton::RememberPictureCaption(const QPixmap& picture, const QString& text) {
  auto& captions = PictureCaptions();
  if (captions.size() > 4096) captions.clear();  // pictures are made again and again; the buttons keep theirs
  captions[picture.cacheKey()] = text;
}

QString TPictureButton::Caption() const {
  if (!accessibleName().isEmpty()) return accessibleName();
  if (!toolTip().isEmpty()) return toolTip();
  const auto& captions = PictureCaptions();
  if (const auto it = captions.find(FNormal.cacheKey()); it != captions.end()) return it->second;
  // the design name without its kind: "OkBtn" -> "Ok"
  static const QRegularExpression kind(QStringLiteral("(Btn|Button|Img|Image|ButtonImg)$"));
  return objectName().remove(kind);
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

void TPictureButton::mousePressEvent(QMouseEvent* event) {
  // The button's own presses stay here: a parent that watches presses (the bottom bar's drag)
  // must not take them for its own.
  if (event->button() == Qt::LeftButton) {
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

void TPictureButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLabel::mouseReleaseEvent(event);
    return;
  }
  // Accepted, so that the release does not travel on to the tool bar, whose own release closes
  // every drop-down, the one this click has just opened among them.
  event->accept();
  if (rect().contains(event->position().toPoint())) emit clicked();
}

void TPictureButton::Press() { emit clicked(); }

void TPictureButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked();
  QLabel::mouseDoubleClickEvent(event);
}

}  // namespace orva
