#pragma once
// A designed image list: pictures of one size looked up by index. Menus take its size for their
// image column and draw its pictures in the normal, hot or disabled look.

#include <QIcon>
#include <QSize>
#include <vector>

namespace orva {

class TImageList {
 public:
  explicit TImageList(QSize size = QSize(16, 16)) : FSize(size) {}
  QSize Size() const { return FSize; }
  int Width() const { return FSize.width(); }
  int Height() const { return FSize.height(); }
  int Count() const { return static_cast<int>(FIcons.size()); }
  // Puts Icon at Index, growing the list with empty entries.
  void Set(int index, const QIcon& icon);
  int Add(const QIcon& icon);
  // The icon at Index; a null icon outside the list.
  QIcon Icon(int index) const;
  QPixmap Pixmap(int index, QIcon::Mode mode = QIcon::Normal) const;

 private:
  QSize FSize;
  std::vector<QIcon> FIcons;
};

}  // namespace orva
