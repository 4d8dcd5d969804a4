#pragma once
// The colours and display switches that a self-drawn menu bar shares with its drop-downs, so
// that recolouring the bar recolours them; a sub-menu keeps a copy of its own.

#include <QColor>
#include <QFont>

namespace orva {

class TZk5MenuSettings {
 public:
  TZk5MenuSettings();

  QColor ActiveItemBgColor() const { return FActiveItemBgColor; }
  QColor ActiveItemFontColor() const { return FActiveItemFontColor; }
  QColor ActiveHeaderBgColor() const { return FActiveHeaderBgColor; }
  QColor ActiveHeaderFontColor() const { return FActiveHeaderFontColor; }
  QColor HeaderBorderColor() const { return FHeaderBorderColor; }
  int HeaderBorderWidth() const { return FHeaderBorderWidth; }
  QColor ItemBgColor() const { return FItemBgColor; }
  QColor DividerColor() const { return FDividerColor; }
  QColor ItemFontColor() const { return FItemFontColor; }
  bool ShowShortcuts() const { return FShowShortcuts; }
  QColor HeaderBgColor() const { return FHeaderBgColor; }
  QColor HeaderFontColor() const { return FHeaderFontColor; }

  // Setters only store; the menus repaint through their own properties. The border colour and
  // ShowShortcuts have none: they keep their defaults for the life of the object.
  void SetActiveItemBgColor(const QColor& c) { FActiveItemBgColor = c; }
  void SetActiveItemFontColor(const QColor& c) { FActiveItemFontColor = c; }
  void SetActiveHeaderBgColor(const QColor& c) { FActiveHeaderBgColor = c; }
  void SetActiveHeaderFontColor(const QColor& c) { FActiveHeaderFontColor = c; }
  void SetHeaderBorderWidth(int w) { FHeaderBorderWidth = w; }
  void SetItemBgColor(const QColor& c) { FItemBgColor = c; }
  void SetDividerColor(const QColor& c) { FDividerColor = c; }
  void SetItemFontColor(const QColor& c) { FItemFontColor = c; }
  void SetHeaderBgColor(const QColor& c) { FHeaderBgColor = c; }
  void SetHeaderFontColor(const QColor& c) { FHeaderFontColor = c; }

  // Copies the colours; the border colour and width and ShowShortcuts stay the target's own.
  void Assign(const TZk5MenuSettings& source);

 protected:
  QColor FActiveItemBgColor, FActiveItemFontColor, FActiveHeaderBgColor, FActiveHeaderFontColor;
  QColor FHeaderBorderColor;
  int FHeaderBorderWidth = 0;
  QColor FItemBgColor, FDividerColor, FItemFontColor;
  bool FShowShortcuts = true;
  QColor FHeaderBgColor, FHeaderFontColor;
};

// The row height of the self-drawn menus (the bar's height and a drop-down's plain row) for a font.
int Zk5DefaultRowHeight(const QFont& font);

}  // namespace orva
