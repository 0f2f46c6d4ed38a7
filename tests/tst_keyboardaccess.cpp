/*
 * Checks that the main window can be used without a pointer and by ear: the letters in the menus,
 * the keys that open them, the function keys of the buttons and the words given to a screen
 * reader. Around each test init and cleanup build and destroy the forms in a fresh temporary
 * directory, and most tests then call showWindow, which leaves the focus in the typing area. Keys
 * are mostly sent to no particular widget, so that they go where a user's keys would. The forms
 * are reached through global pointers, and the current directory and the accessibility factory
 * belong to the whole process, so a test has to put back what it changes there.
 */
#include "windows/About.h"
#include "windows/Print2.h"
#include "windows/announcer.h"
#include "course/catalog.h"
#include "platform/notefile.h"
#include "expectedtexts.h"
#include "windows/keyboardaccess.h"
#include "windows/print1.h"
#include "qtrytimeout.h"
#include "windows/workarounds/menuwords.h"
#include "windows/workarounds/popupleave.h"
#include "vergas_e.h"
#include "windowmode.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a key types under each layout, by its xkb keycode, for the keys the
// menus' letters are on.
struct Key {
    int keycode;
    // Both texts are in lower case, as typed without Shift. The text of the US layout also serves
    // as the name of the key.
    QString us;
    QString ru;
};

const QList<Key> &keys()
{
    // A row joins what one key types, not letters that sound alike: the key of the Latin p types
    // the Cyrillic з. The two letters of key 54 look the same but are different characters.
    static const QList<Key> table = {
        {10, "1", "1"}, {11, "2", "2"}, {12, "3", "3"}, {13, "4", "4"}, {14, "5", "5"},
        {15, "6", "6"}, {16, "7", "7"}, {17, "8", "8"}, {18, "9", "9"}, {19, "0", "0"},
        {48, "'", "э"}, {27, "r", "к"}, {31, "i", "ш"}, {33, "p", "з"}, {42, "g", "п"},
        {54, "c", "с"}, {29, "y", "н"}, {44, "j", "о"},
    };
    return table;
}

// The key a letter of a Russian caption is on.
const Key *keyFor(QChar letter)
{
    // Only the Russian column is searched, which also finds the digits, as they are the same in
    // both. The result is null for a letter off the table and for the null character that letterOf
    // gives when a caption has no letter.
    for (const Key &key : keys()) {
        if (key.ru == QString(letter.toLower()))
            return &key;
    }
    return nullptr;
}

// Takes the character after the first ampersand: "Этап 1&0" gives 0. The caption must not end with
// an ampersand, since the character after it is read without a check.
QChar letterOf(const QAction *action)
{
    const qsizetype at = action->text().indexOf(u'&');
    return at < 0 ? QChar() : action->text().at(at + 1);
}

// Compares captions without their ampersands, so callers need not know which letter an item was
// given. text() returns a copy, and removing from it leaves the item as it is. The first match
// wins, and null means there is none.
QAction *itemNamed(const QList<QAction *> &items, const QString &caption)
{
    for (QAction *item : items) {
        if (item->text().remove(u'&') == caption)
            return item;
    }
    return nullptr;
}

// Presses a key as the layout types it, to whatever has the keyboard: the
// open menu, else the focused control.
void press(const QString &typed, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt's codes for these keys equal the character in upper case: "p" gives Key_P, and "з" gives
    // the code of the Cyrillic capital. The text must not be empty, as its first character is
    // read.
    const auto code = Qt::Key(typed == "'" ? int(Qt::Key_Apostrophe) : int(typed.toUpper().at(0).unicode()));
    QTest::sendKeyEvent(QTest::Click, static_cast<QWidget *>(nullptr), code, typed, modifiers);
}

// Each modal window that opens is closed again and its object name noted.
struct ModalWatch {
    QStringList seen;
    QTimer timer;
    // The handler keeps a pointer to this object, so the object has to stay where it was made. The
    // timer is a member and stops when the watch goes out of scope.
    ModalWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // A dialog run with exec() holds up the test until it closes, but its own event loop
            // still serves this timer. Without the watch such a test would wait for ever.
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                seen << dialog->objectName();
                dialog->reject();
            }
        });
        timer.start(5);
    }
};

// A style under which Alt alone means nothing to a menu bar.
class NoAltStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    // Only the one hint is changed. All others come from the style this one wraps.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        return hint == SH_MenuBar_AltKeyNavigation ? 0 : QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// The items that open a menu, as a Qt would report them that gave such an
// item a role of its own.
bool g_menuItemsWithRole = false;

