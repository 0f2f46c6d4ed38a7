#include "windows/keyboardaccess.h"

#include "windows/announcer.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QSet>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace {

// What the keys that carry letters and digits type under the US and the
// Russian layout, by xkb keycode (the evdev code plus 8).
struct KeyCap {
    quint32 keycode;
    char16_t latin;
    char16_t cyrillic;
};

constexpr KeyCap kKeyCaps[] = {
    {10, u'1', u'1'}, {11, u'2', u'2'}, {12, u'3', u'3'}, {13, u'4', u'4'}, {14, u'5', u'5'},
    {15, u'6', u'6'}, {16, u'7', u'7'}, {17, u'8', u'8'}, {18, u'9', u'9'}, {19, u'0', u'0'},
    {24, u'q', u'й'}, {25, u'w', u'ц'}, {26, u'e', u'у'}, {27, u'r', u'к'}, {28, u't', u'е'},
    {29, u'y', u'н'}, {30, u'u', u'г'}, {31, u'i', u'ш'}, {32, u'o', u'щ'}, {33, u'p', u'з'},
    {34, u'[', u'х'}, {35, u']', u'ъ'}, {38, u'a', u'ф'}, {39, u's', u'ы'}, {40, u'd', u'в'},
    {41, u'f', u'а'}, {42, u'g', u'п'}, {43, u'h', u'р'}, {44, u'j', u'о'}, {45, u'k', u'л'},
    {46, u'l', u'д'}, {47, u';', u'ж'}, {48, u'\'', u'э'}, {49, u'`', u'ё'}, {52, u'z', u'я'},
    {53, u'x', u'ч'}, {54, u'c', u'с'}, {55, u'v', u'м'}, {56, u'b', u'и'}, {57, u'n', u'т'},
    {58, u'm', u'ь'}, {59, u',', u'б'}, {60, u'.', u'ю'},
};

// The character after the single '&' of a caption, or none.
QChar accessLetter(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        if (caption.at(i + 1) != u'&')
            return caption.at(i + 1);
        ++i;
    }
    return {};
}

QString withoutAccessMark(const QString &caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && ++i == caption.size())
            break;
        text += caption.at(i);
    }
    return text;
}

// Where the access letter goes: a number tells "Этап 1" from "Этап 2" where
// their first letters cannot.
qsizetype accessPosition(const QString &caption, const QList<QChar> &taken)
{
    QList<qsizetype> order;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i).isDigit())
            order << i;
    }
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i).isLetter() && (i == 0 || !caption.at(i - 1).isLetterOrNumber()))
            order << i;
    }
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i).isLetter())
            order << i;
    }
    for (qsizetype i : order) {
        if (!taken.contains(accessKey(caption.at(i))))
            return i;
    }
    return -1;
}

QList<QAction *> shownActions(const QWidget *menu)
{
    QList<QAction *> actions;
    for (QAction *action : menu->actions()) {
        if (action->isVisible() && !action->isSeparator())
            actions << action;
    }
    return actions;
}

QAction *actionForKey(const QList<QAction *> &actions, QChar key)
{
    for (QAction *action : actions) {
        const QChar letter = accessLetter(action->text());
        if (!letter.isNull() && accessKey(letter) == key)
            return action;
    }
    return nullptr;
}

// Qt finds an access letter by the text a key types.
bool matchesAsTyped(const QList<QAction *> &actions, const QKeyEvent *event)
{
    if (event->text().size() != 1)
        return false;
    const QChar typed = event->text().at(0).toUpper();
    for (QAction *action : actions) {
        if (accessLetter(action->text()).toUpper() == typed)
            return true;
    }
    return false;
}

void assignAccessLetters(QWidget *menu)
{
    const QList<QAction *> actions = shownActions(menu);
    QStringList captions;
    for (QAction *action : actions)
        captions << action->text();
    const QStringList lettered = withAccessLetters(captions);
    for (qsizetype i = 0; i < actions.size(); ++i) {
        actions.at(i)->setText(lettered.at(i));
        if (QMenu *submenu = actions.at(i)->menu())
            assignAccessLetters(submenu);
    }
}

QList<QWidget *> menusOf(QWidget *menu)
{
    QList<QWidget *> menus{menu};
    for (QAction *action : menu->actions()) {
        if (QMenu *submenu = action->menu())
            menus << menusOf(submenu);
    }
    return menus;
}

// For a style that leaves Alt alone without meaning, the menu bar gives it one.
class AltKeyStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

