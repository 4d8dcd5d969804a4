/*
 * Decides how a cell of the alignment grid looks, without drawing anything: text, colours, edges
 * and focus frame come back in one record. AlignCellLook sorts cells by position, from header to
 * name area to residues, and returns as soon as a case is settled. Conservation highlighting draws
 * on TResidueCounts, which must have counted the sites beforehand, because a lookup outside the
 * counted range answers false. The counts are a snapshot, so they have to be taken again after the
 * sequences change.
 */
#include "ui/alignment/MAlignCellLook.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/MResidueCodes.h"
#include "ui/alignment/MAlignGrid.h"

namespace orva {
namespace {

TColor FromResidueColor(const TResidueColor& c) {
  // The one system colour of the tables: gray text.
  return c.IsSystemGrayText ? clAlignGray : RGBToColor(c.R, c.G, c.B);
}

// The unsigned cast is needed because toupper is undefined for negative values other than EOF,
// which a plain char above 127 may be.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

TColor ResidueBack(const TAlignGrid& g, char ch) {
  return FromResidueColor(g.IsDNA() ? GetNucleotideBackColor(ch) : GetAminoAcidBackColor(ch));
}
TColor ResidueFont(const TAlignGrid& g, char ch) {
  return FromResidueColor(g.IsDNA() ? GetNucleotideFontColor(ch) : GetAminoAcidFontColor(ch));
}

// Null for a row that holds no sequence, which callers draw as an empty row.
const TSequence* RowSequence(const TAlignGrid& g, int row) {
  const int i = row - TAlignGrid::FixedRows;
  return i >= 0 && i < g.NoOfSeqs() ? g.Sequence(i) : nullptr;
}

// The name column's descriptor of a visible name-area column.
const TCol* NameAreaCol(const TAlignGrid& g, int col) {
  return const_cast<TAlignGrid&>(g).NameColumns().GetVisibleItem(col);
}

}  // namespace

// In the default rounding mode ties go to the even number: 5 gives 2 and 7 gives 4.
int RoundHalf(int n) { return static_cast<int>(std::nearbyint(0.5 * n)); }

// Expects an upper-case character. Counter 0 collects everything unrecognised, so the highest
// counters, 5 for nucleotides and 21 for amino acids, need the widths 6 and 22 set in
// CountResidues. For proteins 'D' is third in the list and gets 3.
int TResidueCounts::CounterOf(char u, bool dna) {
  if (dna) {
    switch (u) {
      case 'A': return 1;
      case 'T': case 'U': return 2;
      case 'C': return 3;
      case 'G': return 4;
      case '-': return 5;
      default: return 0;
    }
  }
  static constexpr char kAmino[] = "ACDEFGHIKLMNPQRSTVWY";
  if (u == '-') return 21;
  const char* p = u ? std::char_traits<char>::find(kAmino, 20, u) : nullptr;
  return p ? static_cast<int>(p - kAmino) + 1 : 0;
}

// Stores the counters site by site, FWidth of them in a row, after clamping the range to the sites
// that exist. An empty range leaves no counters.
void TResidueCounts::CountResidues(const TAlignGrid& grid, int firstSite, int lastSite) {
  FDna = grid.IsDNA();
  FWidth = FDna ? 6 : 22;
  FSeqs = grid.NoOfSeqs();
  FFirst = std::max(firstSite, 1);
  FLast = std::min(lastSite, grid.MaxNoOfSites());
  const int n = std::max(FLast - FFirst + 1, 0);
  FCounts.assign(static_cast<size_t>(n) * static_cast<size_t>(FWidth), 0);
  if (n == 0) return;
  // One table from a byte to its counter, so the row loop is a read and an add.
  std::int32_t map[256];
  for (int c = 0; c < 256; ++c) map[c] = CounterOf(Upper(static_cast<char>(c)), FDna);
  for (int i = 0; i < FSeqs; ++i) {
    const std::string& t = grid.Sequence(i)->UntranslatedSeqData;
    // A sequence that ends early adds nothing at its missing sites, yet it still counts in the
    // divisor of IsConservedResidue.
    const int end = std::min(FLast, static_cast<int>(t.size()));
    std::int32_t* out = FCounts.data();
    for (int s = FFirst; s <= end; ++s, out += FWidth) ++out[map[static_cast<unsigned char>(t[static_cast<size_t>(s - 1)])]];
  }
}

// The share is taken of all sequences and rounded to a whole percent before comparing: 2 of 3
// gives 67, which passes level 60 but not 70. An unrecognised character has a count of 0.
bool TResidueCounts::IsConservedResidue(char ch, int site, int level) const {
  if (site < FFirst || site > FLast || FSeqs == 0) return false;
  const int k = CounterOf(Upper(ch), FDna);
  const std::int32_t count = k ? FCounts[static_cast<size_t>(site - FFirst) * static_cast<size_t>(FWidth) + static_cast<size_t>(k)] : 0;
  const double pct = std::nearbyint(static_cast<double>(count) / FSeqs * 100.0);
  return pct >= level;
}

bool IsNameColumn(const TAlignGrid& g, int col) {
  const TColList& cols = const_cast<TAlignGrid&>(g).NameColumns();
  return col == 0 && cols.GetCount() > 0 && cols.GetItem(0).Visible;
}

// The group column moves to position 0 when the name column is hidden.
bool IsGroupColumn(const TAlignGrid& g, int col) {
  const TColList& cols = const_cast<TAlignGrid&>(g).NameColumns();
  if (cols.GetCount() < 2 || !cols.GetItem(1).Visible) return false;
  return cols.GetItem(0).Visible ? col == 1 : col == 0;
}

// A row counts as selected only when the selection runs to the last column and starts no later
// than the first residue column, so a partial block does not qualify.
bool IsRowSelected(const TAlignGrid& g, int row) {
  const TGridRect& s = g.Selection();
  return s.Left <= g.FixedCols() && s.Right == g.ColCount() - 1 && s.Top <= row && row <= s.Bottom;
}

bool IsCellVisible(const TAlignGrid& g, int col, int row) {
  // Fixed columns and the header row pass whatever the scroll position. The upper bounds below are
  // inclusive: LeftCol 5 with VisibleColCount 10 accepts columns 5 to 15.
  if (col < g.FixedCols() || row == 0) return true;
  return g.LeftCol() <= col && col <= g.LeftCol() + g.VisibleColCount() && g.TopRow() <= row &&
         row <= g.TopRow() + g.VisibleRowCount();
}

std::string GetHeaderText(const TAlignGrid& g, int col) {
  const int s = col - g.FixedCols() + 1;
  // The indexing below relies on MinNoOfSites not exceeding the length of the shortest sequence.
  if (g.NoOfSeqs() < 2 || s < 1 || s > g.MinNoOfSites()) return {};
  const char first = Upper(g.Sequence(0)->UntranslatedSeqData[static_cast<size_t>(s - 1)]);
  for (int i = 1; i < g.NoOfSeqs(); ++i)
    if (Upper(g.Sequence(i)->UntranslatedSeqData[static_cast<size_t>(s - 1)]) != first) return {};
  return "*";
}

TAlignCellLook AlignCellLook(const TAlignGrid& g, int col, int row, const TAlignCellEnv& env) {
  TAlignCellLook look;
  if (!IsCellVisible(g, col, row)) {
    look.Painted = false;
    return look;
  }
  const bool nameArea = col < g.FixedCols();

  if (row == 0) {
    look.Kind = ckHeader;
    look.Fill = env.HeaderSelected ? env.FixedHotColor : env.FixedColor;
    look.TextColor = clAlignBlack;
    look.TextY = 2;
    if (nameArea) {
      const TCol* c = NameAreaCol(g, col);
      if (!c) {
        look.Painted = false;
        return look;
      }
      look.Text = c->Caption;
      look.TextX = 2;
      look.SortTriangle = c->SortOrder == 1 || c->SortOrder == 2 ? c->SortOrder : 0;
      look.HeaderEdge = true;
      look.Pressed = c->Pressed;
    } else {
      look.Text = GetHeaderText(g, col);
      look.CentreText = true;
      look.Edges = true;
    }
    return look;
  }

  const TSequence* seq = RowSequence(g, row);
  if (nameArea) {
    look.Kind = IsGroupColumn(g, col) ? ckGroup : ckName;
    if (!seq) {
      look.Fill = env.FixedHotColor;
    } else {
      const bool sel = IsRowSelected(g, row);
      look.Fill = sel ? env.FixedHotColor : env.FixedColor;
      look.TextColor = sel ? clAlignNavy : clAlignBlack;
      look.Text = look.Kind == ckName ? std::to_string(row) + ". " + seq->SeqName : seq->GroupName;
      look.TextX = 2;
      look.TextY = look.Kind == ckName ? 2 : 4;
    }
    look.Edges = true;
    return look;
  }

  look.Kind = ckResidue;
  const bool selected = g.IsCellSelected(col, row);
  const bool cursor = col == g.Col() && row == g.Row();
  const int s = col - g.FixedCols() + 1;
  look.CentreText = true;
  if (!seq) {
    look.Fill = selected ? clAlignRed : clAlignCream;
    look.FocusFrame = true;
    return look;
  }
  const std::string& t = seq->UntranslatedSeqData;
  if (s > static_cast<int>(t.size())) {
    // The column test means s <= MaxNoOfSites. With 2 fixed columns, a longest sequence of 10 and
    // this one of 7, columns 9 to 11 show a filler gap that is not in the data.
    if (g.FillEnd() && col < g.MaxNoOfSites() + g.FixedCols()) {
      look.Text = "-";
      look.Fill = selected ? clAlignMedGray : clAlignWhite;
      look.TextColor = selected ? clAlignWhite : clAlignMedGray;
    } else {
      look.Fill = clAlignWhite;
    }
    look.FocusFrame = cursor;
    return look;
  }

  const char ch = t[static_cast<size_t>(s - 1)];
  const int i = row - TAlignGrid::FixedRows;
  // Needs counts that cover site s; without counts nothing is highlighted.
  const bool hl = g.ShowConserved() && env.Counts && env.Counts->IsConservedResidue(ch, s, g.ConservedLevel());
  const bool selShown = selected && !env.NameEditorVisible;
  TColor bg;
  // While the name editor is open, selected residues keep their ordinary colours. Within this
  // branch a conserved residue inverts the background switch: it is filled when backgrounds are
  // off and left white when they are on.
  if ((env.Enabled && !selected) || env.NameEditorVisible) {
    if (g.UseColor())
      bg = hl != g.ShowBGColor() ? ResidueBack(g, ch) : clAlignWhite;
    else
      bg = hl != g.ShowBGColor() ? clAlignBlack : clAlignWhite;
  } else {
    bg = clAlignYellow;
  }
  bool marked = false, inMotif = false;
  if (env.Enabled) {
    marked = seq->MarkedSite == s && s > 0;
    inMotif = g.HighlightMotif() && !g.Motif().empty() && g.IsInMotif(i, s);
    // A mark takes precedence over a motif, and neither replaces the background of a selected
    // cell.
    if (marked && !selected)
      bg = clAlignAqua;
    else if (inMotif && !selected)
      bg = clAlignYellow;
  }
  TColor fg;
  if (!env.Enabled) {
    fg = clAlignGray;
  } else if (selShown) {
    if (marked) {
      fg = clAlignAqua;
    } else if (inMotif) {
      fg = clAlignGray;
    } else {
      fg = clAlignRed;
      // Replaces the yellow set above, so among selected cells the stronger yellow remains only
      // under marked sites and motifs.
      bg = clAlignPaleYellow;
    }
  } else if (!g.UseColor()) {
    fg = bg == clAlignBlack ? clAlignWhite : clAlignBlack;
  } else {
    // Residue font colours are used only on white; on any other fill the letter is black.
    fg = bg != clAlignWhite ? clAlignBlack : ResidueFont(g, ch);
  }
  look.Fill = bg;
  look.TextColor = fg;
  look.Text = std::string(1, ch);
  look.FocusFrame = cursor;
  return look;
}

}  // namespace orva