// Stands for a menu item that tells the screen reader of its menu through the role ButtonMenu. It
// has neither parent nor children, as only its role and text matter here. The text is read by
// casting the object to QAction without a check, so it may be made for actions only, as
// menuItemWithRole does.
class MenuButtonAccessible : public QAccessibleObject
{
public:
    using QAccessibleObject::QAccessibleObject;
    QAccessibleInterface *parent() const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text) const override { return static_cast<QAction *>(object())->text(); }
    QAccessible::Role role() const override { return QAccessible::ButtonMenu; }
    QAccessible::State state() const override { return {}; }
};

// Qt asks this factory for an object's accessible interface. Null means that it has none to offer,
// and Qt looks further. That is the answer for everything but actions with a menu, and for those
// too while the flag is off.
QAccessibleInterface *menuItemWithRole(const QString &, QObject *object)
{
    auto *action = qobject_cast<QAction *>(object);
    return g_menuItemsWithRole && action && action->menu() ? new MenuButtonAccessible(object) : nullptr;
}

} // namespace

class TestKeyboardAccess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void accessLetters_data();
    void accessLetters();
    void lettersInEveryMenu();
    void keyOfEvent_data();
    void keyOfEvent();
    void reachByKeyboard_data();
    void reachByKeyboard();
    void altAloneReachesMenuBar_data();
    void altAloneReachesMenuBar();
    void f10OpensFirstAvailableMenu();
    void pointerLeavingMenu_data();
    void pointerLeavingMenu();
    void openingSaysMenuOrSubmenu();
    void menuWordsOnlyWithoutMenuRoles();
    void lockedMenusDuringTest_data();
    void lockedMenusDuringTest();
    void keysNamedOnButtons();
    void buttonKeys_data();
    void buttonKeys();
    void spokenText_data();
    void spokenText();
    void announcements_data();
    void announcements();

private:
    // These helpers are kept out of the slots, because Qt Test would run each private slot as a
    // test.
    void showWindow();
    void reachMode(const QString &mode);
    QList<QWidget *> menus() const;

    std::unique_ptr<QTemporaryDir> m_workDir;
    QString m_oldDir;
};

void TestKeyboardAccess::init()
{
    // The note file is named without a path, so the current directory decides where it lands. The
    // change of directory comes before the forms are created, and nothing a test writes reaches
    // the directory the tests were started in.
    m_workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_workDir->isValid());
    m_oldDir = QDir::currentPath();
    QDir::setCurrent(m_workDir->path());
    createForms();
}

void TestKeyboardAccess::cleanup()
{
    // The order is the reverse of init: the forms go first, then the old directory is current
    // again, and only then is the temporary one removed. Some systems refuse to remove a directory
    // that is still current.
    destroyForms();
    QDir::setCurrent(m_oldDir);
    m_workDir.reset();
}

void TestKeyboardAccess::showWindow()
{
    Form1->show();
    Form1->activateWindow();
    // A check that fails in this helper returns from the helper only. The calling test runs on,
    // with the failure recorded.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // How to begin follows the first activation; what the keys say comes after it.
    QTRY_COMPARE(Form1->Announcer1->text(), expectedText("spoken.welcome"));
    Form1->Memo1->setFocus();
}

void TestKeyboardAccess::accessLetters_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("lettered");
    // All captions of one menu are lettered together. "Этап 1" gets the digit 1, so "Этап 10"
    // finds that key taken and is lettered on its 0.
    QStringList stages{"Клавиатура"}, stagesLettered{"&Клавиатура"};
    for (int stage = 1; stage <= 9; ++stage) {
        stages << QStringLiteral("Этап %1").arg(stage);
        stagesLettered << QStringLiteral("Этап &%1").arg(stage);
    }
    QTest::newRow("numbers first, then their next digit")
        << (stages << "Этап 10") << (stagesLettered << "Этап 1&0");
    QTest::newRow("first letters") << QStringList{"Новая", "Открыть", "Сохранить"}
                                   << QStringList{"&Новая", "&Открыть", "&Сохранить"};
    // "Сохранить" has no second word and falls back to its next letter, о. "Сон ума" finds С taken
    // too, but takes the first letter of its second word before any letter inside the first.
    QTest::newRow("first letter taken: the next word, then any letter")
        << QStringList{"Справка", "Сохранить", "Сон ума"}
        << QStringList{"&Справка", "С&охранить", "Сон &ума"};
    // The Latin C of "Copy" is on the key of the Cyrillic С, which the first caption has taken, so
    // "Copy" moves on to its o. "Эхо" takes the key that types an apostrophe under the US layout,
    // and the quoted word is lettered on its q.
    QTest::newRow("Cyrillic and Latin letters on one key clash")
        << QStringList{"Сохранить", "Copy", "Эхо", "'quoted'"}
        << QStringList{"&Сохранить", "C&opy", "&Эхо", "'&quoted'"};
    // Qt reads a single ampersand as the mark of a letter, so one that belongs to the caption is
    // doubled to be shown.
    QTest::newRow("an ampersand stays one") << QStringList{"A & B"} << QStringList{"&A && B"};
    // The second "1" finds its only key taken, and the dots offer no letter at all. Both captions
    // come back unchanged.
    QTest::newRow("nothing left: no letter") << QStringList{"1", "1", "..."}
                                             << QStringList{"&1", "1", "..."};
}

