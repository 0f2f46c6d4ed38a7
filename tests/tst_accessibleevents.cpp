#include "course/catalog.h"
#include "expectedtexts.h"
#include "qtrytimeout.h"
#include "vergas_e.h"
#include "windows/About.h"
#include "windows/Print2.h"
#include "windows/announcer.h"
#include "windows/print1.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

// What reaches the accessibility bus, where Qt and Orca lack something the
// program makes up for (docs/workarounds.md). Run with an accessibility bus
// (tests/e2e/session.py run --a11y), as Qt raises no accessibility events
// where no bridge listens; each check holds on Qt 6.4 and on Qt 6.8, on the
// side of the check that Qt is on.

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
constexpr QAccessible::Event kAnnounced = QAccessible::Announcement;
#else
constexpr QAccessible::Event kAnnounced = QAccessible::ObjectShow;  // the notification shown
#endif

struct Sent {
    QAccessible::Event type;
    const QObject *object;
    QString text;  // inserted text, an announcement's message, a shown notification's name
};

QString textOf(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::TextInserted:
        return static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
    case QAccessible::TextUpdated:
        return static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted();
    case QAccessible::TextRemoved:
        return static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    case QAccessible::Announcement:
        return static_cast<QAccessibleAnnouncementEvent *>(event)->message();
#endif
    case QAccessible::ObjectShow:
        return event->accessibleInterface() ? event->accessibleInterface()->text(QAccessible::Name) : QString();
    default:
        return {};
    }
}

// Installed before the window, the program's handler hands this what it
// sends on: what the bridge would get. Installed after it, the events as Qt
// raised them.
QList<Sent> g_sent;
QList<Sent> g_raised;
QAccessible::UpdateHandler g_program = nullptr;

void recordSent(QAccessibleEvent *event)
{
    g_sent.append({event->type(), event->object(), textOf(event)});
}

void recordRaised(QAccessibleEvent *event)
{
    g_raised.append({event->type(), event->object(), textOf(event)});
    g_program(event);
}

QList<Sent> of(const QList<Sent> &events, const QObject *object, QAccessible::Event type)
{
    QList<Sent> found;
    for (const Sent &event : events) {
        if (event.object == object && event.type == type)
            found << event;
    }
    return found;
}

QStringList textsOf(const QList<Sent> &events)
{
    QStringList texts;
    for (const Sent &event : events)
        texts << event.text;
    return texts;
}

} // namespace

class TestAccessibleEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void announcements();
    void lineBreaks();
    void replacedTextUnreported();
    void progressValueUnreported();
    void outcomeBeforeFocus_data();
    void outcomeBeforeFocus();
    void focusMovedOnNotSent();
    void removalsNamed_data();
    void removalsNamed();

private:
    TForm1 *m_window = nullptr;
};

void TestAccessibleEvents::initTestCase()
{
    QAccessible::installUpdateHandler(recordSent);
    m_window = new TForm1;
    m_window->setCollaborators(collaboratorsOf(new TForm2(m_window), new TAboutBox(m_window)));
    g_program = QAccessible::installUpdateHandler(recordRaised);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    if (!QAccessible::isActive())
        QSKIP("no accessibility bus: run it through tests/e2e/session.py run --a11y");
    m_window->Memo1->setFocus();
    // The focus goes out at the end of the turn, as keys come in turns of their own.
    QCoreApplication::processEvents();
}

void TestAccessibleEvents::init()
{
    g_sent.clear();
    g_raised.clear();
}

void TestAccessibleEvents::cleanup()
{
    m_window->Memo1->clear();
}

// Qt 6.8 and later: announcement events, every one of two in a row, and the
// notification never shown. Qt 6.4: the notification shows itself, named
// with the text as Orca reads it.
void TestAccessibleEvents::announcements()
{
    Announcer *notification = m_window->Announcer1;
    QCOMPARE(int(QAccessible::queryAccessibleInterface(notification)->role()), int(QAccessible::Notification));
    notification->announce(QStringLiteral("Пауза"));
    notification->announce(QStringLiteral("Продолжить"));
    const QStringList both{QStringLiteral("Пауза"), QStringLiteral("Продолжить")};
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QCOMPARE(textsOf(of(g_sent, notification, QAccessible::Announcement)), both);
    QVERIFY(of(g_sent, notification, QAccessible::ObjectShow).isEmpty());
#else
    QCOMPARE(textsOf(of(g_sent, notification, QAccessible::ObjectShow)), both);
#endif
    QVERIFY(notification->isHidden());
    QCOMPARE(QApplication::focusWidget(), m_window->Memo1);
}

