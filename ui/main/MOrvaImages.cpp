/*
 * Fills the program's image lists while a TOrvaImages object is constructed, partly by painting
 * captioned tiles, buttons and plates and partly by loading Breeze icons from the resources.
 * Static tables pair captions or action names with icon names, and the position in a table is the
 * index in the list, so reordering a table changes which picture an index shows. The looks of one
 * tile share its index across their lists. Painting pixmaps needs a running QGuiApplication, so
 * the object must not be constructed before it.
 */
#include "ui/main/MOrvaImages.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <cstring>

namespace orva {
namespace {

// One drawing routine serves the three looks: hover changes the colours to the accent, gray drains
// the icon and pales the caption.
enum TLook { lkDefault, lkHover, lkGray };

const QColor kTileText(0x33, 0x33, 0x33);
// Hover captions, hover edges and the selected run-mode plate share this colour.
const QColor kAccent(0xC7, 0x41, 0x36);
const QColor kButtonBlue(0x2E, 0x6D, 0xA4);

struct TTile {
  const char* Caption;
  // The bare icon name; BreezeIcon adds the folder and the suffix.
  const char* Icon;
};

// Default78x90 / Hover78x90 / Gray78x90.
const TTile kWideTiles[] = {{"Align", "format-justify-left"}, {"Diagnose", "tools-report-bug"}};
// Default72x90 / Hover72x90 / Gray72x90, by the designed indexes.
const TTile kTiles[] = {{"Ancestors", "code-class"},       {"Clocks", "chronometer"},
                        {"Data", "folder-documents"},      {"Distance", "distribute-horizontal-x"},
                        {"Diversity", "office-chart-bar"}, {"Models", "labplot-xy-curve"},
                        {"Phylogeny", "view-process-tree"}, {"Rates", "office-chart-line"},
                        {"Selection", "kdenlive-select-tool"}, {"User Tree", "draw-triangle3"}};
// BtBlue / BtRed / BtGray.
const TTile kButtons[] = {{"Bug Report", "tools-report-bug"}, {"Citation", "documentation"},
                          {"Examples", "folder-open"},       {"Help", "help-contents"},
                          {"Links", "link"},                 {"Preferences", "configure"},
                          {"Toolbar", "view-grid"},          {"Updates", "view-refresh"}};
// TrayImages / PinupImages 0-13, after the tray's class table.
const char* const kTrayIcons[14] = {"document-edit", "view-list-details", "documentation", "window", "window",
                                    "view-grid", "network-connect", "format-justify-left", "office-chart-line",
                                    "draw-triangle3", "window", "view-process-tree", "chronometer", "games-hint"};

struct TActionIcon {
  const char* Action;
  const char* Icon;
};
// Searched from the top by exact action name, so the first match wins; several actions may share
// one icon.
const TActionIcon kActionIcons[] = {
    {"DataOpenAFileAction", "document-open"}, {"OpenFileAction", "document-open"},
    {"CloseDataAction", "document-close"},    {"SaveDataAction", "document-save"},
    {"ExportDataAction", "document-export"},  {"ExploreDataAction", "view-list-details"},
    {"OpenTextEditorAction", "document-edit"}, {"DataPrinterSetupAction", "document-print"},
    {"DataExitAction", "application-exit"},   {"DisplayHelpContentsAction", "help-contents"},
    {"AboutWindowAction", "help-about"},      {"ShowBrowserAction", "network-connect"},
    {"QueryDatabankAction", "edit-find"},     {"BLASTAction", "edit-find"},
    {"ConstructMLTreeAction", "view-process-tree"}, {"ConstructNJTreeAction", "view-process-tree"},
    {"ConstructMETreeAction", "view-process-tree"}, {"ConstructUPGMATreeAction", "view-process-tree"},
    {"ConstructMPTreeAction", "view-process-tree"}, {"OpenTreeSessionAction", "document-open"},
    {"PairwiseDistanceAction", "distribute-horizontal-x"}, {"BuildAlignmentAction", "format-justify-left"},
};

// Renders the icon at one size and replaces each pixel's colour by its grey value, so the result
// holds no sharper picture for larger sizes. An icon that renders to nothing gives an empty image,
// and the loops do not run.
QIcon Grey(const QIcon& icon, QSize size) {
  QImage img = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      // qGray weighs the channels as (11r + 16g + 5b) / 32: the accent (199, 65, 54) becomes 3499
      // / 32 = 109. Alpha is kept, so the soft edges of the icon survive.
      const int g = qGray(p);
      img.setPixel(x, y, qRgba(g, g, g, qAlpha(p)));
    }
  return QIcon(QPixmap::fromImage(img));
}

QPixmap DrawTile(QSize size, const TTile& tile, TLook look) {
  QPixmap pm(size);
  // A new pixmap's content is undefined until it is filled, and the corners outside the rounded
  // plate must stay clear.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel puts the one-pixel outline on whole pixels: centred on 1.5 it covers 1 to 2. A
  // 78 by 90 tile gets a 75 by 87 plate with one clear pixel around the outline.
  const QRectF plate(1.5, 1.5, size.width() - 3.0, size.height() - 3.0);
  const QColor fill = look == lkHover ? QColor(0xFB, 0xEC, 0xEA) : QColor(0xF7, 0xF8, 0xF8);
  const QColor edge = look == lkHover ? kAccent : QColor(0xD8, 0xD8, 0xD8);
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(plate, 6, 6);
  QIcon icon = TOrvaImages::BreezeIcon(tile.Icon);
  const int side = 40;
  if (look == lkGray) icon = Grey(icon, QSize(side, side));
  // Centres the icon across the tile: at width 78 it starts at (78 - 40) / 2 = 19. It ends at y
  // 52, above the caption box, which runs from 58 to 84.
  icon.paint(&p, QRect((size.width() - side) / 2, 12, side, side));
  QFont f = p.font();
  f.setPointSize(8);
  f.setBold(true);
  p.setFont(f);
  p.setPen(look == lkGray ? QColor(0xA0, 0xA0, 0xA0) : look == lkHover ? kAccent : kTileText);
  p.drawText(QRect(0, 58, size.width(), 26), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, tile.Caption);
  return pm;
}

// Unlike a tile, a button has no plate; its look shows in the caption colour, the greyed icon and
// the hover underline. The icon itself is not tinted for hover.
QPixmap DrawButton(QSize size, const TTile& tile, TLook look) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor tint = look == lkHover ? kAccent : look == lkGray ? QColor(0xA0, 0xA0, 0xA0) : kButtonBlue;
  QIcon icon = TOrvaImages::BreezeIcon(tile.Icon);
  if (look == lkGray) icon = Grey(icon, QSize(24, 24));
  icon.paint(&p, QRect((size.width() - 24) / 2, 6, 24, 24));
  QFont f = p.font();
  f.setPointSize(8);
  p.setFont(f);
  p.setPen(tint);
  p.drawText(QRect(0, 33, size.width(), 22), Qt::AlignHCenter | Qt::AlignTop, tile.Caption);
  // The underline is two pixels high, starts ten pixels in from both sides and leaves one clear
  // row below it.
  if (look == lkHover) p.fillRect(QRect(10, size.height() - 3, size.width() - 20, 2), kAccent);
  return pm;
}