void TestKeyboardAccess::accessLetters()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, lettered);
    QCOMPARE(withAccessLetters(captions), lettered);
}

// In every menu each item has one letter, on a key of its own under either
// layout, and the caption reads as before.
void TestKeyboardAccess::lettersInEveryMenu()
{
    // The bar itself, four menus under it and ten submenus for the stages. The bar's font item
    // opens a dialog and so adds no menu.
    QCOMPARE(menus().size(), 1 + 4 + 10);
    for (QWidget *menu : menus()) {
        // Starts empty for each menu, since a letter has to be unique only among the items shown
        // together.
        QStringList keysUsed;
        for (QAction *item : menu->actions()) {
            const QString caption = item->text().remove(u'&');
            QCOMPARE(item->text().count(u'&'), 1);
            const Key *key = keyFor(letterOf(item));
            QVERIFY2(key, qPrintable(item->text()));
            // The name of the key is compared and not the letter, so two different letters that
            // share a key are caught as well.
            QVERIFY2(!keysUsed.contains(key->us), qPrintable(item->text()));
            keysUsed << key->us;
            QVERIFY2(item->shortcut().isEmpty(), qPrintable(caption));
        }
    }
}

// The menu bar and the menus its items open, and theirs.
QList<QWidget *> TestKeyboardAccess::menus() const
{
    // The list grows while it is walked: each menu found is appended and later searched in its
    // turn. The loop goes by index and reads the size anew each time, since appending may move the
    // elements and make iterators invalid.
    QList<QWidget *> found{Form1->menuBar()};
    for (qsizetype i = 0; i < found.size(); ++i) {
        for (QAction *action : found.at(i)->actions()) {
            if (action->menu())
                found << action->menu();
        }
    }
    return found;
}

void TestKeyboardAccess::keyOfEvent_data()
{
    QTest::addColumn<int>("keycode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::newRow("US layout") << 48 << "'" << "'";
    QTest::newRow("Russian layout") << 48 << "э" << "'";
    // Key 29 types z under this layout, but it is the key that types y under the US one, and that
    // is the name expected.
    QTest::newRow("German layout: the keycode decides") << 29 << "z" << "y";
    // Without a keycode the text is looked up instead. The capital Н is found as well, on the key
    // named y.
    QTest::newRow("no keycode: the text decides") << 0 << "Н" << "y";
    QTest::newRow("a digit") << 12 << "3" << "3";
    QTest::newRow("a key off the table") << 87 << "1" << "1";
}

void TestKeyboardAccess::keyOfEvent()
{
    QFETCH(int, keycode);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    // The keycode goes in as the native scan code. Qt's own key is left at 0, so the answer can
    // come only from the keycode or the text.
    const QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, quint32(keycode), 0, 0, typed);
    QCOMPARE(QString(accessKey(&event)), key);
}

void TestKeyboardAccess::reachByKeyboard_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QStringList>("path");
    // Tells the test what to look for at the end: the status text of an exercise, which begins
    // with "Step", one of the test or note marks, or the object name of a window or dialog.
    QTest::addColumn<QString>("reached");
    const QStringList menus = expectedLines(QStringLiteral("main_window.menus"));
    const QString &stages = menus[0], &font = menus[1], &tests = menus[2], &note = menus[3], &help = menus[4];
    const QStringList testItems = expectedLines(QStringLiteral("main_window.test_items"));
    const QStringList noteItems = expectedLines(QStringLiteral("main_window.note_items"));
    const QString keyboard = expectedText(QStringLiteral("main_window.keyboard_item"));
    const QString about = expectedText(QStringLiteral("main_window.help_items.0"));
    for (bool russian : {false, true}) {
        const char *layout = russian ? "ru" : "us";
        // The rows follow the catalogue, so an exercise added to it is tested under both layouts
        // without a change here.
        for (const TStage &stage : ExerciseCatalog()) {
            for (const TExercise &entry : stage.exercises) {
                QTest::addRow("%s: %s", layout, qPrintable(entry.menuItem))
                    << russian << QStringList{stages, stage.caption(), entry.caption()}
                    << entry.statusText();
            }
        }
        QTest::addRow("%s: 1 minute", layout) << russian << QStringList{tests, testItems[0]} << "test 1";
        QTest::addRow("%s: 5 minutes", layout) << russian << QStringList{tests, testItems[1]} << "test 5";
        QTest::addRow("%s: new note", layout) << russian << QStringList{note, noteItems[0]} << "note hint";
        QTest::addRow("%s: open note", layout) << russian << QStringList{note, noteItems[1]} << "note opened";
        QTest::addRow("%s: save note", layout) << russian << QStringList{note, noteItems[2]} << "note saved";
        QTest::addRow("%s: font", layout) << russian << QStringList{font} << "FontDialog1";
        QTest::addRow("%s: fingers", layout) << russian << QStringList{stages, keyboard} << "Form2";
        QTest::addRow("%s: About", layout) << russian << QStringList{help, about} << "AboutBox";
    }
}

