#pragma once
// The editable alignment grid as a model without widgets: sequences by sites with a name area,
// the editing commands with one-step undo, translation, marked sites, motif search and the
// clipboard. The view draws it, sets the visible counts on resize, installs the text measures and
// listens for changes; keys and clicks come back as calls of these commands.
//
// Coordinates: row 0 is the header row (FixedRows = 1), data row r shows sequence r - 1; columns
// 0..FixedCols-1 are the visible name-area columns; site s (1-based) is column s + FixedCols - 1.
// Each sequence is one string; block edits touch each row once.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/MStringUtils.h"
#include "data/MD_Sequences.h"
#include "ui/alignment/MAlignGridFont.h"
#include "ui/alignment/MAlignUndo.h"
#include "ui/core/MV_Columns.h"

namespace orva {

// The grid options the commands switch.
enum TGridOption : unsigned {
  goRangeSelect = 1u << 0,
  goDrawFocusSelected = 1u << 1,
  goThumbTracking = 1u << 2,
  goSmoothScroll = 1u << 3,
  goColMoving = 1u << 4,
  goRowMoving = 1u << 5,
  goEditing = 1u << 6,
  goAlwaysShowEditor = 1u << 7,
  goSelectionActive = 1u << 8,
};

// What a change notification says changed; the view turns it into updates.
enum TAlignGridChange : unsigned {
  gcCells = 1u << 0,   // texts, marks or the selection: repaint
  gcRows = 1u << 1,    // sequences added, removed or moved
  gcCounts = 1u << 2,  // ColCount, RowCount or column widths
  gcScroll = 1u << 3,  // LeftCol or TopRow
};

// Text measures of the view's font.
class IAlignGridMetrics {
 public:
  virtual ~IAlignGridMetrics() = default;
  virtual int TextWidth(std::string_view text) const = 0;
  virtual int TextHeight(std::string_view text) const = 0;
  virtual int VerticalScrollBarWidth() const = 0;
};

// Every character CharWidth wide: the measures without a display.
class TFixedWidthMetrics : public IAlignGridMetrics {
 public:
  int CharWidth = 8, LineHeight = 14, ScrollBarWidth = 16;
  int TextWidth(std::string_view text) const override { return CharWidth * static_cast<int>(text.size()); }
  int TextHeight(std::string_view) const override { return LineHeight; }
  int VerticalScrollBarWidth() const override { return ScrollBarWidth; }
};

// The in-place editor of names, which the view owns; while it has the keyboard focus the
// clipboard and undo commands act on its text.
class IAlignNameEditor {
 public:
  virtual ~IAlignNameEditor() = default;
  virtual bool HasFocus() const = 0;
  virtual void Undo() = 0;
  virtual void CopyToClipboard() = 0;
  virtual void CutToClipboard() = 0;
  virtual void PasteFromClipboard() = 0;
};

inline constexpr int NameMaxLength = 200;

class TBinaryWriter;
class TRuntimeProgress;
struct TAlignGridSessionData;

// The number of "---" codons among the whole codons of Dna (sixteen bytes at a time where the
// processor offers it).
size_t CountGapCodons(std::string_view dna);

class TAlignGrid {
 public:
  TAlignGrid();
  virtual ~TAlignGrid();
  TAlignGrid(const TAlignGrid&) = delete;
  TAlignGrid& operator=(const TAlignGrid&) = delete;

  // --- construction and bookkeeping ---
  // The name-area columns the window gives the main grid: "Species/Abbrv", and "Group Name" hidden.
  void AddStandardNameColumns();
  void Clear();
  void Reset();
  void SetSequences(const TSequenceList& list);
  // The same with the list's texts moved into the grid (the list is left with empty sequences).
  void SetSequences(TSequenceList&& list);
  void GetSequences(TSequenceList& list) const;
  void UpdateColCount();
  void UpdateRowCount();
  void AdjustNameColWidth();
  // The name column follows the window (up to 60 % of its width) until the user sets its width,
  // which is then kept as the limit; new data follow the window again.
  bool NameColWidthSettled() const { return FNameColWidthInitialized; }
  void KeepNameColWidth() { FNameColWidthInitialized = true; }
  void AdjustRowHeight();
  void AdjustSize();
  bool HasGroupNames() const;
  char TranslateCodon(std::string_view codon) const;
  // FixedCols from the visible name-area columns (the column list calls it on a change).
  void UpdateFixedCols();