// Enter reaches the bus as "\n", where Qt reports U+2029 (6.4 and 6.8 do);
// a Qt that reports "\n" itself passes through as it is.
void TestAccessibleEvents::lineBreaks()
{
    QTest::keyClicks(m_window->Memo1, QStringLiteral("fj"));
    QTest::keyClick(m_window->Memo1, Qt::Key_Return);
    const QStringList raised = textsOf(of(g_raised, m_window->Memo1, QAccessible::TextInserted));
    const QStringList sent = textsOf(of(g_sent, m_window->Memo1, QAccessible::TextInserted));
    QCOMPARE(raised.size(), 3);
    QCOMPARE(sent, (QStringList{QStringLiteral("f"), QStringLiteral("j"), QStringLiteral("\n")}));
    QVERIFY2(raised.last() == QString(QChar::ParagraphSeparator) || raised.last() == QStringLiteral("\n"),
             qPrintable(raised.last()));
}

// The hint a load puts in the typing area is read as the focus returns, not
// reported as inserted; typing after it is.
void TestAccessibleEvents::replacedTextUnreported()
{
    m_window->LoadExercise(*findExercise(1, 1));
    QCOMPARE(m_window->Memo1->toPlainText(), expectedText("hints.lesson"));
    QVERIFY(!of(g_raised, m_window->Memo1, QAccessible::TextInserted).isEmpty());
    QVERIFY(of(g_sent, m_window->Memo1, QAccessible::TextInserted).isEmpty());
    QVERIFY(of(g_sent, m_window->Memo1, QAccessible::TextRemoved).isEmpty());
    QTest::keyClick(m_window->Memo1, Qt::Key_F);
    QCOMPARE(textsOf(of(g_sent, m_window->Memo1, QAccessible::TextInserted)), QStringList{"f"});
}

// Whatever sets the bar's value, through the bar's own class or not, the
// screen reader is not told; the value stays readable.
void TestAccessibleEvents::progressValueUnreported()
{
    QProgressBar *bar = m_window->ProgressBar1;
    bar->setValue(3);
    m_window->Timer2Timer();
    QCOMPARE(of(g_raised, bar, QAccessible::ValueChanged).size(), 2);
    QVERIFY(of(g_sent, bar, QAccessible::ValueChanged).isEmpty());
    QCOMPARE(QAccessible::queryAccessibleInterface(bar)->valueInterface()->currentValue().toInt(), 4);
    bar->setValue(0);
}

void TestAccessibleEvents::outcomeBeforeFocus_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("a load") << "load";
    QTest::newRow("a test armed") << "arm";
    QTest::newRow("a save") << "save";
    QTest::newRow("a new note, the text cleared") << "new note";
}

// The focus that a closing menu gives back to the typing area before its
// command runs reaches the bus after the command's outcome, a moment later;
// nothing of the area's text or caret goes ahead of it, which Orca would
// take for the focus, silently.
void TestAccessibleEvents::outcomeBeforeFocus()
{
    QFETCH(QString, command);
    QTemporaryDir folder;
    const QString oldFolder = QDir::currentPath();
    QDir::setCurrent(folder.path());
    m_window->ListBox1->setFocus();
    init();
    m_window->Memo1->setFocus();  // as the menu closes
    if (command == "load")
        m_window->LoadExercise(*findExercise(2, 1));
    else if (command == "new note")
        m_window->N5->trigger();
    else
        (command == "arm" ? m_window->N11 : m_window->N7)->trigger();
    QCOMPARE(of(g_raised, m_window->Memo1, QAccessible::Focus).size(), 1);
    QVERIFY(of(g_sent, m_window->Memo1, QAccessible::Focus).isEmpty());
    QTRY_COMPARE(of(g_sent, m_window->Memo1, QAccessible::Focus).size(), 1);
    QDir::setCurrent(oldFolder);

    const auto isOutcome = [this](const Sent &event) {
        return event.object == m_window->Announcer1 && event.type == kAnnounced;
    };
    const auto outcome = std::find_if(g_sent.cbegin(), g_sent.cend(), isOutcome);
    const auto focus = std::find_if(g_sent.cbegin(), g_sent.cend(), [this](const Sent &event) {
        return event.object == m_window->Memo1 && event.type == QAccessible::Focus;
    });
    QVERIFY(outcome != g_sent.cend());
    QVERIFY(outcome < focus);
    QVERIFY(std::none_of(g_sent.cbegin(), focus, [this](const Sent &event) { return event.object == m_window->Memo1; }));
    QCOMPARE(QApplication::focusWidget(), m_window->Memo1);
}

