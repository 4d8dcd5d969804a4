#pragma once
// A scroll area over a virtual drawing area larger than the client: the scroll position, the
// virtual size and the scroll-bar scale (bars stay within 30000 units), centring of small areas,
// and the background bands around the area.

#include <functional>

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <vector>

class QPainter;

namespace orva {

enum TBoxPlacement { bpCenter, bpLeftTop };

// Scroll codes of the bars, as the design's scroll messages name them.
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scThumbPosition, scThumbTrack, scTop, scBottom, scEndScroll };

class TVirtualScrollBox : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TVirtualScrollBox(QWidget* parent = nullptr);

  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool value);
  bool BorderSingle() const { return FBorderSingle; }
  void SetBorderSingle(bool value);
  TBoxPlacement BoxPlacement() const { return FBoxPlacement; }
  void SetBoxPlacement(TBoxPlacement value);
  bool Tracking = true;
  int ArrowKeyStep = 9;
  std::function<void(TVirtualScrollBox*)> OnUpdateScrollPosition;
  std::function<void(TVirtualScrollBox*, QPainter&)> OnPaintArea;

  int ScrollX() const { return FX; }
  int ScrollY() const { return FY; }
  int VirtualWidth() const { return FVirtualWidth; }
  int VirtualHeight() const { return FVirtualHeight; }
  float Scale() const { return FScale; }
  int ClientWidth() const;
  int ClientHeight() const;
  // The bars as the design sets them: maximum round(virtual size x Scale), page and position.
  int HorzBarMax() const { return FHorzMax; }
  int VertBarMax() const { return FVertMax; }

  int ClampScrollPos(int pos, int size, int clientSize) const;
  virtual void SetVirtualArea(int x, int y, int width, int height);
  virtual void ScrollBy(int& dX, int& dY);
  void ScrollTo(int x, int y);
  void ScrollToBottom();
  bool ClientToVirtual(int x, int y, int& vx, int& vy) const;
  bool VirtualToClient(int x, int y, int& cx, int& cy) const;
  void VirtualToClientPoints(const std::vector<QPoint>& points, std::vector<QPoint>& result) const;
  void VirtualToClientRect(const QRect& rect, QRect& result) const;
  // One scroll message of the bars.
  void Scroll(Qt::Orientation axis, TScrollCode code, int thumbPos = 0);

 protected:
  virtual void PaintArea(QPainter& painter, const QRect& clip);
  virtual void DoUpdateScrollPosition();
  void UpdateScrollBars();
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int, int) override {}

 private:
  void BarAction(Qt::Orientation axis, int action);
  void SetBarPositions();

  bool FAutoScroll = true;
  bool FBorderSingle = true;
  TBoxPlacement FBoxPlacement = bpCenter;
  int FX = 0, FY = 0;
  int FVirtualWidth = 0, FVirtualHeight = 0;
  float FScale = 1.0f;
  int FHorzMax = 0, FVertMax = 0;
  bool FSettingBars = false;
};

}  // namespace orva
