/*
 * Turns the sequence data and the display state into what the grid, its header, the status bar and
 * the summary strip show, leaving the painting to the caller. A residue cell is resolved by
 * ResidueCellLook, which layers use, highlight, colour, selection, focus and motif match in a
 * fixed priority. Highlight changes go through ApplyHighlight, which writes the shared state, has
 * the data refresh its site attributes and then checks the counts. Sorting rebuilds the display
 * list and the reference sequence that the cell and header functions compare against. Sites and
 * rows are 0-based here, while the state's selection and current site are 1-based.
 */
#include "dispatch/MVS_SeqDataExplorerCells.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/MResidueCodes.h"
#include "core/MTextCompare.h"
#include "data/MD_InputSeqData.h"

namespace orva {

namespace {

// Red goes into the lowest byte and blue into the third, the layout of the kCl constants: pure red
// gives 0x0000FF.
TColor ToBgr(const TResidueColor& c) {
  return static_cast<TColor>(c.R) | (static_cast<TColor>(c.G) << 8) | (static_cast<TColor>(c.B) << 16);
}

bool ShownAsAmino(const TD_InputSeqData& data) { return data.IsAmino || data.IsShownTranslated(); }

// Counts decimal digits without the sign; 0 counts as one digit, 120 as three.
int Digits(int n) {
  int d = 1;
  for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++d;
  return d;
}

// Any Length-long piece of Window matches Motif letter by letter.
bool WindowMatches(std::string_view window, std::string_view motif, bool plain) {
  const size_t len = motif.size();
  // Without the length test an empty motif would match at once, because i == len already holds at
  // the first start.
  if (len == 0 || window.size() < len) return false;
  for (size_t start = 0; start + len <= window.size(); ++start) {
    size_t i = 0;
    while (i < len && MotifLetterAccepts(motif[i], window[start + i], plain)) ++i;
    if (i == len) return true;
  }
  return false;
}

}  // namespace

// Each set lists the plain letters a code stands for and the ambiguity codes that lie within it,
// so the test has a direction: motif R accepts a G, but motif G does not accept an R. T and U are
// interchangeable. Plain mode skips the table because there letters such as N or R are amino acids
// of their own.
bool MotifLetterAccepts(char motifChar, char seqChar, bool plain) {
  const char m = UpperAscii(motifChar);
  const char s = UpperAscii(seqChar);
  if (plain) return m == 'X' || m == s;
  auto in = [s](std::string_view set) { return set.find(s) != std::string_view::npos; };
  switch (m) {
    case 'T':
    case 'U': return in("TU");
    case 'R': return in("RAG");
    case 'Y': return in("YTCU");
    case 'K': return in("KTGU");
    case 'M': return in("MAC");
    case 'S': return in("SCG");
    case 'W': return in("WATU");
    case 'B': return in("BTUCGYKS");
    case 'D': return in("DATUGRKW");
    case 'H': return in("HATUCYMW");
    case 'V': return in("VACGRMS");
    // N accepts the gap character too, which matters when the motif holds a '-' and the raw
    // sequence is searched.
    case 'N': return true;
    default: return m == s;
  }
}

// Builds a window just wide enough that each motif-long piece of it includes the site, so a match
// found by WindowMatches is one that covers the cell. That limits the work per cell to the motif
// length plus the gaps skipped.
bool CellInMotif(const char* sequence, int noOfSites, int site, const std::string& motif, bool plain) {
  const int len = static_cast<int>(motif.size());
  if (sequence == nullptr || len == 0 || site < 0 || site >= noOfSites) return false;
  if (motif.find('-') != std::string::npos) {
    // For site 5 and a motif of 3 letters the window is sites 3 to 7, and each of its three pieces
    // covers site 5. The bounds are cut at the sequence ends.
    const int from = std::max(0, site - len + 1);
    const int to = std::min(noOfSites, site + len);  // exclusive
    return WindowMatches(std::string_view(sequence + from, static_cast<size_t>(to - from)), motif, plain);
  }
  if (sequence[site] == '-') return false;
  // The non-gap residues around the site: up to Len ending at it, up to Len - 1 after it.
  char window[2 * 64];
  std::string buffer;
  char* w = window;
  // Motifs of up to 64 letters use the stack buffer, which spares an allocation for each painted
  // cell; longer ones move to the heap. At most 2 * len - 1 characters are written.
  if (2 * len > static_cast<int>(sizeof(window))) {
    buffer.resize(static_cast<size_t>(2 * len));
    w = buffer.data();
  }
  int left = 0;
  // Walks left and fills from index len - 1 downward, so the letters end up in sequence order. For
  // "A-CG", site 2 and a motif of 2 letters, this stores C, skips the gap and stores A; the loop
  // to the right adds G, and the window "ACG" lets "AC" match across the gap.
  for (int s = site; s >= 0 && left < len; --s)
    if (sequence[s] != '-') w[len - 1 - left++] = sequence[s];
  char* start = w + (len - left);
  int n = left;
  // At most len - 1 residues follow the site. One more would allow a match that starts after the
  // site and does not cover it.
  for (int s = site + 1; s < noOfSites && n < left + len - 1; ++s)
    if (sequence[s] != '-') start[n++] = sequence[s];
  return WindowMatches(std::string_view(start, static_cast<size_t>(n)), motif, plain);
}

bool CellInMotif(const TD_InputSeqData& data, int row, int site, const std::string& motif) {
  return CellInMotif(data.GetSequence(row), data.NoOfSites, site, motif, ShownAsAmino(data));
}

// Falls back to a blank when there is no reference sequence, as after SortTaxa on an empty display
// list, or when the site is out of range.
char HeaderSiteChar(const TD_InputSeqData& data, const TVS_SeqDataExplorer& state, int site) {
  if (!state.UseIdenticalSymbol || data.FirstSeq == nullptr || site < 0 || site >= data.NoOfSites) return ' ';
  return data.FirstSeq[site];
}

// Site must lie within the sequences, since the characters are read without a range check. A
// missing sequence gives a blank cell, and a missing reference compares as a blank.
TCellLook ResidueCellLook(const TD_InputSeqData& data, const TVS_SeqDataExplorer& state, int row, int site,
                          bool focused, bool motifShown) {
  TCellLook look;
  const char* seq = data.GetSequence(row);
  const char ref = data.FirstSeq != nullptr ? data.FirstSeq[site] : ' ';
  look.Ch = seq != nullptr ? seq[site] : ' ';
  // Gap and missing-data symbols keep their own character even where they equal the reference, so
  // they are not mistaken for identical residues.
  const bool iden = state.UseIdenticalSymbol && seq != nullptr && UpperAscii(look.Ch) == UpperAscii(ref) &&
                    UpperAscii(look.Ch) != UpperAscii(data.GapSym) && UpperAscii(look.Ch) != UpperAscii(data.MissSym);
  // Taken before the identical symbol replaces the character, so that the cell colour still
  // follows the real residue.
  const char colourChar = look.Ch;
  if (iden) look.Ch = data.IdenSym;
  // Unused taxa or sites keep the default gray on white; highlight, focus and motif marks do not
  // reach them.
  if (!data.IsTaxonUsed(row) || !data.IsSiteUsed(site)) return look;
  look.Text = kClBlack;
  // An active highlight suppresses residue colours and the selection colour, even at sites outside
  // the highlighted class. Residue colours in turn hide the selection.
  if (state.HighlightAttribute != 0) {
    if (state.IsSiteHighlighted(data, site)) look.Back = state.HighlightColor;
  } else if (state.ColorCells) {
    look.Back = ToBgr(ShownAsAmino(data) ? GetAminoAcidBackColor(colourChar) : GetNucleotideBackColor(colourChar));
  } else if (state.IsRowSelected(row + 1) || state.CurrentSite == site + 1) {
    look.Back = kClAqua;
  }
  // Focus wins over a motif match. A match replaces whatever background was chosen above, with
  // fuchsia on red cells so that the mark stands apart from the residue colour.
  if (focused) {
    look.Back = kClNavy;
    look.Text = kClWhite;
  } else if (motifShown && CellInMotif(data, row, site, state.MotifText)) {
    look.Back = look.Back == kClRed ? kClFuchsia : kClYellow;
    look.Text = kClBlack;
  }
  return look;
}

// Reads the attributes only within SiteAttrArray, whose size may differ from the site asked for;
// if several position attributes were set, the earliest would win.
TCodonMark HeaderCodonMark(const TD_InputSeqData& data, int site) {
  if (!data.IsCoding || !data.IsNuc || data.IsShownTranslated() || site < 0 ||
      site >= static_cast<int>(data.SiteAttrArray.size()))
    return cmNone;
  if (data.HasSiteAttr(site, saFirstPos)) return cmFirst;
  if (data.HasSiteAttr(site, saSecondPos)) return cmSecond;
  if (data.HasSiteAttr(site, saThirdPos)) return cmThird;
  return cmNone;
}

bool IsDomainBoundary(const TD_InputSeqData& data, int site) {
  if (data.DomainMarks == nullptr || site < 0 || site >= data.NoOfSites) return false;
  const TDomainInfo* d = data.GetSiteDomain(site);
  if (d == nullptr) return false;
  // FromSite decides only in the untranslated view. When translated, or when FromSite is negative,
  // a boundary is a site whose record differs from that of the site before it; site 0 counts as
  // one if it has a record.
  const int first = data.IsShownTranslated() ? -1 : d->FromSite;
  if (first >= 0) return first == site;
  return site == 0 || data.GetSiteDomain(site - 1) != d;
}

// Site 4 of 120 reads "5/120". In the translated view the three codon positions come first: amino
// acid 1 of 40 with codon sites 3, 4 and 5 reads "4,5,6 [2/40]". Labels follow in parentheses when
// the data has label types, with '_' for an unset one. The codon lists are read without a range
// check, so the site must exist.
std::string SitePositionText(const TD_InputSeqData& data, int site) {
  const bool labels = data.GetNoOfSiteLabelTypes() > 0;
  auto label = [&data](int s) {
    const char c = data.DomainMarks != nullptr ? data.DomainMarks->GetSiteLabelForDisplay(s) : '_';
    return c == ' ' || c == 0 ? '_' : c;
  };
  if (!data.IsShownTranslated()) {
    std::string t = std::to_string(site + 1) + "/" + std::to_string(data.NoOfSites);
    if (labels) t += std::string("(") + label(site) + ")";
    return t;
  }
  const int a = data.CodonSites1->Items(site), b = data.CodonSites2->Items(site), c = data.CodonSites3->Items(site);
  std::string t = std::to_string(a + 1) + "," + std::to_string(b + 1) + "," + std::to_string(c + 1) + " [" +
                  std::to_string(site + 1) + "/" + std::to_string(data.NoOfSites) + "]";
  if (labels) t += std::string("(") + label(a) + label(b) + label(c) + ")";
  return t;
}

std::string GeneNameOf(const TDomainInfo& record) {
  if (!record.GeneName.empty()) return record.GeneName;
  return record.IsGene ? record.Name : std::string();
}

// A domain within a gene reads "Gene(Domain)", a domain without a gene just its own name. A site
// out of range is reported like an unassigned one.
std::string SiteDomainText(const TD_InputSeqData& data, int site) {
  const TDomainInfo* d = data.DomainMarks != nullptr && site >= 0 && site < data.NoOfSites ? data.GetSiteDomain(site)
                                                                                            : nullptr;
  if (d == nullptr) return "Independent";
  if (d->IsGene) return GeneNameOf(*d);
  if (d->GeneName.empty()) return d->Name;
  return d->GeneName + "(" + d->Name + ")";
}

void ReportSite(TD_InputSeqData& data, TVS_SeqDataExplorer& state, int row, int site) {
  // The row is stored as passed, the site as 1-based.
  state.LastStatusRow = row;
  state.LastStatusSite = site + 1;
  data.CurDomain = data.DomainMarks != nullptr && site >= 0 && site < data.NoOfSites ? data.GetSiteDomain(site) : nullptr;
  state.SetStatusText(0, SitePositionText(data, site));
  state.SetStatusText(2, SiteDomainText(data, site));
}

std::string HighlightStatusText(const TD_InputSeqData& data, const TVS_SeqDataExplorer& state) {
  const int attr = state.HighlightAttribute;
  // Also guards the index into NoOfSitesOfAttr below.
  if (attr <= 0 || attr >= kCountedSiteAttrs) return "Highlighted: None";
  std::string label;
  bool coding = false;
  switch (attr) {
    case saUsedConst: label = "Conserved: "; break;
    case saUsedVar: label = "Variable: "; break;
    case saUsedParsimInfo: label = "Parsim-info: "; break;
    case saUsedSingleton: label = "Singleton: "; break;
    case saUsedZeroFold: label = "Zero-fold: ", coding = true; break;
    case saUsedTwoFold: label = "Two-fold: ", coding = true; break;
    case saUsedFourFold: label = "Four-fold: ", coding = true; break;
    case saCoverage: label = "Coverage (" + std::to_string(state.CoveragePercent) + "%): "; break;
    case saCpG: label = "CpG: ", coding = true; break;
    default: return "Highlighted: None";
  }
  // Fold classes and CpG are set against the used coding sites, the other classes against all used
  // sites, as in "Zero-fold: 12/300". The counts are those of the last attribute refresh.
  const int total = coding ? data.NoOfCodingSitesUsed : data.NoOfSitesUsed;
  return label + std::to_string(data.NoOfSitesOfAttr[static_cast<size_t>(attr)]) + "/" + std::to_string(total);
}

// Only the seven flag classes switch off on a second click, and only while flag and attribute
// agree. Coverage and CpG come back unchanged, so they can be applied again with another
// percentage.
THighlightKind ToggledHighlight(const TVS_SeqDataExplorer& state, THighlightKind kind) {
  if (kind >= hkConserved && kind < kNoOfClassHighlights && state.FlaggedClass() == kind &&
      state.HighlightAttribute == HighlightAttributeOf(kind))
    return hkNone;
  return kind;
}

THighlightKind ApplyHighlight(TD_InputSeqData& data, TVS_SeqDataExplorer& state, THighlightKind kind, int percent) {
  state.HighlightAttribute = 0;
  state.LastHighlightSender = kind;
  if (kind == hkNone) {
    state.ClearHighlightFlags();
  } else {
    state.SetClassHighlight(kind, true);
    state.HighlightAttribute = HighlightAttributeOf(kind);
    if (kind == hkCoverage || kind == hkCpG) {
      state.CoveragePercent = std::clamp(percent, 1, 100);
      // Marked stale before the refresh below, so that the coverage attributes are worked out
      // again for the new percentage.
      data.StaleAttrs |= StaleCoverage;
    }
  }
  if (state.HighlightAttribute != 0) {
    data.RefreshSiteAttributes();
  } else {
    // Without a highlight there is no subset to restrict statistics to, so they return to all
    // selected sites.
    state.UseAllSelected = true;
    state.UseOnlyHighlighted = false;
  }
  // Reads the counts the refresh has just updated. The recursion ends after one step, because
  // hkNone leaves the attribute at 0, and the caller gets hkNone back.
  if (state.HighlightAttribute != 0 && data.NoOfSitesOfAttr[static_cast<size_t>(state.HighlightAttribute)] == 0)
    return ApplyHighlight(data, state, hkNone);
  state.SetStatusText(1, HighlightStatusText(data, state));
  return kind;
}

std::vector<int> HighlightedSites(const TD_InputSeqData& data, const TVS_SeqDataExplorer& state) {
  std::vector<int> sites;
  for (int s = 0; s < data.NoOfSites; ++s)
    if (state.IsSiteHighlighted(data, s)) sites.push_back(s);
  return sites;
}

// Leaves room for the digits of the taxon count: a character width of 8 with 120 taxa gives 8 + 6
// + 3 = 17.
int DefaultColumnWidth(int charWidth, int noOfTaxa) { return charWidth + 6 + Digits(noOfTaxa); }

int NameColumnWidth(int tickWidth, int rowCountTextWidth, int maxNameWidth, bool showNames, int windowWidth) {
  int w = tickWidth + 4 + rowCountTextWidth;
  if (showNames) w += maxNameWidth + 15;
  // Long names may take at most three quarters of the window, which leaves space for site columns.
  return std::min(w, static_cast<int>(0.75 * windowWidth));
}

int LabelColumnWidth(int maxWidth, int captionWidth) { return std::max(maxWidth + 20, captionWidth + 7); }

std::string HideColumnQuestion(int column) {
  static const char* const kNames[] = {"Sequence Names", "Group Names", "Species Names", "Population Names"};
  return column >= 0 && column < 4 ? std::string("Hide column ") + kNames[column] + "?" : std::string();
}

// Runs are split by record pointer, so a record that resumes after another one gets a second run.
// Data without domain marks gives a single run with a null record, and data without sites gives
// none.
std::vector<TStripRun> SummaryStripRuns(const TD_InputSeqData& data) {
  std::vector<TStripRun> runs;
  for (int s = 0; s < data.NoOfSites; ++s) {
    const TDomainInfo* d = data.DomainMarks != nullptr ? data.GetSiteDomain(s) : nullptr;
    if (!runs.empty() && runs.back().Record == d)
      runs.back().Last = s;
    else
      runs.push_back({d, s, s});
  }
  return runs;
}

// RunLength is a number of sites, Last - First + 1 for a strip run. Each width is rounded by
// itself, so the sum can miss the strip width: three runs of one site each on 100 pixels give 33 +
// 33 + 33 = 99.
int StripColumnWidth(int runLength, int stripWidth, int noOfSites) {
  if (noOfSites <= 0) return 0;
  return static_cast<int>(std::lround(static_cast<double>(runLength) * stripWidth / noOfSites));
}

// Column 50 with 100 of 1000 columns visible on a strip of 500 pixels gives Left 25 and Width 50.
TStripBracket StripBracket(int leftCol, int visibleCols, int colCount, int stripWidth) {
  if (colCount <= 0) return {};
  TStripBracket b;
  b.Left = std::max(0, static_cast<int>(std::lround(static_cast<double>(leftCol) * stripWidth / colCount)));
  b.Width = static_cast<int>(std::lround(static_cast<double>(visibleCols) / colCount * stripWidth));
  return b;
}

// Centres the visible part on the click: x 250 of 500 pixels, 1000 columns and 100 visible give
// 500 - 50 = 450. The lower bound is applied last, so the result stays at nameCols when all
// columns fit.
int StripLeftColumn(int x, int stripWidth, int colCount, int visibleCols, int nameCols) {
  if (stripWidth <= 0) return nameCols;
  const double at = static_cast<double>(x) * colCount / stripWidth;
  const int left = static_cast<int>(std::lround(at - visibleCols / 2.0));
  return std::max(nameCols, std::min(left, colCount - visibleCols - 1));
}

int StripColumnAt(int x, int stripWidth, int colCount, int nameCols) {
  if (stripWidth <= 0) return nameCols;
  const int col = static_cast<int>(static_cast<double>(x) * colCount / stripWidth);
  // The inner max keeps the upper bound from falling below nameCols when there are no site
  // columns, as std::clamp requires ordered bounds.
  return std::clamp(col, nameCols, std::max(nameCols, colCount - 1));
}

// Descending has no effect on group-then-name, input order and display order.
void SortTaxa(TD_InputSeqData& data, TTaxaSortKey key, bool descending) {
  TAllOtuInfo& o = *data.OtuInfos;
  switch (key) {
    case tsName: descending ? o.SortByNameDesc() : o.SortByNameAsc(); break;
    case tsGroup: descending ? o.SortByGroupDesc() : o.SortByGroupAsc(); break;
    case tsGroupAndName: o.SortByGroupThenName(); break;
    case tsSpecies: descending ? o.SortBySpeciesDesc() : o.SortBySpeciesAsc(); break;
    case tsPopulation: descending ? o.SortByPopulationDesc() : o.SortByPopulationAsc(); break;
    case tsInputOrder: o.SortByInputOrder(); break;
    case tsTaxaGpsOrder: o.SortByDisplayOrder(); break;
  }
  // The list must be rebuilt before the reference is taken, because row 0 may now be another
  // taxon. A reference left from the old order would make the identical symbol compare against the
  // wrong row.
  data.UpdateDispTaxaList();
  data.FirstSeq = data.DispTaxaList->Count() > 0 ? data.GetSequence(0) : nullptr;
}

}  // namespace orva
