#pragma once
// The trace editor control without widgets: the trace, its screen geometry (sample points, scroll
// range, base positions), the selection and caret, editing, masks, search, undo and the clipboard
// texts. The control (TTraceEdit) owns one, forwards its input and paints from its state; tests
// drive it without a display.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MEnumNames.h"
#include "fileio/trace/MTraceData.h"
#include "ui/alignment/MTraceUndo.h"

namespace orva {

// The horizontal scroll requests of the scroll bar.
enum class TTraceScroll { LineLeft, LineRight, PageLeft, PageRight, ThumbPosition, ThumbTrack, Other };

// Keys the control handles itself; letters come as their character.
enum class TTraceKey { Left, Right, Delete, Letter, Other };

class TTraceEditModel {
 public:
  TTraceEditModel();

  // --- the trace ---
  TTraceData* Data() const { return FData.get(); }
  // Takes ownership; empties the history, removes selection and caret, recomputes the points.
  void SetData(std::unique_ptr<TTraceData> data);
  bool IsEmpty() const { return !FData; }
  bool Modified = false;
  TUndoList UndoList;

  // --- properties ---
  bool EditEnabled = false;
  double HorzScale() const { return FHorzScale; }
  void SetHorzScale(double value);
  double VertScale() const { return FVertScale; }
  void SetVertScale(double value);
  TColor MaskColor = 0xC0C0C0;
  std::int32_t LineWidth = 1;

  // --- what the control measures: the font's pixel height and a text's width ---
  void SetFontMetrics(int height, std::function<int(const std::string&)> textWidth);
  int FontHeight() const { return FFontHeight; }
  int TextWidth(const std::string& text) const { return FTextWidth(text); }
  void SetClientSize(int width, int height);
  int ClientWidth() const { return FClientWidth; }
  int ClientHeight() const { return FClientHeight; }
  // Top of the curve band, floor(2.5 h).
  int CurveTop() const { return (5 * FFontHeight) / 2; }

  // --- geometry ---
  void ComputePoints();
  // x of every sample (all channels) and y per channel, unscrolled; empty while no curve fits.
  const std::vector<std::int32_t>& PointX() const { return FPointX; }
  const std::vector<std::int32_t>& PointY(int channel) const { return FPointY[static_cast<std::size_t>(channel)]; }
  // floor(PeakPos * HorzScale) of base I.
  std::int32_t PeakX(int index) const;
  // Pixel x of sample position S.
  std::int32_t SampleX(std::int64_t sample) const;
  int BaseAtPixel(int x) const;
  int AveragePeakSpacing() const;
  // The ends of the shaded parts: the left one ends at LeftMaskEnd (valid when LeftMask > 0),
  // the right one starts at RightMaskStart (valid when NoOfBases >= RightMask).
  std::int32_t LeftMaskEnd() const;
  std::int32_t RightMaskStart() const;
  std::int32_t TraceEndX() const;
  // The position number drawn above base I (every tenth unmasked base, from 1 at LeftMask); 0 for none.
  int PositionNumber(int index) const;

  // --- scrolling ---
  int ScrollStep() const;
  int GetLeftPos() const { return FLeftPos; }
  void SetLeftPos(int x);
  int MaxScroll() const { return FMaxScroll; }
  void UpdateScrollRange();
  // Carries out a scroll request; Position is the bar's position (thumb requests).
  void Scroll(TTraceScroll request, int position = 0);
  bool ScrollBarVisible() const { return FMaxScroll > 0; }
  int ScrollBarMaximum() const { return FMaxScroll / ScrollStep(); }
  // HorzScale to Scale keeping the pixel at the window's centre in place.
  void ZoomKeepingCentre(double scale);

  // --- selection and caret ---
  int SelStart() const { return FSelStart; }
  int SelLength() const { return FSelLength; }
  int CursorX() const { return FCursorX; }
  void SetSelStart(int value);
  void SetSelLength(int value);
  void SetCursorX(int value);
  bool HasSelection() const { return FData && FSelStart >= 0; }
  std::string GetSelectedText() const;

  // --- pointer state (x unscrolled) ---
  int MouseX = -1, MouseY = -1;
  int DragStartX = 0, DragStartY = 0;
  bool Dragging = false, Selecting = false;
  int SelAnchor = 0;
  // True while the pointer is over the row of the base letters.
  bool PointerOnBaseRow() const { return MouseY >= FFontHeight && MouseY < 2 * FFontHeight; }

  // --- input (X, Y in client coordinates) ---
  void MouseDown(bool left, bool shift, bool onlyLeftButton, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(int x, int y);
  void KeyDown(TTraceKey key, char letter, bool shift, bool ctrl);

  // --- editing ---
  void DeleteBase(int index);
  void DeleteSelection();
  void ChangeBase(char c);
  void ReplaceBase(char c);
  void InsertBase(char c);
  void InsertBaseAt(int index, char c);
  void ReverseComplement();
  void DoReverseComplement();
  void MaskLeft();
  void MaskRight();
  void ClearLeftMask();
  void ClearRightMask();
  void ClearMask();
  void SetLeftMask(int value);
  void SetRightMask(int value);
  void Undo();

  // --- search ---
  bool Find(const std::string& pattern);
  bool FindNext(const std::string& pattern);
  bool FindPrev(const std::string& pattern);

  // --- clipboard and files ---
  void CopyFASTAToClipboard() const;
  void CopyTextToClipboard() const;
  void CopySelectionToClipboard() const;
  bool LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);
  void ExportFASTA(const std::string& path);

  // --- events ---
  std::function<void()> OnChange;
  std::function<void()> OnMoved;
  // The picture changed (the control repaints).
  std::function<void()> OnInvalidate;
  // The scroll offset or range changed (the control moves its bar).
  std::function<void()> OnScrolled;

 private:
  void Invalidate() const;
  void Moved() const;
  void Changed() const;
  void SelectMatch(int start, int length);
  bool Matches(const std::string& upperPattern, int start) const;
  // Puts a base back with its own peak (undo of a deletion).
  void ReinsertBase(int index, char c, std::int32_t peak);

  std::unique_ptr<TTraceData> FData;
  double FHorzScale = 1.0, FVertScale = 1.0;
  int FFontHeight = 15;
  std::function<int(const std::string&)> FTextWidth;
  int FClientWidth = 0, FClientHeight = 0;
  std::vector<std::int32_t> FPointX;
  std::array<std::vector<std::int32_t>, 4> FPointY;
  int FLeftPos = 0, FMaxScroll = 0;
  int FSelStart = -1, FSelLength = 1, FCursorX = -1;
};

// The letters typing edits with.
bool IsTraceEditLetter(char upper);
// Colours of a base call's letter and curve ($BBGGRR).
TColor TraceBaseColor(char base);
TColor TraceChannelColor(int channel);

}  // namespace orva
