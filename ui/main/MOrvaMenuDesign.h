#pragma once
// The designed actions and menus of the main window, as data: every action with its design name,
// caption, shortcut and help context, and every popup menu and the main menu as a list of
// entries. The window builds its QActions and QMenus from these tables. Widget-free.

#include <span>
#include <string_view>

namespace orva {

struct TActionDef {
  const char* Name;
  const char* Caption;
  const char* Shortcut = "";  // portable text ("Ctrl+O"); empty for none
  int HelpContext = 0;
  const char* Hint = "";
  bool Checkable = false;
  bool Checked = false;
  // Shown beside the row although the shortcut belongs to another action.
  const char* ShortcutText = "";
};

// A menu: entries are action names, "-" (a separator), "-Name" (a named separator),
// ">Caption|Name" (a submenu that starts here; Name is its entry's design name) and "<" (its end).
struct TMenuDef {
  const char* Name;
  std::span<const char* const> Entries;
};

std::span<const TActionDef> OrvaActionDefs();
// The popup menus, then "MainMenu1".
std::span<const TMenuDef> OrvaMenuDefs();

// The six aligner actions and the design names of their menu items.
struct TMenuItemAlias {
  const char* MenuItem;
  const char* Action;
};
std::span<const TMenuItemAlias> OrvaMenuItemAliases();

// The drop-downs of the frame, in their designed order, with the menu each is filled from (a
// popup, or a submenu of the main menu).
std::span<const char* const> OrvaDropDownSources();

// The accessible names of the window's picture buttons (the captions their pictures show), by the
// buttons' design names: the twelve tiles, the bottom bar and the side panel.
struct TPictureButtonCaption {
  const char* Name;
  const char* Caption;
};
std::span<const TPictureButtonCaption> OrvaPictureButtonCaptions();

}  // namespace orva
