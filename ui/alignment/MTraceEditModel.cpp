/*
 * Keeps the state behind a trace view: the loaded trace, zoom and scroll position, a selection or
 * insertion cursor, the masks and the undo list. Samples and peaks are turned into pixels through
 * the horizontal scale, and mouse hits are matched against those pixels plus the scroll offset.
 * Key presses reach editing methods that first record an undo item and then call a lower-level
 * method; Undo pops items and calls the lower-level ones, so undoing records nothing new. The
 * owner learns of repaints, selection moves, scrolling and edits through optional callbacks.
 * Without a loaded trace, the public commands do nothing.
 */
#include "ui/alignment/MTraceEditModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/IClipboard.h"
#include "core/MAtomicFile.h"

namespace orva {

namespace {

// Colours carry blue in the high byte and red in the low one, so 0xFF0000 is blue and 0x0000FF is
// red.
constexpr TColor kGreen = 0x008000, kBlue = 0xFF0000, kBlack = 0x000000, kRed = 0x0000FF, kMaroon = 0x000080;

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char above 127 can be.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

// Expects a letter already in upper case; a lower-case one is rejected.
bool IsTraceEditLetter(char upper) {
  static constexpr std::string_view kLetters = "ATCGURYMKSWBVDHN";
  return upper != '\0' && kLetters.find(upper) != std::string_view::npos;
}

TColor TraceBaseColor(char base) {
  switch (Upper(base)) {
    case 'A': return kGreen;
    case 'C': return kBlue;
    case 'G': return kBlack;
    case 'T': case 'U': return kRed;
    default: return kMaroon;
  }
}

// Channels 0 to 3 get the colours TraceBaseColor gives A, C, G and T. The mask wraps any other
// number into the table, so 5 gives the colour of 1.
TColor TraceChannelColor(int channel) {
  static constexpr TColor kColors[4] = {kGreen, kBlue, kBlack, kRed};
  return kColors[channel & 3];
}

// Until SetFontMetrics supplies a real measure, text counts as 9 pixels per character.
TTraceEditModel::TTraceEditModel()
    : FTextWidth([](const std::string& t) { return 9 * static_cast<int>(t.size()); }) {}

void TTraceEditModel::Invalidate() const {
  if (OnInvalidate) OnInvalidate();
}
void TTraceEditModel::Moved() const {
  if (OnMoved) OnMoved();
}
void TTraceEditModel::Changed() const {
  if (OnChange) OnChange();
}

// Takes ownership of the new trace. The undo list has to go with the old one, because its items
// hold indexes into the old bases.
void TTraceEditModel::SetData(std::unique_ptr<TTraceData> data) {
  FData = std::move(data);
  UndoList.Clear();
  FSelStart = -1;
  FSelLength = 1;
  FCursorX = -1;
  ComputePoints();
  Invalidate();
  Modified = false;
}

// An empty textWidth keeps the current measure. Points are recomputed and a repaint requested only
// when the height differs.
void TTraceEditModel::SetFontMetrics(int height, std::function<int(const std::string&)> textWidth) {
  const bool changed = height != FFontHeight;
  FFontHeight = std::max(1, height);
  if (textWidth) FTextWidth = std::move(textWidth);
  if (changed) {
    ComputePoints();
    Invalidate();
  }
}

void TTraceEditModel::SetClientSize(int width, int height) {
  FClientWidth = std::max(0, width);
  FClientHeight = std::max(0, height);
  ComputePoints();
  UpdateScrollRange();
  Invalidate();
}

void TTraceEditModel::SetHorzScale(double value) {
  if (value == FHorzScale || value < 1e-12 || value > 1e11) return;
  // FCursorX is in pixels at the current scale, so it is converted before FHorzScale is
  // overwritten: 100 at scale 1 becomes 200 at scale 2. The -1 that means no cursor is left alone.
  if (FCursorX >= 1) FCursorX = static_cast<int>(std::floor(FCursorX / FHorzScale * value));
  FHorzScale = value;
  ComputePoints();
  UpdateScrollRange();
  Invalidate();
}

void TTraceEditModel::SetVertScale(double value) {
  if (value < 1e-12 || value > 1e11) return;
  FVertScale = value;
  if (FData && FData->NoOfSamples > 0) {
    ComputePoints();
    Invalidate();
  }
}

// Rebuilds the cached pixel positions of all four curves. It must run after a change of trace,
// scale, font height or client size, since nothing recomputes them on demand.
void TTraceEditModel::ComputePoints() {
  if (!FData) return;
  const auto n = static_cast<std::size_t>(FData->NoOfSamples);
  FPointX.resize(n);
  for (std::size_t i = 0; i < n; ++i) FPointX[i] = static_cast<std::int32_t>(std::floor(static_cast<double>(i) * FHorzScale));
  const int a = CurveTop();
  const int band = FClientHeight - a;
  // No curve is drawn while the band below the letters is empty.
  if (band <= 0) {
    for (auto& y : FPointY) y.clear();
    return;
  }
  // Sample units per pixel, rounded so that MaxSample fits the band at vertical scale 1; the +1
  // also prevents a division by zero. With MaxSample 1000 and a band of 300, c is 4 and the
  // highest sample rises 250 pixels.
  const std::int64_t c = FData->MaxSample / band + 1;
  for (std::size_t ch = 0; ch < 4; ++ch) {
    auto& y = FPointY[ch];
    y.resize(n);
    const auto& s = FData->Samples[ch];
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = static_cast<std::int64_t>(std::floor(s[i] * FVertScale / static_cast<double>(c)));
      // Y grows downwards, so the value is taken from the bottom row. Values too tall for the
      // band, as when zoomed in, are flattened just below its top: at vertical scale 2 the 250
      // above becomes 500 and is cut.
      y[i] = v >= band ? a + 1 : static_cast<std::int32_t>(FClientHeight - 1 - v);
    }
  }
}

// Uses the same rounding as FPointX, so letters and curve points for one sample share a pixel.
std::int32_t TTraceEditModel::SampleX(std::int64_t sample) const {
  return static_cast<std::int32_t>(std::floor(static_cast<double>(sample) * FHorzScale));
}

std::int32_t TTraceEditModel::PeakX(int index) const { return SampleX(FData->PeakPos[static_cast<std::size_t>(index)]); }

// Gives the first base whose peak is at or right of x, else the last base, or -1 without bases.
// With peaks at 10, 20 and 30, x = 15 gives 1 and x = 35 gives 2.
int TTraceEditModel::BaseAtPixel(int x) const {
  if (!FData || FData->NoOfBases == 0) return -1;
  for (int k = 0; k < FData->NoOfBases; ++k)
    if (PeakX(k) >= x) return k;
  return FData->NoOfBases - 1;
}

// LeftMask counts the masked bases at the left end, while RightMask is the 1-based number of the
// first masked base at the right. Unmasked indexes therefore run from LeftMask to RightMask - 2.
// With masks 2 and 7 these are 2 to 5: four bases, so the distance is divided by three gaps.
int TTraceEditModel::AveragePeakSpacing() const {
  if (!FData) return 0;
  const int l = FData->LeftMask, r = FData->RightMask;
  // The mean needs two unmasked bases.
  if (r - l - 1 < 2) return 0;
  const double gap = static_cast<double>(FData->PeakPos[static_cast<std::size_t>(r - 2)] - FData->PeakPos[static_cast<std::size_t>(l)]);
  return static_cast<int>(std::ceil(gap / (r - l - 2) * FHorzScale));
}

// The boundary lies midway between the last masked and the first unmasked peak. Call it only with
// a trace loaded and LeftMask at least 1, because it reads the peak at LeftMask - 1. The sum is
// made in 64 bits so that two large pixel positions can't overflow.
std::int32_t TTraceEditModel::LeftMaskEnd() const {
  const int l = FData->LeftMask;
  if (l >= FData->NoOfBases) return TraceEndX();
  return static_cast<std::int32_t>((static_cast<std::int64_t>(PeakX(l - 1)) + PeakX(l)) / 2);
}

// Mirror of LeftMaskEnd. RightMask must not exceed NoOfBases, since the peak at RightMask - 1 is
// read; a value below 2 means nothing is left unmasked, so the mask starts at 0.
std::int32_t TTraceEditModel::RightMaskStart() const {
  const int r = FData->RightMask;
  if (r < 2) return 0;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(PeakX(r - 2)) + PeakX(r - 1)) / 2);
}

