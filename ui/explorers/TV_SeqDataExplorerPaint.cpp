// Painting of the Sequence Data Explorer: the grid's cells and the summary strip.
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <cmath>

#include "data/MD_InputSeqData.h"
#include "dispatch/MVS_SeqDataExplorerCells.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TDrawGrid.h"
#include "ui/explorers/TV_SeqDataExplorer.h"

namespace orva {

namespace {

// TColor keeps red in its lowest byte and blue in the third, the reverse of the usual RRGGBB
// order, so 0x0000FF comes out as pure red and 0xFF0000 as pure blue.
QColor Qc(TColor bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Background shared by the headers and by the name and label cells of rows that are not selected.
const QColor kFixed(0xF0, 0xF0, 0xF0);

// The style's check box picture, ticked or not, at the left of Rect.
void DrawTickBox(QPainter& p, const QRect& rect, bool ticked, int size) {
  QStyleOptionButton o;
  // Half the spare height goes above the box: in a 20 pixel high cell a 14 pixel box starts 3
  // pixels down.
  o.rect = QRect(rect.left() + 1, rect.top() + (rect.height() - size) / 2, size, size);
  o.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
  // This paints a picture only. No widget exists in the cell, so nothing here reacts to a click on
  // the box.
  QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &p);
}

}  // namespace

// Paints one grid cell in two steps: a helper chosen by row and column fills it, then the
// separator lines go on top. The lines must come second, because each helper starts by filling the
// whole rectangle.
void TV_SeqDataExplorer::DrawCell(QPainter& p, int col, int row, const QRect& rect, const TGridDrawState& state) {
  try {
    if (D_InputSeqData() != &FData) return;  // the data were closed; this window goes next
    const int names = NameColumns();
    // Row 0 is the header and grid row r shows taxon r - 1, so a row equal to Count() is still
    // valid: with 10 taxa, rows 1 to 10 carry data.
    if (col < 0 || col >= names + FData.NoOfSites || row > FData.DispTaxaList->Count() || row >= FGrid->RowCount()) return;
    // Zero stands for the name column and a positive value for a label column. The branches below
    // rely on site columns not giving a positive value, since that test comes before the site
    // tests.
    const int listCol = ListColumnAt(col);
    if (row == 0 && col < names) {
      DrawNameHeader(p, col, rect);
    } else if (listCol > 0) {
      DrawLabelCell(p, listCol, row, rect);
    } else if (row == 0) {
      DrawSiteHeader(p, SiteOfColumn(col), rect);
    } else if (col >= names) {
      DrawResidueCell(p, row, SiteOfColumn(col), rect, state.Focused);
    } else {
      DrawNameCell(p, row, rect);
    }
    // Lower edge of the data rows, with one extra pixel per row for the grid line: 11 rows of
    // default height 20 give 10 * 21 = 210. The boundary line, begun in the header cell, ends 2
    // pixels below this or at the viewport's height, whichever is less.
    const int bottom = (FGrid->RowCount() - 1) * (FGrid->DefaultRowHeight() + 1);
    if (col >= names) {
      const int site = SiteOfColumn(col);
      if (row == 0 && IsDomainBoundary(FData, site)) {
        p.setPen(QPen(Qc(kClBoundary), 2));
        p.drawLine(rect.left() + 2, rect.top() + 1, rect.left() + 2, std::min(bottom + 2, FGrid->viewport()->height()));
      }
    } else if (!(FState.ResizingColumn && row > 0)) {
      // Left out below the header while a column is being resized.
      p.setPen(Qc(kClSilver));
      p.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
      p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    }
  } catch (const std::exception&) {
    // The cell stays as far as it was drawn.
  }
}

void TV_SeqDataExplorer::DrawNameHeader(QPainter& p, int col, const QRect& rect) {
  p.fillRect(rect, kFixed);
  const int listCol = ListColumnAt(col);
  // The index is raised to 0 so that a negative list column cannot reach GetItem.
  const TCol& c = FColList.GetItem(std::max(0, listCol));
  p.setPen(Qt::black);
  if (listCol == 0) {
    // The box is ticked only when every taxon is in use; a partial selection shows as unticked.
    DrawTickBox(p, rect, FData.OtuInfos->NoOfUsedOtus() == FData.NoOfTaxa, FTickWidth);
    p.drawText(QRect(rect.left() + 1 + FTickWidth + 2, rect.top() + 1, rect.width(), rect.height()),
               Qt::AlignLeft | Qt::AlignTop, ToQString(c.Caption));
  } else {
    p.drawText(QRect(rect.left() + 4, rect.top() + 1, rect.width(), rect.height()), Qt::AlignLeft | Qt::AlignTop,
               ToQString(c.Caption));
  }
  // Order 1 draws a triangle pointing up and 2 one pointing down; any other value draws none. Both
  // span 14 to 6 pixels from the right edge, with the tip in the middle at 10.
  if (c.SortOrder == 1 || c.SortOrder == 2) {
    const int r = rect.right(), b = rect.bottom(), t = rect.top();
    const QPolygon up({QPoint(r - 14, b - 6), QPoint(r - 6, b - 6), QPoint(r - 10, t + 6)});
    const QPolygon down({QPoint(r - 14, t + 6), QPoint(r - 6, t + 6), QPoint(r - 10, b - 6)});
    p.setPen(Qt::black);
    p.setBrush(kFixed);
    p.drawPolygon(c.SortOrder == 1 ? up : down);
    // Without this reset, closed shapes drawn later with the same painter would be filled too.
    p.setBrush(Qt::NoBrush);
  }
  // The header imitates a button. Raised, it has white top and left edges and silver bottom and
  // right ones; pressed, the top and left turn silver and the other two are not drawn. The
  // select-all flag counts for the name column alone.
  const bool pressed = c.Pressed || (listCol == 0 && FState.SelectAllPressed);
  p.setPen(QPen(pressed ? Qc(kClSilver) : Qt::white, 2));
  p.drawLine(rect.left() + 1, rect.top() + 1, rect.right() - 1, rect.top() + 1);
  p.setPen(QPen(pressed ? Qc(kClSilver) : Qt::white, 1));
  p.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
  if (!pressed) {
    p.setPen(QPen(Qc(kClSilver), 2));
    p.drawLine(rect.left(), rect.bottom() - 1, rect.right(), rect.bottom() - 1);
    p.drawLine(rect.right() - 1, rect.top(), rect.right() - 1, rect.bottom());
  }
}

void TV_SeqDataExplorer::DrawLabelCell(QPainter& p, int column, int row, const QRect& rect) {
  // Keeps row - 1 below from becoming -1 for the header row.
  if (row == 0) return;
  p.fillRect(rect, FState.IsRowSelected(row) ? Qc(kClAqua) : kFixed);
  const std::string text = column == 1 ? FData.GetGroupName(row - 1) : column == 2 ? FData.GetSpeciesName(row - 1)
                                                                                   : FData.GetPopulationName(row - 1);
  p.setPen(Qt::black);
  p.drawText(QRect(rect.left() + 1, rect.top(), rect.width() - 1, rect.height()),
             (column == 1 ? Qt::AlignVCenter : Qt::AlignTop) | Qt::AlignLeft, ToQString(text));
}

void TV_SeqDataExplorer::DrawSiteHeader(QPainter& p, int site, const QRect& rect) {
  p.fillRect(rect, kFixed);
  const char ch = HeaderSiteChar(FData, FState, site);
  p.setPen(Qt::black);
  if (ch != ' ') TDrawGrid::DrawCentredText(p, rect, QString(QChar(ch)));
  const int l = rect.left(), r = rect.right(), t = rect.top(), b = rect.bottom();
  // The three columns of a codon together form one box: the first cell draws the left side and is
  // open to the right, the second adds only top and bottom, the third closes the right side. The
  // horizontal lines run to the shared cell edges so that the pieces join.
  switch (HeaderCodonMark(FData, site)) {
    case cmFirst:
      p.setPen(Qc(kClSilver));
      p.drawPolyline(QPolygon({QPoint(r, b - 2), QPoint(l + 2, b - 2), QPoint(l + 2, t + 1), QPoint(r, t + 1)}));
      break;
    case cmSecond:
      p.setPen(Qc(kClGray));
      p.drawLine(l, b - 2, r, b - 2);
      p.drawLine(l, t + 1, r, t + 1);
      break;
    case cmThird:
      p.setPen(Qc(kClSilver));
      p.drawPolyline(QPolygon({QPoint(l, b - 2), QPoint(r - 2, b - 2), QPoint(r - 2, t + 1), QPoint(l, t + 1)}));
      break;
    case cmNone: break;
  }
}

void TV_SeqDataExplorer::DrawResidueCell(QPainter& p, int row, int site, const QRect& rect, bool focused) {
  // Motif marks depend on the panel's visibility, so showing or hiding the panel has to be
  // followed by a repaint of the grid, as ShowSearchPanel does.
  const bool motif = MotifMarksShown(FState, FSearchPanel->isVisible());
  const TCellLook look = ResidueCellLook(FData, FState, row - 1, site, focused, motif);
  p.fillRect(rect, Qc(look.Back));
  p.setPen(Qc(look.Text));
  // The status texts follow the current cell through the grid's CurrentChanged, not the paint.
  TDrawGrid::DrawCentredText(p, rect.adjusted(0, 2, 0, 0), QString(QChar(look.Ch)));
}

void TV_SeqDataExplorer::DrawNameCell(QPainter& p, int row, const QRect& rect) {
  p.fillRect(rect, FState.IsRowSelected(row) ? Qc(kClAqua) : kFixed);
  DrawTickBox(p, rect, FData.IsTaxonUsed(row - 1), FTickWidth);
  const std::string name = FData.GetTaxaName(row - 1);
  // With names switched off the row number remains: row 3 reads "3. Human" or just "3. ".
  const std::string text = std::to_string(row) + ". " + (FState.DispTaxaNames ? name : std::string(" "));
  QFont font = p.font();
  // The match is by name, not by row, so taxa sharing the found name all turn bold. An empty
  // FFoundName means nothing is marked.
  const bool bold = !FFoundName.empty() && name == FFoundName;
  if (bold) {
    QFont b = font;
    b.setBold(true);
    p.setFont(b);
  }
  p.setPen(Qt::black);
  p.drawText(QRect(rect.left() + 1 + FTickWidth + 2, rect.top(), rect.width() - FTickWidth - 3, rect.height()),
             Qt::AlignVCenter | Qt::AlignLeft, ToQString(text));
  // The painter is passed in by the caller, so the bold font must not outlive this cell.
  if (bold) p.setFont(font);
}

void TV_SeqDataExplorer::RefillStrip() {
  const std::vector<TStripRun> runs = SummaryStripRuns(FData);
  FStripRecords.clear();
  FStripColumns.clear();
  // One column is kept even when there are no runs; DrawStripCell returns early for it because
  // FStripColumns is then empty.
  FBird->SetColCount(std::max<int>(1, static_cast<int>(runs.size())));
  const int stripWidth = FBird->viewport()->width();
  for (size_t i = 0; i < runs.size(); ++i) {
    const TDomainInfo* record = runs[i].Record;
    if (record == nullptr) {
      // A run without a record gets its own. Each is a separate heap object, so the pointer stored
      // below stays valid when FStripRecords grows.
      auto unassigned = std::make_unique<TDomainInfo>();
      unassigned->FromSite = runs[i].First;
      unassigned->ToSite = runs[i].Last;
      unassigned->IsUsed = false;
      record = unassigned.get();
      FStripRecords.push_back(std::move(unassigned));
    }
    FStripColumns.push_back(record);
    // First and Last are both inclusive, so sites 10 to 19 count as 10. Even the shortest run
    // keeps a width of 1 pixel.
    FBird->SetColWidth(static_cast<int>(i),
                       std::max(1, StripColumnWidth(runs[i].Last - runs[i].First + 1, stripWidth, FData.NoOfSites)));
  }
  FBird->viewport()->update();
}

void TV_SeqDataExplorer::DrawStripCell(QPainter& p, int col, int row, const QRect& rect) {
  if (col < 0 || col >= static_cast<int>(FStripColumns.size())) return;
  const TDomainInfo* d = FStripColumns[static_cast<size_t>(col)];
  const std::string gene = GeneNameOf(*d);
  const bool geneRow = row == 0 && !gene.empty();
  QColor back = geneRow ? Qc(kClSilver) : Qc(kClGray);
  if (!d->IsUsed && FStripRecords.end() == std::find_if(FStripRecords.begin(), FStripRecords.end(),
                                                        [d](const auto& r) { return r.get() == d; }))
    back = Qt::white;
  p.fillRect(rect, back);
  QString text = ToQString(row == 0 ? gene : (d->IsGene ? std::string() : d->Name));
  // A label wider than its cell is replaced whole, not cut off.
  if (p.fontMetrics().horizontalAdvance(text) > rect.width()) text = "*";
  p.setPen(geneRow ? Qt::black : Qt::white);
  p.drawText(rect, Qt::AlignCenter, text);
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
  // Holds for the last column in either row and for every cell of row 1, so the bracket is drawn
  // again over cells painted before it.
  if (col == static_cast<int>(FStripColumns.size()) - 1 || row == 1) {
    // The bracket over the visible part of the alignment, drawn once the last cell is painted.
    const int stripWidth = FBird->viewport()->width();
    const TStripBracket b = StripBracket(FGrid->LeftCol() - NameColumns(), FGrid->VisibleColCount(), FData.NoOfSites,
                                         stripWidth);
    p.setPen(QPen(Qc(kClBoundary), 2));
    // The bracket reaches beyond the current cell, so clipping to that cell would cut it.
    p.setClipping(false);
    const int h = FBird->viewport()->height();
    // The inset of 1 pixel keeps the 2 pixel pen inside the strip. A very narrow bracket is still
    // drawn 2 wide: a Width of 1 would otherwise give -1.
    p.drawRect(QRect(b.Left + 1, 1, std::max(2, b.Width - 2), h - 2));
  }
}

}  // namespace orva