// From the typing area: Alt with the menu's letter, then each item's letter,
// typed as the layout types the key it is on.
void TestKeyboardAccess::reachByKeyboard()
{
    QFETCH(bool, russian);
    QFETCH(QStringList, path);
    QFETCH(QString, reached);
    QFile note(QStringLiteral("Memorial.txt"));
    // The old note gives "open note" something to read, and "save note" something it has to
    // replace.
    QVERIFY(note.open(QIODevice::WriteOnly) && note.write("old note") == 8);
    note.close();
    showWindow();
    // This text shows whether a menu letter leaks into the typing area, and it is also what "save
    // note" is expected to write.
    Form1->Memo1->setPlainText(QStringLiteral("typed"));
    // The font item and the About item open modal dialogs, which have to be closed for the test to
    // go on.
    ModalWatch modal;

    QList<QAction *> items = Form1->menuBar()->actions();
    for (qsizetype depth = 0; depth < path.size(); ++depth) {
        QAction *item = itemNamed(items, path.at(depth));
        QVERIFY2(item, qPrintable(path.at(depth)));
        const Key *key = keyFor(letterOf(item));
        QVERIFY2(key, qPrintable(item->text()));
        // Alt is needed only for the menu bar. In an open menu the bare letter chooses the item.
        press(russian ? key->ru : key->us, depth == 0 ? Qt::AltModifier : Qt::NoModifier);
        if (depth == 0)
            QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("typed"));
        // All items but the last have to open a menu, in which the next letter is then looked up.
        // The last one runs a command.
        if (depth + 1 < path.size()) {
            QVERIFY2(item->menu() && item->menu()->isVisible(), qPrintable(item->text()));
            items = item->menu()->actions();
        }
    }
    QTRY_VERIFY(!QApplication::activePopupWidget());

    if (reached.startsWith("Step")) {
        QCOMPARE(Form1->SimpleText->text(), reached);
        QVERIFY(Form1->SpeedButton2->isEnabled());
    } else if (reached.startsWith("test")) {
        // Cuts off the word "test" and the space: "test 5" leaves "5", the minutes kept in the
        // button's Tag.
        QCOMPARE(Form1->SpeedButton1->property("Tag").toString(), reached.mid(5));
    } else if (reached == "note hint") {
        QCOMPARE(Form1->ListBox1->count(), 4);
        QVERIFY(Form1->Memo1->toPlainText().isEmpty());
    } else if (reached == "note opened") {
        QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("old note"));
    } else if (reached == "note saved") {
        QVERIFY(note.open(QIODevice::ReadOnly));
        QCOMPARE(note.readAll(), QByteArray("typed"));
    } else if (reached == "Form2") {
        QVERIFY(Form2->isVisible());
    } else {
        // The whole list is compared, so the dialog must have opened once and no other with it.
        // The check is repeated because the watch notes the name from its timer.
        QTRY_COMPARE(modal.seen, QStringList{reached});
    }
}

void TestKeyboardAccess::altAloneReachesMenuBar_data()
{
    QTest::addColumn<QString>("style");
    // One row for each style this installation of Qt offers, so the number of rows differs between
    // machines.
    for (const QString &style : QStyleFactory::keys())
        QTest::newRow(qPrintable(style)) << style;
    QTest::newRow("a style without Alt navigation") << QString();
}