std::int32_t TTraceEditModel::TraceEndX() const { return FData->NoOfSamples > 0 ? SampleX(FData->NoOfSamples - 1) : 0; }

// Numbers start at the first unmasked base and appear on each tenth one; 0 means no label. With
// LeftMask 3, index 12 is 9 bases further on and gets 10.
int TTraceEditModel::PositionNumber(int index) const {
  if (!FData || index < FData->LeftMask || index >= FData->RightMask - 1) return 0;
  return (index - FData->LeftMask) % 10 == 9 ? index - FData->LeftMask + 1 : 0;
}

// One scroll step is the average number of samples per base, at least 1 so that it can be used as
// a divisor. It does not depend on the zoom.
int TTraceEditModel::ScrollStep() const {
  if (!FData || FData->NoOfBases == 0) return 1;
  return std::max(1, FData->NoOfSamples / FData->NoOfBases);
}

void TTraceEditModel::UpdateScrollRange() {
  if (!FData || FData->NoOfBases < 1) return;
  const int d = ScrollStep();
  const double extent = std::ceil(FData->NoOfSamples * FHorzScale - FClientWidth);
  int m = extent < 0 ? 0 : static_cast<int>(extent);
  // Rounds the range up to a whole number of steps so that the last step still shows the trace's
  // end: with a step of 12, an extent of 100 becomes 108.
  if (m % d != 0) m += d - m % d;
  FMaxScroll = m;
  // After zooming out or widening the window the old position may lie past the new end, so it is
  // pulled back.
  if (FLeftPos > FMaxScroll) Scroll(TTraceScroll::ThumbPosition, FMaxScroll / d);
  if (OnScrolled) OnScrolled();
}

