/*
 * Checks how a scroll box places, scales and scrolls a virtual area, and how its picture box draws
 * shapes over the picture and picks a pixel format. Most tests fix the viewport with SizeClient
 * and then call SetVirtualArea, since the expected offsets follow from those two sizes. The
 * furthest scroll position is the virtual size less the client size.
 */
#include "ui/treedraw/TEmfScrollbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "core/EOrvaError.h"
#include "tests/ui/core/UiTestHelpers.h"

namespace orva {
namespace {

// A viewport of exactly Client x Client pixels.
void SizeClient(TVirtualScrollBox& box, int client) {
  // Scroll bars and a border would take pixels from the viewport and shift every offset computed
  // from the client size.
  box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box.SetBorderSingle(false);
  box.resize(client, client);
  box.show();
  QApplication::processEvents();
}

QImage Picture(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(QPen(Qt::darkGreen, 3));
  p.drawRect(2, 2, w - 5, h - 5);
  p.drawLine(0, 0, w, h);
  return image;
}

TEST(TVirtualScrollBox, PlacementAndScale) {
  for (TBoxPlacement placement : {bpCenter, bpLeftTop}) {
    TEmfScrollbox box;
    box.SetBoxPlacement(placement);
    SizeClient(box, 300);
    box.LoadPictureFromCanvas(Picture(100, 100), QRect(0, 0, 100, 100));
    box.SetVirtualArea(0, 0, 100, 100);
    // Centring 100 pixels in 300 gives (100 - 300) / 2 = -100: a negative offset is the margin
    // before the picture.
    const int expected = placement == bpCenter ? -100 : 0;
    EXPECT_EQ(box.ScrollX(), expected);
    EXPECT_EQ(box.ScrollY(), expected);
    testing::SaveScreenshot(&box, placement == bpCenter ? "scrollbox_centred" : "scrollbox_lefttop");
  }
  TVirtualScrollBox wide;
  SizeClient(wide, 200);
  // The 60000 wide area is shown at half scale, so the bar's range is 30000.
  wide.SetVirtualArea(0, 0, 60000, 100);
  EXPECT_FLOAT_EQ(wide.Scale(), 0.5f);
  EXPECT_EQ(wide.HorzBarMax(), 30000);
}

TEST(TVirtualScrollBox, ScrollingIsClamped) {
  TEmfScrollbox box;
  SizeClient(box, 100);
  box.SetVirtualArea(0, 0, 500, 400);
  // ScrollBy writes back the distance really moved: 1000 is cut to 500 - 100 = 400, and -50 at the
  // top becomes 0.
  int dx = 1000, dy = -50;
  box.ScrollBy(dx, dy);
  EXPECT_EQ(dx, 400);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(box.ScrollX(), 400);
  box.ScrollTo(-20, 1000);
  EXPECT_EQ(box.ScrollX(), 0);
  EXPECT_EQ(box.ScrollY(), 300);
  int vx = 0, vy = 0;
  EXPECT_TRUE(box.ClientToVirtual(10, 10, vx, vy));
  // 10 in the client plus the vertical offset of 300.
  EXPECT_EQ(vy, 310);
  box.Scroll(Qt::Vertical, scTop);
  EXPECT_EQ(box.ScrollY(), 0);
  // A page is the client height of 100, a line is 9 pixels.
  box.Scroll(Qt::Vertical, scPageDown);
  EXPECT_EQ(box.ScrollY(), 100);
  box.Scroll(Qt::Vertical, scLineDown);
  EXPECT_EQ(box.ScrollY(), 109);
  box.Scroll(Qt::Vertical, scBottom);
  EXPECT_EQ(box.ScrollY(), 300);
  TVirtualScrollBox empty;
  // With no virtual area the call fails but still sets its outputs: vx held 10 from the conversion
  // above.
  EXPECT_FALSE(empty.VirtualToClient(1, 1, vx, vy));
  EXPECT_EQ(vx, 0);
}

TEST(TEmfScrollbox, KeysAndDragging) {
  TEmfScrollbox box;
  SizeClient(box, 100);
  box.SetVirtualArea(0, 0, 500, 500);
  QTest::keyClick(&box, Qt::Key_Right);
  EXPECT_EQ(box.ScrollX(), 0);  // arrow keys are off by default
  box.AllowArrowKeys = true;
  QTest::keyClick(&box, Qt::Key_Right);
  QTest::keyClick(&box, Qt::Key_Down);
  EXPECT_EQ(box.ScrollX(), 9);
  EXPECT_EQ(box.ScrollY(), 9);
  box.AllowMouseDrag = true;
  QTest::mousePress(box.viewport(), Qt::LeftButton, {}, QPoint(60, 60));
  // The move names no changed button but reports the left one as held, as during a real drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), QPointF(40, 30), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box.viewport(), &move);
  QTest::mouseRelease(box.viewport(), Qt::LeftButton, {}, QPoint(40, 30));
  // The offset grows by the distance dragged back: 9 + (60 - 40) = 29 across and 9 + (60 - 30) =
  // 39 down.
  EXPECT_EQ(box.ScrollX(), 29);
  EXPECT_EQ(box.ScrollY(), 39);
}

TEST(TEmfScrollbox, TemporaryShapesCancel) {
  TEmfScrollbox box;
  SizeClient(box, 120);
  box.LoadPictureFromCanvas(Picture(120, 120), QRect(0, 0, 120, 120));
  box.SetVirtualArea(0, 0, 120, 120);
  const QImage plain = box.grab().toImage();
  const std::vector<QPoint> square{{10, 10}, {80, 10}, {80, 80}, {10, 80}};
  box.DrawTempPolygon(0xFF0000, 2, 4, square);
  EXPECT_NE(box.grab().toImage(), plain);
  // Drawing the same temporary shape a second time takes it away again, pixel for pixel; a fixed
  // one stays even after ClearTempPolygons.
  box.DrawTempPolygon(0xFF0000, 2, 4, square);
  EXPECT_EQ(box.grab().toImage(), plain);
  box.ClearTempPolygons();
  EXPECT_EQ(box.grab().toImage(), plain);
  box.DrawFixedPolygon(0xFF0000, 2, 4, square);
  const QImage fixed = box.grab().toImage();
  EXPECT_NE(fixed, plain);
  box.ClearTempPolygons();
  EXPECT_EQ(box.grab().toImage(), fixed);
}

TEST(TEmfScrollbox, PixelFormats) {
  // A device that refuses every size forces the fallback. 30000 x 30000 pixels take 3.6 billion
  // bytes at 32 bits but 1.8 billion at 16, so 16 is chosen; 50000 x 50000 would need 5 billion
  // even at 16 and throws. A small area gets 32 bits in spite of the refusal.
  struct TRefusing : TEmfScrollbox {
    bool DeviceAccepts(long long, long long) const override { return false; }
  } refusing;
  EXPECT_EQ(refusing.SafePixelFormat(QRect(0, 0, 30000, 30000)), pf16bit);
  EXPECT_EQ(refusing.SafePixelFormat(QRect(0, 0, 100, 100)), pf32bit);
  EXPECT_THROW(refusing.SafePixelFormat(QRect(0, 0, 50000, 50000)), EOrvaError);
  EXPECT_EQ(TEmfScrollbox::PixelFormatToStr(pf24bit), "24 bit");
}

}  // namespace
}  // namespace orva
