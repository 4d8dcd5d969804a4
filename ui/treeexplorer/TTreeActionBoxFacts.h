#pragma once
// The facts of the action rules that a tree box answers itself; the window adds its own.

namespace orva {

class TTreeBox;
struct TTreeActionInputs;

// Fills every field of the current box's section of In from Box (LatestTime excepted: the box
// keeps it unread; the window sets it where it knows it).
void FillTreeActionInputsFromBox(TTreeActionInputs& in, const TTreeBox& box);

}  // namespace orva
