#pragma once
// The display state of the Sequence Data Explorer: which columns and marks are shown, which site
// class is highlighted and in which colour, where statistics go, the search texts and selection,
// the grid font and the status texts. One instance exists for the active sequence data; it is the
// data layer's ISeqDisplayState while installed, and a data session stores most of it
// (TSeqSessionDisplay). Nothing here draws: the window copies its actions' checks in and out.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/MEnumNames.h"
#include "data/IExplorerDisplayState.h"
#include "data/MDataSession.h"

namespace orva {

class TD_InputSeqData;

// The classes the highlight handler knows, in the order of the Highlight menu.
enum THighlightKind : int {
  hkNone = -1,
  hkConserved = 0,
  hkVariable,
  hkParsimInfo,
  hkSingleton,
  hkZeroFold,
  hkTwoFold,
  hkFourFold,
  hkCoverage,
  hkCpG,
};
inline constexpr int kNoOfClassHighlights = 7;  // conserved ... four-fold

// The site attribute a kind highlights (0 for none).
int HighlightAttributeOf(THighlightKind kind);

// Statistics output, as the five exclusive output actions.
enum TStatOutput : int { soXlsx = 0, soXls, soOds, soCsv, soText };

inline constexpr TColor kClYellow = 0x00FFFF;
inline constexpr int kNoOfStatusTexts = 11;

class TVS_SeqDataExplorer : public ISeqDisplayState {
 public:
  TVS_SeqDataExplorer();

  int CoveragePercent = 0;
  std::vector<std::int32_t> TaxonOrder;
  bool SelectAllPressed = false;
  bool ResizingColumn = false;
  int ResizeColumn = -1;
  // ShowOnlySelected() is the interface's reader of this flag.
  bool OnlySelected = false;
  bool DispTaxaNames = true;
  bool DispGroupNames = false;
  bool DispSpeciesNames = false;
  bool DispPopulationNames = false;
  bool DispBirdsEyeView = false;
  bool ColorCells = false;
  bool UseIdenticalSymbol = false;
  bool ReservedFlagA = false;  // the data layer's hidden-taxa filter
  bool HighlightConserved = false;
  bool HighlightVariable = false;
  bool HighlightParsimInfo = false;
  bool HighlightSingleton = false;
  bool Highlight0Fold = false;
  bool Highlight2Fold = false;
  bool Highlight4Fold = false;
  bool HighlightSpecial = false;
  bool UseOnlyHighlighted = false;
  bool UseAllSelected = false;
  bool StatToXls = false;
  bool StatToXlsx = false;
  bool StatToOds = false;
  bool StatToCsv = false;
  bool StatToText = false;
  int NoOfUsedTaxa = 0;
  int MaxNameWidth = -1;
  int MaxGroupWidth = -1;
  int MaxSpeciesWidth = 0;
  int MaxPopulationWidth = 0;
  bool Translated = false;
  int LastStatusRow = -1;
  int LastStatusSite = -1;
  int HighlightAttribute = 0;
  THighlightKind LastHighlightSender = hkNone;
  TColor HighlightColor = kClYellow;
  int SelectedFirst = -1;  // the selected row range (grid rows), both -1 when none
  int SelectedLast = -1;
  int CurrentSite = -1;  // 1-based
  int LastSelectedCol = 0;
  int LastSelectedRow = 0;
  std::string NameSearchText;
  std::string MotifText;
  std::string GroupSearchText;
  bool ReservedFlagB = false;
  bool HideMotifResults = false;
  bool ReservedFlagC = false;
  TFontSpec Font;
  bool HasFont = false;  // a font was chosen or restored
  bool Restoring = false;
  int NoOfDisplayedTaxa = -1;

  // Status texts; the change handler runs whenever one changes.
  std::function<void()> OnStatusChange;
  const std::vector<std::string>& StatusTexts() const { return FStatusTexts; }
  std::string StatusText(int index) const;
  void SetStatusText(int index, const std::string& text);

