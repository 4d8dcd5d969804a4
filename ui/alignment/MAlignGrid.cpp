/*
 * Keeps the state behind an alignment grid: the sequences, the name columns, the cursor, selection
 * and scroll position, and the undo records. Grid columns start with the visible name columns and
 * rows with the header, while sequences count from 0 and sites from 1. Texts change through
 * InsertText, EraseText and SetText, which keep the table of lengths in step but neither record
 * nor notify. A command takes its undo record before it changes anything, and a TCommandScope ties
 * the records of one command together. Views learn of changes through the bits passed to OnChange
 * and supply text measurements through the metrics object.
 */
#include "ui/alignment/MAlignGrid.h"

#include <algorithm>

#include "core/MCodeTables.h"
#include "core/MTextCompare.h"
#include "ui/alignment/MAlignGridScope.h"

namespace orva {

TAlignGrid::TAlignGrid()
    : FNucleotideChars("?ABCDGHKMNRSTUVWY"),
      FAminoAcidChars("*?ACDEFGHIKLMNPQRSTVWXY"),
      FCodeTable(GetStandardCodeTable()),
      FCodeTableName("Standard"),
      FNameColumns(this) {
  // Showing or hiding a name column shifts where the site columns begin, so the derived counts are
  // renewed at once.
  FNameColumns.OnVisibilityChange = [this] { UpdateFixedCols(); };
  AdjustSize();
  UpdateColCount();
  UpdateRowCount();
}

TAlignGrid::~TAlignGrid() = default;

void TAlignGrid::AddStandardNameColumns() {
  FNameColumns.Add("Species/Abbrv");
  FNameColumns.Add("Group Name").Visible = false;
  UpdateFixedCols();
}

// The new number of name columns has to be in place first, as the column count, selection and
// scroll position are all bounded by it. Going from 1 to 2 name columns, a selection starting at
// column 1 then starts at 2.
void TAlignGrid::UpdateFixedCols() {
  FFixedCols = FNameColumns.GetVisibleCount();
  if (FColWidths.size() < static_cast<size_t>(FFixedCols)) FColWidths.resize(static_cast<size_t>(FFixedCols), 0);
  UpdateColCount();
  SetSelection(FSelection);
  if (FLeftCol < FFixedCols) FLeftCol = FFixedCols;
  Notify(gcCounts | gcCells);
}

void TAlignGrid::Notify(unsigned changes) {
  if (OnChange) OnChange(changes);
}

// Null brings back the built-in fixed metrics, so there is always something to measure with. The
// caller's object is kept by pointer and has to live as long as it is in use here.
void TAlignGrid::SetMetrics(const IAlignGridMetrics* metrics) { FMetrics = metrics ? metrics : &FFixedMetrics; }

void TAlignGrid::SetCodeTable(const std::string& name, const std::string& table) {
  FCodeTableName = name;
  FCodeTable = table;
}

// Case does not matter, and the gap sign is in neither this set nor the amino acid one.
bool TAlignGrid::IsNucleotideChar(char c) const { return FNucleotideChars.find(UpperAscii(c)) != std::string::npos; }

bool TAlignGrid::IsAminoAcidChar(char c) const { return FAminoAcidChars.find(UpperAscii(c)) != std::string::npos; }

// --- lengths and texts ---

void TAlignGrid::CountLength(int length, int delta) {
  // Maps each length to the number of sequences having it: lengths 10, 10 and 12 give 10:2 and
  // 12:1. An entry that falls to zero is erased, so no length stays listed without a sequence.
  auto it = FLengthCounts.find(length);
  if (it == FLengthCounts.end()) {
    if (delta > 0) FLengthCounts.emplace(length, delta);
    return;
  }
  it->second += delta;
  if (it->second <= 0) FLengthCounts.erase(it);
}

void TAlignGrid::RecountLengths() {
  FLengthCounts.clear();
  for (int i = 0; i < NoOfSeqs(); ++i) CountLength(Len(i), 1);
}

int TAlignGrid::SeqLength(int index) const {
  const TSequence* s = FSequences.Items(index);
  return s ? static_cast<int>(s->UntranslatedSeqData.size()) : 0;
}

void TAlignGrid::ReserveRoom(std::string& text, size_t extra) {
  // A few percent of room at the end, so that inserting a gap column moves each row's tail but
  // allocates nothing; growing by a few percent keeps memory near the residues.
  const size_t wanted = text.size() + extra;
  // The test asks for less room than a new buffer gets, so growth is rare. A wanted size of 640
  // needs 640 + 10 + 16 = 666; if that is lacking, 640 + 20 + 64 = 724 are reserved, enough until
  // about 699 are wanted.
  if (wanted + wanted / 64 + 16 <= text.capacity()) return;
  // reserve on a non-empty string may double it; a fresh one takes exactly what is asked
  std::string grown;
  grown.reserve(wanted + wanted / 32 + 64);
  grown.append(text);
  text.swap(grown);
}

// The index has to be valid, and text must not point into the same row, because ReserveRoom may
// replace that row's buffer before the insert. Undo and notification are left to the caller.
void TAlignGrid::InsertText(int seq, int site, std::string_view text) {
  if (text.empty()) return;
  TSequence& s = *FSequences.Items(seq);
  std::string& t = s.UntranslatedSeqData;
  const int oldLen = static_cast<int>(t.size());
  // A site past the end appends directly, without filling the distance with gaps.
  const int at = std::clamp(site, 1, oldLen + 1);
  ReserveRoom(t, text.size());
  t.insert(static_cast<size_t>(at - 1), text);
  // The mark stays on its residue: marked at 5, an insert of 3 at site 5 moves it to 8. A mark of
  // 0 means none and is never moved, as at is at least 1.
  if (s.MarkedSite >= at) s.MarkedSite += static_cast<int>(text.size());
  CountLength(oldLen, -1);
  CountLength(static_cast<int>(t.size()), 1);
  FModified = true;
}

// Returns the erased text so that a caller can keep it for undo. A start outside the row or a
// count below 1 erases nothing and returns an empty string; a count reaching past the end is cut.
std::string TAlignGrid::EraseText(int seq, int site, int count, TUndoInfo* record) {
  TSequence& s = *FSequences.Items(seq);
  std::string& t = s.UntranslatedSeqData;
  const int oldLen = static_cast<int>(t.size());
  if (site < 1 || site > oldLen || count <= 0) return {};
  count = std::min(count, oldLen - site + 1);
  std::string erased = t.substr(static_cast<size_t>(site - 1), static_cast<size_t>(count));
  t.erase(static_cast<size_t>(site - 1), static_cast<size_t>(count));
  const int last = site + count - 1;
  // Erasing sites 3 to 5 moves a mark at 9 to 6. A mark inside the range is lost, and its old site
  // goes into the undo record when one is given.
  if (s.MarkedSite > last) {
    s.MarkedSite -= count;
  } else if (s.MarkedSite >= site) {
    if (record) record->AddClearedMark(seq, s.MarkedSite);
    s.MarkedSite = 0;
  }
  CountLength(oldLen, -1);
  CountLength(static_cast<int>(t.size()), 1);
  FModified = true;
  return erased;
}

void TAlignGrid::SetText(int seq, std::string text) {
  std::string& t = Text(seq);
  // The old length is counted out before the text is replaced, since it cannot be known
  // afterwards.
  CountLength(static_cast<int>(t.size()), -1);
  t = std::move(text);
  CountLength(static_cast<int>(t.size()), 1);
  FModified = true;
}

// --- construction and bookkeeping ---

void TAlignGrid::Clear() {
  // The sequences and lengths go first, because the sizes worked out below depend on them.
  FSequences.Clear();
  FLengthCounts.clear();
  FUndoList.Clear();
  AdjustNameColWidth();
  AdjustRowHeight();
  UpdateColCount();
  UpdateRowCount();
  FModified = false;
  Notify(gcCells | gcRows | gcCounts);
}

// Puts a filled grid into its starting state, with the cursor on the first site of the first
// sequence. The counts are renewed before SetCol and SetRow, which clamp against them. An empty
// grid is left alone.
void TAlignGrid::Reset() {
  if (IsEmpty()) return;
  FUndoList.Clear();
  AdjustNameColWidth();
  AdjustRowHeight();
  UpdateColCount();
  UpdateRowCount();
  FOptions |= goRangeSelect | goDrawFocusSelected | goThumbTracking | goSmoothScroll;
  FOptions &= ~(goColMoving | goEditing | goAlwaysShowEditor | goSelectionActive);
  FLeftCol = FFixedCols;
  FTopRow = FixedRows;
  SetCol(FFixedCols);
  SetRow(FixedRows);
  CollapseSelection();
  Notify(gcCells | gcRows | gcCounts | gcScroll);
  FModified = false;
}

void TAlignGrid::SetSequences(const TSequenceList& list) {
  FillSequences(list, [&](TSequence& to, int i) { to.Assign(*list.Items(i)); });
}

void TAlignGrid::SetSequences(TSequenceList&& list) {
  // As TSequence::Assign, the texts moved instead of copied.
  FillSequences(list, [&](TSequence& to, int i) {
    TSequence& from = *list.Items(i);
    // For a translated row the translation becomes the text of the new row. It has to be taken
    // before the whole object is moved, and written back after it, because that move overwrites
    // the target's text.
    std::string data = from.IsTranslated ? from.TranslatedSeqData : std::move(from.UntranslatedSeqData);
    // The target's own code table is saved across the move in the same way.
    std::string code = std::move(to.CodeTable);
    to = std::move(from);
    to.CodeTable = std::move(code);
    to.UntranslatedSeqData = std::move(data);
  });
}

// Shared by both SetSequences; fill copies or moves one sequence into the new row. An empty list
// leaves the present data as it is. The list must not be the grid's own, which is cleared before
// it is read.
void TAlignGrid::FillSequences(const TSequenceList& list, const std::function<void(TSequence&, int)>& fill) {
  if (list.Count() == 0) return;
  FSequences.Clear();
  for (int i = 0; i < list.Count(); ++i) {
    auto copy = std::make_unique<TSequence>();
    fill(*copy, i);
    ReserveRoom(copy->UntranslatedSeqData, 0);
    // Names are checked before the row is added, so each is compared with the rows already taken:
    // a second "Human" becomes "Human(2)".
    MakeValidName(*copy);
    FSequences.Add(std::move(copy));
  }
  FSequences.Title = list.Title;
  FSequences.IsDNA = list.IsDNA;
  FSequences.IsProteinCoding = list.IsProteinCoding;
  // The lengths have to be counted before Reset, whose column count depends on the longest row.
  RecountLengths();
  FNameColWidthInitialized = false;  // new data: the names get their width afresh
  Reset();
}

// Hands out copies, so the caller may change them freely. An empty grid leaves the caller's list
// untouched instead of clearing it.
void TAlignGrid::GetSequences(TSequenceList& list) const {
  if (IsEmpty()) return;
  list.Clear();
  for (int i = 0; i < NoOfSeqs(); ++i) {
    auto copy = std::make_unique<TSequence>();
    copy->Assign(*FSequences.Items(i));
    list.Add(std::move(copy));
  }
  list.RemoveTrailingGaps();
  // Rows are filled up to the longest one left after trimming: "ACG--" and "AC---" come out as
  // "ACG" and "AC-".
  if (FFillEnd) {
    const auto longest = static_cast<size_t>(list.GetMaxUntranslatedLength());
    for (int i = 0; i < list.Count(); ++i) {
      std::string& t = list.Items(i)->UntranslatedSeqData;
      if (t.size() < longest) t.resize(longest, '-');
    }
  }
  list.IsDNA = IsDNA();
  list.IsProteinCoding = IsProteinCoding();
  list.Title = Title();
}

void TAlignGrid::UpdateColCount() {
  // One column more than the sites need lets the cursor stand behind the longest row. With 10
  // sites and 1 name column there are 12 columns: site 10 is column 10, and column 11 is the free
  // one.
  FColCount = MaxNoOfSites() + FFixedCols + 1;
  if (FCol > FColCount - 1) FCol = FColCount - 1;
}

void TAlignGrid::UpdateRowCount() {
  // An empty grid still has one row under the header.
  FRowCount = IsEmpty() ? FixedRows + 1 : NoOfSeqs() + FixedRows;
  if (FRow > FRowCount - 1) FRow = FRowCount - 1;
}

// A stored width of 0, like a missing one, means the default width; SetColWidth relies on this
// when it fills skipped columns with zeros.
int TAlignGrid::ColWidth(int col) const {
  if (col >= 0 && col < static_cast<int>(FColWidths.size()) && FColWidths[static_cast<size_t>(col)] > 0)
    return FColWidths[static_cast<size_t>(col)];
  return FDefaultColWidth;
}

void TAlignGrid::SetColWidth(int col, int width) {
  if (col < 0) return;
  if (static_cast<size_t>(col) >= FColWidths.size()) FColWidths.resize(static_cast<size_t>(col) + 1, 0);
  FColWidths[static_cast<size_t>(col)] = width;
}

// Fits the first column to the longest name plus five spaces, within limits, and the other name
// columns to their captions. The default column width is renewed even for an empty grid.
void TAlignGrid::AdjustNameColWidth() {
  FDefaultColWidth = FMetrics->TextWidth("W") + 2;
  if (IsEmpty()) return;
  int limit;
  if (!FNameColWidthInitialized) {
    // For new data the names may take 60 percent of the width, 600 of 1000 pixels.
    limit = FClientWidth * 60 / 100;
  } else {
    // Later calls do not widen the column beyond its present width. That width has to be read
    // here, before the loop below overwrites it with the caption's.
    limit = ColWidth(0);
  }
  const int fiveSpaces = FMetrics->TextWidth("     ");
  for (int c = 0; c < FFixedCols; ++c)
    if (const TCol* col = FNameColumns.GetVisibleItem(c)) SetColWidth(c, FMetrics->TextWidth(col->Caption) + fiveSpaces);
  int widest = ColWidth(0);
  for (int i = 0; i < NoOfSeqs(); ++i) widest = std::max(widest, FMetrics->TextWidth(FSequences.Items(i)->SeqName));
  int w = widest + fiveSpaces;
  w = std::min(w, limit);
  // This last bound keeps one site column and the scroll bar in view, even with long names in a
  // narrow window.
  w = std::min(w, FClientWidth - FMetrics->TextWidth("W") - FMetrics->VerticalScrollBarWidth() - 4);
  SetColWidth(0, w);
  Notify(gcCounts);
}

void TAlignGrid::AdjustRowHeight() { FDefaultRowHeight = FMetrics->TextHeight("W") + 4; }

void TAlignGrid::AdjustSize() {
  AdjustNameColWidth();
  AdjustRowHeight();
}

bool TAlignGrid::HasGroupNames() const { return FSequences.HasGroupNames(); }

char TAlignGrid::TranslateCodon(std::string_view codon) const {
  if (codon.size() != 3) return '?';
  if (codon == "---") return '-';
  // The codon is read as a three-digit number in base 4 that indexes the code table: base indexes
  // 2, 0 and 3 give 4 * (4 * 2 + 0) + 3 = 35. A character without a base index, or a table too
  // short, gives '?'.
  int index = 0;
  for (char c : codon) {
    const int b = TcagBaseIndex(c);
    if (b < 0) return '?';
    index = 4 * index + b;
  }
  return static_cast<size_t>(index) < FCodeTable.size() ? FCodeTable[static_cast<size_t>(index)] : '?';
}

// --- geometry ---

void TAlignGrid::SetCol(int value) { FCol = std::clamp(value, 0, std::max(FColCount - 1, 0)); }

void TAlignGrid::SetRow(int value) { FRow = std::clamp(value, 0, std::max(FRowCount - 1, 0)); }

void TAlignGrid::SetLeftCol(int value) {
  // The view cannot scroll into the name columns, which stay fixed. Setting the same value again
  // sends no notification.
  const int v = std::max(value, FFixedCols);
  if (v == FLeftCol) return;
  FLeftCol = v;
  Notify(gcScroll);
}

void TAlignGrid::SetTopRow(int value) {
  const int v = std::max(value, FixedRows);
  if (v == FTopRow) return;
  FTopRow = v;
  Notify(gcScroll);
}

// Keeps the selection out of the name columns and header. Left and Top are settled first, as the
// other two are bounded by them: a reversed range from 8 to 5 becomes 8 to 8 and is not swapped.
// There is no upper bound here.
void TAlignGrid::SetSelection(TGridRect value) {
  value.Left = std::max(value.Left, FFixedCols);
  value.Top = std::max(value.Top, FixedRows);
  value.Right = std::max(value.Right, value.Left);
  value.Bottom = std::max(value.Bottom, value.Top);
  FSelection = value;
}

void TAlignGrid::SetVisibleCounts(int cols, int rows) {
  FVisibleColCount = std::max(cols, 0);
  FVisibleRowCount = std::max(rows, 0);
}

// Scrolls by no more than is needed: with 20 columns showing from 1, a cursor at 25 sets the left
// column to 25 - 20 + 1 = 6. Counts of 0, as before a view has reported its size, scroll nothing.
void TAlignGrid::MakeCursorVisible() {
  if (FVisibleColCount > 0) {
    if (FCol >= FFixedCols && FCol < FLeftCol) SetLeftCol(FCol);
    if (FCol >= FLeftCol + FVisibleColCount) SetLeftCol(FCol - FVisibleColCount + 1);
  }
  if (FVisibleRowCount > 0) {
    if (FRow >= FixedRows && FRow < FTopRow) SetTopRow(FRow);
    if (FRow >= FTopRow + FVisibleRowCount) SetTopRow(FRow - FVisibleRowCount + 1);
  }
}

TSequence* TAlignGrid::CursorSequence() const { return FSequences.Items(FRow - FixedRows); }

// --- recording ---

TUndoInfo& TAlignGrid::NewUndoRecord() { return FUndoList.Add(); }

// Has to be called before the edit, because it stores the cursor, scroll position and selection of
// this moment. The caller adds what its kind of record needs, such as the old text.
TUndoInfo& TAlignGrid::Record(std::uint8_t kind) {
  TUndoInfo& u = NewUndoRecord();
  u.Kind = kind;
  u.CursorCol = FCol;
  u.CursorRow = FRow;
  u.LeftCol = FLeftCol;
  u.TopRow = FTopRow;
  u.Selection = FSelection;
  u.Anchor = FSelAnchor;
  FModified = true;
  return u;
}

// Remembers the state before a command and the index its first undo record will get. Scopes may
// nest; only the outermost, which finds the depth at 0, acts at the end.
TAlignGrid::TCommandScope::TCommandScope(TAlignGrid& grid)
    : G(grid),
      FOuter(grid.FCommandDepth++ == 0),
      FFirst(grid.FUndoList.Count()),
      FCol(grid.FCol),
      FRow(grid.FRow),
      FLeftCol(grid.FLeftCol),
      FTopRow(grid.FTopRow),
      FSelection(grid.FSelection),
      FAnchor(grid.FSelAnchor) {}

TAlignGrid::TCommandScope::~TCommandScope() {
  --G.FCommandDepth;
  // Nothing is done for an inner scope or a command that recorded nothing. With 4 records before
  // and 3 added, record 4 gets the state from before the command, and records 5 and 6 are chained
  // to it.
  if (!FOuter || FFirst >= G.FUndoList.Count()) return;
  TUndoInfo& first = G.FUndoList.GetItem(FFirst);
  first.Chained = false;
  first.CursorCol = FCol;
  first.CursorRow = FRow;
  first.LeftCol = FLeftCol;
  first.TopRow = FTopRow;
  first.Selection = FSelection;
  first.Anchor = FAnchor;
  for (int i = FFirst + 1; i < G.FUndoList.Count(); ++i) G.FUndoList.GetItem(i).Chained = true;
}

// --- names ---

namespace {

// The first character is held to a smaller set than the rest: a space, bracket or underscore is
// allowed only later in a name.
bool IsNameFirstChar(char c) {
  return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsNameChar(char c) {
  if (c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return std::string_view("()*+-./:\\_|").find(c) != std::string_view::npos;
}

}  // namespace

// Returns the position of the first forbidden character, counted from 1, NameMaxLength + 1 for a
// name that is too long, or 0 for a good one. "Ho,mo" gives 3.
int TAlignGrid::CheckName(const std::string& name) {
  for (size_t i = 0; i < name.size(); ++i)
    if (i == 0 ? !IsNameFirstChar(name[i]) : !IsNameChar(name[i])) return static_cast<int>(i) + 1;
  if (static_cast<int>(name.size()) > NameMaxLength) return NameMaxLength + 1;
  return 0;
}

// Works on the name in place: an empty one gets the lowest free "Sequence n", forbidden characters
// are dropped, and a name already used gets a number.
void TAlignGrid::MakeValidName(TSequence& seq) const {
  std::string& name = seq.SeqName;
  if (name.empty()) {
    for (int n = 1;; ++n) {
      std::string candidate = "Sequence " + std::to_string(n);
      if (IndexOfName(candidate) < 0) {
        name = std::move(candidate);
        return;
      }
    }
  }
  // Each pass removes one character or cuts the name to exactly the maximum length, so the loop
  // ends. The three dots it adds are allowed characters.
  for (int p = CheckName(name); p > 0; p = CheckName(name)) {
    if (p == NameMaxLength + 1)
      name = name.substr(0, NameMaxLength - 3) + "...";
    else
      name.erase(static_cast<size_t>(p - 1), 1);
  }
  // A name made only of forbidden characters ends up empty: it gets a number like an unnamed one.
  if (name.empty()) {
    MakeValidName(seq);
    return;
  }
  // A match with the very same sequence is no clash, so a row already in the grid can keep its
  // name.
  const int own = IndexOfName(name);
  if (own < 0 || FSequences.Items(own) == &seq) return;
  for (int n = 2;; ++n) {
    const std::string suffix = "(" + std::to_string(n) + ")";
    // The base is shortened as far as the suffix needs, so the numbered name still fits the
    // maximum length.
    std::string candidate = name.substr(0, static_cast<size_t>(NameMaxLength) - suffix.size()) + suffix;
    if (IndexOfName(candidate) < 0) {
      name = std::move(candidate);
      return;
    }
  }
}

// An empty name or an unknown row is ignored without a record. The name is stored as given;
// CheckName and MakeValidName are not run here.
void TAlignGrid::SetSequenceName(int index, const std::string& name) {
  TSequence* s = Sequence(index);
  if (!s || name.empty()) return;
  TUndoInfo& u = Record(7);
  u.Col1 = index;
  u.Texts.Add(s->SeqName);
  if (name != s->SeqName) s->FastaDescription.clear();  // a renamed row no longer has its FASTA header
  s->SeqName = name;
  AdjustNameColWidth();
  FModified = true;
  Notify(gcCells);
}

// Unlike a sequence name, a group name may be empty, which takes the sequence out of its group.
void TAlignGrid::SetGroupName(int index, const std::string& name) {
  TSequence* s = Sequence(index);
  if (!s) return;
  TUndoInfo& u = Record(6);
  u.Col1 = index;
  u.Texts.Add(s->GroupName);
  s->GroupName = name;
  AdjustNameColWidth();
  FModified = true;
  Notify(gcCells);
}

}  // namespace orva
