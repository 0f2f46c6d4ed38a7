#include "windows/keyboardaccess.h"

#include "windows/announcer.h"
#include "windows/workarounds/menubarmode.h"
#include "windows/workarounds/menuwords.h"
#include "windows/workarounds/popupleave.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool translateMenuKey(QWidget *menu, QKeyEvent *event);
    QAction *menuBarItemForAltKey(const QKeyEvent *event) const;
    void openMenu(QAction *item);

    QMainWindow *m_window;
    Announcer *m_announcer;
};

void KeyboardAccess::addButtonKey(QToolButton *button, int key)
{
    const QKeySequence sequence(key);
    const QString hint = QStringLiteral("Клавиша %1").arg(sequence.toString(QKeySequence::NativeText));
    button->setToolTip(hint);
    button->setAccessibleDescription(hint);
    // A shortcut is live only while its parent widget is enabled: the key of
    // a disabled button does nothing and passes on like any other F key.
    // Also from the finger window; Qt holds it back behind a modal dialog.
    auto *shortcut = new QShortcut(sequence, button);
    shortcut->setObjectName(button->objectName() + QStringLiteral("Key"));
    shortcut->setContext(Qt::ApplicationShortcut);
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
        auto *popup = qobject_cast<QMenu *>(menu);
        if (popup && popupsMayGetMappingLeave())
            keepKeyboardItemThroughMappingLeave(popup);
    }
    sayMenusAsTheyOpen(bar, m_announcer);
    // Alt with a letter arrives at whichever control of the window has the
    // focus; the dialogs the window owns keep their own letters.
    for (QWidget *control : m_window->findChildren<QWidget *>()) {
        if (control->window() == m_window && control->focusPolicy() != Qt::NoFocus
            && control != bar && !bar->isAncestorOf(control))
            control->installEventFilter(this);
    }
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), m_window);
    f10->setObjectName(QStringLiteral("MenuBarKey"));
    f10->setContext(Qt::ApplicationShortcut);
    connect(f10, &QShortcut::activated, this, [this, bar] {
        for (QAction *item : shownActions(bar)) {
            if (item->isEnabled())
                return openMenu(item);
        }
    });
    giveAltAloneMeaning(bar);
}

bool KeyboardAccess::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    auto *widget = static_cast<QWidget *>(watched);
    if (qobject_cast<QMenu *>(widget) || qobject_cast<QMenuBar *>(widget))
        return type == QEvent::KeyPress && translateMenuKey(widget, key);
    QAction *item = menuBarItemForAltKey(key);
    if (!item)
        return false;
    // As typed, an open menu's letter is Qt's own; a key press of one comes
    // here only when handed on from the finger window.
    if (type == QEvent::ShortcutOverride && item->isEnabled()
        && matchesAsTyped(shownActions(m_window->menuBar()), key))
        return false;
    // Taking the override keeps the key from the shortcuts and brings it
    // here as a key press; a disabled menu swallows it, typing nothing, and
    // says why: only a running speed test locks the menus.
    if (type == QEvent::ShortcutOverride)
        key->accept();
    else if (item->isEnabled())
        openMenu(item);
    else
        m_announcer->announce(QStringLiteral("Меню недоступно до конца замера"));
    return true;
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

// The bar's item of Alt with a menu's letter, under either layout.
QAction *KeyboardAccess::menuBarItemForAltKey(const QKeyEvent *event) const
{
    if (event->modifiers() != Qt::AltModifier || event->text().isEmpty())
        return nullptr;
    return actionForKey(shownActions(m_window->menuBar()), accessKey(event));
}

// Opened in the menu bar's keyboard mode, where the arrows go round the
// whole bar and the focus comes back when a command is chosen.
void KeyboardAccess::openMenu(QAction *item)
{
    QMenu *menu = item->menu();
    if (!menu) {
        item->trigger();
        return;
    }
    QMenuBar *bar = m_window->menuBar();
    enterKeyboardMode(bar, item);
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
