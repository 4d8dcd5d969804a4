/*
 * Keeps a scroll position, FX and FY, in virtual pixels and makes the two Qt scroll bars follow
 * it. User input on a bar goes through BarAction to Scroll, while code moves the view with
 * ScrollBy, ScrollTo or SetVirtualArea. These paths limit the position, shift or repaint the
 * viewport, and write the scaled position back to the bars. A change of virtual size, client size
 * or placement has to go through UpdateScrollBars, which recomputes scale, limits and ranges.
 * Painting leaves the content to OnPaintArea and then fills the background around it.
 */
#include "ui/treedraw/TVirtualScrollBox.h"

#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

namespace orva {

TVirtualScrollBox::TVirtualScrollBox(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  QPalette p = viewport()->palette();
  p.setColor(QPalette::Window, palette().color(QPalette::Dark));  // the application workspace colour
  viewport()->setPalette(p);
  viewport()->setAutoFillBackground(false);
  // Qt no longer erases the viewport before painting, so the content callback and the bands in
  // PaintArea together have to cover every exposed pixel.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Bars that are always shown keep the viewport size independent of the content, so a new virtual
  // size cannot change the client size it is measured against.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  resize(150, 250);
  // actionTriggered tells line, page and thumb moves apart and arrives before the bar's value
  // changes, which lets BarAction substitute its own position.
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { BarAction(Qt::Horizontal, action); });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { BarAction(Qt::Vertical, action); });
}

int TVirtualScrollBox::ClientWidth() const { return viewport()->width(); }
int TVirtualScrollBox::ClientHeight() const { return viewport()->height(); }

void TVirtualScrollBox::SetAutoScroll(bool value) {
  if (value == FAutoScroll) return;
  FAutoScroll = value;
  if (value) {
    UpdateScrollBars();
  } else {
    // Signals are blocked so that emptying the ranges does not come back as a scroll.
    const QSignalBlocker h(horizontalScrollBar()), v(verticalScrollBar());
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    FX = FY = 0;
    viewport()->update();
  }
}

void TVirtualScrollBox::SetBorderSingle(bool value) {
  FBorderSingle = value;
  setFrameStyle(value ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
}

void TVirtualScrollBox::SetBoxPlacement(TBoxPlacement value) {
  if (value == FBoxPlacement) return;
  FBoxPlacement = value;
  // The clamp depends on the placement: an area 100 wide in a client of 300 moves from -100 to 0
  // when the placement changes to bpLeftTop.
  UpdateScrollBars();
}

// Limits a position to the range from -(margin / 2) to size - clientSize, with the lower limit
// winning. Size 1000 in a client of 300 turns 900 into 700. A centred size of 100 in the same
// client has margin 200, so any position becomes -100 and the area is drawn 100 pixels in. With
// bpLeftTop, or with size 0, the margin is 0 and a small area sits at 0.
int TVirtualScrollBox::ClampScrollPos(int pos, int size, int clientSize) const {
  int margin = 0;
  if (FBoxPlacement == bpCenter && size != 0) margin = std::max(0, clientSize - size);
  return std::max(std::min(pos, size - clientSize), -(margin / 2));
}

// Blocked signals keep these writes from being taken for user input. The negative position of a
// centred area shows as 0, the bar's minimum.
void TVirtualScrollBox::SetBarPositions() {
  const QSignalBlocker h(horizontalScrollBar()), v(verticalScrollBar());
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(FX * FScale)));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(FY * FScale)));
}

void TVirtualScrollBox::UpdateScrollBars() {
  const int m = std::max(FVirtualWidth, FVirtualHeight);
  // Both axes share one factor taken from the larger size: up to 30000 it is 1, and 60000 gives
  // 0.5, so a position of 400 stands at 200 on the bar.
  FScale = m < 30001 ? 1.0f : 30000.0f / static_cast<float>(m);
  const int x = ClampScrollPos(FX, FVirtualWidth, ClientWidth());
  const int y = ClampScrollPos(FY, FVirtualHeight, ClientHeight());
  // The old position may no longer fit after the content shrinks or the client grows, so it is
  // corrected and reported before the bars are set from it.
  if (x != FX || y != FY) {
    FX = x;
    FY = y;
    DoUpdateScrollPosition();
    viewport()->update();
  }
  // With AutoScroll off the position is still clamped, but the bars are left alone.
  if (!FAutoScroll) return;
  FHorzMax = static_cast<int>(std::lround(FVirtualWidth * FScale));
  FVertMax = static_cast<int>(std::lround(FVirtualHeight * FScale));
  const int hPage = static_cast<int>(std::lround(ClientWidth() * FScale));
  const int vPage = static_cast<int>(std::lround(ClientHeight() * FScale));
  const QSignalBlocker h(horizontalScrollBar()), v(verticalScrollBar());
  // Qt's maximum excludes the page; a bar with nothing to scroll is disabled.
  horizontalScrollBar()->setRange(0, std::max(0, FHorzMax - hPage));
  // Rounding can bring the page to 0 for a tiny client, so it is held at 1 or more.
  horizontalScrollBar()->setPageStep(std::max(1, hPage));
  horizontalScrollBar()->setEnabled(FHorzMax > hPage);
  verticalScrollBar()->setRange(0, std::max(0, FVertMax - vPage));
  verticalScrollBar()->setPageStep(std::max(1, vPage));
  verticalScrollBar()->setEnabled(FVertMax > vPage);
  SetBarPositions();
}