// Alt pressed and let go highlights the menu bar, whose letters then open a
// menu under the Latin layout too.
void TestKeyboardAccess::altAloneReachesMenuBar()
{
    QFETCH(QString, style);
    // The forms are built anew after the change of style, so that everything they take from the
    // style while being created comes from the new one.
    destroyForms();
    if (style.isEmpty())
        QApplication::setStyle(new NoAltStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    else
        QApplication::setStyle(style);
    createForms();
    showWindow();
    // The click is a press and a release of Alt with no other key between them, which is what
    // moves the focus to the menu bar.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Alt, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), Form1->menuBar());
    QCOMPARE(Form1->menuBar()->activeAction(), Form1->Lessons1->menuAction());
    // With the bar highlighted the letter needs no Alt. The Latin p is on the key of the Cyrillic
    // з, the letter of the menu opened here.
    press(QStringLiteral("p"));
    QVERIFY(Form1->N1->isVisible());
    // The first Escape closes the menu, the second leaves the menu bar, and the focus goes back to
    // the typing area.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    QTRY_COMPARE(QApplication::focusWidget(), Form1->Memo1);
    // Still empty, so the p chose a menu and was not typed.
    QCOMPARE(Form1->Memo1->toPlainText(), QString());
}

// F10 opens the first menu that can be opened, its first item highlighted;
// during a test that is "Справка".
void TestKeyboardAccess::f10OpensFirstAvailableMenu()
{
    showWindow();
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_F10);
    QVERIFY(Form1->Lessons1->isVisible());
    QCOMPARE(Form1->Lessons1->activeAction(), Form1->N9);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    QTRY_VERIFY(!Form1->Lessons1->isVisible());

    // The menu item only arms the test, and the button starts it. From then on the menus before
    // "Справка" cannot be opened, so F10 has to pass over them.
    Form1->N11->trigger();
    Form1->SpeedButton1->click();
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_F10);
    QVERIFY(Form1->N3->isVisible());
    QCOMPARE(Form1->N3->activeAction(), Form1->N4);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
}

// A Leave with the pointer never over the menu is what a Wayland compositor
// sends as the popup maps; there the keyboard's item is kept (the sway flows
// by ear meet the real one). Elsewhere the menus are Qt's own.
void TestKeyboardAccess::pointerLeavingMenu_data()
{
    QTest::addColumn<bool>("kept");  // the Leave filter installed on the menu
    QTest::addColumn<bool>("pointerMoved");
    QTest::addColumn<QString>("afterDown");
    const QString stage = expectedText("main_window.stage_item");
    const QString first = expectedText("main_window.keyboard_item");
    const bool wayland = popupsMayGetMappingLeave();
    // The Down key tells the two outcomes apart. If the first item is still current, Down moves on
    // to the second, stage 1. If no item is current, Down begins at the first.
    QTest::newRow("pointer never in the menu, this platform") << wayland << false << (wayland ? stage.arg(1) : first);
    QTest::newRow("pointer never in the menu, kept") << true << false << stage.arg(1);
    // The pointer moved over the menu and out of it: no item, as Qt has it.
    QTest::newRow("pointer moved out of the menu, kept") << true << true << first;
}

void TestKeyboardAccess::pointerLeavingMenu()
{
    QFETCH(bool, kept);
    QFETCH(bool, pointerMoved);
    QFETCH(QString, afterDown);
    showWindow();
    QMenu *menu = Form1->Lessons1;
    // Where such a Leave can come, the window is expected to have the filter already, so it is
    // added by hand only elsewhere. The first row leaves the platform as it is.
    if (kept && !popupsMayGetMappingLeave())
        keepKeyboardItemThroughMappingLeave(menu);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_F10);
    QVERIFY(menu->isVisible());
    if (pointerMoved) {
        // The point lies five pixels outside the menu's corner, so the menu sees the pointer move
        // and finds it over no item.
        QMouseEvent move(QEvent::MouseMove, QPointF(-5, -5), menu->mapToGlobal(QPointF(-5, -5)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &move);
    }
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(menu, &leave);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Down);
    QVERIFY(menu->activeAction());
    QCOMPARE(menu->activeAction()->text().remove(u'&'), afterDown);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
}

// A menu and a submenu say, as they open, that they are one; F10 says it
// once, though it opens the first menu twice on its way into the menu bar.
// Leaving a submenu says the item it hangs on.
void TestKeyboardAccess::openingSaysMenuOrSubmenu()
{
    showWindow();
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(Form1->Announcer1);
    const QString menu = expectedText("spoken.menu_opened");
    int said = 0;
    // One F10 may let this signal through only once, whatever goes on inside.
    connect(Form1->Lessons1, &QMenu::aboutToShow, this, [&said] { ++said; });
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_F10);
    QCOMPARE(node->text(QAccessible::Name), menu.arg(expectedText("spoken.lessons_menu")));
    QCOMPARE(said, 1);
    // The digit is the letter of stage 1 and opens its submenu.
    press(QStringLiteral("1"));
    const QString stage = expectedText("main_window.stage_item").arg(1);
    QCOMPARE(node->text(QAccessible::Name), expectedText("spoken.submenu_opened").arg(stage));
    // Left back out of it says the stage item, which is current again.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Left);
    QTRY_COMPARE(node->text(QAccessible::Name), stage);
    // A command chosen in it says its own outcome, not the stage.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Right);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    // A plain wait and not a repeated check: the stage's name, if it were still to come, gets time
    // to arrive and replace the outcome, which the next line would then notice.
    QTest::qWait(20);
    // Only the beginning is compared, with stage 1 and exercise 1 filled in. What is said after it
    // is left open.
    QVERIFY2(node->text(QAccessible::Name).startsWith(expectedText("spoken.exercise").arg(1).arg(1)),
             qPrintable(node->text(QAccessible::Name)));
    QVERIFY(!Form1->Lessons1->isVisible());
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_F10);
    // Closes the menu and leaves the menu bar, so that the Alt letter below starts from the typing
    // area.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    press(QStringLiteral("p"), Qt::AltModifier);
    QCOMPARE(node->text(QAccessible::Name), menu.arg(expectedLines("main_window.menus").at(2)));
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
}

