/*
 * Turns the names and numbers of the window's pictures into Qt icons and cursors through one
 * constant table. A name is searched for in the table, the icon name found there becomes a Qt
 * resource path, and the path becomes a QIcon. Image indexes are written as decimal text first, so
 * they share the same search. The button list and the cursors draw their pictures through that
 * lookup too. The cursors are made on first use and kept until the program ends, so the first
 * request has to come after the Qt application object exists.
 */
#include "ui/treeexplorer/TTreeExplorerImages.h"

#include <QPixmap>
#include <array>
#include <string>

#include "core/OrvaConsts.h"

namespace orva {

namespace {

struct TImageEntry {
  const char* Design;  // action name, image index, "Buttons:n" or cursor name
  const char* Icon;    // breeze icon name
};

// The one table of the window's pictures.
constexpr TImageEntry kTreeExplorerImages[] = {
    // actions
    {"ActionSaveSession", "document-save"},
    {"ActionExportCurrentTree", "document-export"},
    {"ActionInfo", "insert-table"},
    {"ActionPrint", "document-print"},
    {"ActionPrintSmall", "document-print-preview"},
    {"ActionQuit", "application-exit"},
    {"ActionFindTaxaName", "edit-find"},
    {"ActionCopy", "edit-copy"},
    {"ActionLoadImages", "folder-pictures"},
    {"ActionRootOnBranch", "view-process-tree"},
    {"ActionFlip", "object-flip-vertical"},
    {"ActionSwap", "exchange-positions"},
    {"ActionCompress", "zoom-out"},
    {"ActionSubtreeOption", "edit-node"},
    {"ActionDisplaySeparately", "zoom-in"},
    {"ActionTopology", "view-list-tree"},
    {"DisplayTaxaNamesAction", "format-text-bold"},
    {"ActionBranchInfoDisplay", "view-statistics"},
    {"ActionDataCoverageDisplay", "view-filter"},
    {"ActionBranchLengthDisplay", "draw-line"},
    {"ActionNodeIdsDisplay", "tag"},
    {"ActionDisplayDivergenceTimes", "clock"},
    {"ToggleTimescaleAction", "view-calendar-timeline"},
    {"ActionDisplayErrorBars", "office-chart-bar"},
    {"ActionDisplaySpeciesNames", "format-text-italic"},
    {"ActionDisplayGeneDupMarkers", "flag-red"},
    {"ActionDisplaySpeciationMarkers", "flag-blue"},
    {"ActionFormattingTools", "configure"},
    {"ActionCondensed", "format-list-unordered"},
    {"ActionConsensus", "view-sort"},
    {"ActionReltime", "chronometer"},
    {"ActionRecalibrateTimetree", "chronometer"},
    {"ActionAddCalibration", "edit-select"},
    {"ActionPoint", "tool-pointer"},
    {"ActionRootByOutgroup", "view-split-left-right"},
    {"ActionAutoSize", "zoom-fit-best"},
    {"ActionResize", "transform-scale"},
    {"CaptionCopyToClipboardAction", "edit-copy"},
    {"CaptionPrintAction", "document-print"},
    {"CaptionSaveToTextAction", "document-save"},
    {"CaptionZoomInAction", "zoom-in"},
    {"CaptionZoomOutAction", "zoom-out"},
    {"CaptionHideAction", "dialog-cancel"},
    {"CaptionShowInNewWindowAction", "window-new"},
    {"CaptionDockInTEAction", "view-split-top-bottom"},
    {"HelpMenu", "help-contents"},
    // the style images and the resize images
    {"147", "draw-rectangle"},
    {"139", "draw-polyline"},
    {"140", "draw-bezier-curves"},
    {"146", "distribute-graph-directed"},
    {"153", "draw-circle"},
    {"151", "dialog-ok"},
    {"152", "transform-scale"},
    // the picture buttons of root selection: finish and quit, normal and hover
    {"Buttons:0", "dialog-ok"},
    {"Buttons:1", "dialog-ok"},
    {"Buttons:2", "dialog-cancel"},
    {"Buttons:3", "dialog-cancel"},
    // the cursors
    {"GROUP", "object-group"},
    {"FLIP", "exchange-positions"},
    {"FLIPALL", "object-flip-vertical"},
    {"ROOT", "view-process-tree"},
    {"ZOOM", "zoom-in"},
};

// Linear search with an exact, case-sensitive comparison. The first match wins, and an unknown
// name gives nullptr.
const char* IconNameOf(std::string_view designName) {
  for (const auto& e : kTreeExplorerImages)
    if (designName == e.Design) return e.Icon;
  return nullptr;
}

QIcon BreezeIcon(const char* name) {
  // The name is put into the resource path, so "zoom-in" becomes
  // ":/treeexplorer/breeze/zoom-in.svg".
  return QIcon(QStringLiteral(":/treeexplorer/breeze/%1.svg").arg(QLatin1String(name)));
}

}  // namespace

QIcon TreeExplorerIcon(std::string_view designName) {
  const char* icon = IconNameOf(designName);
  // The null check keeps an unknown name from reaching the path builder. The caller can recognise
  // the result with isNull().
  return icon ? BreezeIcon(icon) : QIcon();
}

// The temporary string lives until the call has returned, so the view passed on stays valid during
// the search.
QIcon TreeExplorerImageIndexIcon(int imageIndex) { return TreeExplorerIcon(std::to_string(imageIndex)); }

int TreeStyleImageIndex(int treeStyle, int branchStyle) {
  // Radiation and circle trees are decided first, whatever the branch style. Only the remaining
  // tree styles look at branchStyle, so a circle tree with bsCurved gives 153 and not 140.
  if (treeStyle == tsRadiation) return 146;
  if (treeStyle == tsCircle) return 153;
  if (branchStyle == bsStraight) return 139;
  if (branchStyle == bsCurved) return 140;
  return 147;
}

TImageList TreeExplorerButtons() {
  TImageList list(QSize(24, 24));
  for (int i = 0; i < 4; ++i) {
    // Even indexes store the icon as it is, odd ones a pixmap of its active state: 0 and 2 are
    // normal, 1 and 3 hover.
    const QIcon icon = TreeExplorerIcon("Buttons:" + std::to_string(i));
    // the hover pictures (odd images) are the icon's active look
    list.Set(i, (i % 2) ? QIcon(icon.pixmap(list.Size(), QIcon::Active)) : icon);
  }
  return list;
}

const QCursor& TreeExplorerCursor(TTreeCursor cursor) {
  // Initialised once, on the first call. The references handed out stay valid because the array is
  // never rebuilt.
  static const std::array<QCursor, 5> cursors = [] {
    std::array<QCursor, 5> made;
    // The order must follow TTreeCursor: slot i holds the cursor with value i + 1.
    const char* names[5] = {"GROUP", "FLIP", "FLIPALL", "ROOT", "ZOOM"};
    for (size_t i = 0; i < made.size(); ++i) {
      const QPixmap picture = TreeExplorerIcon(names[i]).pixmap(QSize(22, 22));
      // The hot spot is the top left corner of the picture.
      made[i] = QCursor(picture, 0, 0);
    }
    return made;
  }();
  // The enum starts at 1, so Flip (2) reads slot 1. The index is not checked here, so the argument
  // must be one of the five enumerators.
  return cursors[static_cast<size_t>(cursor) - 1];
}

QCursor TreeExplorerCursorById(int id) {
  // The range is tested before the cast because TreeExplorerCursor indexes its array directly. An
  // id of 0 would wrap round to a huge index.
  if (id < 1 || id > 5) return QCursor(Qt::ArrowCursor);
  return TreeExplorerCursor(static_cast<TTreeCursor>(id));
}

std::vector<std::string_view> TreeExplorerImageNames() {
  std::vector<std::string_view> names;
  // The views point at the table's string literals, so they stay valid after the vector is gone.
  for (const auto& e : kTreeExplorerImages) names.emplace_back(e.Design);
  return names;
}

}  // namespace orva
