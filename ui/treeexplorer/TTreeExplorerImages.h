#pragma once
// The tree explorer's pictures: one table from the design's image names and indexes (action
// pictures, the style images 139, 140, 146, 147 and 153, the resize images 151 and 152, the
// `Buttons` list images 0-3 and the five cursors) to the breeze icons compiled into the program.

#include <QCursor>
#include <QIcon>
#include <string_view>
#include <vector>

#include "ui/core/TImageList.h"

namespace orva {

// The custom cursors in their screen-cursor order (1 to 5).
enum class TTreeCursor { Group = 1, Flip = 2, FlipAll = 3, Root = 4, Zoom = 5 };

// The picture of a design image: an action's name ("ActionPrint"), an image index ("139"), a
// `Buttons` image ("Buttons:0") or a cursor ("GROUP"); a null icon when the table has none.
QIcon TreeExplorerIcon(std::string_view designName);
// The image of a design image index (the style images, the resize images).
QIcon TreeExplorerImageIndexIcon(int imageIndex);
// The style image of a tree and branch style: 147 rectangular, 139 straight, 140 curved,
// 146 radiation, 153 circle.
int TreeStyleImageIndex(int treeStyle, int branchStyle);
inline constexpr int kResizeOnImage = 151;
inline constexpr int kResizeOffImage = 152;

// The window's `Buttons` list (the two picture buttons of root selection, normal and hover).
TImageList TreeExplorerButtons();
// A custom cursor (made once from its picture).
const QCursor& TreeExplorerCursor(TTreeCursor cursor);
// The cursor of a screen-cursor id (1-5); the arrow for any other.
QCursor TreeExplorerCursorById(int id);

// Every design name of the table, for tests.
std::vector<std::string_view> TreeExplorerImageNames();

}  // namespace orva
