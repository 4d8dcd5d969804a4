// The trace editor control's model without a display: editing, masks, undo, search, selection by
// pointer and keys, scrolling and geometry.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/IClipboard.h"
#include "tests/core/ScratchFolder.h"
#include "ui/alignment/MTraceEditModel.h"

namespace orva {
namespace {

// A trace of Calls with peaks at 10 i + 5 and 10 samples per call.
std::unique_ptr<TTraceData> MakeTrace(const std::string& calls) {
  // Sizes come first because the writes by index below do not grow a vector. For "ACGT" this gives
  // 40 samples and peaks at 5, 15, 25 and 35.
  auto t = std::make_unique<TTraceData>();
  const int n = static_cast<int>(calls.size());
  t->SetNoOfBases(n);
  t->SetNoOfSamples(10 * n);
  for (int i = 0; i < n; ++i) {
    t->Bases[static_cast<size_t>(i)] = calls[static_cast<size_t>(i)];
    t->PeakPos[static_cast<size_t>(i)] = 10 * i + 5;
  }
  // Each channel steps by its own factor, 3 to 6, so the four curves differ. Values stay in 0 ..
  // 96, and from 97 samples on every channel reaches 96, because 97 is prime.
  for (int ch = 0; ch < 4; ++ch)
    for (int i = 0; i < 10 * n; ++i) t->Samples[static_cast<size_t>(ch)][static_cast<size_t>(i)] = static_cast<std::int16_t>((i * (ch + 3)) % 97);
  // Masks count bases from 1 and the unmasked bases lie strictly between them, so n + 1 masks
  // nothing on the right. With LeftMask 2 and RightMask 8, bases 3 .. 7 are left.
  t->RightMask = n + 1;
  t->SeqName = "trace";
  // Must follow the sample writes: the vertical scaling divides by the MaxSample found here.
  t->FindMaxSample();
  return t;
}

// A model at 600 x 180 pixels, font height 15, every letter 9 pixels wide.
struct TModel {
  TTraceEditModel M;
  explicit TModel(const std::string& calls = "ACGTACGTNNacgtACGTAC") {
    M.EditEnabled = true;
    M.SetClientSize(600, 180);
    M.SetData(MakeTrace(calls));
  }
  std::string Calls() const { return std::string(M.Data()->Bases.begin(), M.Data()->Bases.end()); }
  // Leaves a selection and no caret; -1 means none for either. The length drops to 1 before the
  // start moves, so a long old length is never combined with the new start.
  void Select(int start, int length) {
    M.SetCursorX(-1);
    M.SetSelLength(1);
    M.SetSelStart(start);
    M.SetSelLength(length);
  }
  // The counterpart of Select: a caret and no selection. x is in pixels, and at scale 1 a pixel is
  // a sample, so 52 lies between the peaks at 45 and 55.
  void Caret(int x) {
    M.SetSelStart(-1);
    M.SetCursorX(x);
  }
};

// A snapshot by value of what an edit may change in the trace, so later edits of the model leave
// it alone. Selection, caret and the Modified flag are not in it and are checked separately.
struct TState {
  std::string Calls;
  std::vector<std::int32_t> Peaks;
  int Left, Right;
  std::array<std::vector<std::int16_t>, 4> Samples;
  // Compares the curves too, so an undone reverse complement has to bring back each sample and
  // peak, not just the letters.
  bool operator==(const TState&) const = default;
};

// Needs a model that has data, because Data() is dereferenced without a check.
TState StateOf(const TTraceEditModel& m) {
  const TTraceData& d = *m.Data();
  return {std::string(d.Bases.begin(), d.Bases.end()), d.PeakPos, d.LeftMask, d.RightMask, d.Samples};
}

// Lets a failed comparison print readable states. It shows only the number of peaks and no
// samples, so two states that differ there can print alike.
std::ostream& operator<<(std::ostream& o, const TState& s) {
  return o << s.Calls << " masks " << s.Left << "," << s.Right << " peaks " << s.Peaks.size();
}

// Each row runs on a fresh model: Before sets the scene, Step makes one edit, and a single Undo
// must return the trace, the selection and the caret to the row's values.
TEST(TraceEditModel, EveryUndoKindRestoresTheTrace) {
  struct Case {
    const char* What;
    std::function<void(TModel&)> Before;  // selection, caret, masks
    std::function<void(TTraceEditModel&)> Step;
    TTraceUndoKind Kind;
    // Undo records the step leaves behind: a deletion writes one per base, so three bases give 3,
    // yet they are undone together.
    int Items;
    // An undone insertion does not bring back the missing selection: the caret returns to 52 and
    // base 5, where the new base stood, is selected. Rows without a selection expect start -1 with
    // length 1.
    int SelStart, SelLength, CursorX;  // after the undo
  };
  // Writes the masks straight into the data, so no undo record arises before the step under test.
  // l and r are captured by value because the returned lambda outlives this call.
  const auto masks = [](int l, int r) { return [l, r](TModel& t) { t.M.Data()->LeftMask = l; t.M.Data()->RightMask = r; }; };
  const Case cases[] = {
      {"delete one base", [](TModel& t) { t.Select(5, 1); }, [](TTraceEditModel& m) { m.DeleteSelection(); }, ukDelete, 1, 5, 1, -1},
      {"delete 3..5 inside masks 4, 9", [&](TModel& t) { masks(4, 9)(t); t.Select(3, 3); },
       [](TTraceEditModel& m) { m.DeleteSelection(); }, ukDelete, 3, 3, 3, -1},
      {"delete the last three bases", [](TModel& t) { t.Select(17, 3); }, [](TTraceEditModel& m) { m.DeleteSelection(); }, ukDelete, 3, 17, 3, -1},
      {"replace case-sensitively", [](TModel& t) { t.Select(0, 1); }, [](TTraceEditModel& m) { m.ChangeBase('a'); }, ukReplace, 1, 0, 1, -1},
      {"insert at the caret", [](TModel& t) { t.Caret(52); }, [](TTraceEditModel& m) { m.InsertBase('g'); }, ukInsert, 1, 5, 1, 52},
      {"insert inside the right mask", [&](TModel& t) { masks(2, 12)(t); t.Caret(121); }, [](TTraceEditModel& m) { m.InsertBase('t'); },
       ukInsert, 1, 12, 1, 121},
      {"reverse complement", [&](TModel& t) { masks(2, 15)(t); t.Select(4, 3); }, [](TTraceEditModel& m) { m.ReverseComplement(); },
       ukReverse, 1, 4, 3, -1},
      {"mask upstream", [](TModel& t) { t.Select(6, 1); }, [](TTraceEditModel& m) { m.MaskLeft(); }, ukMaskLeft, 1, 6, 1, -1},
      {"mask downstream", [](TModel& t) { t.Select(12, 1); }, [](TTraceEditModel& m) { m.MaskRight(); }, ukMaskRight, 1, 12, 1, -1},
      {"clear the left mask", [&](TModel& t) { masks(3, 21)(t); }, [](TTraceEditModel& m) { m.ClearLeftMask(); }, ukClearMask, 1, -1, 1, -1},
      {"clear the right mask", [&](TModel& t) { masks(0, 9)(t); }, [](TTraceEditModel& m) { m.ClearRightMask(); }, ukClearMask, 1, -1, 1, -1},
      {"clear both masks", [&](TModel& t) { masks(3, 9)(t); }, [](TTraceEditModel& m) { m.ClearMask(); }, ukClearMask, 1, -1, 1, -1},
  };
  for (const Case& c : cases) {
    TModel t;
    c.Before(t);
    // Taken after Before, since the masks it sets belong to the state that Undo must restore.
    const TState before = StateOf(t.M);
    c.Step(t.M);
    // An assertion that ends the test, because Last() on the next line needs a record to look at.
    ASSERT_EQ(t.M.UndoList.Count(), c.Items) << c.What;
    EXPECT_EQ(t.M.UndoList.Last().Kind, c.Kind) << c.What;
    // Without this check a step that did nothing would pass the comparison after Undo.
    EXPECT_NE(StateOf(t.M), before) << c.What << ": the step changed nothing";
    t.M.Undo();
    EXPECT_EQ(StateOf(t.M), before) << c.What;
    EXPECT_EQ(t.M.UndoList.Count(), 0) << c.What << ": one Undo takes the whole group";
    EXPECT_FALSE(t.M.Modified) << c.What;
    EXPECT_EQ(t.M.SelStart(), c.SelStart) << c.What;
    EXPECT_EQ(t.M.SelLength(), c.SelLength) << c.What;
    EXPECT_EQ(t.M.CursorX(), c.CursorX) << c.What;
  }
}

TEST(TraceEditModel, DeletingMovesTheMasks) {
  TModel t;
  t.M.Data()->LeftMask = 4;
  t.M.Data()->RightMask = 9;
  int changes = 0;
  t.M.OnChange = [&] { ++changes; };
  // Takes out bases 4, 5 and 6 counted from 1. Only base 4 was under the left mask, so that goes
  // from 4 to 3; three bases lay before the right mask, so that goes from 9 to 6.
  t.Select(3, 3);
  t.M.DeleteSelection();
  EXPECT_EQ(t.M.Data()->LeftMask, 3);
  EXPECT_EQ(t.M.Data()->RightMask, 6);
  EXPECT_EQ(t.Calls(), "ACGGTNNacgtACGTAC");
  // The G once at index 6 is now at index 3 and still has its peak at 10 * 6 + 5 = 65. Deleting
  // closes the gap in the letters, not in the curve.
  EXPECT_EQ(t.M.Data()->PeakPos[3], 65) << "the calls keep their own peaks";
  // One notification for the whole group, not one per deleted base.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(t.M.Modified);
  EXPECT_EQ(t.M.SelStart(), -1);
  // Deleting by key selects the base that moved into the place.
  t.Select(2, 2);
  t.M.KeyDown(TTraceKey::Delete, 0, false, false);
  EXPECT_EQ(t.Calls(), "ACTNNacgtACGTAC");
  EXPECT_EQ(t.M.SelStart(), 2);
  EXPECT_EQ(t.M.SelLength(), 1);
  // Two undos: the key's deletion, then the first.
  t.M.Undo();
  t.M.Undo();
  EXPECT_EQ(t.Calls(), "ACGTACGTNNacgtACGTAC");
  EXPECT_EQ(t.M.Data()->LeftMask, 4);
  EXPECT_EQ(t.M.Data()->RightMask, 9);
}

TEST(TraceEditModel, TypingAtTheCaretThenReplacingThenTwoUndos) {
  TModel t;
  const TState before = StateOf(t.M);
  // Pixel 37 lies between the peaks 35 and 45, so the new base gets index 4 and its peak is the
  // caret position itself. The right mask moves from 21 to 22 with the added base.
  t.Caret(37);
  // The key arrives as a capital; Shift decides the case of the base, so this gives g and the T
  // with Shift below stays a capital. The insertion also selects the new base, so the next letter
  // replaces it.
  t.M.KeyDown(TTraceKey::Letter, 'G', false, false);
  EXPECT_EQ(t.Calls(), "ACGTgACGTNNacgtACGTAC");
  EXPECT_EQ(t.M.SelStart(), 4);
  EXPECT_EQ(t.M.CursorX(), -1);
  EXPECT_EQ(t.M.Data()->PeakPos[4], 37);
  EXPECT_EQ(t.M.Data()->RightMask, 22);
  t.M.KeyDown(TTraceKey::Letter, 'T', true, false);
  EXPECT_EQ(t.Calls(), "ACGTTACGTNNacgtACGTAC");
  // Ctrl with a letter, a letter that is no base and disabled editing do nothing.
  t.M.KeyDown(TTraceKey::Letter, 'A', false, true);
  t.M.KeyDown(TTraceKey::Letter, 'Q', false, false);
  t.M.EditEnabled = false;
  t.M.KeyDown(TTraceKey::Letter, 'A', false, false);
  t.M.EditEnabled = true;
  // Just the insertion and the replacement are recorded; the three ignored keys leave no trace in
  // the list.
  EXPECT_EQ(t.M.UndoList.Count(), 2);
  t.M.Undo();
  t.M.Undo();
  EXPECT_EQ(StateOf(t.M), before);
  EXPECT_EQ(t.M.CursorX(), 37);
  EXPECT_FALSE(t.M.Modified);
  // With several bases selected a letter only reduces the selection to its first base.
  t.Select(2, 3);
  t.M.KeyDown(TTraceKey::Letter, 'A', true, false);
  EXPECT_EQ(t.M.SelLength(), 1);
  EXPECT_EQ(t.Calls(), "ACGTACGTNNacgtACGTAC");
}

TEST(TraceEditModel, MaskCommands) {
  TModel t;
  t.Select(5, 1);
  t.M.MaskLeft();
  EXPECT_EQ(t.M.Data()->LeftMask, 6) << "the selected base is masked too";
  t.M.MaskLeft();
  EXPECT_EQ(t.M.Data()->LeftMask, 0) << "repeating it on the same base clears the mask";
  EXPECT_EQ(t.M.UndoList.Count(), 2);
  // Downstream at or before LeftMask - 1 leaves no unmasked base.
  t.M.Data()->LeftMask = 8;
  t.Select(3, 1);
  // Base index 3 alone would give RightMask 4, which would cross LeftMask 8. The mask stops at 8 +
  // 1 = 9, where nothing lies between the two.
  t.M.MaskRight();
  EXPECT_EQ(t.M.Data()->RightMask, 9);
  EXPECT_EQ(t.M.Data()->GetUnmaskedSequence(), "");
  // Upstream at or after RightMask - 1 likewise.
  t.M.Data()->LeftMask = 0;
  t.M.Data()->RightMask = 10;
  t.Select(15, 1);
  // The mirror case: index 15 would give LeftMask 16, but RightMask 10 holds it at 9.
  t.M.MaskLeft();
  EXPECT_EQ(t.M.Data()->LeftMask, 9);
  // Clears with nothing to clear record nothing; without a selection the masks do nothing.
  TModel u;
  u.M.ClearMask();
  u.M.ClearLeftMask();
  u.M.ClearRightMask();
  u.M.MaskLeft();
  EXPECT_EQ(u.M.UndoList.Count(), 0);
  EXPECT_FALSE(u.M.Modified) << "masks do not mark the trace modified";
}

TEST(TraceEditModel, FindAndItsNeighbours) {
  // The pairs of N start at 2, 6 and 12 in mixed case, so the searches must ignore case. With 14
  // calls and a pattern of 2, the last start is 14 - 2 = 12.
  TModel t("ACNnGTnNACGTNN");
  EXPECT_TRUE(t.M.Find("nn"));
  EXPECT_EQ(t.M.SelStart(), 2);
  EXPECT_EQ(t.M.SelLength(), 2);
  EXPECT_TRUE(t.M.FindNext("nn"));
  EXPECT_EQ(t.M.SelStart(), 6);
  EXPECT_TRUE(t.M.FindNext("NN"));
  EXPECT_EQ(t.M.SelStart(), 12) << "the last possible start";
  EXPECT_FALSE(t.M.FindNext("nn"));
  // A failed search leaves the selection where it was.
  EXPECT_EQ(t.M.SelStart(), 12);
  EXPECT_TRUE(t.M.FindPrev("nn"));
  EXPECT_EQ(t.M.SelStart(), 6);
  EXPECT_TRUE(t.M.FindPrev("ac"));
  EXPECT_EQ(t.M.SelStart(), 0);
  EXPECT_FALSE(t.M.FindPrev("a"));
  // A pattern as long as SelStart is not searched backwards.
  t.Select(2, 1);
  // "AC" does stand at 0, directly before the selection, yet it is not found because the pattern
  // length 2 equals SelStart.
  EXPECT_FALSE(t.M.FindPrev("ac"));
  // Masked bases are searched; the caret goes; empty and over-long patterns fail.
  t.M.Data()->LeftMask = 5;
  t.Caret(33);
  EXPECT_TRUE(t.M.Find("ACN"));
  EXPECT_EQ(t.M.CursorX(), -1);
  EXPECT_FALSE(t.M.Find(""));
  // One letter longer than the 14 calls.
  EXPECT_FALSE(t.M.Find(std::string(15, 'A')));
  EXPECT_FALSE(t.M.Find("GGG"));
}

TEST(TraceEditModel, HorzScaleMovesTheCaret) {
  struct Case {
    int Caret;
    double Scale;
    int Want;
  };
  // The caret scales with the curve and drops the fraction: 101 * 0.25 = 25.25 gives 25. -1 is no
  // position and stays as it is. The scales 0 and 2e11 leave the caret at 50, so they are not
  // applied.
  for (const Case& c : {Case{101, 2.0, 202}, Case{0, 2.0, 0}, Case{-1, 2.0, -1}, Case{101, 0.25, 25}, Case{7, 1.0, 7},
                        Case{50, 0.0, 50}, Case{50, 2e11, 50}}) {
    TModel t;
    t.Caret(c.Caret);
    t.M.SetHorzScale(c.Scale);
    EXPECT_EQ(t.M.CursorX(), c.Want) << c.Caret << " at " << c.Scale;
  }
}

TEST(TraceEditModel, PointerSelectsAndPlacesTheCaret) {
  TModel t;
  // Letters span peak x +- 4; row 1 is y 15 .. 29.
  t.M.MouseDown(true, false, true, 25, 20);
  t.M.MouseUp(25, 20);
  EXPECT_EQ(t.M.SelStart(), 2) << "a click on a letter selects it";
  t.M.MouseDown(true, false, true, 30, 20);
  t.M.MouseUp(30, 20);
  EXPECT_EQ(t.M.SelStart(), -1);
  EXPECT_EQ(t.M.CursorX(), 30) << "a click between two letters places the caret";
  // Shift+click extends a selection either way.
  t.M.MouseDown(true, false, true, 55, 20);
  t.M.MouseUp(55, 20);
  t.M.MouseDown(true, true, true, 85, 20);
  EXPECT_EQ(t.M.SelStart(), 5);
  EXPECT_EQ(t.M.SelLength(), 4);
  // Extends the range already there: 5 .. 8 grows to 3 .. 8, length 6. Turning about the first
  // click at 5 would give 3 .. 5.
  t.M.MouseDown(true, true, true, 35, 20);
  EXPECT_EQ(t.M.SelStart(), 3);
  EXPECT_EQ(t.M.SelLength(), 6);
  // A drag along the letters selects from the anchor.
  t.M.MouseDown(true, false, true, 105, 20);
  t.M.MouseMove(140, 22);
  EXPECT_EQ(t.M.SelStart(), 10);
  EXPECT_EQ(t.M.SelLength(), 4);
  // The drag turns around its anchor, base 10: to the right it held 10 .. 13, now it holds 6 ..
  // 10, and the anchor stays selected.
  t.M.MouseMove(62, 22);
  EXPECT_EQ(t.M.SelStart(), 6);
  EXPECT_EQ(t.M.SelLength(), 5);
  t.M.MouseUp(62, 22);
  EXPECT_FALSE(t.M.Selecting);
  // A rubber band inside the curve band selects nothing; one that reaches row 1 selects.
  t.M.MouseDown(true, false, true, 20, 100);
  EXPECT_TRUE(t.M.Dragging);
  t.M.MouseMove(90, 150);
  t.M.MouseUp(90, 150);
  EXPECT_EQ(t.M.SelStart(), -1);
  EXPECT_FALSE(t.M.Dragging);
  t.M.MouseDown(true, false, true, 20, 100);
  // The release supplies the last corner, without a move before it. The band x 20 .. 90 meets the
  // letters from 21 .. 29 (base 2) to 81 .. 89 (base 8), hence 7 bases; base 1 ends at 19 and base
  // 9 begins at 91.
  t.M.MouseUp(90, 25);
  EXPECT_EQ(t.M.SelStart(), 2);
  EXPECT_EQ(t.M.SelLength(), 7);
}

TEST(TraceEditModel, ArrowKeys) {
  struct Case {
    int Start, Length;
    TTraceKey Key;
    bool Shift;
    int WantStart, WantLength;
  };
  // Without Shift the selection collapses to the base next to the end the key points at: 4 .. 6
  // gives 3 or 7. With Shift the right end moves, so Left shortens; a single base moves instead.
  // Both ends of the trace stop the keys.
  const Case cases[] = {
      {0, 1, TTraceKey::Left, false, 0, 1},   {0, 1, TTraceKey::Left, true, 0, 1},  {4, 3, TTraceKey::Left, false, 3, 1},
      {4, 3, TTraceKey::Left, true, 4, 2},    {4, 1, TTraceKey::Left, true, 3, 1},  {4, 3, TTraceKey::Right, false, 7, 1},
      {4, 3, TTraceKey::Right, true, 4, 4},   {19, 1, TTraceKey::Right, false, 19, 1}, {17, 3, TTraceKey::Right, true, 17, 3},
  };
  for (const Case& c : cases) {
    TModel t;
    t.Select(c.Start, c.Length);
    t.M.KeyDown(c.Key, 0, c.Shift, false);
    EXPECT_EQ(t.M.SelStart(), c.WantStart) << c.Start << "+" << c.Length << (c.Shift ? " shift" : "");
    EXPECT_EQ(t.M.SelLength(), c.WantLength) << c.Start << "+" << c.Length << (c.Shift ? " shift" : "");
  }
}

TEST(TraceEditModel, ScrollRequests) {
  // 20 calls, 200 samples at HorzScale 8: 1,600 pixels in 600; step d = 10.
  TModel t;
  t.M.SetHorzScale(8.0);
  // The step is samples per call, 200 / 20 = 10, and does not grow with the scale. The range is
  // 1600 - 600 = 1000 pixels, and the bar counts it in steps, 1000 / 10 = 100.
  EXPECT_EQ(t.M.ScrollStep(), 10);
  EXPECT_EQ(t.M.MaxScroll(), 1000);
  EXPECT_TRUE(t.M.ScrollBarVisible());
  EXPECT_EQ(t.M.ScrollBarMaximum(), 100);
  struct Case {
    TTraceScroll Request;
    int Position, From, Want;
  };
  // A line is one step and a page the 600 pixels of the window. Thumb positions are in steps, so
  // 42 means pixel 420, and 500 would mean 5000 and stops at 1000. Other ignores the position.
  const Case cases[] = {{TTraceScroll::LineRight, 0, 0, 10},       {TTraceScroll::LineLeft, 0, 0, 0},
                        {TTraceScroll::PageRight, 0, 100, 700},    {TTraceScroll::PageLeft, 0, 700, 100},
                        {TTraceScroll::PageRight, 0, 900, 1000},   {TTraceScroll::ThumbPosition, 42, 0, 420},
                        {TTraceScroll::ThumbTrack, 500, 0, 1000},  {TTraceScroll::ThumbPosition, -5, 300, 0},
                        {TTraceScroll::Other, 77, 300, 300}};
  for (const Case& c : cases) {
    t.M.SetLeftPos(c.From);
    t.M.Scroll(c.Request, c.Position);
    EXPECT_EQ(t.M.GetLeftPos(), c.Want) << static_cast<int>(c.Request) << " from " << c.From;
  }
  // Offsets are rounded down to a whole step of 10.
  t.M.SetLeftPos(333);
  EXPECT_EQ(t.M.GetLeftPos(), 330);
  t.M.SetLeftPos(99999);
  EXPECT_EQ(t.M.GetLeftPos(), 1000);
  // A range that shrinks below the offset scrolls back; a trace that fits shows no bar.
  t.M.SetHorzScale(1.0);
  EXPECT_EQ(t.M.MaxScroll(), 0);
  EXPECT_EQ(t.M.GetLeftPos(), 0);
  EXPECT_FALSE(t.M.ScrollBarVisible());
  // Fewer samples than calls: the step is still one pixel.
  TTraceEditModel m;
  auto few = MakeTrace("ACGT");
  // 2 / 4 is 0 in integer division, and a step of 0 could neither scroll nor serve as a divisor.
  few->SetNoOfSamples(2);
  m.SetData(std::move(few));
  EXPECT_EQ(m.ScrollStep(), 1);
}

TEST(TraceEditModel, ZoomKeepsTheCentreBase) {
  TModel t(std::string(400, 'A'));
  t.M.SetHorzScale(1.0);
  t.M.SetLeftPos(1500);
  // 300 is half the window width. The centre is pixel 1800, and the first peak from there on is
  // 1805, base 180.
  const int centre = t.M.BaseAtPixel(t.M.GetLeftPos() + 300);
  t.M.ZoomKeepingCentre(2.0);
  EXPECT_EQ(t.M.HorzScale(), 2.0);
  EXPECT_EQ(t.M.PeakX(1), 30) << "pixels per sample doubled";
  const int after = t.M.BaseAtPixel(t.M.GetLeftPos() + 300);
  // At the new scale neighbouring peaks are 20 pixels apart while offsets move in steps of 10, so
  // rounding can shift the centre by one base at most.
  EXPECT_LE(std::abs(after - centre), 1) << "the centre base stays in place (within a scroll step)";
}

TEST(TraceEditModel, GeometryAndNumbers) {
  TModel t;
  const int a = t.M.CurveTop();
  EXPECT_EQ(a, 37);
  // c = MaxSample div (180 - 37) + 1; y = 179 - floor(s / c) at VertScale 1.
  const int c = t.M.Data()->MaxSample / (180 - a) + 1;
  for (int i : {0, 7, 55, 199}) {
    const int s = t.M.Data()->Samples[2][static_cast<size_t>(i)];
    EXPECT_EQ(t.M.PointY(2)[static_cast<size_t>(i)], 179 - s / c) << i;
  }
  // VertScale 5 cuts the tallest peaks flat at a + 1.
  t.M.SetVertScale(5.0);
  // y grows downwards, so the highest point is the smallest y; 1000 is just a start above any y in
  // the window.
  int highest = 1000;
  for (int y : t.M.PointY(1)) highest = std::min(highest, y);
  EXPECT_EQ(highest, a + 1);
  // No curve while the band below the letters is empty.
  t.M.SetClientSize(600, 37);
  EXPECT_TRUE(t.M.PointY(0).empty());
  // Numbers every tenth unmasked base; with the first base masked the first, 10, is above base 10.
  t.M.Data()->LeftMask = 1;
  EXPECT_EQ(t.M.PositionNumber(9), 0);
  // The argument is an index from 0, the number counts from the first unmasked base: index 10 is
  // base 11, and less the one masked base that gives 10.
  EXPECT_EQ(t.M.PositionNumber(10), 10);
  t.M.Data()->LeftMask = 0;
  EXPECT_EQ(t.M.PositionNumber(9), 10);
  EXPECT_EQ(t.M.PositionNumber(19), 20);
  t.M.Data()->RightMask = 19;
  EXPECT_EQ(t.M.PositionNumber(19), 0) << "masked bases are not numbered";
  // The mean peak spacing needs two unmasked bases.
  EXPECT_EQ(t.M.AveragePeakSpacing(), 10);
  // With RightMask 19 this leaves bases 17 and 18, just enough for one distance; LeftMask 17
  // leaves a single base and the result is 0.
  t.M.Data()->LeftMask = 16;
  EXPECT_EQ(t.M.AveragePeakSpacing(), 10);
  t.M.Data()->LeftMask = 17;
  EXPECT_EQ(t.M.AveragePeakSpacing(), 0);
  // BaseAtPixel: the first base whose peak is at or right of x, else the last.
  EXPECT_EQ(t.M.BaseAtPixel(0), 0);
  // The peak at 15 is already left of 16, so the next one, 25, decides.
  EXPECT_EQ(t.M.BaseAtPixel(16), 2);
  EXPECT_EQ(t.M.BaseAtPixel(10000), 19);
}

// An in-memory clipboard, so the test neither reads nor overwrites the user's. Text is public to
// let the test look at what was copied.
class TTextClipboard : public IClipboard {
 public:
  bool HasText() const override { return !Text.empty(); }
  std::string GetText() const override { return Text; }
  void SetText(const std::string& text) override { Text = text; }
  std::string Text;
};

TEST(TraceEditModel, ClipboardAndFiles) {
  TTextClipboard board;
  // The program keeps a pointer to the local board, so the previous clipboard must be put back
  // before the function returns. No ASSERT stands in between, as it would return early and skip
  // that.
  IClipboard* previous = SetClipboard(&board);
  TModel t;
  t.M.Data()->LeftMask = 2;
  t.M.Data()->RightMask = 8;
  t.M.CopyFASTAToClipboard();
  EXPECT_EQ(board.Text, ">trace\r\nGTACG");
  t.M.CopyTextToClipboard();
  EXPECT_EQ(board.Text, "GTACG");
  t.Select(8, 1);
  t.M.CopySelectionToClipboard();
  EXPECT_EQ(board.Text, "GTACG") << "one selected base is not copied";
  t.Select(8, 4);
  // Unlike the two copies above, this one ignores the masks: bases 8 .. 11 all lie in the right
  // mask.
  t.M.CopySelectionToClipboard();
  EXPECT_EQ(board.Text, "NNac");
  SetClipboard(previous);

  const auto dir = testing::ProgramScratchFolder();
  const std::string fasta = (dir / "orva_trace_model_export.fas").string();
  // Makes the trace modified. The selected bases are masked, so the exported GTACG does not
  // change.
  t.M.ChangeBase('g');
  t.M.ExportFASTA(fasta);
  // Binary mode keeps the CR LF pairs visible on every platform. The file ends with one, the
  // clipboard text does not.
  std::ifstream in(fasta, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), ">trace\r\nGTACG\r\n");
  // The sequence takes the name of the file without folder and extension, but only after writing:
  // the header in the file still says trace.
  EXPECT_EQ(t.M.Data()->SeqName, "orva_trace_model_export");
  EXPECT_TRUE(t.M.Modified) << "an export does not save the trace";
  const std::string scf = (dir / "orva_trace_model_saved.scf").string();
  t.M.SaveToFile(scf);
  EXPECT_FALSE(t.M.Modified);
  EXPECT_EQ(t.M.Data()->SeqName, "orva_trace_model_saved");
  TTraceEditModel back;
  ASSERT_TRUE(back.LoadFromFile(scf));
  EXPECT_EQ(StateOf(back).Calls, StateOf(t.M).Calls);
  EXPECT_EQ(back.Data()->LeftMask, 2);
  // The model already holds the saved trace, so the refused file can be shown to leave it in
  // place.
  EXPECT_FALSE(back.LoadFromFile(fasta)) << "a FASTA file is no trace";
  EXPECT_EQ(back.Data()->FileName, scf) << "a failed load keeps the trace shown";
}

}  // namespace
}  // namespace orva