// Positions are handled in steps, not pixels, and the position argument is a step number too. With
// a step of 12, paging right from 120 in a 100-pixel view gives 220 / 12 = 18 steps, or pixel 216.
void TTraceEditModel::Scroll(TTraceScroll request, int position) {
  if (!FData || FData->NoOfBases < 1) return;
  const int d = ScrollStep();
  int p = FLeftPos / d;
  switch (request) {
    case TTraceScroll::LineLeft: p = FLeftPos / d - 1; break;
    case TTraceScroll::LineRight: p = FLeftPos / d + 1; break;
    case TTraceScroll::PageLeft: p = (FLeftPos - FClientWidth) / d; break;
    case TTraceScroll::PageRight: p = (FLeftPos + FClientWidth) / d; break;
    case TTraceScroll::ThumbPosition:
    case TTraceScroll::ThumbTrack: p = position; break;
    case TTraceScroll::Other: break;
  }
  p = std::clamp(p, 0, FMaxScroll / d);
  const int left = p * d;
  // An unchanged position ends here, without a callback or a repaint.
  if (left == FLeftPos) return;
  FLeftPos = left;
  if (OnScrolled) OnScrolled();
  Invalidate();
}

// Takes pixels and rounds down to a whole step: 125 with a step of 12 ends up at 120.
void TTraceEditModel::SetLeftPos(int x) {
  if (!FData || x == FLeftPos) return;
  x = std::clamp(x, 0, FMaxScroll);
  Scroll(TTraceScroll::ThumbPosition, x / ScrollStep());
}

void TTraceEditModel::ZoomKeepingCentre(double scale) {
  const int half = FClientWidth / 2;
  // Must be worked out before SetHorzScale replaces the old scale. With the view at 100, a width
  // of 200 and a zoom from 1 to 2, the centre moves from 200 to 400, so the left edge becomes 300.
  const int left = static_cast<int>(std::floor((FLeftPos + half) * scale / FHorzScale)) - half;
  SetHorzScale(scale);
  if (left != FLeftPos) SetLeftPos(left);
  Invalidate();
}

// -1 means no selection. Values outside the trace are ignored, not clamped.
void TTraceEditModel::SetSelStart(int value) {
  if (value == FSelStart || !FData || value >= FData->NoOfBases || value < -1) return;
  FSelStart = value;
  Invalidate();
  Moved();
}

// Checks the length against the whole trace, not against FSelStart, so readers of the selection
// have to clip its end as GetSelectedText does.
void TTraceEditModel::SetSelLength(int value) {
  if (value == FSelLength || value < 1 || !FData || value > FData->NoOfBases) return;
  FSelLength = value;
  Invalidate();
  if (FSelStart >= 0) Moved();
}

