#pragma once

class QAction;
class QMenuBar;

// Qt's menu bar keeps the keyboard, its arrows going round the whole bar and
// the focus coming back when a command is chosen, only in its keyboard mode,
// which Alt alone or a menu's letter under the layout of the captions puts it
// in; no public call of Qt 6.4 or 6.8 does. A menu closed with Escape puts
// the bar in that mode too: the one way in that Qt leaves open to others.
// So this opens the item's menu without a word said, closes it with Escape
// and leaves the item active, for the caller to open it for good. Runs only
// while the bar is not in that mode yet (it holds the focus once it is).
// Written up in docs/workarounds.md.
void enterKeyboardMode(QMenuBar *bar, QAction *item);

// Alt alone reaches the menu bar under every style. Qt's own styles (Fusion,
// Windows) give Alt alone that meaning, but a desktop's style need not
// (SH_MenuBar_AltKeyNavigation 0, as QCommonStyle has it); the bar gets a
// style that asks for it only where its style does not.
void giveAltAloneMeaning(QMenuBar *bar);