// A Qt that told the screen reader of the menu behind an item would have it
// said twice: the window says nothing of its own then.
void TestKeyboardAccess::menuWordsOnlyWithoutMenuRoles()
{
    QVERIFY(menusGoOutAsPlainItems(Form1->menuBar()));  // Qt 6.4 and 6.8
    // The forms go before the factory comes, because Qt keeps an accessible interface it has once
    // made for an object. New forms are certain to be asked about under the new answer.
    destroyForms();
    g_menuItemsWithRole = true;
    QAccessible::installFactory(menuItemWithRole);
    createForms();
    const bool plain = menusGoOutAsPlainItems(Form1->menuBar());
    showWindow();
    // The welcome is still there from showWindow. Once it is cleared, any text found later was
    // said because of F10.
    Form1->Announcer1->setText(QString());
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_F10);
    // Noted so that silence counts only if the menu did open.
    const bool opened = Form1->Lessons1->isVisible();
    const QString said = Form1->Announcer1->text();
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    // The forms made under the factory are destroyed while it is still installed. Fresh ones are
    // created afterwards, as cleanup expects some to destroy.
    destroyForms();
    QAccessible::removeFactory(menuItemWithRole);
    g_menuItemsWithRole = false;
    createForms();
    // The checks come last on purpose. A failed check returns at once, and further up it would
    // leave the factory and the flag on for the tests that follow.
    QVERIFY(!plain);
    QVERIFY(opened);
    QCOMPARE(said, QString());
}

void TestKeyboardAccess::lockedMenusDuringTest_data()
{
    QTest::addColumn<bool>("russian");
    QTest::newRow("us") << false;
    QTest::newRow("ru") << true;
}

// While a test runs, the letters of the locked menus open nothing, type
// nothing into the test's text and say why; "Справка" still opens.
void TestKeyboardAccess::lockedMenusDuringTest()
{
    QFETCH(bool, russian);
    showWindow();
    ModalWatch modal;
    Form1->N11->trigger();
    Form1->SpeedButton1->click();
    QTest::keyClicks(Form1->Memo1, QStringLiteral("typed"));
    // These are the letters of the four locked items on the menu bar. Under the US layout the same
    // keys type an apostrophe, i, p and g.
    for (QChar letter : {u'Э', u'Ш', u'З', u'П'}) {
        // Cleared in each round, so that each letter has to bring the message itself and cannot
        // pass on the one before.
        Form1->Announcer1->setText(QString());
        const Key *key = keyFor(letter);
        press(russian ? key->ru : key->us, Qt::AltModifier);
        QVERIFY2(!QApplication::activePopupWidget(), qPrintable(QString(letter)));
        QCOMPARE(Form1->Announcer1->text(), expectedText("spoken.menus_locked"));
    }
    // The font item opens a dialog and not a popup, so the check inside the loop would not see it.
    QCOMPARE(modal.seen, QStringList());
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("typed"));
    QCOMPARE(currentMode(*Form1).buttons, expectedMode(QStringLiteral("test running")).buttons);
    const Key *help = keyFor(u'С');
    press(russian ? help->ru : help->us, Qt::AltModifier);
    QVERIFY(Form1->N3->isVisible());
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
}

// Drives the window into a mode through its own commands.
void TestKeyboardAccess::reachMode(const QString &mode)
{
    if (mode == "start")
        return;
    // The test modes build on one another: "test armed" stops after the menu item, "test running"
    // also presses start, and "test over" presses start and then stop.
    if (mode.startsWith("test")) {
        Form1->N11->trigger();
        if (mode != "test armed")
            Form1->SpeedButton1->click();
        if (mode == "test over")
            Form1->SpeedButton3->click();
        return;
    }
    // The lesson modes go the same way: the exercise is loaded, then started, then paused. The
    // lookup's result is used without a check, so the first exercise of stage 1 has to exist.
    Form1->LoadExercise(*findExercise(1, 1));
    if (mode == "loaded")
        return;
    Form1->SpeedButton2->click();
    if (mode == "lesson paused")
        Form1->SpeedButton4->click();
}

