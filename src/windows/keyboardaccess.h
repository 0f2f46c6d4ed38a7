#pragma once

// The main window from the keyboard alone, with either keyboard layout.
//
// The five buttons never take the focus, so each gets a function key that
// runs it while the typing area keeps the focus; a button's key works only
// while the button is enabled, and running it speaks its caption. The menus
// get access letters, chosen here and unique within each menu; as the
// captions are Russian, a letter is also found by the key it sits on when the
// Latin layout is active. Alt alone and F10 reach the menu bar.

#include <QList>
#include <QStringList>

class Announcer;
class QKeyEvent;
class QMainWindow;
class QToolButton;

struct ButtonKey {
    QToolButton *button;
    int key;  // a Qt::Key
};

void installKeyboardAccess(QMainWindow *window, const QList<ButtonKey> &buttonKeys,
                           Announcer *announcer);

// The captions of one menu, each with '&' before its access letter. A digit
// comes first, then the first letter of a word, then any letter; two letters
// on the same key of the keyboard count as one.
QStringList withAccessLetters(const QStringList &captions);

// The key a character is typed with, named by what that key types under the
// US layout: 'э' and '\'' give '\'', 'С' and 'c' give 'c'. Other characters
// stand for themselves, in lower case.
QChar accessKey(QChar c);

// The key pressed, named as accessKey() names it: by its keycode where the
// platform reports one (xkb keycodes, X11 and Wayland), else by its text.
QChar accessKey(const QKeyEvent *event);
