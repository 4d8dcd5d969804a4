#pragma once
// The drawn parts of the subtree drawing options form: list items painted as samples (fill
// patterns, branch styles and widths, branch options, bracket styles, markers), a list box that
// shows its current item the same way when closed, and a button that shows a colour.

#include <QColor>
#include <QComboBox>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "ui/treedraw/TSubtreeDlgModel.h"

namespace orva {

class TSubtreeItemDelegate : public QStyledItemDelegate {
 public:
  TSubtreeItemDelegate(TSubtreeComboKind kind, QObject* parent) : QStyledItemDelegate(parent), FKind(kind) {}
  TSubtreeComboKind Kind() const { return FKind; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Paints item Item into Rect as the list shows it (Selected: the highlighted look).
  void PaintItem(QPainter& painter, const QRect& rect, int item, const QString& text, const QPalette& palette,
                 bool selected) const;

 private:
  TSubtreeComboKind FKind;
};

// A list whose items are drawn samples; its items are the design's texts for the kind.
class TDrawnComboBox : public QComboBox {
  Q_OBJECT
 public:
  TDrawnComboBox(TSubtreeComboKind kind, QWidget* parent);
  TSubtreeItemDelegate* Delegate() const { return FDelegate; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TSubtreeItemDelegate* FDelegate;
};

// A button showing its colour; the form asks for a new one when it is clicked.
class TColorButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TColorButton(QWidget* parent);
  QColor Color() const { return FColor; }
  void SetColor(const QColor& color);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor FColor = Qt::black;
};

}  // namespace orva