class KeyboardAccess : public QObject
{
public:
    KeyboardAccess(QMainWindow *window, Announcer *announcer)
        : QObject(window), m_window(window), m_announcer(announcer)
    {
        setObjectName(QStringLiteral("KeyboardAccess"));
    }

    void addButtonKey(QToolButton *button, int key);
    void watch();
    void sayWhenOpened(QMenu *menu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sayWhenLeft(QMenu *submenu);
    bool keepsKeyboardItem(QObject *menu, QEvent::Type type);
    bool translateMenuKey(QWidget *menu, QKeyEvent *event);
    QAction *menuBarItemForAltKey(const QKeyEvent *event) const;
    void openMenu(QAction *item);

    QMainWindow *m_window;
    Announcer *m_announcer;
    QSet<const QObject *> m_pointerUsed;  // open menus the pointer has moved over
};

// Qt's accessibility bridge has no role "menu": an item that opens a menu
// goes out as a plain menu item and the menu as a nameless popup, so a screen
// reader says neither that a menu nor that a submenu has opened.
void KeyboardAccess::sayWhenOpened(QMenu *menu)
{
    const bool submenu = qobject_cast<QMenu *>(menu->parentWidget());
    connect(menu, &QMenu::aboutToShow, this, [this, menu, submenu] {
        const QString title = withoutAccessMark(menu->title());
        m_announcer->announce(submenu ? QStringLiteral("подменю %1").arg(title)
                                      : QStringLiteral("меню %1").arg(title));
    });
    if (submenu)
        sayWhenLeft(menu);
}

// Left or Escape closes a submenu and leaves its item current in the menu
// above; that item sends no focus event, so the screen reader would stay on
// the closed submenu's item. Looked at once the closing is over: a command
// chosen closes the menu above too, and a pointer moved on makes another
// item current.
void KeyboardAccess::sayWhenLeft(QMenu *submenu)
{
    connect(submenu, &QMenu::aboutToHide, this, [this, submenu] {
        QTimer::singleShot(0, this, [this, submenu] {
            const auto *above = qobject_cast<QMenu *>(submenu->parentWidget());
            if (above && above->isVisible() && above->activeAction() == submenu->menuAction())
                m_announcer->announce(withoutAccessMark(submenu->title()));
        });
    });
}

void KeyboardAccess::addButtonKey(QToolButton *button, int key)
{
    const QKeySequence sequence(key);
    const QString hint = QStringLiteral("Клавиша %1").arg(sequence.toString(QKeySequence::NativeText));
    button->setToolTip(hint);
    button->setAccessibleDescription(hint);
    // A shortcut is live only while its parent widget is enabled: the key of
    // a disabled button does nothing and passes on like any other F key.
    auto *shortcut = new QShortcut(sequence, button);
    shortcut->setObjectName(button->objectName() + QStringLiteral("Key"));
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, button, [button, announcer = m_announcer] {
        button->click();
        announcer->announce(button->text());
    });
}

void KeyboardAccess::watch()
{
    QMenuBar *bar = m_window->menuBar();
    for (QWidget *menu : menusOf(bar)) {
        menu->installEventFilter(this);
        if (auto *popup = qobject_cast<QMenu *>(menu))
            sayWhenOpened(popup);
    }
    // Alt with a letter arrives at whichever control of the window has the
    // focus; the dialogs the window owns keep their own letters.
    for (QWidget *control : m_window->findChildren<QWidget *>()) {
        if (control->window() == m_window && control->focusPolicy() != Qt::NoFocus
            && control != bar && !bar->isAncestorOf(control))
            control->installEventFilter(this);
    }
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), m_window);
    f10->setObjectName(QStringLiteral("MenuBarKey"));
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, [this, bar] {
        for (QAction *item : shownActions(bar)) {
            if (item->isEnabled())
                return openMenu(item);
        }
    });
    if (!bar->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar)) {
        auto *style = new AltKeyStyle;
        style->setParent(m_window);
        bar->setStyle(style);
    }
}

bool KeyboardAccess::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::MouseMove || type == QEvent::Leave)
        return qobject_cast<QMenu *>(watched) && keepsKeyboardItem(watched, type);
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    auto *widget = static_cast<QWidget *>(watched);
    if (qobject_cast<QMenu *>(widget) || qobject_cast<QMenuBar *>(widget))
        return type == QEvent::KeyPress && translateMenuKey(widget, key);
    QAction *item = menuBarItemForAltKey(key);
    if (!item)
        return false;
    // Taking the override keeps the key from the shortcuts and brings it
    // here as a key press; a disabled menu swallows it, typing nothing.
    if (type == QEvent::ShortcutOverride)
        key->accept();
    else if (item->isEnabled())
        openMenu(item);
    return true;
}