void TVirtualScrollBox::SetVirtualArea(int x, int y, int width, int height) {
  if (x == FX && y == FY && width == FVirtualWidth && height == FVirtualHeight) return;
  // The new position is stored as given and reported while the old size is still in place.
  // UpdateScrollBars then clamps it against the new size, so OnUpdateScrollPosition can run twice
  // in one call.
  if (x != FX || y != FY) {
    FX = x;
    FY = y;
    DoUpdateScrollPosition();
  }
  FVirtualWidth = width;
  FVirtualHeight = height;
  UpdateScrollBars();
  viewport()->update();
}

void TVirtualScrollBox::ScrollBy(int& dX, int& dY) {
  const int x = ClampScrollPos(FX + dX, FVirtualWidth, ClientWidth());
  const int y = ClampScrollPos(FY + dY, FVirtualHeight, ClientHeight());
  // The arguments return the distance really moved: from 690 with a limit of 700, a request for 50
  // comes back as 10.
  dX = x - FX;
  dY = y - FY;
  if (dX == 0 && dY == 0) return;
  FX = x;
  FY = y;
  DoUpdateScrollPosition();
  // The existing pixels are shifted against the scroll direction, so only the uncovered strip
  // needs painting.
  viewport()->scroll(-dX, -dY);
  SetBarPositions();
}

void TVirtualScrollBox::ScrollTo(int x, int y) {
  DoUpdateScrollPosition();
  x = ClampScrollPos(x, FVirtualWidth, ClientWidth());
  y = ClampScrollPos(y, FVirtualHeight, ClientHeight());
  if (x == FX && y == FY) return;
  const int dx = x - FX, dy = y - FY;
  FX = x;
  FY = y;
  viewport()->scroll(-dx, -dy);
  SetBarPositions();
  viewport()->update();
}

// When the content is shorter than the client the target is negative, and the clamp in ScrollTo
// turns it into the centred or top position.
void TVirtualScrollBox::ScrollToBottom() { ScrollTo(FX, FVirtualHeight - ClientHeight()); }

// The converted point is also filled in when it lies outside the area; the return value tells
// whether it is inside. With FX at -100, client x 150 gives 50, while client x 50 gives -50 and
// false. An empty virtual area gives 0, 0 and false.
bool TVirtualScrollBox::ClientToVirtual(int x, int y, int& vx, int& vy) const {
  vx = vy = 0;
  if (FVirtualWidth <= 0 || FVirtualHeight <= 0) return false;
  vx = x + FX;
  vy = y + FY;
  return vx >= 0 && vx < FVirtualWidth && vy >= 0 && vy < FVirtualHeight;
}

bool TVirtualScrollBox::VirtualToClient(int x, int y, int& cx, int& cy) const {
  cx = cy = 0;
  if (FVirtualWidth <= 0 || FVirtualHeight <= 0) return false;
  cx = x - FX;
  cy = y - FY;
  return cx >= 0 && cx < FVirtualWidth && cy >= 0 && cy < FVirtualHeight;
}

void TVirtualScrollBox::VirtualToClientPoints(const std::vector<QPoint>& points, std::vector<QPoint>& result) const {
  result.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    int cx = 0, cy = 0;
    // The return value is not used, so points outside the area are converted as well. With an
    // empty virtual area each point becomes (0, 0).
    VirtualToClient(points[i].x(), points[i].y(), cx, cy);
    result[i] = QPoint(cx, cy);
  }
}

