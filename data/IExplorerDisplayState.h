#pragma once
// What the data layer reads and writes of the data explorers' display states: the translated
// view, which taxa are shown and in which order, and the site marking. The explorers install
// their states while they exist; until then a plain record stands in for the sequence explorer
// (so translation and the displayed-taxa list work without windows) and no distance explorer
// state exists.

#include <cstdint>
#include <string>
#include <vector>

namespace orva {

class ISeqDisplayState {
 public:
  virtual ~ISeqDisplayState() = default;
  // Coding data shown as amino acids.
  virtual bool TranslatedView() const = 0;
  virtual void SetTranslatedView(bool value) = 0;
  // Only used taxa are displayed.
  virtual bool ShowOnlySelected() const = 0;
  // With it, the displayed-taxa list holds only used taxa that are not hidden.
  virtual bool HideHiddenTaxa() const = 0;
  virtual void SetNoOfDisplayedTaxa(int count) = 0;
  // The site attribute that marks sites (16 coverage, 17 CpG) and its percentage (0 means 100).
  virtual int MarkingAttr() const = 0;
  virtual int MarkingPercent() const = 0;
  // The entry Id of the display-order list when Id is below its count, else Id itself.
  virtual int GetDisplayPosition(int id) const = 0;
  // Records the display position of taxon Id (the taxa/groups dialog's order).
  virtual void SetDisplayPosition(int /*id*/, int /*position*/) {}

  // What the statistics reports and the exports read: which names are shown (a hidden taxon
  // name is written as "TX" and the row), the identical symbol, residue colours, whether sites
  // are highlighted (by MarkingAttr) and under which name, statistics on highlighted sites
  // only, and the statistics output format (a TOutputFormat: XLSX, XLS, ODS, CSV or text).
  virtual bool ShowTaxaNames() const { return true; }
  virtual bool ShowGroupNames() const { return false; }
  virtual bool ShowSpeciesNames() const { return false; }
  virtual bool ShowPopulationNames() const { return false; }
  virtual bool UseIdenSymbol() const { return false; }
  virtual bool ColorResidues() const { return false; }
  virtual bool HighlightsSites() const { return false; }
  virtual std::string HighlightedSitesName() const { return ""; }
  virtual bool StatsOnHighlightedOnly() const { return false; }
  virtual int StatsOutputFormat() const { return 4; }
  // Statistics go to a workbook (or CSV) rather than the text editor.
  bool IsSpreadsheetExport() const { return StatsOutputFormat() >= 0 && StatsOutputFormat() <= 3; }
};

class IDistDisplayState {
 public:
  virtual ~IDistDisplayState() = default;
  virtual bool ShowOnlySelected() const = 0;
  virtual void SetNoOfDisplayedTaxa(int count) = 0;
  virtual int GetDisplayPosition(int id) const = 0;
  // Records the display position of taxon Id (the taxa/groups dialog's order).
  virtual void SetDisplayPosition(int /*id*/, int /*position*/) {}
};

// Display-order lookup shared by the plain records and the explorers' states.
int DisplayPositionIn(const std::vector<std::int32_t>& order, int id);
// Stores Position at entry Id, adding entries of 0 until Id has one; a negative Id is ignored.
void SetDisplayPositionIn(std::vector<std::int32_t>& order, int id, int position);

class TPlainSeqDisplayState : public ISeqDisplayState {
 public:
  bool TranslatedView() const override { return Translated; }
  void SetTranslatedView(bool value) override { Translated = value; }
  bool ShowOnlySelected() const override { return OnlySelected; }
  bool HideHiddenTaxa() const override { return HiddenFilter; }
  void SetNoOfDisplayedTaxa(int count) override { NoOfDisplayedTaxa = count; }
  int MarkingAttr() const override { return MarkAttr; }
  int MarkingPercent() const override { return MarkPercent; }
  int GetDisplayPosition(int id) const override { return DisplayPositionIn(DisplayOrder, id); }
  void SetDisplayPosition(int id, int position) override { SetDisplayPositionIn(DisplayOrder, id, position); }
  bool ShowTaxaNames() const override { return TaxaNames; }
  bool ShowGroupNames() const override { return GroupNames; }
  bool ShowSpeciesNames() const override { return SpeciesNames; }
  bool ShowPopulationNames() const override { return PopulationNames; }
  bool UseIdenSymbol() const override { return IdenSymbol; }
  bool ColorResidues() const override { return ResidueColours; }
  bool HighlightsSites() const override { return Highlighting; }
  std::string HighlightedSitesName() const override { return HighlightName; }
  bool StatsOnHighlightedOnly() const override { return StatsHighlightedOnly; }
  int StatsOutputFormat() const override { return StatsFormat; }

  bool Translated = false;
  bool OnlySelected = false;
  bool HiddenFilter = false;
  int NoOfDisplayedTaxa = -1;
  int MarkAttr = 16;
  int MarkPercent = 0;
  std::vector<std::int32_t> DisplayOrder;
  bool TaxaNames = true;
  bool GroupNames = false;
  bool SpeciesNames = false;
  bool PopulationNames = false;
  bool IdenSymbol = false;
  bool ResidueColours = false;
  bool Highlighting = false;
  std::string HighlightName;
  bool StatsHighlightedOnly = false;
  int StatsFormat = 4;
};

class TPlainDistDisplayState : public IDistDisplayState {
 public:
  bool ShowOnlySelected() const override { return OnlySelected; }
  void SetNoOfDisplayedTaxa(int count) override { NoOfDisplayedTaxa = count; }
  int GetDisplayPosition(int id) const override { return DisplayPositionIn(DisplayOrder, id); }
  void SetDisplayPosition(int id, int position) override { SetDisplayPositionIn(DisplayOrder, id, position); }

  bool OnlySelected = false;
  int NoOfDisplayedTaxa = -1;
  std::vector<std::int32_t> DisplayOrder;
};

// The sequence explorer's state, or the plain stand-in record (never null).
ISeqDisplayState& SeqDisplayState();
// The installed explorer states; null while the explorer does not exist.
ISeqDisplayState* InstalledSeqDisplayState();
IDistDisplayState* InstalledDistDisplayState();
// Install a state (not owned); nullptr removes it. Each returns the previous one.
ISeqDisplayState* SetSeqDisplayState(ISeqDisplayState* state);
IDistDisplayState* SetDistDisplayState(IDistDisplayState* state);

}  // namespace orva