// Where a user looks for a button's key: its tooltip, and what a screen
// reader reads as its description; the caption stays as it was.
void TestKeyboardAccess::keysNamedOnButtons()
{
    // The name beside each button is its key in two groups of the expected texts, one for captions
    // and one for key hints.
    const QList<std::pair<QToolButton *, QString>> buttons = {
        {Form1->SpeedButton2, "lesson_start"}, {Form1->SpeedButton4, "pause"},
        {Form1->SpeedButton5, "resume"}, {Form1->SpeedButton1, "test_start"},
        {Form1->SpeedButton3, "test_stop"},
    };
    for (const auto &[button, role] : buttons) {
        const QString caption = expectedText("main_window.buttons." + role);
        const QString hint = expectedText("main_window.button_keys." + role);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), hint);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(node->text(QAccessible::Name), caption);
        QCOMPARE(node->text(QAccessible::Description), hint);
    }
}

void TestKeyboardAccess::buttonKeys_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("key");
    // Left empty where the key must run no button. The mode afterwards is then the same as before.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("modeAfter");
    QTest::addColumn<QString>("why");  // what a disabled button's key says, from spoken.unavailable
    QTest::newRow("F5 starts the lesson") << "loaded" << int(Qt::Key_F5) << "SpeedButton2" << "lesson running" << "";
    QTest::newRow("F6 pauses it") << "lesson running" << int(Qt::Key_F6) << "SpeedButton4" << "lesson paused" << "";
    QTest::newRow("F7 continues it") << "lesson paused" << int(Qt::Key_F7) << "SpeedButton5" << "lesson running" << "";
    QTest::newRow("F8 starts the test") << "test armed" << int(Qt::Key_F8) << "SpeedButton1" << "test running" << "";
    QTest::newRow("F9 stops it") << "test running" << int(Qt::Key_F9) << "SpeedButton3" << "test over" << "";
    QTest::newRow("F5 before an exercise") << "start" << int(Qt::Key_F5) << "" << "start" << "no_exercise";
    QTest::newRow("F5 while the lesson runs") << "lesson running" << int(Qt::Key_F5) << "" << "lesson running"
                                              << "lesson_running";
    QTest::newRow("F5 while paused") << "lesson paused" << int(Qt::Key_F5) << "" << "lesson paused" << "lesson_paused";
    QTest::newRow("F6 while paused") << "lesson paused" << int(Qt::Key_F6) << "" << "lesson paused" << "pause_paused";
    QTest::newRow("F7 while it runs") << "lesson running" << int(Qt::Key_F7) << "" << "lesson running" << "resume";
    QTest::newRow("F8 unarmed") << "start" << int(Qt::Key_F8) << "" << "start" << "test_not_armed";
    QTest::newRow("F9 armed, not running") << "test armed" << int(Qt::Key_F9) << "" << "test armed"
                                           << "test_not_running";
    QTest::newRow("F9 after the test") << "test over" << int(Qt::Key_F9) << "" << "test over" << "test_not_running";
    QTest::newRow("F5 during the test") << "test running" << int(Qt::Key_F5) << "" << "test running"
                                        << "lesson_during_test";
}

// A button's key runs it only while it is enabled, types nothing, keeps the
// focus in the typing area and speaks the caption; while the button is
// disabled the key says why. The key is named in the tooltip and the
// accessible description.
void TestKeyboardAccess::buttonKeys()
{
    QFETCH(QString, mode);
    QFETCH(int, key);
    QFETCH(QString, button);
    QFETCH(QString, modeAfter);
    QFETCH(QString, why);
    showWindow();
    reachMode(mode);
    // Set only after the mode is reached, because starting a lesson or a test empties the typing
    // area.
    Form1->Memo1->setPlainText(QStringLiteral("typed"));
    Form1->Memo1->moveCursor(QTextCursor::End);
    auto *target = Form1->findChild<QToolButton *>(button);
    int clicks = 0;
    if (target)
        connect(target, &QToolButton::clicked, this, [&clicks] { ++clicks; });

    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key(key));

    QCOMPARE(currentMode(*Form1).buttons, expectedMode(modeAfter).buttons);
    QCOMPARE(QApplication::focusWidget(), Form1->Memo1);
    // Only the two start buttons empty the typing area. Pause, resume and stop leave the text
    // alone, and so does a key whose button is disabled.
    const bool clears = button == "SpeedButton2" || button == "SpeedButton1";
    QCOMPARE(Form1->Memo1->toPlainText(), clears ? QString() : QStringLiteral("typed"));
    if (target) {
        // Exactly one, so that a key handled in two places would be noticed.
        QCOMPARE(clicks, 1);
        QCOMPARE(Form1->Announcer1->text(), target->text());
    } else {
        QCOMPARE(Form1->Announcer1->text(), expectedText("spoken.unavailable." + why));
    }
}

