/*
 * Paints one sample per list item and reuses that painting for the closed combo box, so the open
 * list and the field look the same. The delegate hands the row number to PaintItem, which asks the
 * SubtreeDlg functions what pattern, pen, band or marker the number stands for. Rows must
 * therefore stay in the order that ItemTexts gives them. The colour button is independent of this
 * and just paints a swatch over an ordinary push button.
 */
#include "ui/treedraw/TSubtreeDlgItems.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace orva {

namespace {

constexpr int kItemHeight = 20;

// The marker outline of Shape in the square Box (as the tree draws markers).
QPolygonF MarkerPolygon(TNodeMarkerShape shape, const QRectF& box) {
  // Open and filled variants share one outline, since the caller's brush decides the filling.
  // Circles are drawn by the caller as ellipses, so the square is what remains for the default
  // case.
  const QPointF c = box.center();
  switch (shape) {
    case msOpenUpTriangle:
    case msFilledUpTriangle: return QPolygonF({QPointF(c.x(), box.top()), box.bottomRight(), box.bottomLeft()});
    case msOpenDownTriangle:
    case msFilledDownTriangle: return QPolygonF({box.topLeft(), box.topRight(), QPointF(c.x(), box.bottom())});
    case msOpenDiamond:
    case msFilledDiamond:
      return QPolygonF({QPointF(c.x(), box.top()), QPointF(box.right(), c.y()), QPointF(c.x(), box.bottom()),
                        QPointF(box.left(), c.y())});
    default: return QPolygonF(box);
  }
}

}  // namespace

void TSubtreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  PaintItem(*painter, option.rect, index.row(), index.data(Qt::DisplayRole).toString(), option.palette,
            (option.state & QStyle::State_Selected) != 0);
}

QSize TSubtreeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The extra 48 pixels leave room for the sample beside the text, with a floor of 120 by 20. A
  // base width of 30 gives 78 and is raised to 120, while 90 gives 138.
  const QSize text = QStyledItemDelegate::sizeHint(option, index);
  return QSize(std::max(text.width() + 48, 120), std::max(text.height(), kItemHeight));
}