// Draws a plate with centred text and no icon. The caller passes the colours instead of a look,
// because the run-mode plates also need a selected state. A line break in the text starts a new
// line.
QPixmap DrawPlate(QSize size, const QString& text, const QColor& fillColour, const QColor& textColour,
                  const QColor& edge) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(edge, 1));
  p.setBrush(fillColour);
  p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0), 5, 5);
  QFont f = p.font();
  f.setBold(true);
  f.setPointSize(8);
  p.setFont(f);
  p.setPen(textColour);
  p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter | Qt::TextWordWrap, text);
  return pm;
}

}  // namespace

// For example, "link" becomes ":/breeze/link.svg". A name without a resource raises no error here;
// the icon just paints nothing.
QIcon TOrvaImages::BreezeIcon(const QString& name) { return QIcon(":/breeze/" + name + ".svg"); }

// The name must not be null, since strcmp reads it. An unlisted action gets a null icon, which a
// caller can test with isNull.
QIcon TOrvaImages::ActionIcon(const char* actionName) {
  for (const TActionIcon& a : kActionIcons)
    if (std::strcmp(a.Action, actionName) == 0) return BreezeIcon(a.Icon);
  return {};
}

TOrvaImages::TOrvaImages() {
  // The bounds of these loops are the table lengths written out. A table that grows needs its
  // bound raised too, or the new entry never reaches the lists; a bound beyond the table would
  // read past its end.
  for (int i = 0; i < 2; ++i) {
    Default78x90.Set(i, QIcon(DrawTile(Default78x90.Size(), kWideTiles[i], lkDefault)));
    Hover78x90.Set(i, QIcon(DrawTile(Hover78x90.Size(), kWideTiles[i], lkHover)));
    Gray78x90.Set(i, QIcon(DrawTile(Gray78x90.Size(), kWideTiles[i], lkGray)));
  }
  for (int i = 0; i < 10; ++i) {
    Default72x90.Set(i, QIcon(DrawTile(Default72x90.Size(), kTiles[i], lkDefault)));
    Hover72x90.Set(i, QIcon(DrawTile(Hover72x90.Size(), kTiles[i], lkHover)));
    Gray72x90.Set(i, QIcon(DrawTile(Gray72x90.Size(), kTiles[i], lkGray)));
  }
  for (int i = 0; i < 8; ++i) {
    BtBlue.Set(i, QIcon(DrawButton(BtBlue.Size(), kButtons[i], lkDefault)));
    // The red list is the hover look of the same button, so index i matches in the three lists.
    BtRed.Set(i, QIcon(DrawButton(BtRed.Size(), kButtons[i], lkHover)));
    BtGray.Set(i, QIcon(DrawButton(BtGray.Size(), kButtons[i], lkGray)));
  }
  // Analyze and Prototype, each resting, hover and selected.
  const QSize rm = RunModeImages.Size();
  const QColor rest(0xF7, 0xF8, 0xF8), edge(0xB0, 0xB0, 0xB0);
  int index = 0;
  for (const char* caption : {"ANALYZE", "PROTOTYPE"}) {
    // Three images per caption, in this order: ANALYZE takes indexes 0 to 2 and PROTOTYPE 3 to 5.
    RunModeImages.Set(index++, QIcon(DrawPlate(rm, caption, rest, QColor(0x71, 0x71, 0x71), edge)));
    RunModeImages.Set(index++, QIcon(DrawPlate(rm, caption, QColor(0xFB, 0xEC, 0xEA), kAccent, kAccent)));
    RunModeImages.Set(index++, QIcon(DrawPlate(rm, caption, kAccent, Qt::white, kAccent)));
  }
  // Side-panel badges of our own, neutral captions: codon selection, time knowledge base, more
  // tools, tree tools; each resting and hover.
  index = 0;
  // Two images per caption: Codon Selection takes 0 and 1, Add Tools 2 and 3, Time Knowledge 4 and
  // 5, Tree Tools 6 and 7. The even index is the resting look.
  for (const char* caption : {"Codon\nSelection", "Add\nTools", "Time\nKnowledge", "Tree\nTools"}) {
    ThirdPartyIcons.Set(index++, QIcon(DrawPlate(ThirdPartyIcons.Size(), caption, rest, kTileText, edge)));
    ThirdPartyIcons.Set(index++, QIcon(DrawPlate(ThirdPartyIcons.Size(), caption, QColor(0xFB, 0xEC, 0xEA), kAccent,
                                                 kAccent)));
  }
  // Both lists get the same icons under the same indexes, so a tray entry and its pinup match.
  for (int i = 0; i < 14; ++i) {
    TrayImages.Set(i, BreezeIcon(kTrayIcons[i]));
    PinupImages.Set(i, BreezeIcon(kTrayIcons[i]));
  }
  // The action icons the Parts name by index; the disabled look is Qt's disabled mode.
  const std::pair<int, const char*> named[] = {{5, "document-open"}, {17, "document-close"}, {68, "help-hint"}};
  // Only these three indexes are set here, with the same icon in the default, hot and disabled
  // lists.
  for (const auto& [i, name] : named) {
    DefaultIcons.Set(i, BreezeIcon(name));
    HotIcons.Set(i, BreezeIcon(name));
    DisabledIcons.Set(i, BreezeIcon(name));
  }
}

}  // namespace orva
