#pragma once

class QMenu;

// A menu opened from the keyboard keeps its current item through the Leave
// a Wayland compositor sends as the popup maps. Under sway 1.7 (Debian 12,
// Qt 6.4's Wayland platform) the pointer's focus moves onto a new popup and
// off it again as it maps, and QMenu drops its current item at that Leave:
// the first arrow key after a menu opened from the keyboard then only
// brought the first item back, in silence. A Leave counts once the pointer
// has moved over the menu. To be installed only where the platform is
// Wayland (popupsMayGetMappingLeave); docs/workarounds.md.
void keepKeyboardItemThroughMappingLeave(QMenu *menu);

// Whether the display platform is one whose compositor may send that Leave.
bool popupsMayGetMappingLeave();
