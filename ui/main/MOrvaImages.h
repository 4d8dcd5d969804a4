#pragma once
// The main window's designed image lists, drawn once at start: the menu-area tiles (default,
// hover and grey looks), the bottom-bar buttons, the run-mode buttons, the side-panel badges, the
// tray pictures and the 16-pixel action icons. One table maps each design image to its picture.

#include <QPixmap>
#include <QString>

#include "ui/core/TImageList.h"

namespace orva {

class TOrvaImages {
 public:
  TOrvaImages();

  TImageList Default78x90{QSize(78, 90)}, Default72x90{QSize(72, 90)};
  TImageList Hover78x90{QSize(78, 90)}, Hover72x90{QSize(72, 90)};
  TImageList Gray78x90{QSize(78, 90)}, Gray72x90{QSize(72, 90)};
  TImageList BtBlue{QSize(72, 58)}, BtRed{QSize(72, 58)}, BtGray{QSize(72, 58)};
  TImageList RunModeImages{QSize(104, 34)};
  TImageList ThirdPartyIcons{QSize(96, 40)};
  TImageList DefaultIcons{QSize(16, 16)}, HotIcons{QSize(16, 16)}, DisabledIcons{QSize(16, 16)};
  TImageList TrayImages{QSize(24, 24)}, PinupImages{QSize(24, 24)};

  // The picture of one image of a list at the list's size.
  static QPixmap Picture(const TImageList& list, int index) { return list.Pixmap(index); }
  // The 16-pixel icon of an action by its design name; a null icon when the table has none.
  static QIcon ActionIcon(const char* actionName);
  // A breeze icon compiled into the program, by its icon name.
  static QIcon BreezeIcon(const QString& name);
};

}  // namespace orva
