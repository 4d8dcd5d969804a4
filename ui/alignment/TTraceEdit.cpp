/*
 * Shows one trace in a scrolling widget and turns mouse, key and scroll bar input into calls on
 * FModel, whose offset, selection and layout the painting code reads back. The model answers
 * through callbacks set in the constructor, which repaint the viewport, resynchronise the scroll
 * bar or emit a signal. Horizontal positions in the model are unscrolled pixels: painting
 * subtracts the left offset, while the scroll bar counts in units of ScrollStep. Font metrics and
 * viewport size are pushed into the model whenever they change here, because the layout depends on
 * them.
 */
#include "ui/alignment/TTraceEdit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace orva {

QColor TraceQColor(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

namespace {
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kGuide(0x80, 0x80, 0x80);
}  // namespace

TTraceEdit::TTraceEdit(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, moves would arrive only while a button is held, and neither the cursor shape
  // nor the guide line could follow a hovering pointer.
  viewport()->setMouseTracking(true);
  // paintEvent fills the whole viewport with FColor itself, so Qt need not erase it first.
  viewport()->setAutoFillBackground(false);
  // The design's "Arial" of 15 pixels, in the bundled family that stands for it.
  QFont f("Open Sans");
  f.setPixelSize(15);
  SetTraceFont(f);
  FModel.OnInvalidate = [this] { viewport()->update(); };
  FModel.OnScrolled = [this] { SyncScrollBar(); };
  FModel.OnMoved = [this] { emit Moved(); };
  FModel.OnChange = [this] { emit Changed(); };
  // Qt emits actionTriggered after the slider position has been adjusted but before the value
  // follows, so sliderPosition() already holds the requested place, in scroll steps.
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    if (FSyncing) return;
    TTraceScroll r = TTraceScroll::Other;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: r = TTraceScroll::LineLeft; break;
      case QAbstractSlider::SliderSingleStepAdd: r = TTraceScroll::LineRight; break;
      case QAbstractSlider::SliderPageStepSub: r = TTraceScroll::PageLeft; break;
      case QAbstractSlider::SliderPageStepAdd: r = TTraceScroll::PageRight; break;
      case QAbstractSlider::SliderMove: r = TTraceScroll::ThumbTrack; break;
      // The jumps to either end of the bar land here and are passed on as an absolute position.
      default: r = TTraceScroll::ThumbPosition; break;
    }
    const int p = horizontalScrollBar()->sliderPosition();
    // The bar moves itself after this signal; the model's offset decides where it ends.
    FModel.Scroll(r, p);
    // Queued so that it runs once the bar has finished applying its own value; a direct call would
    // be overwritten. With this as context, the call is dropped if the widget is gone by then.
    QMetaObject::invokeMethod(this, [this] { SyncScrollBar(); }, Qt::QueuedConnection);
  });
}

// The callbacks capture this, and FModel outlives the destructor body, so they are detached before
// the widget's members start to go.
TTraceEdit::~TTraceEdit() {
  FModel.OnInvalidate = nullptr;
  FModel.OnScrolled = nullptr;
  FModel.OnMoved = nullptr;
  FModel.OnChange = nullptr;
}

void TTraceEdit::SetLineWidth(int w) {
  // Zero and negative widths become 1. LineWidth is a plain field of the model, so the repaint has
  // to be requested here.
  FModel.LineWidth = std::max(1, w);
  viewport()->update();
}

void TTraceEdit::SetColor(const QColor& c) {
  FColor = c;
  viewport()->update();
}

// The font must be set first, because ApplyFontMetrics reads it back from the widget.
void TTraceEdit::SetTraceFont(const QFont& font) {
  setFont(font);
  ApplyFontMetrics();
}

void TTraceEdit::ApplyFontMetrics() {
  const QFontMetrics fm(font());
  // pixelSize() is -1 for a font specified in points, and the measured height then takes its
  // place.
  const int h = font().pixelSize() > 0 ? font().pixelSize() : fm.height();
  // The metrics are captured by value, so the model can go on measuring text after this returns.
  // They stay those of the old font until this runs again, which is why font changes go through
  // SetTraceFont.
  FModel.SetFontMetrics(h, [fm](const std::string& t) { return fm.horizontalAdvance(QString::fromStdString(t)); });
}

