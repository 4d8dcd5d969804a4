#pragma once
// One placement rule for every top-level window of the program: a window opens inside its
// screen's available area (the screen without panels and docks), its frame included. A window
// that would reach past an edge is moved in; one larger than the area is made to fit (no smaller
// than its minimum size). The rule runs when a window shows and again on the moves and resizes of
// its first second, when windows still size themselves and the window manager places them.

#include <QMargins>
#include <QRect>
#include <memory>

class QObject;
class QWidget;

namespace orva {

// The geometry (without frame) that puts Frame margins around Rect inside Area: the size at most
// the area's less the frame (at least Minimum), then moved by the least distance that brings the
// framed rectangle inside (its top-left corner first when it cannot fit).
QRect FitWindowRect(const QRect& rect, const QMargins& frame, const QRect& area, const QSize& minimum = QSize());

// Applies the rule to one window now.
void FitWindowToScreen(QWidget& window);

// Applies the rule to every top-level window of the application while the returned object lives.
std::unique_ptr<QObject> InstallWindowPlacement();

}  // namespace orva
