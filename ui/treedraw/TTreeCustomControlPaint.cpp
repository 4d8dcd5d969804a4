// Screen painting, the drawing targets and the primitives that reach the current renderer.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "ui/treedraw/TBitmapTreeRenderer.h"
#include "ui/treedraw/TPdfTreeRenderer.h"
#include "ui/treedraw/TSvgTreeRenderer.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {
// Puts the canvas back as it was, also when drawing fails.
struct TCanvasState {
  TCanvas& Canvas;
  QPainter* Painter;
  QRect Clip;
  QPoint& Offset;
  QPoint KeptOffset;
  // Takes the painter, clip and offset as they are at this moment, so it has to be declared before
  // any of them is changed. Offset stays a reference to the caller's variable, while KeptOffset is
  // the copy that goes back into it.
  TCanvasState(TCanvas& canvas, QPoint& offset)
      : Canvas(canvas), Painter(canvas.Painter()), Clip(canvas.ClipRect), Offset(offset), KeptOffset(offset) {}
  ~TCanvasState() {
    Canvas.SetPainter(Painter);
    Canvas.ClipRect = Clip;
    Offset = KeptOffset;
  }
};
}  // namespace

// The slot numbers are the targets that SetDrawingTarget takes: 0 bitmap, 1 PDF, 2 SVG. Each
// renderer gets the address of FCanvas, and FRenderer is a plain pointer into these slots that
// owns nothing.
void TTreeCustomControl::CreateTreeRenderers() {
  FRenderers[0] = std::make_unique<TBitmapTreeRenderer>(&FCanvas);
  FRenderers[1] = std::make_unique<TPdfTreeRenderer>(&FCanvas);
  FRenderers[2] = std::make_unique<TSvgTreeRenderer>(&FCanvas);
  FRenderer = FRenderers[0].get();
}

void TTreeCustomControl::FreeTreeRenderers() {
  // Cleared first, so that it does not point at a destroyed renderer.
  FRenderer = nullptr;
  for (auto& r : FRenderers) r.reset();
}

void TTreeCustomControl::SetDrawingTarget(int target) {
  if (target == FDrawingTarget) return;
  FDrawingTarget = target;
  if (target < 0 || target > 2) throw EOrvaError("invalid tree drawing target");
  FRenderer = FRenderers[target].get();
}

void TTreeCustomControl::PaintArea(QPainter& painter, const QRect& clip) {
  TVirtualScrollBox::PaintArea(painter, clip);
  if (FSuspendDrawing) return;
  {
    TCanvasState keep(FCanvas, FDrawOffset);
    FPainting = true;
    FCanvas.SetPainter(&painter);
    FCanvas.ClipRect = clip;
    FDrawOffset = QPoint(ScrollX(), ScrollY());
    try {
      if (FTreeLoaded)
        PaintTree();
      else
        DrawBlankPicture();
      if (OnPaint) OnPaint(this);
    } catch (const std::exception& e) {
      // Never out of a paint event: the message follows once the paint is over.
      if (FDrawError.empty()) FDrawError = e.what();
      ReportDrawError();
    }
    // Reset after the handler above, because ReportDrawError reads this flag to choose between
    // showing the message now and queuing it.
    FPainting = false;
  }
  // Drawing may have left a clip or another composition mode on the painter, which would cut off
  // or blend the temporary shapes.
  painter.setClipping(false);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  PaintTempShapes(painter);
}

void TTreeCustomControl::ReportDrawError() {
  if (FDrawError.empty()) return;
  TMessageRequest request;
  request.Type = mtError;
  request.Text = FDrawError;
  // Emptied before the dialog opens, so that a call made while it is up finds nothing left to
  // report.
  FDrawError.clear();
  if (!FPainting) {
    UserDialogs().ShowMessageDialog(request);
    return;
  }
  // A modal message inside a paint would paint again within itself.
  QPointer<TTreeCustomControl> self(this);
  // The request is captured by value since the local one is gone when the timer fires, and self
  // turns null if the control is destroyed before then.
  QTimer::singleShot(0, [self, request] {
    if (self) UserDialogs().ShowMessageDialog(request);
  });
}

void TTreeCustomControl::DoUpdateScrollPosition() {
  TEmfScrollbox::DoUpdateScrollPosition();
  // The editor is not moved along with the tree here, so it is hidden rather than left over the
  // wrong place.
  if (NameEditor() && NameEditor()->isVisible()) NameEditor()->hide();
  viewport()->update();
}

// Draws the tree unscrolled and with a null clip rectangle. Unlike PaintArea it catches nothing:
// an exception reaches the caller, after the guard has restored the canvas.
void TTreeCustomControl::DrawTreeOn(QPainter& painter) {
  if (FSuspendDrawing) return;
  TCanvasState keep(FCanvas, FDrawOffset);
  FCanvas.SetPainter(&painter);
  FCanvas.ClipRect = QRect();
  FDrawOffset = QPoint(0, 0);
  DrawTree();
}

// ---- primitives ----

void TTreeCustomControl::RenderTextOut(int x, int y, const std::string& text) {
  const QPoint c = ToClient(x, y);
  FRenderer->TextOut(c.x(), c.y(), text, FCanvas.Font.Orientation);
}