// F10 puts the bar in keyboard mode by a menu opened and closed, which
// gives the typing area the focus back for a moment: the screen reader
// must not hear of it once the next menu has the focus.
void TestAccessibleEvents::focusMovedOnNotSent()
{
    m_window->ListBox1->setFocus();
    init();
    m_window->Memo1->setFocus();
    m_window->ListBox1->setFocus();
    QCOMPARE(of(g_raised, m_window->Memo1, QAccessible::Focus).size(), 1);
    QTRY_COMPARE(of(g_sent, m_window->ListBox1, QAccessible::Focus).size(), 1);
    QCoreApplication::processEvents();
    QVERIFY(of(g_sent, m_window->Memo1, QAccessible::Focus).isEmpty());
    m_window->Memo1->setFocus();
    QTRY_COMPARE(of(g_sent, m_window->Memo1, QAccessible::Focus).size(), 1);
}

void TestAccessibleEvents::removalsNamed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("cursorBack");  // Left presses before the key
    QTest::addColumn<QString>("said");  // by the removal's event, or at Delete by the notification
    QTest::newRow("Backspace: a letter") << "fj" << int(Qt::Key_Backspace) << 0 << expectedText("spoken.spelling.letters.j");
    QTest::newRow("Backspace: a capital") << "fJ" << int(Qt::Key_Backspace) << 0
                                         << expectedText("spoken.spelling.capital").arg(expectedText("spoken.spelling.letters.j"));
    QTest::newRow("Backspace: a space") << "f " << int(Qt::Key_Backspace) << 0 << expectedText("spoken.spelling.space");
    QTest::newRow("Backspace: a line break") << "f\n" << int(Qt::Key_Backspace) << 0
                                            << expectedText("spoken.removed_line_break");
    QTest::newRow("Delete: a letter") << "fk" << int(Qt::Key_Delete) << 1 << expectedText("spoken.spelling.letters.k");
    QTest::newRow("Delete: a line break") << "f\nj" << int(Qt::Key_Delete) << 2
                                         << expectedText("spoken.removed_line_break");
}

// Qt reports what a key removed as blanks; the bus hears what it was, as
// the spelling names it.
void TestAccessibleEvents::removalsNamed()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, cursorBack);
    QFETCH(QString, said);
    for (const QChar c : typed) {
        if (c == u'\n')
            QTest::keyClick(m_window->Memo1, Qt::Key_Return);
        else
            QTest::keyClicks(m_window->Memo1, QString(c));
    }
    for (int press = 0; press < cursorBack; ++press)
        QTest::keyClick(m_window->Memo1, Qt::Key_Left);
    init();
    QTest::keyClick(m_window->Memo1, Qt::Key(key));
    const QStringList raised = textsOf(of(g_raised, m_window->Memo1, QAccessible::TextRemoved));
    QCOMPARE(raised.size(), 1);
    QVERIFY2(raised.first().trimmed().isEmpty() || raised.first() == said, qPrintable(raised.first()));
    const QStringList sent = textsOf(of(g_sent, m_window->Memo1, QAccessible::TextRemoved));
    const QStringList announced = textsOf(of(g_sent, m_window->Announcer1, kAnnounced));
    if (key == Qt::Key_Delete) {
        QVERIFY(sent.isEmpty());
        QCOMPARE(announced, QStringList{said});
    } else {
        QCOMPARE(sent, QStringList{said});
        QVERIFY(announced.isEmpty());
    }
}

QTEST_MAIN(TestAccessibleEvents)
#include "tst_accessibleevents.moc"