void TestKeyboardAccess::spokenText_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("spoken");
    // Blank lines are dropped, spaces at both ends are cut off, and the rest is joined with line
    // breaks. The Latin C that begins "Cредняя" becomes the Cyrillic letter, so that the word is
    // spoken as one Russian word.
    QTest::newRow("lesson result")
        << QStringList{"    ЗАНЯТИЕ ЗАВЕРШЕНО", "", "Cредняя скорость печати  ",
                       "во время занятия составила 65 знаков в минуту", "",
                       "Нормально. Можно делать следующее упражнение"}
        << "ЗАНЯТИЕ ЗАВЕРШЕНО\nСредняя скорость печати\nво время занятия составила 65 знаков в минуту\n"
           "Нормально. Можно делать следующее упражнение";
    QTest::newRow("test result") << QStringList{"", "", "Cкорость печати 120 знаков в минуту"}
                                 << "Скорость печати 120 знаков в минуту";
    QTest::newRow("verdict") << QStringList{"Cовсем плохо. Надо повторить это упражнение еще раз"}
                             << "Совсем плохо. Надо повторить это упражнение еще раз";
    // The C stays where a Latin letter follows it, and also in "aCя", where it is not the first
    // letter of its word.
    QTest::newRow("Latin words keep their C") << QStringList{"Caps Cjk ABC", "aCя"}
                                              << "Caps Cjk ABC\naCя";
    QTest::newRow("nothing") << QStringList{"", "  "} << "";
}

void TestKeyboardAccess::spokenText()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, spoken);
    // The test function has the same name and would hide the function under test, so the global
    // one is named with the colons.
    QCOMPARE(::spokenText(lines), spoken);
}

void TestKeyboardAccess::announcements_data()
{
    // Chooses the branch of the test that brings the announcement about.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("spoken");
    // Nothing is typed in this lesson, hence a speed of 0 and the lowest verdict.
    QTest::newRow("lesson end")
        << "lesson" << "ЗАНЯТИЕ ЗАВЕРШЕНО\nСредняя скорость печати\n"
                       "во время занятия составила 0 знаков в минуту\n"
                       "Совсем плохо. Надо повторить это упражнение еще раз";
    // The five letters of "typed" in a test of one minute give 5.
    QTest::newRow("test end") << "test" << "Скорость печати 5 знаков в минуту";
    QTest::newRow("note hint") << "note"
                               << "Можно сделать какую-либо памятную записку -\n"
                                  "например зафиксировать свое имя, номер пройденного\n"
                                  "Вами урока и упражнения.";
    QTest::newRow("button by key") << "key" << "Замер ПУСК";
    QTest::newRow("a key the full typing area drops") << "full" << expectedText("main_window.typing_area_full");
}

// What the screen reader is told: the name of the notification that shows
// itself (the end-to-end flows hear Orca speak it), while the focus stays in
// the typing area and the drill pane shows what it did.
void TestKeyboardAccess::announcements()
{
    QFETCH(QString, what);
    QFETCH(QString, spoken);
    showWindow();
    // Taken before anything is done, to tell at the end whether the pane was written to.
    const QStringList paneBefore = items(Form1->ListBox1);
    ModalWatch modal;  // an end's cue may report its missing sound file
    if (what == "lesson") {
        Form1->LoadExercise(*findExercise(1, 1));
        Form1->SpeedButton2->click();
        // The timer's handler is called directly, thirty times, which brings the lesson to its end
        // without waiting for the clock.
        for (int tick = 0; tick < 30; ++tick)
            Form1->Timer2Timer();
    } else if (what == "test") {
        Form1->N11->trigger();
        Form1->SpeedButton1->click();
        QTest::keyClicks(Form1->Memo1, QStringLiteral("typed"));
        for (int tick = 0; tick < 30; ++tick)
            Form1->Timer1Timer();
    } else if (what == "note") {
        Form1->N5->trigger();
    } else if (what == "full") {
        // Filled to exactly its capacity, so that the next letter is the first one that no longer
        // fits.
        Form1->Memo1->setPlainText(QString(NoteFile::capacity(), u'x'));
        Form1->Memo1->moveCursor(QTextCursor::End);
        QTest::keyClick(Form1->Memo1, Qt::Key_Y);
    } else {
        Form1->N11->trigger();
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_F8);
    }
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(Form1->Announcer1);
    QVERIFY(node);
    QCOMPARE(int(node->role()), int(QAccessible::Notification));
    QCOMPARE(node->text(QAccessible::Name), spoken);
    QCOMPARE(QApplication::focusWidget(), Form1->Memo1);
    // The label itself stays off the screen. Its text reaches the screen reader through the
    // accessible node alone.
    QVERIFY(Form1->Announcer1->isHidden());
    // A button's caption and the message about the full typing area are only spoken. The results
    // and the note hint are also written to the pane, so there its lines must have changed.
    if (what == "key" || what == "full")
        QCOMPARE(items(Form1->ListBox1), paneBefore);
    else
        QVERIFY(items(Form1->ListBox1) != paneBefore);
}

QTEST_MAIN(TestKeyboardAccess)
#include "tst_keyboardaccess.moc"
