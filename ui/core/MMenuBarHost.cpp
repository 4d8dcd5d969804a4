/*
 * Rebuilds a menu bar from a menu's top-level actions, skipping those without a submenu; the bar
 * shares the actions themselves.
 */
#include "ui/core/MMenuBarHost.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace orva {

void ShowMenuBar(QMainWindow* window, QMenu* menu) { ShowMenuBar(window->menuBar(), menu); }

void ShowMenuBar(QMenuBar* bar, QMenu* menu) {
  bar->clear();
  for (QAction* a : menu->actions())
    if (a->menu() != nullptr) bar->addAction(a);
}

}  // namespace orva
