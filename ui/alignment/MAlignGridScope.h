#pragma once
// One user command of the grid: its first undo record gets the cursor, scroll position, selection
// and anchor from before the command, and every later record is chained to it, so that one Undo
// reverts the whole command and puts the view back as it was. Nested commands (a paste that
// deletes the selected block first) count as the outermost one.

#include "ui/alignment/MAlignGrid.h"

namespace orva {

class TAlignGrid::TCommandScope {
 public:
  explicit TCommandScope(TAlignGrid& grid);
  ~TCommandScope();
  TCommandScope(const TCommandScope&) = delete;
  TCommandScope& operator=(const TCommandScope&) = delete;

 private:
  TAlignGrid& G;
  bool FOuter;
  int FFirst;
  int FCol, FRow, FLeftCol, FTopRow;
  TGridRect FSelection;
  TGridCoord FAnchor;
};

}  // namespace orva
