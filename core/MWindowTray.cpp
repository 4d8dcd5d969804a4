#include "core/MWindowTray.h"

#include <utility>

namespace orva {
namespace {

TTrayHandler& Handler() {
  static TTrayHandler handler;
  return handler;
}

void Announce(bool add, TFormHandle form) {
  // A copy, so that a handler that removes itself while running stays alive until it returns.
  TTrayHandler handler = Handler();
  if (!handler) return;
  handler(TOrvaTrayItem{add, form});
}

}  // namespace

TTrayHandler SetTrayHandler(TTrayHandler handler) { return std::exchange(Handler(), std::move(handler)); }

bool HasTrayHandler() { return static_cast<bool>(Handler()); }

void AddWindowToTray(TFormHandle form) { Announce(true, form); }

void RemoveWindowFromTray(TFormHandle form) { Announce(false, form); }

}  // namespace orva
