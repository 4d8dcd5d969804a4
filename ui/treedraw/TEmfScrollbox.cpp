/*
 * Shows a raster picture of the tree in a scrolling box, with marks drawn over it.
 * LoadPictureFromCanvas copies a part of the canvas into FPicture; DrawFixedPolygon and DrawLine
 * paint into that picture, while DrawPolygon, DrawTempPolygon and DrawTempLine only record shapes,
 * which PaintArea draws over it at each paint. Shapes are given in picture coordinates, which the
 * scroll position turns into those of the view. Arrow keys and dragging move that position through
 * ScrollBy, each behind its own switch.
 */
#include "ui/treedraw/TEmfScrollbox.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"

namespace orva {

namespace {

void DrawRecord(QPainter& painter, const TLineRecord& r, bool polygon, bool dotted) {
  QPen pen(ToQColor(r.Color));
  pen.setWidth(r.Width);
  if (dotted) pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Count may be larger than the list; the smaller number keeps Qt from reading past the points.
  const int n = std::min<int>(r.Count, static_cast<int>(r.Points.size()));
  if (n <= 0) return;
  if (polygon)
    painter.drawPolygon(r.Points.data(), n);
  else
    painter.drawPolyline(r.Points.data(), n);
}

}  // namespace

TEmfScrollbox::TEmfScrollbox(QWidget* parent) : TVirtualScrollBox(parent) {
  SetBoxPlacement(bpLeftTop);
  SetBorderSingle(false);
  setFocusPolicy(Qt::StrongFocus);
}

TPixelFormat TEmfScrollbox::SafePixelFormat(const QRect& rect) const {
  // Counted in 64 bits, since width times height can exceed an int. Each step down takes fewer
  // bytes a pixel: 20000 by 30000 is 600 million pixels, too many at 4 bytes (2.4 GB) but not at 3
  // (1.8 GB), so pf24bit is chosen.
  const long long n = static_cast<long long>(rect.width()) * rect.height();
  // The device trial is made only for rasters below 2 GB, so the answer does not depend on how
  // much memory the system would promise.
  if (4 * n < 2147483647LL && DeviceAccepts(rect.width(), rect.height())) return pfDevice;
  if (4 * n < 2147483647LL) return pf32bit;
  if (3 * n < 2147483647LL) return pf24bit;
  if (2 * n < 2147483647LL) return pf16bit;
  if (n < 2147483647LL) return pf8bit;
  throw EOrvaError("The memory required to draw the image exceeds the 2GB limit set by Linux");
}

// Makes an image of the size and drops it at once: QImage is null when its memory cannot be had.
// An empty area passes without a trial.
bool TEmfScrollbox::DeviceAccepts(long long width, long long height) const {
  if (width <= 0 || height <= 0) return true;
  const QImage trial(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
  return !trial.isNull();
}

std::string TEmfScrollbox::PixelFormatToStr(TPixelFormat format) {
  // Looked up by ordinal, so the order must follow TPixelFormat.
  static const char* kNames[] = {"Device", "Single bit", "4 bit", "8 bit", "15 bit", "16 bit", "24 bit", "32 bit", "Custom"};
  const int i = static_cast<int>(format);
  return i >= 0 && i < 9 ? kNames[i] : "Custom";
}

QImage::Format TEmfScrollbox::ImageFormatOf(TPixelFormat format) {
  switch (format) {
    case pf32bit: return QImage::Format_RGB32;
    case pf24bit: return QImage::Format_RGB888;
    case pf16bit: return QImage::Format_RGB16;
    case pf8bit: return QImage::Format_Grayscale8;
    default: return QImage::Format_ARGB32_Premultiplied;
  }
}

// The new picture is finished in a local image before it replaces FPicture, so an error caught
// while making it leaves the old one in place and ends in a message.
void TEmfScrollbox::LoadPictureFromCanvas(const QImage& canvas, const QRect& rect) {
  TPixelFormat format = pfDevice;
  try {
    format = SafePixelFormat(rect);
    QImage picture(rect.size(), ImageFormatOf(format));
    if (picture.isNull() && !rect.isEmpty())
      throw EOrvaError("Oh no! The tree is too large to be drawn as formatted: " + PixelFormatToStr(format));
    picture.fill(Qt::white);
    {
      // The painter must be gone before its image is moved away.
      QPainter p(&picture);
      p.drawImage(QPoint(0, 0), canvas, rect);
    }
    FPicture = std::move(picture);
    FXorPolygons.clear();
    viewport()->update();
  } catch (const std::exception& e) {
    const std::string text = e.what();
    TMessageRequest request;
    request.Type = mtError;
    request.Text = text.rfind("Oh no!", 0) == 0 ? text : "Oh no! An error occurred when loading the drawing canvas: " + text;
    UserDialogs().ShowMessageDialog(request);
  }
}

void TEmfScrollbox::CopyCanvasRectToClipboard(const QImage& canvas, const QRect& rect) {
  // The copy starts at the canvas origin, not at rect: a rect of 100 by 50 at (10, 5) gives 110 by
  // 55 pixels with white above and to the left.
  QImage copy(rect.right() + 1, rect.bottom() + 1, QImage::Format_RGB32);
  copy.fill(Qt::white);
  {
    QPainter p(&copy);
    p.drawImage(rect.topLeft(), canvas, rect);
  }
  QApplication::clipboard()->setImage(copy);
}

// A second call with the same arguments hides the shape again: both records stay and cancel in the
// not-xor paint, until ClearTempPolygons or a new picture drops them.
void TEmfScrollbox::DrawPolygon(TColor color, int width, int count, const std::vector<QPoint>& points) {
  if (!HasPicture()) return;
  FXorPolygons.push_back({points, count, color, width});
  viewport()->update();
}

// Becomes part of the picture itself, so the Clear methods do not remove it.
void TEmfScrollbox::DrawFixedPolygon(TColor color, int width, int count, const std::vector<QPoint>& points) {
  if (FPicture.isNull()) return;
  QPainter p(&FPicture);
  DrawRecord(p, {points, count, color, width}, true, false);
  viewport()->update();
}

void TEmfScrollbox::DrawLine(const std::vector<QPoint>& points) {
  if (FPicture.isNull()) return;
  QPainter p(&FPicture);
  DrawRecord(p, {points, static_cast<int>(points.size()), LinePen.Color, LinePen.Width}, false, true);
}

void TEmfScrollbox::DrawTempPolygon(TColor color, int width, int count, const std::vector<QPoint>& points) {
  if (!HasPicture()) return;
  FTempPolygons.push_back({points, count, color, width});
  viewport()->update();
}

void TEmfScrollbox::DrawTempLine(TColor color, int width, const std::vector<QPoint>& points) {
  if (!HasPicture()) return;
  FTempPolylines.push_back({points, static_cast<int>(points.size()), color, width});
  viewport()->update();
}

void TEmfScrollbox::ClearTempPolygons() {
  FTempPolygons.clear();
  FXorPolygons.clear();
  viewport()->update();
}

void TEmfScrollbox::ClearTempPolylines() {
  FTempPolylines.clear();
  viewport()->update();
}

void TEmfScrollbox::PaintArea(QPainter& painter, const QRect& clip) {
  TVirtualScrollBox::PaintArea(painter, clip);
  if (FPicture.isNull()) return;
  // With the view scrolled by 100, a clip from 0 to 50 needs the picture's 100 to 150; the result
  // is moved back by the same amount for drawing.
  const QRect inPicture = clip.translated(ScrollX(), ScrollY()).intersected(FPicture.rect());
  if (!inPicture.isEmpty()) painter.drawImage(inPicture.translated(-ScrollX(), -ScrollY()), FPicture, inPicture);
  PaintTempShapes(painter);
}

void TEmfScrollbox::PaintTempShapes(QPainter& painter) {
  // Recorded shapes are drawn in not-xor on every paint: two identical ones cancel.
  painter.save();
  // Smoothed edges would not cancel exactly.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  painter.translate(-ScrollX(), -ScrollY());
  for (const TLineRecord& r : FXorPolygons) DrawRecord(painter, r, true, false);
  for (const TLineRecord& r : FTempPolygons) DrawRecord(painter, r, true, false);
  for (const TLineRecord& r : FTempPolylines) DrawRecord(painter, r, false, true);
  painter.restore();
}

void TEmfScrollbox::KeyDown(int key) {
  if (!AllowArrowKeys) return;
  int dx = 0, dy = 0;
  switch (key) {
    case Qt::Key_Left: dx = -ArrowKeyStep; break;
    case Qt::Key_Up: dy = -ArrowKeyStep; break;
    case Qt::Key_Right: dx = ArrowKeyStep; break;
    case Qt::Key_Down: dy = ArrowKeyStep; break;
    default: return;
  }
  ScrollBy(dx, dy);
}

void TEmfScrollbox::keyPressEvent(QKeyEvent* event) {
  KeyDown(event->key());
  // The scroll area's own arrow-key scrolling would move a second time.
  QWidget::keyPressEvent(event);
}

bool TEmfScrollbox::event(QEvent* event) {
  // The arrow keys reach KeyDown instead of moving the focus.
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Left || k->key() == Qt::Key_Right || k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
      keyPressEvent(k);
      return true;
    }
  }
  return TVirtualScrollBox::event(event);
}