void TTraceEditModel::SetCursorX(int value) {
  const bool shown = FCursorX >= 0 || value >= 0;
  // Setting the same position again still repaints a visible cursor but reports no move.
  if (value == FCursorX) {
    if (shown) Invalidate();
    return;
  }
  FCursorX = value;
  Invalidate();
  Moved();
}

std::string TTraceEditModel::GetSelectedText() const {
  if (!FData || FSelLength < 1 || FSelStart < 0) return {};
  const int end = std::min(FSelStart + FSelLength, FData->NoOfBases);
  return std::string(FData->Bases.begin() + FSelStart, FData->Bases.begin() + end);
}

// ---------------------------------------------------------------------------------------------
// Pointer and keys

void TTraceEditModel::MouseDown(bool left, bool shift, bool onlyLeftButton, int x, int y) {
  if (!FData) return;
  const int h = FFontHeight;
  const int e = FLeftPos + x;
  const int w = FTextWidth("G") / 2;
  // Letters occupy the second text row, from h up to 2h. A press outside it clears the selection
  // and starts a drag rectangle, whose x is kept in trace coordinates, scroll offset included.
  if (y < h || y >= 2 * h) {
    SetSelLength(1);
    SetSelStart(-1);
    SetCursorX(-1);
    DragStartX = e;
    DragStartY = y;
    MouseX = e;
    MouseY = y;
    Dragging = true;
    Invalidate();
    return;
  }
  // Shift-click extends the selection. A click right of its start moves the end there; otherwise
  // the start moves and the end stays: with bases 5 to 7 selected, clicking 3 gives start 3 and
  // length 5.
  if (left && shift && onlyLeftButton && FSelStart >= 0) {
    for (int n = 0; n < FData->NoOfBases; ++n) {
      const int px = PeakX(n);
      if (px - w <= e && e <= px + w) {
        if (n > FSelStart) {
          SetSelLength(n - FSelStart + 1);
        } else {
          const int end = FSelStart + FSelLength - 1;
          SetSelStart(n);
          SetSelLength(end - n + 1);
        }
        break;
      }
    }
    return;
  }
  if (left && !shift && onlyLeftButton) {
    SetSelLength(1);
    for (int k = 0; k < FData->NoOfBases; ++k) {
      const int px = PeakX(k);
      if (px - w <= e && e <= px + w) {
        SetSelStart(k);
        SetCursorX(-1);
        Selecting = true;
        SelAnchor = k;
        break;
      }
      // Peaks are scanned from left to right, so the first letter lying wholly right of the click
      // shows that it fell in a gap. The selection gives way to an insertion cursor there.
      if (e < px - w) {
        SetSelStart(-1);
        SetCursorX(e);
        break;
      }
    }
  }
}

void TTraceEditModel::MouseMove(int x, int y) {
  if (!FData) return;
  const int e = FLeftPos + x;
  // Selects from the anchor through the peaks the pointer has passed. With peaks at 10, 20, 30 and
  // 40, dragging from base 1 to x = 35 selects bases 1 and 2, and dragging from base 2 to x = 15
  // also selects 1 and 2.
  if (Selecting) {
    int start = SelAnchor, length = 1;
    if (e < PeakX(SelAnchor)) {
      int k = SelAnchor;
      while (k >= 0 && e < PeakX(k)) --k;
      start = std::min(k + 1, SelAnchor);
      length = SelAnchor - start + 1;
    } else {
      int k = SelAnchor;
      while (k < FData->NoOfBases && PeakX(k) < e) ++k;
      length = k == SelAnchor ? 1 : k - SelAnchor;
    }
    FSelStart = start;
    FSelLength = length;
  }
  MouseX = FLeftPos + std::clamp(x, 0, FClientWidth);
  MouseY = std::clamp(y, 0, FClientHeight);
  Invalidate();
}

void TTraceEditModel::MouseUp(int x, int y) {
  if (FData && Dragging) {
    const int h = FFontHeight;
    // True when the drag spans or touches the letter row; a drag wholly above or wholly below it
    // selects nothing.
    if ((DragStartY >= h && y < 2 * h) || (y >= h && DragStartY < 2 * h)) {
      const int e = FLeftPos + x;
      const int a = BaseAtPixel(std::min(DragStartX, e));
      const int b = BaseAtPixel(std::max(DragStartX, e));
      SetSelStart(a);
      // b is the first base beyond the right edge, so it is left out. With peaks at 10, 20, 30 and
      // 40, a drag from 15 to 35 gives a = 1 and b = 3, selecting two bases.
      if (b - a >= 1) SetSelLength(b - a);
    }
    Invalidate();
  }
  Dragging = false;
  Selecting = false;
}

