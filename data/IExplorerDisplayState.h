#pragma once
// What the data layer reads and writes of the data explorers' display states: the translated
// view, which taxa are shown and in which order, and the site marking. The explorers install
// their states while they exist; until then a plain record stands in for the sequence explorer
// (so translation and the displayed-taxa list work without windows) and no distance explorer
// state exists.

#include <cstdint>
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
};

class IDistDisplayState {
 public:
  virtual ~IDistDisplayState() = default;
  virtual bool ShowOnlySelected() const = 0;
  virtual void SetNoOfDisplayedTaxa(int count) = 0;
  virtual int GetDisplayPosition(int id) const = 0;
};

// Display-order lookup shared by the plain records and the explorers' states.
int DisplayPositionIn(const std::vector<std::int32_t>& order, int id);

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

  bool Translated = false;
  bool OnlySelected = false;
  bool HiddenFilter = false;
  int NoOfDisplayedTaxa = -1;
  int MarkAttr = 16;
  int MarkPercent = 0;
  std::vector<std::int32_t> DisplayOrder;
};

class TPlainDistDisplayState : public IDistDisplayState {
 public:
  bool ShowOnlySelected() const override { return OnlySelected; }
  void SetNoOfDisplayedTaxa(int count) override { NoOfDisplayedTaxa = count; }
  int GetDisplayPosition(int id) const override { return DisplayPositionIn(DisplayOrder, id); }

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