void TTreeCustomControl::RenderPolyline(const std::vector<QPoint>& points) {
  std::vector<QPoint> client(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) client[i] = ToClient(points[i].x(), points[i].y());
  FRenderer->Polyline(client);
}

// Signed fields pass through uint32 first, so negative values are not sign-extended to 64 bits.
// The final shift folds high bits down because Insert takes the slot from the low bits.
std::size_t TTreeCustomControl::TDrawnLineSet::Hash(const TDrawnLine& l) {
  std::uint64_t h = 1469598103934665603ULL;
  for (std::uint64_t v : {std::uint64_t(std::uint32_t(l.X0)), std::uint64_t(std::uint32_t(l.Y0)), std::uint64_t(std::uint32_t(l.X1)),
                          std::uint64_t(std::uint32_t(l.Y1)), std::uint64_t(std::uint32_t(l.Width)), std::uint64_t(l.Color),
                          std::uint64_t(std::uint32_t(l.Style))})
    h = (h ^ v) * 1099511628211ULL;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

void TTreeCustomControl::TDrawnLineSet::Clear(std::size_t expected) {
  FCount = 0;
  // Sizes are powers of two, as the mask in Insert requires, and leave at least half the slots
  // free: 100 expected lines need 200 slots and get 256.
  std::size_t size = 64;
  while (size < 2 * expected) size *= 2;
  if (size > FSlots.size()) {
    FSlots.assign(size, TDrawnLine{});
    FStamps.assign(size, 0);
    FStamp = 0;
  }
  // A slot counts as filled only when its stamp equals FStamp, so raising FStamp empties the table
  // without touching the slots. When the counter wraps to 0, old stamps could match again and are
  // wiped.
  if (++FStamp == 0) {
    std::fill(FStamps.begin(), FStamps.end(), 0);
    FStamp = 1;
  }
}

// Returns true for a line not yet in the set and false for a repeated one. Growing at half load
// guarantees a free slot, which ends the probing: with 64 slots, the 33rd line doubles the table
// to 128.
bool TTreeCustomControl::TDrawnLineSet::Insert(const TDrawnLine& line) {
  if (FSlots.empty() || 2 * (FCount + 1) > FSlots.size()) Grow();
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t i = Hash(line) & mask;; i = (i + 1) & mask) {
    if (FStamps[i] != FStamp) {
      FStamps[i] = FStamp;
      FSlots[i] = line;
      ++FCount;
      return true;
    }
    if (FSlots[i] == line) return false;
  }
}

void TTreeCustomControl::TDrawnLineSet::Grow() {
  std::vector<TDrawnLine> kept;
  kept.reserve(FCount);
  for (std::size_t i = 0; i < FSlots.size(); ++i)
    if (FStamps[i] == FStamp) kept.push_back(FSlots[i]);
  const std::size_t size = std::max<std::size_t>(64, 2 * FSlots.size());
  FSlots.assign(size, TDrawnLine{});
  FStamps.assign(size, 0);
  FStamp = 1;
  FCount = 0;
  // Slots depend on the table size, so the lines have to be hashed again. The doubled table has
  // room for all of them, so these calls do not grow it further.
  for (const TDrawnLine& l : kept) Insert(l);
}

void TTreeCustomControl::RenderLine(int x0, int y0, int x1, int y1) {
  if (FSkipRedrawnLines) {
    const TPen& pen = FCanvas.Pen;
    // The key holds unscrolled coordinates and all pen settings that tell two lines apart. Style
    // 1, cap 2 and join 1 pack into 64 + 16 + 1 = 81, with 1024 more under pmNotXor.
    const TDrawnLine line{x0, y0, x1, y1, pen.Width, pen.Color, static_cast<int>(pen.Style) * 64 + pen.EndCap * 8 + pen.Join + (pen.Mode == pmNotXor ? 1024 : 0)};
    if (!FDrawnLines.Insert(line)) return;
  }
  FRenderer->Polyline({ToClient(x0, y0), ToClient(x1, y1)});
}

void TTreeCustomControl::RenderPolygon(const std::vector<QPoint>& points) {
  std::vector<QPoint> client(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) client[i] = ToClient(points[i].x(), points[i].y());
  FRenderer->Polygon(client);
}

void TTreeCustomControl::RenderPolyBezier(const std::vector<QPoint>& points, bool filled, bool continuous) {
  std::vector<QPoint> client(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) client[i] = ToClient(points[i].x(), points[i].y());
  FRenderer->PolyBezier(client, static_cast<int>(client.size()), filled, continuous);
}

void TTreeCustomControl::RenderDraw(int x, int y, const QImage& graphic) {
  const QPoint c = ToClient(x, y);
  FRenderer->Draw(c.x(), c.y(), graphic);
}

void TTreeCustomControl::RenderArc(int left, int top, int right, int bottom, int start, int length) {
  const QPoint a = ToClient(left, top), b = ToClient(right, bottom);
  FRenderer->Arc(a.x(), a.y(), b.x(), b.y(), start, length);
}

void TTreeCustomControl::RenderEllipse(const QRect& rect) {
  // With an offset of (10, 20), a rectangle at (30, 50) is drawn at (20, 30).
  FRenderer->Ellipse(rect.translated(-FDrawOffset));
}

}  // namespace orva
