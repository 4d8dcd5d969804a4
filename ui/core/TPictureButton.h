#pragma once
// A picture used as a button: it shows its normal picture, switches to the hover picture while
// the mouse is over it, and reports clicks and double-clicks. Accessibility sees a push button named
// by its accessible name (the caption the picture shows) that can be pressed.

#include <QLabel>
#include <QPixmap>

namespace orva {

class TPictureButton : public QLabel {
  Q_OBJECT
 public:
  TPictureButton(const QPixmap& normal, const QPixmap& hover, QWidget* parent = nullptr);
  bool IsHovered() const { return FHovered; }
  // Replaces both pictures (a window's looks change with its mode); the shown one follows.
  void SetPictures(const QPixmap& normal, const QPixmap& hover);
  const QPixmap& NormalPicture() const { return FNormal; }
  // What a click does, for accessibility's press action.
  void Press();
  // The caption accessibility names the button by: its accessible name, else its tool tip, else
  // the text of a picture MakePicture drew, else its design name without "Btn"/"Img".
  QString Caption() const;
  // Names pictures drawn elsewhere from a text (MakePicture does it for its own).
  static void RememberPictureCaption(const QPixmap& picture, const QString& text);

  // A simple button picture: Text centred on a rounded plate of the given colour.
  static QPixmap MakePicture(const QString& text, const QColor& plate, const QSize& size = QSize(96, 32));

 signals:
  void clicked();
  void doubleClicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void SetHovered(bool hovered);

  QPixmap FNormal, FHover;
  bool FHovered = false;
};

}  // namespace orva