void TTraceEditModel::KeyDown(TTraceKey key, char letter, bool shift, bool ctrl) {
  if (!FData || !EditEnabled) return;
  switch (key) {
    case TTraceKey::Left:
      if (FSelStart >= 1) {
        // Shift+Left shortens the selection at its right end; once it is down to one base, the
        // selection moves left instead.
        if (shift && FSelLength > 1) {
          SetSelLength(FSelLength - 1);
        } else {
          if (!shift) SetSelLength(1);
          SetSelStart(FSelStart - 1);
        }
      }
      return;
    case TTraceKey::Right:
      if (FSelStart >= 0 && FSelStart < FData->NoOfBases - 1) {
        if (shift) {
          // The selection grows while its end is before the last base.
          if (FSelStart + FSelLength < FData->NoOfBases) SetSelLength(FSelLength + 1);
        } else {
          // Read before the length is reset to 1, so that the selection jumps to the base just
          // after the old one.
          const int next = FSelStart + FSelLength;
          SetSelLength(1);
          SetSelStart(next);
        }
      }
      return;
    case TTraceKey::Delete:
      if (FSelStart >= 0) {
        const int start = FSelStart;
        DeleteSelection();
        // DeleteSelection leaves nothing selected. Selecting the base that moved into the gap lets
        // repeated Delete presses continue to the right.
        if (start < FData->NoOfBases) SetSelStart(start);
      }
      return;
    case TTraceKey::Letter: {
      const char upper = Upper(letter);
      if (ctrl || !IsTraceEditLetter(upper)) return;
      // With several bases selected, a letter only collapses the selection to its first base, so
      // typing never overwrites a range.
      if (FSelStart >= 0 && FSelLength > 1) {
        SetSelLength(1);
        return;
      }
      // The case typed is the case stored: upper with Shift, lower without.
      const char c = shift ? upper : static_cast<char>(std::tolower(static_cast<unsigned char>(upper)));
      if (FSelStart >= 0)
        ChangeBase(c);
      else
        InsertBase(c);
      return;
    }
    case TTraceKey::Other: return;
  }
}

// ---------------------------------------------------------------------------------------------
// Editing

void TTraceEditModel::DeleteBase(int index) {
  if (!FData || index < 0 || index >= FData->NoOfBases) return;
  TTraceData& d = *FData;
  // When the selection reaches the last base it is shortened or moved left, so that it still fits
  // after the removal. Deleting the sole base leaves -1, no selection.
  if (FSelStart >= 0 && FSelStart + FSelLength >= d.NoOfBases) {
    if (FSelStart == d.NoOfBases - 1) {
      --FSelStart;
      FSelLength = 1;
    } else if (FSelLength == 1) {
      --FSelStart;
    } else {
      --FSelLength;
    }
  }
  d.Bases.erase(d.Bases.begin() + index);
  d.PeakPos.erase(d.PeakPos.begin() + index);
  --d.NoOfBases;
  // A base removed before a mask boundary shifts that boundary. RightMask is 1-based, hence the -
  // 1: with 10 bases and no right mask it is 11, and deleting index 9 makes it 10, which is again
  // NoOfBases + 1.
  if (index < d.LeftMask) --d.LeftMask;
  if (index < d.RightMask - 1) --d.RightMask;
  Invalidate();
}

void TTraceEditModel::DeleteSelection() {
  if (!FData || FSelStart < 0) return;
  const int start = FSelStart, length = std::min(FSelLength, FData->NoOfBases - FSelStart);
  // Deletes from the last base to the first so that the remaining indexes stay valid. Only the
  // first item recorded is ungrouped: for bases 4 to 6 the list gets 6, then 5 and 4 as grouped,
  // and Undo pops 4, 5 and 6, stopping after 6.
  for (int k = length - 1; k >= 0; --k) {
    const int i = start + k;
    TUndoItem item;
    item.Kind = ukDelete;
    item.Index = i;
    item.Base = FData->Bases[static_cast<std::size_t>(i)];
    item.Peak = FData->PeakPos[static_cast<std::size_t>(i)];
    item.LeftMask = FData->LeftMask;
    item.RightMask = FData->RightMask;
    item.Grouped = k != length - 1;
    UndoList.Add(item);
    DeleteBase(i);
  }
  FSelLength = 1;
  FSelStart = -1;
  Changed();
  Modified = true;
}