// A Wayland compositor moves the pointer's focus onto a popup and off it
// again as the popup maps, and QMenu drops its current item at that Leave:
// the first arrow key after a menu opened from the keyboard then only
// brought the first item back, in silence. A Leave counts once the pointer
// has moved over the menu.
bool KeyboardAccess::keepsKeyboardItem(QObject *menu, QEvent::Type type)
{
    if (type == QEvent::Show)
        m_pointerUsed.remove(menu);
    else if (type == QEvent::MouseMove)
        m_pointerUsed.insert(menu);
    return type == QEvent::Leave && !m_pointerUsed.contains(menu);
}

// The key's letter under the other layout, handed to the menu as if typed.
bool KeyboardAccess::translateMenuKey(QWidget *menu, QKeyEvent *event)
{
    const QList<QAction *> actions = shownActions(menu);
    if (event->text().isEmpty() || matchesAsTyped(actions, event))
        return false;
    QAction *action = actionForKey(actions, accessKey(event));
    if (!action)
        return false;
    const QChar letter = accessLetter(action->text());
    QKeyEvent typed(event->type(), letter.toUpper().unicode(), event->modifiers(),
                    event->nativeScanCode(), event->nativeVirtualKey(), event->nativeModifiers(),
                    QString(letter), event->isAutoRepeat(), quint16(event->count()));
    QCoreApplication::sendEvent(menu, &typed);
    return true;
}

// Alt with a menu's letter under the other layout; as typed, Qt's own
// shortcuts of the menu bar take it.
QAction *KeyboardAccess::menuBarItemForAltKey(const QKeyEvent *event) const
{
    if (event->modifiers() != Qt::AltModifier || event->text().isEmpty())
        return nullptr;
    const QList<QAction *> items = shownActions(m_window->menuBar());
    if (matchesAsTyped(items, event))
        return nullptr;
    return actionForKey(items, accessKey(event));
}

// Qt's menu bar keeps the keyboard, its arrows going round the whole bar and
// the focus coming back when a command is chosen, only in the mode that Alt
// alone or a menu's letter under the layout of the captions puts it in. A
// menu closed with Escape puts the bar in that mode too: the one way in that
// Qt leaves open to others.
void KeyboardAccess::openMenu(QAction *item)
{
    QMenu *menu = item->menu();
    if (!menu) {
        item->trigger();
        return;
    }
    QMenuBar *bar = m_window->menuBar();
    if (!bar->hasFocus()) {
        const QSignalBlocker once(menu);  // it opens for good below
        bar->setActiveAction(item);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &escape);
    }
    bar->setActiveAction(item);
    for (QAction *action : shownActions(menu)) {
        if (action->isEnabled()) {
            menu->setActiveAction(action);
            break;
        }
    }
}

} // namespace

QChar accessKey(QChar c)
{
    const QChar lower = c.toLower();
    for (const KeyCap &cap : kKeyCaps) {
        if (lower == cap.latin || lower == cap.cyrillic)
            return cap.latin;
    }
    return lower;
}

QChar accessKey(const QKeyEvent *event)
{
    for (const KeyCap &cap : kKeyCaps) {
        if (event->nativeScanCode() == cap.keycode)
            return cap.latin;
    }
    return event->text().isEmpty() ? QChar() : accessKey(event->text().at(0));
}

QStringList withAccessLetters(const QStringList &captions)
{
    QStringList lettered;
    QList<QChar> taken;
    for (const QString &caption : captions) {
        const qsizetype at = accessPosition(caption, taken);
        QString text;
        for (qsizetype i = 0; i < caption.size(); ++i) {
            if (i == at || caption.at(i) == u'&')
                text += u'&';
            text += caption.at(i);
        }
        if (at >= 0)
            taken << accessKey(caption.at(at));
        lettered << text;
    }
    return lettered;
}

void installKeyboardAccess(QMainWindow *window, const QList<ButtonKey> &buttonKeys,
                           Announcer *announcer)
{
    auto *access = new KeyboardAccess(window, announcer);
    for (const ButtonKey &entry : buttonKeys)
        access->addButtonKey(entry.button, entry.key);
    assignAccessLetters(window->menuBar());
    access->watch();
}
