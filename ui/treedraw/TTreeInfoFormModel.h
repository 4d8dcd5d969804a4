#pragma once
// What the tree information window shows, kept without widgets: the General lines, the four
// caption/value grids with their published SBL and TreeLength values, and the text that Copy
// takes from the page and cell in view.

#include <array>
#include <string>
#include <vector>

namespace orva {

enum TTreeInfoPage { tipGeneral, tipTree, tipBranch, tipAncState, tipAncRate };

struct TTreeInfoRow {
  std::string Caption;
  std::string Value;
};

class TTreeInfoFormModel {
 public:
  // Every grid holds the one row "None" / "N/A"; the General page is empty.
  TTreeInfoFormModel();

  // The lines replace the General page; a line holding "[fsBold]" keeps only what precedes it.
  void SetGeneralInfo(const std::vector<std::string>& lines);
  const std::vector<std::string>& GeneralLines() const { return FGeneral; }

  // One data row per caption; rows that remain keep their values until the values are set.
  void SetRowCaptions(TTreeInfoPage page, const std::vector<std::string>& captions);
  // Every value is cleared, then value k goes to row k; the row count stays.
  void SetValues(TTreeInfoPage page, const std::vector<std::string>& values);
  // The data rows of a grid page (below its header); empty for the General page.
  const std::vector<TTreeInfoRow>& Rows(TTreeInfoPage page) const;

  // The Tree page's value captioned exactly "SBL" or "TreeLength" (the last such row); empty
  // when there is none.
  std::string SBL() const { return TreeValue("SBL"); }
  std::string TreeLength() const { return TreeValue("TreeLength"); }

  // What Copy takes: on the General page every line followed by CR LF; on a grid page the text
  // of data row Row (0-based) in Column (0 caption, 1 value), empty outside the grid.
  std::string SelectedText(TTreeInfoPage page, int row, int column) const;

  // The default column width of every grid: half the active grid's client width less one.
  static int ColumnWidthFor(int clientWidth) { return clientWidth > 1 ? (clientWidth - 1) / 2 : 0; }

 private:
  std::string TreeValue(const char* caption) const;
  std::vector<TTreeInfoRow>& Grid(TTreeInfoPage page) { return FGrids[static_cast<std::size_t>(page) - 1]; }

  std::vector<std::string> FGeneral;
  std::array<std::vector<TTreeInfoRow>, 4> FGrids;
};

}  // namespace orva
