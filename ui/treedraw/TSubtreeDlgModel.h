#pragma once
// The rules and samples of the subtree drawing options form, without widgets: the item texts of
// its lists, the branch width/style rule (only one-point lines are dashed or dotted), the
// samples the drawn list items show, and the picture format an exported image is written in.

#include <QString>
#include <QStringList>
#include <Qt>
#include <utility>

#include "core/MEnumNames.h"

namespace orva {

enum TSubtreeComboKind { sckFillStyle, sckBranchStyle, sckBranchWidth, sckBranchOption, sckBracketStyle, sckMarkerShape };

namespace SubtreeDlg {

// Item texts of each drawn list, in order ("" for items that are only drawn).
QStringList ItemTexts(TSubtreeComboKind kind);
QStringList ImagePositionTexts();

inline constexpr int kSolidStyle = 0;  // "Solid"
inline constexpr int kOnePointWidth = 1;  // "  1 pt"

// The width a change of style leaves: any style but "Solid" takes "  1 pt".
constexpr int WidthAfterStyleChange(int style, int width) { return style != kSolidStyle ? kOnePointWidth : width; }
// The style a change of width leaves: any width but "  1 pt" takes "Solid".
constexpr int StyleAfterWidthChange(int width, int style) { return width != kOnePointWidth ? kSolidStyle : style; }

// The pattern of fill item 0..7: solid, none, backward and forward diagonal, cross, diagonal
// cross, horizontal, vertical.
Qt::BrushStyle FillPattern(int item);
// The pen style of branch style item 0..2.
Qt::PenStyle BranchPenStyle(int item);
// Branch width items 2..8 are a band from mid-height + first to mid-height + second; items 0
// and 1 are a one-pixel line (the pair (0, 0)).
std::pair<int, int> BranchWidthBand(int item);
// The marker of marker item 0..10 (item 0 none); odd items are open, even ones filled.
TNodeMarkerShape MarkerShapeOfItem(int item);
bool MarkerFilled(TNodeMarkerShape shape);

// What a branch option colours: the branch above the subtree (from its part, 0, 0.5 or 1 of
// its length from the node) and the subtree's own lines.
struct TBranchOptionSample {
  double BranchFrom;  // fraction of the branch, from its ancestor end, where the colour starts
  bool Branch;
  bool Subtree;
};
TBranchOptionSample BranchOptionSample(int item);

// The format an exported picture is written in, chosen by the file's extension: "PNG", "BMP",
// "JPEG" (".jpg", ".jpeg" and any other extension).
const char* ImageSaveFormat(const QString& fileName);

}  // namespace SubtreeDlg
}  // namespace orva