  // --- accessors ---
  const std::string& Title() const { return FSequences.Title; }
  void SetTitle(const std::string& value) { FSequences.Title = value; }
  bool IsDNA() const { return FSequences.IsDNA; }
  void SetIsDNA(bool value) { FSequences.IsDNA = value; }
  bool IsProteinCoding() const { return FSequences.IsDNA && FSequences.IsProteinCoding; }
  void SetIsProteinCoding(bool value) { FSequences.IsProteinCoding = value; }
  TSequence* Sequence(int index) const { return FSequences.Items(index); }
  int NoOfSeqs() const { return FSequences.Count(); }
  int SeqLength(int index) const;
  int MaxNoOfSites() const { return FLengthCounts.empty() ? 0 : FLengthCounts.rbegin()->first; }
  int MinNoOfSites() const { return FLengthCounts.empty() ? 0 : FLengthCounts.begin()->first; }
  bool IsEmpty() const { return NoOfSeqs() == 0; }
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  bool EditEnabled() const { return FEditEnabled; }
  void SetEditEnabled(bool value) { FEditEnabled = value; }
  bool GapEditing() const { return FGapEditing; }
  void SetGapEditing(bool value) { FGapEditing = value; }
  bool FillEnd() const { return FFillEnd; }
  void SetFillEnd(bool value) { FFillEnd = value; }
  bool UseColor() const { return FUseColor; }
  void SetUseColor(bool value) { FUseColor = value; }
  bool ShowBGColor() const { return FShowBGColor; }
  void SetShowBGColor(bool value) { FShowBGColor = value; }
  bool HighlightMotif() const { return FHighlightMotif; }
  void SetHighlightMotif(bool value) { FHighlightMotif = value; }
  bool ShowConserved() const { return FShowConserved; }
  void SetShowConserved(bool value) { FShowConserved = value; }
  int ConservedLevel() const { return FConservedLevel; }
  void SetConservedLevel(int value) { FConservedLevel = value; }
  bool IsTranslationView() const { return FIsTranslationView; }
  void SetIsTranslationView(bool value) { FIsTranslationView = value; }
  bool Translated() const { return FTranslated; }
  const std::string& Motif() const { return FMotif; }
  const std::string& CodeTable() const { return FCodeTable; }
  const std::string& CodeTableName() const { return FCodeTableName; }
  void SetCodeTable(const std::string& name, const std::string& table);
  TColList& NameColumns() { return FNameColumns; }
  const TUndoInfoList& UndoList() const { return FUndoList; }
  const TStringList& UntranslatedSeqs() const { return FUntranslatedSeqs; }
  TGridCoord SelAnchor() const { return FSelAnchor; }
  void SetSelAnchor(TGridCoord value) { FSelAnchor = value; }
  const std::array<TGridCoord, 3>& SortMarks() const { return FSortMarks; }
  bool IsNucleotideChar(char c) const;  // C upper-cased is one of FNucleotideChars
  bool IsAminoAcidChar(char c) const;   // ... of FAminoAcidChars

