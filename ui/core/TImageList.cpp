/*
 * Keeps icons in a vector by index and renders them at the list's one size.
 */
#include "ui/core/TImageList.h"

namespace orva {

void TImageList::Set(int index, const QIcon& icon) {
  if (index < 0) return;
  // Set(5) on a list of two leaves entries 2 to 4 as null icons, for which Pixmap returns a null
  // pixmap.
  if (index >= Count()) FIcons.resize(static_cast<size_t>(index) + 1);
  FIcons[static_cast<size_t>(index)] = icon;
}

int TImageList::Add(const QIcon& icon) {
  FIcons.push_back(icon);
  return Count() - 1;
}

QIcon TImageList::Icon(int index) const {
  if (index < 0 || index >= Count()) return {};
  return FIcons[static_cast<size_t>(index)];
}

QPixmap TImageList::Pixmap(int index, QIcon::Mode mode) const {
  const QIcon icon = Icon(index);
  return icon.isNull() ? QPixmap() : icon.pixmap(FSize, mode);
}

}  // namespace orva
