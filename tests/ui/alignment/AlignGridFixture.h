#pragma once
// Grids for the tests: the main grid as the alignment window sets it up, filled from
// (name, text) pairs, and the state that one Undo must give back.

#include <string>
#include <utility>
#include <vector>

#include "ui/alignment/MAlignGrid.h"

namespace orva::testing {

using TRows = std::vector<std::pair<std::string, std::string>>;

inline void SetUpMainGrid(TAlignGrid& grid, bool isDNA) {
  if (grid.NameColumns().GetCount() == 0) grid.AddStandardNameColumns();
  grid.SetEditEnabled(true);
  grid.SetGapEditing(true);
  grid.SetFillEnd(true);
  grid.SetIsDNA(isDNA);
}

inline void FillGrid(TAlignGrid& grid, const TRows& rows, bool isDNA = true) {
  SetUpMainGrid(grid, isDNA);
  TSequenceList list;
  list.IsDNA = isDNA;
  for (const auto& [name, text] : rows) {
    auto s = std::make_unique<TSequence>();
    s->SeqName = name;
    s->UntranslatedSeqData = text;
    list.Add(std::move(s));
  }
  grid.SetSequences(list);
}

inline std::vector<std::string> Texts(const TAlignGrid& grid) {
  std::vector<std::string> r;
  for (int i = 0; i < grid.NoOfSeqs(); ++i) r.push_back(grid.Sequence(i)->UntranslatedSeqData);
  return r;
}

inline std::vector<std::string> Names(const TAlignGrid& grid) {
  std::vector<std::string> r;
  for (int i = 0; i < grid.NoOfSeqs(); ++i) r.push_back(grid.Sequence(i)->SeqName);
  return r;
}

// What one Undo restores: every row's name, group, text and mark, the cursor and the selection.
struct TGridState {
  std::vector<std::string> Rows;
  int Col = 0, Row = 0;
  TGridRect Selection;
  bool operator==(const TGridState&) const = default;
};

inline TGridState StateOf(const TAlignGrid& grid) {
  TGridState s;
  for (int i = 0; i < grid.NoOfSeqs(); ++i) {
    const TSequence& q = *grid.Sequence(i);
    s.Rows.push_back(q.SeqName + "|" + q.GroupName + "|" + std::to_string(q.MarkedSite) + "|" + q.UntranslatedSeqData);
  }
  s.Col = grid.Col();
  s.Row = grid.Row();
  s.Selection = grid.Selection();
  return s;
}

inline std::string Describe(const TGridState& s) {
  std::string r = "cursor " + std::to_string(s.Col) + "," + std::to_string(s.Row) + " selection " +
                  std::to_string(s.Selection.Left) + "," + std::to_string(s.Selection.Top) + "," +
                  std::to_string(s.Selection.Right) + "," + std::to_string(s.Selection.Bottom) + "\n";
  for (const std::string& row : s.Rows) r += "  " + row.substr(0, 120) + "\n";
  return r;
}

}  // namespace orva::testing
