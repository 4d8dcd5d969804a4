#pragma once
// How explorer windows announce that they opened or closed, so that the main window can keep its
// tray of open windows. The main window installs a handler; before that (and after it is
// removed) the announcements do nothing. Main thread only.

#include <functional>

namespace orva {

// A window as the windows see it (a QWidget*); opaque below them.
using TFormHandle = void*;

struct TOrvaTrayItem {
  bool Add = false;  // true: the window opened; false: it closed
  TFormHandle Form = nullptr;
};

using TTrayHandler = std::function<void(const TOrvaTrayItem& item)>;

// Installs the main window's handler (an empty one removes it); returns the previous handler.
TTrayHandler SetTrayHandler(TTrayHandler handler);
bool HasTrayHandler();

void AddWindowToTray(TFormHandle form);
void RemoveWindowFromTray(TFormHandle form);

}  // namespace orva