  // --- grid geometry, as the view reads and sets it ---
  static constexpr int FixedRows = 1;
  int FixedCols() const { return FFixedCols; }
  int ColCount() const { return FColCount; }
  int RowCount() const { return FRowCount; }
  int Col() const { return FCol; }
  int Row() const { return FRow; }
  // Moves the cursor (clamped to the grid); the selection stays as it is.
  void SetCol(int value);
  void SetRow(int value);
  int LeftCol() const { return FLeftCol; }
  int TopRow() const { return FTopRow; }
  void SetLeftCol(int value);
  void SetTopRow(int value);
  const TGridRect& Selection() const { return FSelection; }
  // Clamped to the data area: left >= FixedCols, top >= FixedRows.
  void SetSelection(TGridRect value);
  int VisibleColCount() const { return FVisibleColCount; }
  int VisibleRowCount() const { return FVisibleRowCount; }
  void SetVisibleCounts(int cols, int rows);
  int DefaultColWidth() const { return FDefaultColWidth; }
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  int ClientWidth() const { return FClientWidth; }
  void SetClientWidth(int value) { FClientWidth = value; }
  unsigned Options() const { return FOptions; }
  void SetOptions(unsigned value) { FOptions = value; }
  // Measures of the view's font (not owned); null restores the fixed-width ones.
  void SetMetrics(const IAlignGridMetrics* metrics);
  void SetNameEditor(IAlignNameEditor* editor) { FNameEditor = editor; }
  std::function<void(unsigned changes)> OnChange;

  // --- editing primitives ---
  void InsertBlock(int site, int firstSeq, const TStringList& lines);
  void InsertBases(int seq, int site, const std::string& text);
  void DeleteBlock(int firstSite, int firstSeq, int lastSeq, int lastSite);
  void DeleteBases(int seq, int site, int count);
  void MoveSequence(int fromRow, int toRow);

  // --- editing commands ---
  void ColRowMoved(bool isColumn, int fromIndex, int toIndex);
  void MoveSeqUp();
  void MoveSeqDown();
  void PasteBlock(const TStringList& lines);
  void InsertGap();
  void ReplaceBlock(const TStringList& lines);
  void DeleteSelection();
  void DeleteGapsInSelection();
  void ToUpperCase();
  void MoveBlockRight();
  void MoveBlockLeft();
  void DeleteGapOnlySites();

  // --- selection and cursor ---
  void GetSelectedSites(int& s1, int& s2) const;
  void GetSelectedSeqs(int& r1, int& r2) const;
  void GetDataSelection(int& firstSite, int& firstSeq, int& lastSeq, int& lastSite) const;
  int GetSelectedSiteCount() const;
  int GetSelectedSeqCount() const;
  int GetFixedCols() const { return FFixedCols; }
  bool IsBlockSelected() const;
  bool IsCellSelected(int col, int row) const;
  bool IsSeqSelected() const;
  bool IsSiteSelected() const;
  int GetSiteIndex(bool withGaps) const;
  void SelectSequence(int index);
  void SelectSite(int col);
  void SelectSequences();
  void SelectSites();
  void SelectBlock(int leftCol, int firstSeq, int lastSeq, int rightCol);
  void SetDataSelection(int firstSite, int firstSeq, int lastSeq, int lastSite);
  void SelectAll();
  void CollapseSelection();
  void GoToSite(int site, bool withGaps);
  void ScrollToSelection();

  // --- translation, marks, motifs ---
  void Translate();
  void Untranslate();
  bool HasMarkedSites() const;
  void SetMarkedSite(int seq, int site);
  bool GoToMarkedSite();
  void ToggleMarkSite();
  void UnmarkAllSites();
  void AlignMarkedSites();
  void SetMotif(const std::string& text);
  bool MotifMatches(std::string_view text) const;
  bool IsInMotif(int seq, int site) const;
  int FindMotifForward(int seq, int startSite) const;
  int FindMotifBackward(int seq, int startSite) const;
  int FindMotifForwardExact(int seq, int startSite) const;
  int FindMotifBackwardExact(int seq, int startSite) const;
  bool FindMotif();
  bool FindNextMotif();
  bool FindPreviousMotif();

  // --- undo, clipboard, reverse and complement ---
  void Undo();
  bool CanUndo() const { return !FUndoList.Empty(); }
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  bool CheckPastedText(const TStringList& lines);
  void PasteSequenceRecords();
  void ReverseComplementSequences();
  void ReverseBlock();
  void ComplementBlock();
  bool CanCopy() const;
  bool CanCut() const { return FEditEnabled && CanCopy(); }
  bool CanDeleteGaps() const;
  bool CanPaste() const;