void TEmfScrollbox::mousePressEvent(QMouseEvent* event) {
  TVirtualScrollBox::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  setFocus();
  event->accept();
  if (AllowMouseDrag) {
    // The start of the drag, from which the first move is measured.
    FLastX = event->position().toPoint().x();
    FLastY = event->position().toPoint().y();
  }
}

void TEmfScrollbox::mouseMoveEvent(QMouseEvent* event) {
  TVirtualScrollBox::mouseMoveEvent(event);
  if (!AllowMouseDrag || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint p = event->position().toPoint();
  // Last minus new position makes the picture follow the pointer: a move 5 to the left scrolls 5
  // to the right. The position is then stored, so the next move adds only its own step.
  int dx = FLastX - p.x(), dy = FLastY - p.y();
  ScrollBy(dx, dy);
  FLastX = p.x();
  FLastY = p.y();
}

void TEmfScrollbox::mouseReleaseEvent(QMouseEvent* event) {
  TVirtualScrollBox::mouseReleaseEvent(event);
  if (!AllowMouseDrag || event->button() != Qt::LeftButton) return;
  event->accept();
  const QPoint p = event->position().toPoint();
  // Scrolls by what is left since the last move; the next press stores a new start.
  int dx = FLastX - p.x(), dy = FLastY - p.y();
  ScrollBy(dx, dy);
}

}  // namespace orva
