#pragma once
// How each cell of the alignment grid looks, without widgets: from a cell and the grid's state to
// its fill, text, text colour, position and frame. The view's painter only draws what this
// returns, so the colour rules are tested as a table.
//
// Colours are 0x00BBGGRR (core/MEnumNames.h TColor); the view converts them with one helper.

#include <cstdint>
#include <string>
#include <vector>

#include "core/MEnumNames.h"

namespace orva {

class TAlignGrid;

inline constexpr TColor clAlignWhite = 0xFFFFFF, clAlignBlack = 0x000000, clAlignYellow = 0x00FFFF,
                        clAlignAqua = 0xFFFF00, clAlignRed = 0x0000FF, clAlignGray = 0x808080,
                        clAlignMedGray = 0xA4A0A0, clAlignCream = 0xF0FBFF, clAlignNavy = 0x800000,
                        clAlignBlue = 0xFF0000, clAlignSilver = 0xC0C0C0;
inline constexpr TColor clAlignPaleYellow = RGBToColor(243, 244, 181);

// 0.5 x N rounded to the nearest integer, ties to even.
int RoundHalf(int n);

// The residue counters of a range of sites, counted again for each paint of the visible
// columns: nucleotides A, T (and U), C, G and the gap; amino acids the twenty letters and the gap.
class TResidueCounts {
 public:
  // Counts the upper-cased residues of sites First..Last (1-based) over every sequence.
  void CountResidues(const TAlignGrid& grid, int firstSite, int lastSite);
  // The residue's share at Site (1-based; within the counted range) reaches the grid's level; the
  // share is over all sequences, also those too short to reach the site.
  bool IsConservedResidue(char ch, int site, int level) const;
  // The counter index of an upper-cased residue, 0 for one without a counter.
  static int CounterOf(char upper, bool dna);

 private:
  int FFirst = 1, FLast = 0, FWidth = 6, FSeqs = 0;
  bool FDna = true;
  std::vector<std::int32_t> FCounts;  // FWidth counters per site of the range
};

enum TAlignCellKind { ckHeader, ckName, ckGroup, ckResidue };

struct TAlignCellEnv {
  TColor FixedColor = 0xEFEFEF;     // the grid's fixed colour (button face)
  TColor FixedHotColor = 0xFFFFFF;  // its fixed hot colour (3D light)
  TColor ActiveBorder = 0xDA9A30;   // the system colour of active window borders
  bool Enabled = true;
  bool NameEditorVisible = false;
  bool HeaderSelected = false;      // the draw state says selected (a header cell)
  const TResidueCounts* Counts = nullptr;  // counts of the visible sites (conserved sites shown)
};

struct TAlignCellLook {
  bool Painted = true;  // false: a hidden name column, or a cell outside the view
  TAlignCellKind Kind = ckResidue;
  TColor Fill = clAlignWhite;
  std::string Text;
  TColor TextColor = clAlignBlack;
  // The text's place relative to the cell's top-left corner; residues are centred in the
  // default cell size (the painter measures: CentreText).
  int TextX = 2, TextY = 2;
  bool CentreText = false;
  bool Edges = false;        // the bottom and right edge lines in ActiveBorder
  bool FocusFrame = false;   // the blue dotted frame of the cursor cell
  int SortTriangle = 0;      // 1 ascending, 2 descending (name-area headers)
  bool HeaderEdge = false;   // the raised or pressed edge of a name-area header
  bool Pressed = false;
};

// The look of cell (Col, Row). Text positions assume the text measures of the grid's metrics.
TAlignCellLook AlignCellLook(const TAlignGrid& grid, int col, int row, const TAlignCellEnv& env);

// "*" above a site shared by every sequence (ignoring case), within the shortest sequence.
std::string GetHeaderText(const TAlignGrid& grid, int col);
bool IsCellVisible(const TAlignGrid& grid, int col, int row);
bool IsNameColumn(const TAlignGrid& grid, int col);
bool IsGroupColumn(const TAlignGrid& grid, int col);
inline bool IsNameAreaColumn(const TAlignGrid& grid, int col) { return IsNameColumn(grid, col) || IsGroupColumn(grid, col); }
// Whole rows selected, Row among them.
bool IsRowSelected(const TAlignGrid& grid, int row);

}  // namespace orva