  // --- adding, removing and sorting sequences ---
  void InsertSequenceAt(int index, std::unique_ptr<TSequence> seq);
  // Hands the removed sequence back (the caller may drop it).
  std::unique_ptr<TSequence> RemoveSequenceAt(int index);
  void InsertSequence(std::unique_ptr<TSequence> seq);
  // The list's sequences move into the grid; the list is left empty.
  void InsertSequences(TSequenceList& list);
  void AppendSequences(std::unique_ptr<TSequence> seq);
  void AppendSequenceList(TSequenceList& list);
  void InsertBlankSequence();
  void AppendBlankSequence();
  void DeleteSelectedSequences();
  void ReadFastaLines(const TStringList& lines, TSequenceList& target, bool check);
  void InsertFastaFromClipboard();
  void SortByName(int order);
  void GetSelectedSequences(TSequenceList& target) const;
  bool CanAlignSelection() const;
  void GetDataTypeString(std::string& out) const { out = IsDNA() ? "dna" : "protein"; }

  // --- the view's font ---
  const TAlignGridFont& FontInfo() const { return FFontInfo; }
  void SetFontInfo(const TAlignGridFont& value) { FFontInfo = value; }

  // --- writers (MAlignWriters.cpp): nothing for an empty grid, else the file is replaced as a
  // whole (a failure raises naming the file and leaves an existing one as it was) ---
  void SaveToFASTAFile(const std::string& fileName);
  void SaveToPAUPFile(const std::string& fileName);
  void SaveToOrvaFile(const std::string& fileName);

  // --- the grid section of a session (MAlignSession.cpp) ---
  // Writes G1 to G30; every Interval ms between records the percent goes to Progress and its stop
  // is checked: Cancelled then stops at once, the section left incomplete. FModified stays: the
  // caller clears it once the whole file is in place.
  void SaveSessionData(TBinaryWriter& out, bool& cancelled, TRuntimeProgress* progress, int intervalMs = 500) const;
  // Installs a section read whole (ReadGridSessionSection): sequences (none: the grid's kept),
  // code, switches, font, scroll and selection. True.
  bool LoadSessionData(const TAlignGridSessionData& data);

  // --- sequences from files (MAlignGridImport.cpp), inserted at the current row ---
  // Chooses the reader by the first 256 bytes: ABI, SCF, FASTA ('>' anywhere), else plain text.
  bool InsertFile(const std::string& fileName);
  bool InsertABIFile(const std::string& fileName);
  bool InsertFASTAFile(const std::string& fileName);
  bool InsertTextFile(const std::string& fileName);
  bool InsertSCFFile(const std::string& fileName);

  // --- names ---
  int IndexOfName(const std::string& name) const { return FSequences.IndexOfName(name); }
  static int CheckName(const std::string& name);
  void MakeValidName(TSequence& seq) const;
  void SetSequenceName(int index, const std::string& name);
  void SetGroupName(int index, const std::string& name);
  int SiteToCol(int site) const { return site + FNameColumns.GetVisibleCount() - 1; }
  static bool SameRect(const TGridRect& a, const TGridRect& b) { return a == b; }

 protected:
  // Every record goes through here (a test may make it fail as an exhausted memory would).
  virtual TUndoInfo& NewUndoRecord();

 private:
  // Commands made of several records: the outermost one gives its first record the state from
  // before the command and chains the rest to it.
  class TCommandScope;
  friend class TCommandScope;