// Records the old letter and then calls ReplaceBase, which does the bare write that Undo uses too.
// The comparison is case-sensitive, so changing a to A counts as an edit.
void TTraceEditModel::ChangeBase(char c) {
  if (!FData || FSelStart < 0) return;
  const char old = FData->Bases[static_cast<std::size_t>(FSelStart)];
  if (old == c) return;
  TUndoItem item;
  item.Kind = ukReplace;
  item.Index = FSelStart;
  item.Base = old;
  item.Peak = FData->PeakPos[static_cast<std::size_t>(FSelStart)];
  item.LeftMask = FData->LeftMask;
  item.RightMask = FData->RightMask;
  UndoList.Add(item);
  ReplaceBase(c);
  Changed();
  Modified = true;
}

void TTraceEditModel::ReplaceBase(char c) {
  if (!FData || FSelStart < 0) return;
  FData->Bases[static_cast<std::size_t>(FSelStart)] = c;
  Invalidate();
}

void TTraceEditModel::InsertBase(char c) {
  if (!FData || FSelStart >= 0 || FCursorX < 0) return;
  // The new base goes before the first peak right of the cursor, or at the end if there is none.
  int index = FData->NoOfBases;
  for (int k = 0; k < FData->NoOfBases; ++k)
    if (PeakX(k) > FCursorX) {
      index = k;
      break;
    }
  TUndoItem item;
  item.Kind = ukInsert;
  item.Index = index;
  item.Base = c;
  // For an insertion, Peak holds the cursor's pixel position, not a sample position as in the
  // other items; Undo puts it back into FCursorX.
  item.Peak = FCursorX;
  item.LeftMask = FData->LeftMask;
  item.RightMask = FData->RightMask;
  UndoList.Add(item);
  InsertBaseAt(index, c);
  Changed();
  Modified = true;
}

// Counterpart of DeleteBase, without undo or repaint; a trace must be loaded. A base inserted
// before a boundary pushes it right: with 10 bases and no right mask, inserting at index 10 raises
// RightMask from 11 to 12, so it still means no mask.
void TTraceEditModel::ReinsertBase(int index, char c, std::int32_t peak) {
  TTraceData& d = *FData;
  index = std::clamp(index, 0, d.NoOfBases);
  d.Bases.insert(d.Bases.begin() + index, c);
  d.PeakPos.insert(d.PeakPos.begin() + index, peak);
  ++d.NoOfBases;
  if (index < d.LeftMask) ++d.LeftMask;
  if (index < d.RightMask) ++d.RightMask;
}

void TTraceEditModel::InsertBaseAt(int index, char c) {
  if (!FData) return;
  // Turns the cursor pixel back into a sample position, so 150 at scale 1.5 becomes 100. This has
  // to happen before FCursorX is cleared below.
  const auto peak = static_cast<std::int32_t>(std::nearbyint(FCursorX / FHorzScale));
  ReinsertBase(index, c, peak);
  FCursorX = -1;
  FSelLength = 1;
  FSelStart = std::clamp(index, 0, FData->NoOfBases - 1);
  Invalidate();
  Moved();
}

// The undo item needs no bases or samples, because Undo simply runs DoReverseComplement again.
void TTraceEditModel::ReverseComplement() {
  if (!FData) return;
  TUndoItem item;
  item.Kind = ukReverse;
  item.LeftMask = FData->LeftMask;
  item.RightMask = FData->RightMask;
  UndoList.Add(item);
  Modified = true;
  DoReverseComplement();
}

void TTraceEditModel::DoReverseComplement() {
  if (!FData) return;
  FData->ReverseComplement();
  FCursorX = -1;
  // Mirrors the selection so that it covers the same bases: start 2 and length 3 out of 10 become
  // start 5.
  if (FSelStart >= 0) FSelStart = std::max(0, FData->NoOfBases - FSelStart - FSelLength);
  ComputePoints();
  Invalidate();
  Moved();
}

// Neither records undo nor checks the range; MaskLeft and the clearing methods do that before
// calling it.
void TTraceEditModel::SetLeftMask(int value) {
  if (!FData || value == FData->LeftMask) return;
  FData->LeftMask = value;
  Invalidate();
}

