#pragma once
// The scroll box that shows one prepared picture and draws temporary lines and polygons over it
// in not-xor, so that drawing one again removes it; scrolls with the arrow keys and by dragging.

#include <string>
#include <vector>

#include <QImage>

#include "ui/treedraw/MTreeDrawStyles.h"
#include "ui/treedraw/TVirtualScrollBox.h"

namespace orva {

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

struct TLineRecord {
  std::vector<QPoint> Points;
  int Count = 0;
  TColor Color = 0;
  int Width = 1;
};

class TEmfScrollbox : public TVirtualScrollBox {
  Q_OBJECT
 public:
  explicit TEmfScrollbox(QWidget* parent = nullptr);

  bool AllowMouseDrag = false;
  bool AllowArrowKeys = false;

  // A picture to draw temporary shapes over (the tree control paints its own).
  virtual bool HasPicture() const { return !FPicture.isNull(); }
  const QImage& Picture() const { return FPicture; }
  // Copies Rect of Canvas into a new picture; reports failures to the user and keeps the old one.
  void LoadPictureFromCanvas(const QImage& canvas, const QRect& rect);
  // The format a picture of Rect's size is made in; the 2 GB message when none fits.
  TPixelFormat SafePixelFormat(const QRect& rect) const;
  static std::string PixelFormatToStr(TPixelFormat format);
  static QImage::Format ImageFormatOf(TPixelFormat format);
  virtual void CopyCanvasRectToClipboard(const QImage& canvas, const QRect& rect);

  void DrawPolygon(TColor color, int width, int count, const std::vector<QPoint>& points);
  void DrawFixedPolygon(TColor color, int width, int count, const std::vector<QPoint>& points);
  void DrawLine(const std::vector<QPoint>& points);
  void DrawTempPolygon(TColor color, int width, int count, const std::vector<QPoint>& points);
  void DrawTempLine(TColor color, int width, const std::vector<QPoint>& points);
  void ClearTempPolygons();
  void ClearTempPolylines();
  int TempPolygonCount() const { return static_cast<int>(FTempPolygons.size()); }
  int TempPolylineCount() const { return static_cast<int>(FTempPolylines.size()); }

  // Overridable for tests: whether the device accepts a raster of W x H.
  virtual bool DeviceAccepts(long long width, long long height) const;

  TPen LinePen;  // pen of DrawLine (its colour and width)

 protected:
  void PaintArea(QPainter& painter, const QRect& clip) override;
  // The recorded shapes in not-xor over what has been painted.
  void PaintTempShapes(QPainter& painter);
  virtual void KeyDown(int key);
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QImage FPicture;
  std::vector<TLineRecord> FTempPolygons;
  std::vector<TLineRecord> FTempPolylines;
  // Polygons drawn not-xor straight onto the picture with DrawPolygon.
  std::vector<TLineRecord> FXorPolygons;
  int FLastX = 0, FLastY = 0;
};

}  // namespace orva