// Copies the model's scroll state into the bar, converting pixels to steps. With a step of 10, an
// offset of 255 and a client width of 600 give value 25 and page step 60. The range is set before
// the value because setValue clamps to it, and an empty range lets the as-needed policy hide the
// bar.
void TTraceEdit::SyncScrollBar() {
  QScrollBar* bar = horizontalScrollBar();
  FSyncing = true;
  const int d = FModel.ScrollStep();
  bar->setRange(0, FModel.ScrollBarVisible() ? FModel.ScrollBarMaximum() : 0);
  bar->setPageStep(std::max(1, FModel.ClientWidth() / d));
  bar->setSingleStep(1);
  bar->setValue(FModel.GetLeftPos() / d);
  FSyncing = false;
}

// The deltas are in bar units and are not needed: paintEvent takes the offset from the model and
// redraws everything.
void TTraceEdit::scrollContentsBy(int, int) { viewport()->update(); }

void TTraceEdit::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The size goes to the model before the sync, since the page step is computed from the client
  // width.
  FModel.SetClientSize(viewport()->width(), viewport()->height());
  SyncScrollBar();
}

bool TTraceEdit::viewportEvent(QEvent* event) {
  // The viewport also changes size when the scroll bar comes or goes.
  if (event->type() == QEvent::Resize && (FModel.ClientWidth() != viewport()->width() || FModel.ClientHeight() != viewport()->height())) {
    FModel.SetClientSize(viewport()->width(), viewport()->height());
    SyncScrollBar();
  }
  if (event->type() == QEvent::Leave) {
    // A y of -1 lies above the viewport, so no row contains the pointer any more; the repaint
    // removes a guide line left behind.
    FModel.MouseY = -1;
    viewport()->update();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// Refusing the focus change keeps Tab and Shift+Tab from leaving the control; they arrive in
// keyPressEvent instead.
bool TTraceEdit::focusNextPrevChild(bool) { return false; }

// The cache holds the texts of one font at a time and is emptied when another is asked for. The
// returned reference points into the hash, so use it before the next call, which may insert or
// clear.
const QStaticText& TTraceEdit::StaticText(const QString& text, const QFont& font) const {
  if (font != FStaticFont) {
    FStaticTexts.clear();
    FStaticFont = font;
  }
  auto it = FStaticTexts.find(text);
  if (it == FStaticTexts.end()) {
    QStaticText t(text);
    t.setTextFormat(Qt::PlainText);
    // Preparing with the drawing font makes size() report that font's measurements, on which the
    // callers' centring relies.
    t.prepare(QTransform(), font);
    it = FStaticTexts.insert(text, t);
  }
  return *it;
}

// Draws one letter centred on its peak, in the row from h to 2h below offsetY. With a peak at 100,
// shiftX -40 and a letter 9 wide, x is 100 - 40 - 4 = 56. The model must have data and index must
// be a valid base.
void TTraceEdit::DrawBase(QPainter& p, int index, int shiftX, int offsetY, bool selected) const {
  const TTraceData& d = *FModel.Data();
  const int h = FModel.FontHeight();
  const char base = d.Bases[static_cast<std::size_t>(index)];
  const QStaticText& letter = StaticText(QString(QChar::fromLatin1(base)), p.font());
  const int w = static_cast<int>(letter.size().width());
  const int x = FModel.PeakX(index) + shiftX - w / 2;
  // LeftMask counts masked bases, while RightMask is the 1-based number of the first masked base
  // at the right. With LeftMask 2 and RightMask 10, indexes 0, 1 and 9 onward are masked and 2 to
  // 8 are clear.
  const bool masked = index < d.LeftMask || index >= d.RightMask - 1;
  // The unmasked letters stand on the background already painted.
  if (selected || masked) p.fillRect(QRect(x, h + offsetY, w, h), selected ? kNavy : TraceQColor(FModel.MaskColor));
  p.setPen(selected ? QColor(Qt::white) : TraceQColor(TraceBaseColor(base)));
  p.drawStaticText(QPointF(x, h + offsetY + (h - letter.size().height()) / 2), letter);
}

void TTraceEdit::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), FColor);
  const TTraceData* d = FModel.Data();
  if (!d || d->NoOfBases < 1) return;
  const int left = FModel.GetLeftPos();
  const int width = viewport()->width();
  const int height = viewport()->height();
  p.setFont(font());
  // A letter's width beyond both edges, so that letters cut by an edge show their visible part.
  const int margin = 2 * FModel.FontHeight();
  // Left and offsetX are both lowered by the margin, so the shift stays -left. With a 15 pixel
  // font and an offset of 200, drawing starts at x = 170 placed at -30, and x = 200 lands on
  // viewport column 0.
  DrawTo(p, left - margin, left + width + margin, -margin, 0);
  // The shaded ends reach the full height in the window; DrawTo shades them too.
  // The selection, then (when there is none) the caret.
  const int h = FModel.FontHeight();
  // A negative SelStart means no selection. Selected letters are painted again over those from
  // DrawTo, their navy fill covering the first drawing, and the end is clamped to the number of
  // bases.
  if (FModel.SelStart() >= 0) {
    const int end = std::min(FModel.SelStart() + FModel.SelLength(), d->NoOfBases);
    for (int k = FModel.SelStart(); k < end; ++k) DrawBase(p, k, -left, 0, true);
  } else if (FModel.CursorX() >= 0) {
    p.setPen(QPen(Qt::black, 1));
    const int x = FModel.CursorX() - left;
    p.drawLine(x, h, x, 2 * h);
  }
  if (FModel.PointerOnBaseRow()) {
    p.setPen(QPen(kGuide, 1));
    const int x = FModel.MouseX - left;
    // The guide starts half a row below the letters: for h = 15 they end at 30 and the line begins
    // at 37.
    p.drawLine(x, (5 * h) / 2, x, height - 1);
  }
  if (FModel.Dragging) {
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // Normalising lets the drag run in any direction. Only x is corrected for scrolling, as there
    // is no vertical scrolling.
    p.drawRect(QRect(QPoint(FModel.DragStartX - left, FModel.DragStartY), QPoint(FModel.MouseX - left, FModel.MouseY)).normalized());
  }
}

