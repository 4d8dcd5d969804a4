/*
 * Draws the small check box, badge and button pictures, picks the one for a record's used state,
 * and frames codons in sequence cells. The pictures are painted once and shared, while the
 * brackets are drawn afresh for each cell. The grid set-up leaves no line between cells, which
 * lets the bracket lines of neighbouring cells join.
 */
#include "ui/explorers/MGeneDomainCells.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <array>

#include "data/MDomainInfo.h"
#include "data/MSiteAttr.h"
#include "ui/core/TDrawGrid.h"

namespace orva {

namespace {

constexpr int kPictureHeight = 16;
const QColor kCodonBracketColor(128, 128, 128);

// The style's check box in one of its three states.
void DrawCheckBox(QPainter& p, const QRect& r, QStyle::State checkState) {
  QStyleOptionButton option;
  option.rect = r;
  option.state = QStyle::State_Enabled | checkState;
  QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p);
}

// A check box beside a small badge telling gene from domain.
QPixmap UsedStatePicture(QStyle::State checkState, bool gene) {
  // Two 14-pixel squares share the 32 pixels: the check box covers columns 1 to 14, the badge 17
  // to 30.
  QPixmap pm(32, kPictureHeight);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  DrawCheckBox(p, QRect(1, 1, 14, 14), checkState);
  const QRect badge(17, 1, 14, 14);
  p.setPen(Qt::NoPen);
  p.setBrush(gene ? QColor(0x2b, 0x6c, 0xb0) : QColor(0x2e, 0x8b, 0x57));
  if (gene) p.drawRoundedRect(badge, 2, 2);
  else p.drawEllipse(badge);
  QFont f = p.font();
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(badge, Qt::AlignCenter, gene ? QStringLiteral("G") : QStringLiteral("D"));
  return pm;
}

QPixmap CodingPicture(QStyle::State checkState) {
  QPixmap pm(16, kPictureHeight);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  DrawCheckBox(p, QRect(1, 1, 14, 14), checkState);
  return pm;
}

QPixmap EditButtonPicture() {
  QPixmap pm(22, kPictureHeight);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QStyleOptionButton option;
  option.rect = pm.rect();
  option.state = QStyle::State_Enabled | QStyle::State_Raised;
  QApplication::style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &p);
  QFont f = p.font();
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::black);
  // The dots sit on the text's baseline, so the rectangle's top is raised by 3 to lift the centred
  // text by about 1.5 pixels.
  p.drawText(pm.rect().adjusted(0, -3, 0, 0), Qt::AlignCenter, QStringLiteral("..."));
  return pm;
}

}  // namespace

const QPixmap& GeneDomainPicture(TGeneDomainPicture picture) {
  // Painted on the first call, so the application object must exist by then; the pictures keep the
  // look of the style in force at that moment. The returned reference stays valid, and the index
  // must be below gdpCount.
  static const std::array<QPixmap, gdpCount> pictures = [] {
    std::array<QPixmap, gdpCount> a;
    a[gdpUsedDomain] = UsedStatePicture(QStyle::State_On, false);
    a[gdpPartlyUsedDomain] = UsedStatePicture(QStyle::State_NoChange, false);
    a[gdpUnusedDomain] = UsedStatePicture(QStyle::State_Off, false);
    a[gdpUsedGene] = UsedStatePicture(QStyle::State_On, true);
    a[gdpPartlyUsedGene] = UsedStatePicture(QStyle::State_NoChange, true);
    a[gdpUnusedGene] = UsedStatePicture(QStyle::State_Off, true);
    a[gdpCoding] = CodingPicture(QStyle::State_On);
    a[gdpNotCoding] = CodingPicture(QStyle::State_Off);
    a[gdpMixedCoding] = CodingPicture(QStyle::State_NoChange);
    a[gdpEditButton] = EditButtonPicture();
    return a;
  }();
  return pictures[static_cast<size_t>(picture)];
}

TGeneDomainPicture UsedPicture(const TDomainInfo& record, bool asGene) {
  // State 0 is used and 1 is unused; every other value falls to the partly used picture.
  switch (record.GetUsedState()) {
    case 0: return asGene ? gdpUsedGene : gdpUsedDomain;
    case 1: return asGene ? gdpUnusedGene : gdpUnusedDomain;
    default: return asGene ? gdpPartlyUsedGene : gdpPartlyUsedDomain;
  }
}

void DrawCodonBrackets(QPainter& p, const QRect& cell, const TDomainInfo* record, int site) {
  if (record == nullptr || !record->IsCoding) return;
  const TSiteAttr attr = record->GetCodonPositionAttr(site);
  const bool first = attr.Has(saFirstPos), second = attr.Has(saSecondPos), third = attr.Has(saThirdPos);
  // A site of a coding record without a codon position gets no bracket.
  if (!first && !second && !third) return;
  const QRect r = cell.adjusted(2, 2, -2, -2);
  p.setPen(kCodonBracketColor);
  // Lines run to the cell's edges between the positions, so a codon is framed across its cells.
  const int left = first ? r.left() : cell.left();
  // In a cell covering x 0 to 19, the inset rectangle covers 2 to 17. The first position's lines
  // run from 2 to 19, the second's from 0 to 19, the third's from 0 to 17.
  const int right = third ? r.right() : cell.right();
  p.drawLine(left, r.top(), right, r.top());
  p.drawLine(left, r.bottom(), right, r.bottom());
  if (first) p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  if (third) p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

void SetUpSequenceGrid(TDrawGrid& grid, int cols, int rows) {
  // The cell sizes come from the grid's font at this moment, so set the font first and call this
  // again after changing it.
  const QFontMetrics fm(grid.font());
  grid.SetFixedCols(0);
  grid.SetFixedRows(0);
  grid.SetGridLineWidth(0);
  grid.SetDefaultDrawing(false);
  grid.SetDefaultColWidth(fm.horizontalAdvance(QLatin1Char('W')) + 4);
  grid.SetDefaultRowHeight(fm.height() + 2);
  grid.SetColCount(cols);
  grid.SetRowCount(rows);
}

}  // namespace orva