  std::string& Text(int seq) { return FSequences.Items(seq)->UntranslatedSeqData; }
  const std::string& Text(int seq) const { return FSequences.Items(seq)->UntranslatedSeqData; }
  int Len(int seq) const { return static_cast<int>(Text(seq).size()); }
  // The text changes below keep the length counts and the marks in step and set FModified.
  void InsertText(int seq, int site, std::string_view text);
  // Erases Count characters from Site (cut to the text); cleared marks go to Record when given.
  std::string EraseText(int seq, int site, int count, TUndoInfo* record);
  void SetText(int seq, std::string text);
  void DeleteBlockInto(int firstSite, int firstSeq, int lastSeq, int lastSite, TUndoInfo* record);
  void MoveRow(int from, int to);
  int FirstColumnSortOrder() const;
  void SetFirstColumnSortOrder(int value);
  static void ReserveRoom(std::string& text, size_t extra);
  // The grid's sequences, Fill(to, i) making each from the list's sequence i; empty lists are ignored.
  void FillSequences(const TSequenceList& list, const std::function<void(TSequence&, int)>& fill);
  void CountLength(int length, int delta);
  void RecountLengths();
  TUndoInfo& Record(std::uint8_t kind);
  void Notify(unsigned changes);
  void MakeCursorVisible();
  void WidenNameColumn(const std::string& name);
  // One added sequence with its record (kind 4), the name column widened, the counts updated.
  void InsertRecordedAt(int index, std::unique_ptr<TSequence> seq);
  int ColWidth0() const { return ColWidth(0); }
  std::string NewBlankName() const;
  TSequence* CursorSequence() const;
  void ApplyUndo(TUndoInfo& u);
  // Undoes records from Last down while they are single-site deletions of one character whose
  // sites can be put back in one pass per row; returns how many were undone (0: none fit).
  int UndoGapColumns(int last);
  void FinishBlockEdit(int s1, int r1);
  std::string CollectResidues(int seq, int from, int count, int* lastSite) const;
  bool MotifCharMatches(char motif, char residue) const;
  void SelectOccurrence(int seq, int first, int last);
  bool FindMotifAt(int direction);
  // Reverses (or complements) the selected sites of each selected sequence, one command.
  void ReplaceSelectedRanges(bool reverse);
  void SelectRows(int firstRow, int lastRow);
  bool AskPasteWarning(const std::string& text) const;

  TSequenceList FSequences;
  TStringList FUntranslatedSeqs;
  TUndoInfoList FUndoList;
  IAlignNameEditor* FNameEditor = nullptr;
  bool FUseColor = true;
  bool FShowBGColor = false;
  bool FEditEnabled = true;
  bool FGapEditing = true;
  bool FFillEnd = false;
  bool FModified = false;
  bool FTranslated = false;
  std::string FMotif;
  bool FHighlightMotif = false;
  std::string FNucleotideChars;
  std::string FAminoAcidChars;
  TGridCoord FSelAnchor;
  std::array<TGridCoord, 3> FSortMarks{};
  bool FShowConserved = false;
  std::int32_t FConservedLevel = 100;
  bool FIsTranslationView = false;
  std::vector<std::vector<std::int32_t>> FResidueCounts;
  bool FNameColWidthInitialized = false;
  std::string FCodeTable;
  std::string FCodeTableName;
  std::function<void()> FOnMouseDownNotify;
  TColList FNameColumns;
  TAlignGridFont FFontInfo;

  // grid geometry
  int FFixedCols = 0;
  int FColCount = 1;
  int FRowCount = 2;
  int FCol = 0, FRow = 1;
  int FLeftCol = 0, FTopRow = 1;
  TGridRect FSelection{0, 1, 0, 1};
  int FVisibleColCount = 0, FVisibleRowCount = 0;
  int FDefaultColWidth = 24, FDefaultRowHeight = 18;
  std::vector<int> FColWidths;  // widths set for the first columns; others DefaultColWidth
  int FClientWidth = 800;
  unsigned FOptions = 0;
  TFixedWidthMetrics FFixedMetrics;
  const IAlignGridMetrics* FMetrics = &FFixedMetrics;

  // length -> number of sequences of that length, so MaxNoOfSites and MinNoOfSites need no scan
  std::map<int, int> FLengthCounts;
  int FCommandDepth = 0;
};

}  // namespace orva