void TTraceEdit::DrawTo(QPainter& p, int left, int right, int offsetX, int offsetY) const {
  const TTraceData* d = FModel.Data();
  if (!d || d->NoOfBases < 1 || d->NoOfSamples < 1) return;
  // Nothing of the trace falls in the range. The early returns come before save(), so the painter
  // is left untouched.
  if (FModel.TraceEndX() <= left || right < 0) return;
  const int shift = offsetX - left;
  const int height = FModel.ClientHeight();
  const int h = FModel.FontHeight();
  p.save();
  p.setFont(font());
  // 1. the masked ends
  const QColor mask = TraceQColor(FModel.MaskColor);
  if (d->LeftMask > 0) {
    const int a = std::max(left, 0), b = std::min(FModel.LeftMaskEnd(), right - 1);
    if (b > a) p.fillRect(QRect(a + shift, offsetY, b - a, height), mask);
  }
  // With 10 bases, a RightMask of 10 shades the last base and one of 11 shades nothing.
  if (d->NoOfBases >= d->RightMask) {
    const int a = std::max(FModel.RightMaskStart(), left), b = std::min(FModel.TraceEndX(), right - 1);
    if (b > a) p.fillRect(QRect(a + shift, offsetY, b - a, height), mask);
  }
  // 2. the curves, from the first sample at or right of Left to the last at or left of Right
  const auto& xs = FModel.PointX();
  if (!FModel.PointY(0).empty()) {
    const auto first = static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), left) - xs.begin());
    // Starts one sample early so that the curve enters from beyond the left edge. For samples at
    // 0, 10, 20, 30, 40 with left 15 and right 35, first is 2, start is 1 and stop is 4, so 10, 20
    // and 30 are drawn. Both searches need the x values in ascending order.
    const std::size_t start = first > 0 ? first - 1 : 0;
    const auto stop = static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), right) - xs.begin());
    if (stop > start + 1) {
      QPolygon line;
      line.reserve(static_cast<int>(stop - start));
      p.setRenderHint(QPainter::Antialiasing, false);
      for (int ch = 0; ch < 4; ++ch) {
        const auto& ys = FModel.PointY(ch);
        line.clear();
        const auto add = [&line](int x, int y) {
          if (line.isEmpty() || line.constLast() != QPoint(x, y)) line << QPoint(x, y);
        };
        // Below one pixel per sample a column's samples draw one vertical stroke: its first, lowest,
        // highest and last point give the same picture.
        for (std::size_t i = start; i < stop;) {
          const int x = xs[i] + shift;
          int low = ys[i], high = ys[i], last = ys[i];
          std::size_t j = i + 1;
          // Gathers the samples sharing one x. Values 4, 9, 1, 6, 5 become the points 4, 1, 9, 5;
          // a lone sample adds just one point.
          for (; j < stop && xs[j] == xs[i]; ++j) {
            low = std::min(low, ys[j]);
            high = std::max(high, ys[j]);
            last = ys[j];
          }
          add(x, ys[i] + offsetY);
          if (j > i + 1) {
            add(x, low + offsetY);
            add(x, high + offsetY);
            add(x, last + offsetY);
          }
          i = j;
        }
        QPen pen(TraceQColor(TraceChannelColor(ch)), FModel.LineWidth);
        // A cosmetic pen keeps its width in device pixels even when the caller's painter is
        // scaled.
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawPolyline(line);
      }
    }
  }
  // 3. the letters, and every tenth unmasked base's number
  for (int k = 0; k < d->NoOfBases; ++k) {
    const int x = FModel.PeakX(k);
    if (x < left) continue;
    // Stopping here relies on peak positions rising with the base index.
    if (x > right) break;
    DrawBase(p, k, shift, offsetY, false);
    // Zero means that this base carries no number.
    if (const int n = FModel.PositionNumber(k)) {
      const QStaticText& number = StaticText(QString::number(n), p.font());
      p.setPen(Qt::black);
      p.drawStaticText(QPointF(x + shift - static_cast<int>(number.size().width()) / 2, offsetY + (h - number.size().height()) / 2),
                       number);
    }
  }
  // 4. the bottom line
  p.setPen(QPen(Qt::black, FModel.LineWidth));
  p.drawLine(offsetX, height - 1 + offsetY, offsetX + right - left, height - 1 + offsetY);
  p.restore();
}