  // Prepares for newly loaded data after the window's own initialisation.
  void Initialize(const TD_InputSeqData& data);

  // After the data took another genetic code: the codon table follows, codon and amino-acid
  // attributes are stale, the highlight is off, and the translated view is translated again.
  void ApplyGeneticCodeChange(TD_InputSeqData& data);

  bool IsSpreadsheetExportAlt() const { return IsSpreadsheetExport(); }
  void SetStatOutput(TStatOutput output);
  // The output chosen, soText when none is (the caller reports "Invalid export type" for -1).
  int StatOutput() const;

  void ClearHighlightFlags();
  void SetHighlightConserved(bool value) { SetClassFlag(HighlightConserved, value); }
  void SetHighlightVariable(bool value) { SetClassFlag(HighlightVariable, value); }
  void SetHighlightParsimInfo(bool value) { SetClassFlag(HighlightParsimInfo, value); }
  void SetHighlightSingleton(bool value) { SetClassFlag(HighlightSingleton, value); }
  void SetHighlight0Fold(bool value) { SetClassFlag(Highlight0Fold, value); }
  void SetHighlight2Fold(bool value) { SetClassFlag(Highlight2Fold, value); }
  void SetHighlight4Fold(bool value) { SetClassFlag(Highlight4Fold, value); }
  void SetHighlightSpecial(bool value) { SetClassFlag(HighlightSpecial, value); }
  // The seven class flags, conserved first.
  std::array<bool, kNoOfClassHighlights> ClassFlags() const;
  // The class whose flag is set, or hkNone (the special highlight reads HighlightAttribute).
  THighlightKind FlaggedClass() const;
  void SetClassHighlight(THighlightKind kind, bool value);

  bool IsSiteHighlighted(const TD_InputSeqData& data, int site) const;
  int GetTaxonOrder(int index) const;
  void SetTaxonOrder(int index, int position);

  bool HasSelectedRows() const { return SelectedFirst >= 1 && SelectedLast >= SelectedFirst; }
  bool IsRowSelected(int row) const { return HasSelectedRows() && row >= SelectedFirst && row <= SelectedLast; }

  // The session's record of this state, and the state from it (the first class flag set wins;
  // rows and columns below 1 are stored as 1).
  TSeqSessionDisplay ToSession() const;
  void FromSession(const TSeqSessionDisplay& session);

  // ISeqDisplayState
  bool TranslatedView() const override { return Translated; }
  void SetTranslatedView(bool value) override { Translated = value; }
  bool ShowOnlySelected() const override { return OnlySelected; }
  bool HideHiddenTaxa() const override { return ReservedFlagA; }
  void SetNoOfDisplayedTaxa(int count) override { NoOfDisplayedTaxa = count; }
  int MarkingAttr() const override;
  int MarkingPercent() const override { return CoveragePercent; }
  int GetDisplayPosition(int id) const override { return GetTaxonOrder(id); }
  void SetDisplayPosition(int id, int position) override { SetTaxonOrder(id, position); }
  bool ShowTaxaNames() const override { return DispTaxaNames; }
  bool ShowGroupNames() const override { return DispGroupNames; }
  bool ShowSpeciesNames() const override { return DispSpeciesNames; }
  bool ShowPopulationNames() const override { return DispPopulationNames; }
  bool UseIdenSymbol() const override { return UseIdenticalSymbol; }
  bool ColorResidues() const override { return ColorCells; }
  bool HighlightsSites() const override { return HighlightAttribute != 0; }
  std::string HighlightedSitesName() const override;
  bool StatsOnHighlightedOnly() const override { return UseOnlyHighlighted && HighlightAttribute != 0; }
  int StatsOutputFormat() const override;

 private:
  void SetClassFlag(bool& flag, bool value);
  std::vector<std::string> FStatusTexts;
};

}  // namespace orva
