#pragma once
// The alignment grid's keyboard and mouse rules on the model, in cell coordinates: what a key, a
// typed character, a press or a drag does to the grid. The view turns Qt events into these calls;
// the rules of the grid's own (inherited) behaviour, cursor moves and Shift selection, live here
// too, so that all of it is tested without a display.

#include <string>

#include <Qt>

namespace orva {

class TAlignGrid;

enum TAlignShift : unsigned { asShift = 1u << 0, asAlt = 1u << 1, asCtrl = 1u << 2 };

// Whole site columns selected (every row of one or more site columns). The model's
// IsSiteSelected asks for the header row, which its selection never holds.
bool AreSitesSelected(const TAlignGrid& g);

// A key (Qt::Key) with the modifiers held; true when the grid's table or its own cursor
// handling used it.
bool AlignKeyDown(TAlignGrid& g, int key, unsigned shift, bool nameEditorVisible);
// A typed character (after AlignKeyDown passed it on).
void AlignKeyPress(TAlignGrid& g, char c);

enum TAlignMouseButton { abLeft, abRight, abMiddle };

// What a press asks the view to do besides the model changes.
struct TAlignPressResult {
  int EditName = -1;   // open the name editor for this sequence
  bool EditGroup = false;
  bool RowDrag = false;  // a press in the name area that may start dragging the row
};

// A press on cell (Col, Row); Double for the second press of a double click.
TAlignPressResult AlignMouseDown(TAlignGrid& g, TAlignMouseButton button, unsigned shift, bool dbl, int col, int row);
// The mouse moved over cell Col with the left button held (Col may lie left of the data area or
// beyond the view's right edge: PastRight); extends a site-column selection from the anchor.
void AlignMouseMove(TAlignGrid& g, int col, bool overNameArea, bool pastRight);

// The answer to an edited name: accepted (store Name, maybe unchanged), or refused with a message
// and the part of the editor's text to select.
struct TNameCommit {
  bool Accepted = false;
  bool Changed = false;
  std::string Name;     // trimmed
  std::string Message;  // when refused
  int SelStart = 0, SelLength = 0;
};
TNameCommit CheckSequenceName(const TAlignGrid& g, int seq, const std::string& text);
TNameCommit CheckGroupName(const TAlignGrid& g, int seq, const std::string& text);

}  // namespace orva
