#pragma once

class Announcer;
class QMenuBar;

// The window says "меню <title>" as a menu of the bar opens and "подменю
// <title>" as a submenu does, and the title again when Left or Escape closes
// a submenu and leaves its item current in the menu above.
//
// Qt 6.4 and 6.8 give an item that opens a menu no accessible role of its
// own: it goes out on the accessibility bus as a plain menu item, the menu as
// a nameless popup whose showing Orca ignores, no state says that the item
// opens a menu, and the item a closed submenu leaves current sends no focus
// event. So Orca says only an item's name. Written up in docs/accessibility.md
// ("Menus by ear") and docs/workarounds.md. Runs only while Qt reports the
// bar's items that open a menu as plain menu items (menusGoOutAsPlainItems).
void sayMenusAsTheyOpen(QMenuBar *bar, Announcer *announcer);

// Whether Qt reports every item of the bar that opens a menu as a plain menu
// item, telling a screen reader nothing of the menu behind it.
bool menusGoOutAsPlainItems(const QMenuBar *bar);
