#pragma once
// The arithmetic of resizing a tree by dragging: which pointer moves count, and the sizes a move
// gives each tree style, from the sizes recorded when the button went down. Free of widgets.

#include "core/OrvaConsts.h"

namespace orva {

// The sizes of the box when the drag began, and where.
struct TResizeDragStart {
  int X = 0, Y = 0;
  int PixelsPerOTU = 0, TreeWidth = 0, Radius = 0;
};

// What one handled move asks of the box; a size is set only when its flag is.
struct TResizeDragStep {
  bool SetPixelsPerOTU = false, SetTreeWidth = false, SetRadius = false;
  int PixelsPerOTU = 0, TreeWidth = 0, Radius = 0;
};

// A move to (X, Y) is ignored when it lies in the half-open square from the last handled
// position - 2 to + 2 on both axes.
inline bool ResizeMoveIgnored(int LastX, int LastY, int X, int Y) {
  return X >= LastX - 2 && X < LastX + 2 && Y >= LastY - 2 && Y < LastY + 2;
}

// The sizes for a move to (X, Y): rectangular trees follow the pointer only while the primary
// button is down (one taxon row per 4 pixels up or down, never below 1; the width by the
// horizontal distance); a circle's radius by both distances, only while it stays above 0; a
// radiation's width by both distances.
inline TResizeDragStep ResizeDragStep(TTreeStyle Style, const TResizeDragStart& Start, int X, int Y, bool PrimaryDown) {
  TResizeDragStep step;
  const int dx = Start.X - X, dy = Start.Y - Y;
  switch (Style) {
    case tsTraditional:
      if (!PrimaryDown) break;
      step.SetPixelsPerOTU = step.SetTreeWidth = true;
      step.PixelsPerOTU = Start.PixelsPerOTU - dy / 4;
      if (step.PixelsPerOTU < 1) step.PixelsPerOTU = 1;
      step.TreeWidth = Start.TreeWidth - dx;
      break;
    case tsCircle: {
      const int r = Start.Radius - dx - dy;
      if (r > 0) {
        step.SetRadius = true;
        step.Radius = r;
      }
      break;
    }
    case tsRadiation:
      step.SetTreeWidth = true;
      step.TreeWidth = Start.TreeWidth - dx - dy;
      break;
  }
  return step;
}

}  // namespace orva
