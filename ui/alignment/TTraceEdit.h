#pragma once
// The trace editor control: the position numbers, the coloured base calls and the four intensity
// curves of one trace, with the masked ends shaded. A scroll area whose horizontal bar counts in
// scroll steps; everything it shows is drawn in paintEvent from the state of its model.

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <memory>

#include "ui/alignment/MTraceEditModel.h"

class QPainter;

namespace orva {

class TTraceEdit : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TTraceEdit(QWidget* parent = nullptr);
  ~TTraceEdit() override;

  TTraceEditModel& Model() { return FModel; }
  const TTraceEditModel& Model() const { return FModel; }
  TTraceData* Data() const { return FModel.Data(); }
  void SetData(std::unique_ptr<TTraceData> data) { FModel.SetData(std::move(data)); }
  bool IsEmpty() const { return FModel.IsEmpty(); }

  double HorzScale() const { return FModel.HorzScale(); }
  void SetHorzScale(double v) { FModel.SetHorzScale(v); }
  double VertScale() const { return FModel.VertScale(); }
  void SetVertScale(double v) { FModel.SetVertScale(v); }
  int LineWidth() const { return FModel.LineWidth; }
  void SetLineWidth(int w);
  QColor Color() const { return FColor; }
  void SetColor(const QColor& c);
  // The font of the letters and numbers (its pixel height is h of the layout).
  void SetTraceFont(const QFont& font);
  // The pixel height of the font.
  int FontHeight() const { return FModel.FontHeight(); }

  // Draws unscrolled x = Left .. Right moved by (OffsetX - Left, OffsetY) onto Painter.
  void DrawTo(QPainter& painter, int left, int right, int offsetX, int offsetY) const;

 signals:
  void Changed();
  void Moved();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void SyncScrollBar();
  void ApplyFontMetrics();
  void DrawBase(QPainter& p, int index, int shiftX, int offsetY, bool selected) const;
  // Text laid out once per font: the letters and numbers are drawn many times a frame.
  const QStaticText& StaticText(const QString& text, const QFont& font) const;

  TTraceEditModel FModel;
  QColor FColor = Qt::white;
  bool FSyncing = false;
  mutable QHash<QString, QStaticText> FStaticTexts;
  mutable QFont FStaticFont;
};

// A $BBGGRR colour as a QColor.
QColor TraceQColor(TColor color);

}  // namespace orva