void TVirtualScrollBox::VirtualToClientRect(const QRect& rect, QRect& result) const {
  int l = 0, t = 0, r = 0, b = 0;
  VirtualToClient(rect.left(), rect.top(), l, t);
  VirtualToClient(rect.left() + rect.width(), rect.top() + rect.height(), r, b);
  // The corner converted above lies one past the rectangle, while this QRect constructor takes an
  // inclusive corner, hence the - 1. Left 10 and width 20 with FX at 5 give 5 to 24, still 20
  // wide.
  result = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// Turns a scroll code into a wanted position, limits it, and moves the view by the difference. The
// up and down codes mean left and right on the horizontal axis.
void TVirtualScrollBox::Scroll(Qt::Orientation axis, TScrollCode code, int thumbPos) {
  if (!FAutoScroll) return;
  const bool h = axis == Qt::Horizontal;
  const int client = h ? ClientWidth() : ClientHeight();
  const int size = h ? FVirtualWidth : FVirtualHeight;
  const double p = h ? FX : FY;
  double wanted = p;
  switch (code) {
    case scLineUp: wanted = p - ArrowKeyStep; break;
    case scLineDown: wanted = p + ArrowKeyStep; break;
    case scPageUp: wanted = p - client; break;
    case scPageDown: wanted = p + client; break;
    // Thumb positions are in bar units, so dividing by the scale returns to virtual pixels: 200 at
    // scale 0.5 is 400.
    case scThumbPosition: wanted = thumbPos / FScale; break;
    case scThumbTrack:
      if (!Tracking) return;
      wanted = thumbPos / FScale;
      break;
    case scTop: wanted = 0; break;
    case scBottom: wanted = size - client; break;
    case scEndScroll: viewport()->repaint(); return;
  }
  // The inner max keeps the upper bound from falling below 0 when the content is smaller than the
  // client; std::clamp requires ordered bounds.
  wanted = std::clamp(wanted, 0.0, static_cast<double>(std::max(0, size - client)));
  const int d = static_cast<int>(std::lround(wanted - p));
  if (d == 0) return;
  const int pos = static_cast<int>(std::lround(wanted));
  (h ? FX : FY) = pos;
  // The position is already stored here, so a handler that reads ScrollX or ScrollY gets the new
  // one.
  DoUpdateScrollPosition();
  if (h)
    viewport()->scroll(-d, 0);
  else
    viewport()->scroll(0, -d);
  SetBarPositions();
}

void TVirtualScrollBox::BarAction(Qt::Orientation axis, int action) {
  QScrollBar* bar = axis == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: Scroll(axis, scLineDown); break;
    case QAbstractSlider::SliderSingleStepSub: Scroll(axis, scLineUp); break;
    case QAbstractSlider::SliderPageStepAdd: Scroll(axis, scPageDown); break;
    case QAbstractSlider::SliderPageStepSub: Scroll(axis, scPageUp); break;
    case QAbstractSlider::SliderToMinimum: Scroll(axis, scTop); break;
    case QAbstractSlider::SliderToMaximum: Scroll(axis, scBottom); break;
    case QAbstractSlider::SliderMove:
      // The bar's value has not been updated yet, so the thumb is read from sliderPosition. A held
      // thumb counts as tracking; other moves, such as the wheel, count as a final position.
      Scroll(axis, bar->isSliderDown() ? scThumbTrack : scThumbPosition, bar->sliderPosition());
      break;
    default: break;
  }
  // The bar shows the position the box computed, not its own step.
  const int want = static_cast<int>(std::lround((axis == Qt::Horizontal ? FX : FY) * FScale));
  // Qt copies the slider position into the value once this handler returns, so setting it here
  // replaces the step Qt had worked out.
  bar->setSliderPosition(want);
}

void TVirtualScrollBox::DoUpdateScrollPosition() {
  if (OnUpdateScrollPosition) OnUpdateScrollPosition(this);
}

// The content is painted first and the bands above, left, right and below it afterwards, so they
// cover anything drawn into them. For a 100 x 100 area centred in a 300 x 300 client the area
// spans 100 to 199, the upper band takes rows 0 to 99, and the side bands take columns 0 to 99 and
// 200 to 299.
void TVirtualScrollBox::PaintArea(QPainter& painter, const QRect& clip) {
  if (OnPaintArea) OnPaintArea(this, painter);
  const QColor colour = viewport()->palette().color(QPalette::Window);
  const QRect area(-FX, -FY, FVirtualWidth, FVirtualHeight);
  const int cw = ClientWidth(), ch = ClientHeight();
  const QRect bands[] = {
      QRect(QPoint(0, 0), QPoint(cw - 1, area.top() - 1)),
      QRect(QPoint(0, area.top()), QPoint(area.left() - 1, area.bottom())),
      QRect(QPoint(area.right() + 1, area.top()), QPoint(cw - 1, area.bottom())),
      QRect(QPoint(0, area.bottom() + 1), QPoint(cw - 1, ch - 1)),
  };
  for (const QRect& band : bands) {
    const QRect r = band.intersected(clip);
    if (!r.isEmpty()) painter.fillRect(r, colour);
  }
}

void TVirtualScrollBox::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  // The exposed rectangle limits the band fills; the content callback is not given it, but Qt
  // clips the painter to the exposed region.
  PaintArea(painter, event->rect());
}

void TVirtualScrollBox::resizeEvent(QResizeEvent* event) {
  // The viewport already has its new size here. A centred area 100 wide moves from -100 to -200
  // when the client grows from 300 to 500.
  UpdateScrollBars();
  QAbstractScrollArea::resizeEvent(event);
}

}  // namespace orva