void TTraceEditModel::SetRightMask(int value) {
  if (!FData || value == FData->RightMask) return;
  FData->RightMask = value;
  Invalidate();
}

void TTraceEditModel::MaskLeft() {
  if (!FData || FSelStart < 0) return;
  const int s = FSelStart;
  // Masking again at the same base removes the mask, so the command works as a toggle.
  if (s + 1 == FData->LeftMask) {
    ClearLeftMask();
    return;
  }
  // The masks may meet but not overlap. With RightMask 8, masking at index 9 gives LeftMask 7,
  // which leaves no base unmasked.
  const int value = s + 1 >= FData->RightMask ? FData->RightMask - 1 : s + 1;
  if (value == FData->LeftMask) return;
  UndoList.Add({ukMaskLeft, s, '\0', 0, FData->LeftMask, FData->RightMask, false});
  SetLeftMask(value);
}

void TTraceEditModel::MaskRight() {
  if (!FData || FSelStart < 0) return;
  const int s = FSelStart;
  if (s + 1 == FData->RightMask) {
    ClearRightMask();
    return;
  }
  // Same limit from the other side: the first right-masked base can't come before the one
  // following the left mask.
  const int value = s + 1 <= FData->LeftMask ? FData->LeftMask + 1 : s + 1;
  if (value == FData->RightMask) return;
  UndoList.Add({ukMaskRight, s, '\0', 0, FData->LeftMask, FData->RightMask, false});
  SetRightMask(value);
}

// No left mask is 0 and no right mask is NoOfBases + 1. The item stores both masks, so undoing any
// kind of clearing can restore the pair.
void TTraceEditModel::ClearLeftMask() {
  if (!FData || FData->LeftMask == 0) return;
  UndoList.Add({ukClearMask, 0, '\0', 0, FData->LeftMask, FData->RightMask, false});
  SetLeftMask(0);
}

void TTraceEditModel::ClearRightMask() {
  if (!FData || FData->RightMask == FData->NoOfBases + 1) return;
  UndoList.Add({ukClearMask, 0, '\0', 0, FData->LeftMask, FData->RightMask, false});
  SetRightMask(FData->NoOfBases + 1);
}

void TTraceEditModel::ClearMask() {
  if (!FData || (FData->LeftMask == 0 && FData->RightMask == FData->NoOfBases + 1)) return;
  UndoList.Add({ukClearMask, 0, '\0', 0, FData->LeftMask, FData->RightMask, false});
  SetLeftMask(0);
  SetRightMask(FData->NoOfBases + 1);
}

void TTraceEditModel::Undo() {
  if (!FData || UndoList.IsEmpty()) return;
  int applied = 0;
  // Pops items until one is not grouped, so that a deletion of several bases comes back in one
  // call.
  while (!UndoList.IsEmpty()) {
    const TUndoItem item = UndoList.Last();
    UndoList.RemoveLast();
    ++applied;
    switch (item.Kind) {
      case ukDelete:
        FSelStart = -1;
        ReinsertBase(item.Index, item.Base, item.Peak);
        FSelLength = 1;
        FSelStart = std::clamp(item.Index, 0, FData->NoOfBases - 1);
        // The ungrouped item was recorded before any base of its group was removed, so it holds
        // the original masks. For bases 4 to 6 it is the third one applied, with index 6, and the
        // selection becomes start 4 and length 3.
        if (!item.Grouped) {
          FData->LeftMask = item.LeftMask;
          FData->RightMask = item.RightMask;
          FSelStart = std::max(0, FSelStart - (applied - 1));
          FSelLength = applied;
        }
        break;
      case ukReplace:
        FSelLength = 1;
        FSelStart = item.Index;
        ReplaceBase(item.Base);
        break;
      case ukInsert:
        FSelLength = 1;
        FSelStart = item.Index;
        DeleteBase(item.Index);
        // A base inserted at the end leaves no base at its index.
        FSelStart = item.Index < FData->NoOfBases ? item.Index : -1;
        // Overwrites the adjustments DeleteBase has just made with the masks saved before the
        // insertion.
        FData->LeftMask = item.LeftMask;
        FData->RightMask = item.RightMask;
        FCursorX = item.Peak;
        break;
      case ukReverse:
        DoReverseComplement();
        break;
      case ukMaskLeft:
        FData->LeftMask = item.LeftMask;
        break;
      case ukMaskRight:
        FData->RightMask = item.RightMask;
        break;
      case ukClearMask:
        FData->LeftMask = item.LeftMask;
        FData->RightMask = item.RightMask;
        break;
    }
    if (!item.Grouped) break;
  }
  if (UndoList.IsEmpty()) Modified = false;
  Invalidate();
  Moved();
}

