#pragma once
// What the Sequence Data Explorer draws in a cell, without drawing it: the character, the colours,
// the codon marks of the header, gene/domain boundaries, the motif match of a residue cell, the
// status texts, the highlight handler's state changes, the column widths and the runs of the
// summary strip. The window paints from these; the runner prints them.

#include <string>
#include <vector>

#include "core/MEnumNames.h"
#include "dispatch/MVS_SeqDataExplorer.h"

namespace orva {

class TD_InputSeqData;
class TDomainInfo;

// BGR colours as the window's palette names them.
inline constexpr TColor kClSilver = 0xC0C0C0;
inline constexpr TColor kClWhite = 0xFFFFFF;
inline constexpr TColor kClGray = 0x808080;
inline constexpr TColor kClBlack = 0x000000;
inline constexpr TColor kClAqua = 0xFFFF00;
inline constexpr TColor kClNavy = 0x800000;
inline constexpr TColor kClFuchsia = 0xFF00FF;
inline constexpr TColor kClRed = 0x0000FF;
inline constexpr TColor kClBoundary = 0xFF0000;  // blue

struct TCellLook {
  char Ch = ' ';
  TColor Text = kClGray;
  TColor Back = kClWhite;
  bool operator==(const TCellLook&) const = default;
};

// A residue cell: Row is the 0-based display row, Site 0-based. MotifShown: a motif search is
// active and its marks are drawn.
TCellLook ResidueCellLook(const TD_InputSeqData& data, const TVS_SeqDataExplorer& state, int row, int site,
                          bool focused, bool motifShown);
// The header character of a site column: the reference residue with the identical symbol, else a blank.
char HeaderSiteChar(const TD_InputSeqData& data, const TVS_SeqDataExplorer& state, int site);

enum TCodonMark { cmNone, cmFirst, cmSecond, cmThird };
// Codon position marks of protein-coding data not shown translated.
TCodonMark HeaderCodonMark(const TD_InputSeqData& data, int site);
// The site starts a gene or domain (the blue boundary line).
bool IsDomainBoundary(const TD_InputSeqData& data, int site);

// The IUPAC rule of the motif search: motif letter MotifChar accepts sequence letter SeqChar
// (both upper-cased). Plain: amino acids or translated codons (X accepts anything).
bool MotifLetterAccepts(char motifChar, char seqChar, bool plain);
// The residue of Sequence (NoOfSites long) at 0-based Site lies inside a match of Motif: without
// '-' in the motif, matches run over the non-gap residues; with it, over the raw sequence. A site
// outside the sequence, or a gap at it (motif without '-'), never matches.
bool CellInMotif(const char* sequence, int noOfSites, int site, const std::string& motif, bool plain);
// The same for display Row of the data, with the data's alphabet.
bool CellInMotif(const TD_InputSeqData& data, int row, int site, const std::string& motif);
// The display state's motif text is shown: not empty and the search panel open.
inline bool MotifMarksShown(const TVS_SeqDataExplorer& state, bool searchPanelShown) {
  return searchPanelShown && !state.MotifText.empty() && !state.HideMotifResults;
}

// The name of a record's gene: a gene keeps it as its gene name (older records as their name).
std::string GeneNameOf(const TDomainInfo& record);

// Status text 0 (the position of 0-based Site) and text 2 (its gene or domain, "Independent").
std::string SitePositionText(const TD_InputSeqData& data, int site);
std::string SiteDomainText(const TD_InputSeqData& data, int site);
// Sets texts 0 and 2 for Site and makes its gene or domain the data's current one.
void ReportSite(TD_InputSeqData& data, TVS_SeqDataExplorer& state, int row, int site);

// The highlight handler without its buttons: sets Kind as the only highlighted class (hkNone
// switches highlighting off), Percent for coverage and CpG, refreshes the site attributes, the
// statistics site choice and status text 1. A class without any site switches highlighting off.
// Returns the class highlighted afterwards.
THighlightKind ApplyHighlight(TD_InputSeqData& data, TVS_SeqDataExplorer& state, THighlightKind kind, int percent = 100);
// The class a click on Kind's action leads to: a set class is switched off.
THighlightKind ToggledHighlight(const TVS_SeqDataExplorer& state, THighlightKind kind);
// Status text 1 for the current highlight.
std::string HighlightStatusText(const TD_InputSeqData& data, const TVS_SeqDataExplorer& state);
// The highlighted sites of the data as 0-based sites.
std::vector<int> HighlightedSites(const TD_InputSeqData& data, const TVS_SeqDataExplorer& state);

// Column layout: the width of a site column, of the name column and of a label column.
int DefaultColumnWidth(int charWidth, int noOfTaxa);
int NameColumnWidth(int tickWidth, int rowCountTextWidth, int maxNameWidth, bool showNames, int windowWidth);
// MaxWidth is the widest used label, measured from the caption's width upward.
int LabelColumnWidth(int maxWidth, int captionWidth);
// The label caption of a name column that can be hidden by dragging ("Sequence Names", ...).
std::string HideColumnQuestion(int column);

// Summary strip: each maximal run of sites of one gene or domain, and each unassigned stretch
// (Record null), in site order.
struct TStripRun {
  const TDomainInfo* Record = nullptr;
  int First = 0;
  int Last = 0;
};
std::vector<TStripRun> SummaryStripRuns(const TD_InputSeqData& data);
int StripColumnWidth(int runLength, int stripWidth, int noOfSites);
// The bracket over the visible part: its left edge and width in strip pixels.
struct TStripBracket {
  int Left = 0;
  int Width = 0;
};
TStripBracket StripBracket(int leftCol, int visibleCols, int colCount, int stripWidth);
// The grid's left column after a click at strip position X.
int StripLeftColumn(int x, int stripWidth, int colCount, int visibleCols, int nameCols);
// The column at strip position X (at least the first site column, at most the last).
int StripColumnAt(int x, int stripWidth, int colCount, int nameCols);

// Sorting keys of the taxa (the data's display list order): by name, group, group then name,
// species, population; descending reverses. Taxa without the label sort last.
enum TTaxaSortKey { tsName, tsGroup, tsGroupAndName, tsSpecies, tsPopulation, tsInputOrder, tsTaxaGpsOrder };
void SortTaxa(TD_InputSeqData& data, TTaxaSortKey key, bool descending);

}  // namespace orva