void TSubtreeItemDelegate::PaintItem(QPainter& painter, const QRect& rect, int item, const QString& text,
                                     const QPalette& palette, bool selected) const {
  // The view passes the same painter on from item to item, so the pen, brush and render hint
  // changed below have to be restored at the end.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(rect, selected ? palette.highlight() : palette.base());
  const QPen black(Qt::black, 1);
  painter.setPen(black);
  painter.setBrush(Qt::NoBrush);
  const int mid = rect.top() + rect.height() / 2;
  const QFontMetrics fm(painter.font());
  const int textWidth = fm.horizontalAdvance(text);
  // QRect::right() is the last pixel inside the rectangle. With left 0, width 130 and a text 30
  // wide, the text starts at 129 - 4 - 30 = 95, and the line samples end before it.
  const int rightTextLeft = rect.right() - 4 - textWidth;  // right-aligned texts
  int textLeft = rect.left() + 4;
  switch (FKind) {
    case sckFillStyle: {
      painter.setBrush(QBrush(Qt::black, SubtreeDlg::FillPattern(item)));
      // A one-pixel outline reaches one pixel beyond the rectangle's right and bottom, so -3 there
      // matches the margin of 2 at the left and top.
      painter.drawRect(rect.adjusted(2, 2, -3, -3));
      textLeft = rect.left() + 90;
      break;
    }
    case sckBranchStyle: {
      painter.setPen(QPen(Qt::black, 1, SubtreeDlg::BranchPenStyle(item)));
      painter.drawLine(rect.left() + 4, mid, rightTextLeft - 6, mid);
      textLeft = rightTextLeft;
      break;
    }
    case sckBranchWidth: {
      const int right = rightTextLeft - 4;
      if (item <= 1) {
        painter.drawLine(rect.left(), mid, right, mid);
      } else {
        const auto [e, f] = SubtreeDlg::BranchWidthBand(item);
        // Both corner points are inside a QRect built from them, so the band is f - e + 1 rows
        // high: item 4 with (-1, 2) fills four rows.
        painter.fillRect(QRect(QPoint(rect.left(), mid + e), QPoint(right, mid + f)), Qt::black);
      }
      textLeft = rightTextLeft;
      break;
    }
    case sckBranchOption: {
      // A branch from its ancestor (left) to the node, then the node's line and two stubs.
      const SubtreeDlg::TBranchOptionSample s = SubtreeDlg::BranchOptionSample(item);
      const int x0 = rect.left() + 4, xn = rect.left() + 24, xt = rect.left() + 38;
      const int top = rect.top() + 4, bottom = rect.bottom() - 4;
      const QPen red(Qt::red, 3);
      // The branch is 20 pixels long, so BranchFrom 0.5 splits it at x0 + 10. At 0 the black part
      // shrinks to a point that the coloured part then covers, and at 1 the black part runs up to
      // the node.
      const int split = x0 + static_cast<int>((xn - x0) * s.BranchFrom);
      painter.setPen(black);
      painter.drawLine(x0, mid, split, mid);
      painter.setPen(s.Branch ? red : black);
      painter.drawLine(split, mid, xn, mid);
      painter.setPen(s.Subtree ? red : black);
      painter.drawPolyline(QPolygon({QPoint(xt, top), QPoint(xn, top), QPoint(xn, bottom), QPoint(xt, bottom)}));
      textLeft = rect.left() + 46;
      break;
    }
    case sckBracketStyle: {
      const int x = rect.left() + 14, top = rect.top() + 3, bottom = rect.bottom() - 3;
      // An item that is neither square nor line draws no bracket, but its text keeps the same
      // indent as the others.
      if (item == brsSquare)
        painter.drawPolyline(QPolygon({QPoint(x - 6, top), QPoint(x, top), QPoint(x, bottom), QPoint(x - 6, bottom)}));
      else if (item == brsLine)
        painter.drawLine(x, top, x, bottom);
      textLeft = rect.left() + 24;
      break;
    }
    case sckMarkerShape: {
      const TNodeMarkerShape shape = SubtreeDlg::MarkerShapeOfItem(item);
      // Leaving here keeps textLeft at the left margin, so the text of the empty marker starts
      // where a marker would otherwise stand.
      if (shape == msNone) break;
      // The box is half as high as the row and centred on mid: a row of height 20 gives a 10-pixel
      // marker with 5 pixels above and below.
      const int size = rect.height() / 2;
      const QRectF box(rect.left() + 6, mid - size / 2.0, size, size);
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setBrush(SubtreeDlg::MarkerFilled(shape) ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
      if (shape == msOpenCircle || shape == msFilledCircle)
        painter.drawEllipse(box);
      else
        painter.drawPolygon(MarkerPolygon(shape, box));
      textLeft = rect.left() + 12 + size;
      break;
    }
  }
  if (!text.isEmpty()) {
    // Only the text follows the palette's highlight; the samples keep their black and red on a
    // selected row too.
    painter.setPen(selected ? palette.highlightedText().color() : palette.text().color());
    painter.drawText(QRect(textLeft, rect.top(), rect.right() - textLeft + 1, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  painter.restore();
}

TDrawnComboBox::TDrawnComboBox(TSubtreeComboKind kind, QWidget* parent)
    : QComboBox(parent), FDelegate(new TSubtreeItemDelegate(kind, this)) {
  setItemDelegate(FDelegate);
  addItems(SubtreeDlg::ItemTexts(kind));
  setCurrentIndex(0);
  setMinimumWidth(130);
}

void TDrawnComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Text and icon are emptied so that the style draws the frame and arrow without a label under
  // the sample.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // With no current item the index is -1 and just the empty frame is shown.
  if (currentIndex() < 0) return;
  // The edit field excludes the arrow, which PaintItem would otherwise cover when it fills its
  // background.
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  FDelegate->PaintItem(painter, field, currentIndex(), currentText(), palette(), false);
}

TColorButton::TColorButton(QWidget* parent) : QPushButton(parent) {}

void TColorButton::SetColor(const QColor& color) {
  FColor = color;
  update();
}

QSize TColorButton::sizeHint() const { return QSize(64, 24); }

void TColorButton::paintEvent(QPaintEvent* event) {
  // The base class paints the whole button first; in the other order it would hide the swatch.
  QPushButton::paintEvent(event);
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(FColor);
  painter.drawRect(rect().adjusted(6, 6, -7, -7));
}

}  // namespace orva