void TTraceEdit::mousePressEvent(QMouseEvent* event) {
  const Qt::MouseButtons buttons = event->buttons();
  const bool left = event->button() == Qt::LeftButton;
  const bool onlyLeft = buttons == Qt::LeftButton;
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool shift = mods == Qt::ShiftModifier;
  const QPoint pos = event->position().toPoint();
  // The shift and only-left flags count only for a plain or Shift press; with another modifier,
  // such as Ctrl, the model gets both as false.
  if (mods == Qt::NoModifier || shift) FModel.MouseDown(left, shift, onlyLeft, pos.x(), pos.y());
  else FModel.MouseDown(left, false, false, pos.x(), pos.y());
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  QAbstractScrollArea::mousePressEvent(event);
}

void TTraceEdit::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const int h = FModel.FontHeight();
  // The I-beam marks the letter row, for h = 15 the y values 15 to 29.
  viewport()->setCursor(pos.y() >= h && pos.y() < 2 * h ? Qt::IBeamCursor : Qt::ArrowCursor);
  FModel.MouseMove(pos.x(), pos.y());
  QAbstractScrollArea::mouseMoveEvent(event);
}

void TTraceEdit::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  FModel.MouseUp(pos.x(), pos.y());
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void TTraceEdit::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is removed so that Shift with a keypad arrow still equals ShiftModifier
  // exactly.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool shift = (mods & Qt::ShiftModifier) != 0;
  const bool ctrl = (mods & Qt::ControlModifier) != 0;
  // Arrows count Shift only when it is the sole modifier, so Ctrl+Shift+Left reaches the model as
  // Ctrl alone. They are not passed to the base class, which would scroll the area itself.
  const bool shiftAlone = mods == Qt::ShiftModifier;
  switch (event->key()) {
    case Qt::Key_Left: FModel.KeyDown(TTraceKey::Left, 0, shiftAlone, ctrl); break;
    case Qt::Key_Right: FModel.KeyDown(TTraceKey::Right, 0, shiftAlone, ctrl); break;
    case Qt::Key_Delete: FModel.KeyDown(TTraceKey::Delete, 0, shift, ctrl); break;
    default:
      // Letters go to the model as upper case whatever the Shift state, which travels separately;
      // other keys are left to the base class.
      if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        FModel.KeyDown(TTraceKey::Letter, static_cast<char>('A' + (event->key() - Qt::Key_A)), shift, ctrl);
      else
        QAbstractScrollArea::keyPressEvent(event);
      return;
  }
}

}  // namespace orva
