/*
 * Holds the sequence viewer's display choices and converts them to and from the session record.
 * Two things describe highlighting: the class flags say which choice is checked, while
 * HighlightAttribute says which site attribute counts as marked. The class flags go through
 * SetClassFlag, which clears them all before it sets one. The site test, the marking attribute and
 * the class name read HighlightAttribute alone. The data object is passed in by the caller and not
 * kept.
 */
#include "dispatch/MVS_SeqDataExplorer.h"

#include "data/MD_InputSeqData.h"

namespace orva {

int HighlightAttributeOf(THighlightKind kind) {
  // The order must follow THighlightKind, because the kind is used as the index. A kind outside
  // the table gives 0, which means no highlight elsewhere in the class.
  static constexpr std::array<int, 9> kAttrs{saUsedConst,    saUsedVar,     saUsedParsimInfo, saUsedSingleton, saUsedZeroFold,
                                             saUsedTwoFold, saUsedFourFold, saCoverage,       saCpG};
  return kind >= 0 && kind < static_cast<int>(kAttrs.size()) ? kAttrs[static_cast<size_t>(kind)] : 0;
}

TVS_SeqDataExplorer::TVS_SeqDataExplorer() = default;

std::string TVS_SeqDataExplorer::StatusText(int index) const {
  return index >= 0 && index < static_cast<int>(FStatusTexts.size()) ? FStatusTexts[static_cast<size_t>(index)]
                                                                      : std::string();
}

void TVS_SeqDataExplorer::SetStatusText(int index, const std::string& text) {
  if (index < 0) return;
  // The list grows to reach the index: with two texts held, setting index 4 makes five, and 2 and
  // 3 are empty. The hook runs after the text is stored, even when the text is the same as before.
  if (static_cast<int>(FStatusTexts.size()) <= index) FStatusTexts.resize(static_cast<size_t>(index) + 1);
  FStatusTexts[static_cast<size_t>(index)] = text;
  if (OnStatusChange) OnStatusChange();
}

void TVS_SeqDataExplorer::Initialize(const TD_InputSeqData& data) {
  NoOfUsedTaxa = data.OtuInfos != nullptr ? data.OtuInfos->NoOfUsedOtus() : 0;
  FStatusTexts.resize(FStatusTexts.size() + kNoOfStatusTexts);
  HighlightAttribute = 0;
}

// Call it after the data has its new code table, since the table is read from the data. Codon
// information is made if there is none yet.
void TVS_SeqDataExplorer::ApplyGeneticCodeChange(TD_InputSeqData& data) {
  if (!data.CodonInfo) data.CodonInfo = std::make_unique<TCodonInfo>();
  data.CodonInfo->SetCodeTable(data.GetCodeTable());
  // The bits are added, so attributes already stale for another reason stay so.
  data.StaleAttrs |= StaleCodonDegeneracy | StaleTranslation;
  // The fold classes depend on the genetic code, so a highlight drawn from the old one is switched
  // off.
  HighlightAttribute = 0;
  // Sequences shown as translated are translated again, last, when the new table is in place.
  if (Translated) data.Translate();
}

// Each flag is set by comparison, so choosing one format clears the other four.
void TVS_SeqDataExplorer::SetStatOutput(TStatOutput output) {
  StatToXlsx = output == soXlsx;
  StatToXls = output == soXls;
  StatToOds = output == soOds;
  StatToCsv = output == soCsv;
  StatToText = output == soText;
}

// The first flag set wins, in the order XLSX, XLS, ODS, CSV, text. That matters after FromSession,
// which copies the flags of the record one by one and may leave several set.
int TVS_SeqDataExplorer::StatOutput() const {
  if (StatToXlsx) return soXlsx;
  if (StatToXls) return soXls;
  if (StatToOds) return soOds;
  if (StatToCsv) return soCsv;
  if (StatToText) return soText;
  return -1;
}

int TVS_SeqDataExplorer::StatsOutputFormat() const {
  const int o = StatOutput();
  return o < 0 ? soText : o;  // the data layer's TOutputFormat has the same order
}

void TVS_SeqDataExplorer::ClearHighlightFlags() {
  HighlightConserved = HighlightVariable = HighlightParsimInfo = HighlightSingleton = false;
  Highlight0Fold = Highlight2Fold = Highlight4Fold = HighlightSpecial = false;
}

void TVS_SeqDataExplorer::SetClassFlag(bool& flag, bool value) {
  if (Restoring) return;
  // The clearing must come before the assignment, because flag refers to one of the flags being
  // cleared. A value of false therefore leaves no class checked, even if another one was on. While
  // Restoring is set the call changes nothing.
  ClearHighlightFlags();
  flag = value;
}

std::array<bool, kNoOfClassHighlights> TVS_SeqDataExplorer::ClassFlags() const {
  // The places match the numbers of THighlightKind: FlaggedClass turns an index back into a kind,
  // and the session record keeps the same order.
  return {HighlightConserved, HighlightVariable, HighlightParsimInfo, HighlightSingleton,
          Highlight0Fold,     Highlight2Fold,    Highlight4Fold};
}

// HighlightSpecial is not among these flags, so a coverage or CpG highlight alone gives hkNone.
THighlightKind TVS_SeqDataExplorer::FlaggedClass() const {
  const auto flags = ClassFlags();
  for (int i = 0; i < kNoOfClassHighlights; ++i)
    if (flags[static_cast<size_t>(i)]) return static_cast<THighlightKind>(i);
  return hkNone;
}

void TVS_SeqDataExplorer::SetClassHighlight(THighlightKind kind, bool value) {
  switch (kind) {
    case hkConserved: SetHighlightConserved(value); break;
    case hkVariable: SetHighlightVariable(value); break;
    case hkParsimInfo: SetHighlightParsimInfo(value); break;
    case hkSingleton: SetHighlightSingleton(value); break;
    case hkZeroFold: SetHighlight0Fold(value); break;
    case hkTwoFold: SetHighlight2Fold(value); break;
    case hkFourFold: SetHighlight4Fold(value); break;
    case hkCoverage:
    // Coverage and CpG share one flag, so the flag alone does not tell which of them is on.
    case hkCpG: SetHighlightSpecial(value); break;
    case hkNone: break;
  }
}

bool TVS_SeqDataExplorer::IsSiteHighlighted(const TD_InputSeqData& data, int site) const {
  // Sites count from 0, and one beyond the attribute array is simply not highlighted.
  if (HighlightAttribute <= 0 || site < 0 || site >= static_cast<int>(data.SiteAttrArray.size())) return false;
  return data.HasSiteAttr(site, HighlightAttribute);
}

int TVS_SeqDataExplorer::GetTaxonOrder(int index) const { return DisplayPositionIn(TaxonOrder, index); }

void TVS_SeqDataExplorer::SetTaxonOrder(int index, int position) {
  if (index < 0) return;
  // New entries in between get position 0: index 3 on an empty list makes four entries, the first
  // three 0.
  if (static_cast<int>(TaxonOrder.size()) <= index) TaxonOrder.resize(static_cast<size_t>(index) + 1, 0);
  TaxonOrder[static_cast<size_t>(index)] = position;
}

// The exports keep or drop the marked sites by this attribute, so a highlighted class is named
// here too; otherwise it says which of coverage and CpG the data compute.
int TVS_SeqDataExplorer::MarkingAttr() const { return HighlightAttribute != 0 ? HighlightAttribute : saCoverage; }

std::string TVS_SeqDataExplorer::HighlightedSitesName() const {
  switch (HighlightAttribute) {
    case saUsedConst: return "Conserved";
    case saUsedVar: return "Variable";
    case saUsedParsimInfo: return "Parsim-info";
    case saUsedSingleton: return "Singleton";
    case saUsedZeroFold: return "Zero-fold";
    case saUsedTwoFold: return "Two-fold";
    case saUsedFourFold: return "Four-fold";
    case saCoverage: return "Coverage";
    case saCpG: return "CpG";
    default: return "";
  }
}

TSeqSessionDisplay TVS_SeqDataExplorer::ToSession() const {
  TSeqSessionDisplay s;
  s.HighlightColor = static_cast<std::int32_t>(HighlightColor);
  s.ShowTaxaNames = DispTaxaNames;
  s.ShowOnlySelected = OnlySelected;
  s.UseIdenSymbol = UseIdenticalSymbol;
  s.ShowGroupNames = DispGroupNames;
  s.ColorResidues = ColorCells;
  s.HighlightSites = ClassFlags();
  s.StatsHighlightedOnly = UseOnlyHighlighted;
  s.StatsAllSelected = UseAllSelected;
  // Of the five formats only XLS, CSV and text go into the record. An XLSX or ODS choice comes
  // back as no choice, for which StatsOutputFormat gives text.
  s.StatsInSpreadsheet = StatToXls;
  s.StatsAsCsv = StatToCsv;
  s.StatsAsText = StatToText;
  s.HideHiddenTaxa = ReservedFlagA;
  s.FurtherFlags = {ReservedFlagB, HideMotifResults, ReservedFlagC};
  s.Font = Font;
  s.SearchText = MotifText;
  s.SecondSearchText = NameSearchText;
  // Grid positions are written as at least 1, so a selection of 0 or -1 is stored as 1.
  s.GridColumn = LastSelectedCol < 1 ? 1 : LastSelectedCol;
  s.GridRow = LastSelectedRow < 1 ? 1 : LastSelectedRow;
  return s;
}

void TVS_SeqDataExplorer::FromSession(const TSeqSessionDisplay& s) {
  HighlightColor = static_cast<TColor>(s.HighlightColor);
  DispTaxaNames = s.ShowTaxaNames;
  OnlySelected = s.ShowOnlySelected;
  UseIdenticalSymbol = s.UseIdenSymbol;
  DispGroupNames = s.ShowGroupNames;
  ColorCells = s.ColorResidues;
  ClearHighlightFlags();
  // Only the first class set in the record is taken. Without the break a later one would replace
  // it, as setting a class clears the others.
  for (int i = 0; i < kNoOfClassHighlights; ++i)
    if (s.HighlightSites[static_cast<size_t>(i)]) {
      SetClassHighlight(static_cast<THighlightKind>(i), true);
      break;
    }
  UseOnlyHighlighted = s.StatsHighlightedOnly;
  UseAllSelected = s.StatsAllSelected;
  StatToXls = s.StatsInSpreadsheet;
  StatToCsv = s.StatsAsCsv;
  StatToText = s.StatsAsText;
  // The record has no say over these two, so they are cleared; a flag left from before would win
  // in StatOutput over the restored format.
  StatToXlsx = StatToOds = false;
  ReservedFlagA = s.HideHiddenTaxa;
  ReservedFlagB = s.FurtherFlags[0];
  HideMotifResults = s.FurtherFlags[1];
  ReservedFlagC = s.FurtherFlags[2];
  Font = s.Font;
  // An empty font name means the record brought no font.
  HasFont = !s.Font.Name.empty();
  MotifText = s.SearchText;
  NameSearchText = s.SecondSearchText;
  LastSelectedCol = s.GridColumn;
  LastSelectedRow = s.GridRow;
}

}  // namespace orva