// ---------------------------------------------------------------------------------------------
// Search

bool TTraceEditModel::Matches(const std::string& upperPattern, int start) const {
  // The pattern must already be in upper case; the bases are converted here, which makes the
  // search ignore case. A start too near the end gives false and reads nothing out of range.
  const int n = static_cast<int>(upperPattern.size());
  if (start < 0 || start + n > FData->NoOfBases) return false;
  for (int k = 0; k < n; ++k)
    if (Upper(FData->Bases[static_cast<std::size_t>(start + k)]) != upperPattern[static_cast<std::size_t>(k)]) return false;
  return true;
}

// Clears the cursor as well, so that typing afterwards acts on the match instead of inserting.
void TTraceEditModel::SelectMatch(int start, int length) {
  SetSelLength(1);
  SetSelStart(start);
  SetSelLength(length);
  SetCursorX(-1);
}

static std::string UpperText(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = Upper(c);
  return u;
}

// Searches from the first base whatever the selection, masked bases included.
bool TTraceEditModel::Find(const std::string& pattern) {
  const int n = static_cast<int>(pattern.size());
  if (pattern.empty() || !FData || FData->NoOfBases < n) return false;
  const std::string u = UpperText(pattern);
  for (int p = 0; p <= FData->NoOfBases - n; ++p)
    if (Matches(u, p)) {
      SelectMatch(p, n);
      return true;
    }
  return false;
}

bool TTraceEditModel::FindNext(const std::string& pattern) {
  if (!FData) return false;
  if (FSelStart < 0) return Find(pattern);
  const int n = static_cast<int>(pattern.size());
  if (pattern.empty() || FData->NoOfBases - FSelStart < n) return false;
  const std::string u = UpperText(pattern);
  // Starts one base after the selection's start, not after its end, so overlapping matches are
  // found: AA in AAAA matches at 0, 1 and 2. The search does not wrap round.
  for (int p = FSelStart + 1; p <= FData->NoOfBases - n; ++p)
    if (Matches(u, p)) {
      SelectMatch(p, n);
      return true;
    }
  return false;
}

bool TTraceEditModel::FindPrev(const std::string& pattern) {
  if (!FData || pattern.empty()) return false;
  const int n = static_cast<int>(pattern.size());
  if (n >= FSelStart) return false;
  const std::string u = UpperText(pattern);
  for (int p = FSelStart - 1; p >= 0; --p)
    if (Matches(u, p)) {
      SelectMatch(p, n);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Clipboard and files

void TTraceEditModel::CopyFASTAToClipboard() const {
  if (FData) Clipboard().SetText(FData->FastaText(false));
}

void TTraceEditModel::CopyTextToClipboard() const {
  if (FData) Clipboard().SetText(FData->GetUnmaskedSequence());
}

// A single selected base is not copied, and the clipboard keeps its contents.
void TTraceEditModel::CopySelectionToClipboard() const {
  if (FData && FSelStart >= 0 && FSelLength >= 2) Clipboard().SetText(GetSelectedText());
}

// Reads into a separate object first, so a failed load leaves the current trace, selection and
// undo list untouched.
bool TTraceEditModel::LoadFromFile(const std::string& path) {
  auto data = std::make_unique<TTraceData>();
  if (!data->LoadFromFile(path)) return false;
  SetData(std::move(data));
  return true;
}

void TTraceEditModel::SaveToFile(const std::string& path) {
  if (!FData) return;
  FData->SaveToFile(path);
  FData->SeqName = TraceNameOf(path);
  Modified = false;
}

// Takes the sequence name from the path as saving does, but leaves Modified alone, since an export
// does not save the trace.
void TTraceEditModel::ExportFASTA(const std::string& path) {
  if (!FData) return;
  WriteFileAtomically(path, FData->FastaText(true));
  FData->SeqName = TraceNameOf(path);
}

}  // namespace orva
