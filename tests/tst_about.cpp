/*
 * Checks TAboutBox from the outside: its fixed size and place, its child controls, its keyboard
 * order, the ways it closes and the links it opens. Each test builds a box of its own, and the
 * _data slots feed rows to the test slot of the same name. Where the box runs modally, the action
 * is queued before exec() and carried out inside its event loop. Link tests route the URL scheme
 * to a UrlRecorder through QDesktopServices, whose handlers are shared by the whole process, so
 * each handler is removed again after use.
 */
#include "windows/About.h"
#include "expectedtexts.h"
#include "urlrecorder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWindow>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void place();
    void controls_data();
    void controls();
    void tabReachesLinks();
    void closing_data();
    void closing();
    void linkClick_data();
    void linkClick();
    void clickCount_data();
    void clickCount();
    void clicksThatOpenNothing_data();
    void clicksThatOpenNothing();
};

void TestAbout::window()
{
    QWidget mainWindow;
    mainWindow.resize(640, 480);
    TAboutBox box(&mainWindow);
    QVERIFY(box.isWindow());
    QCOMPARE(box.windowTitle(), expectedText("about_box.title"));
    QCOMPARE(box.size(), expectedSize(QStringLiteral("layout.about_box.client")));
    // Equal minimum and maximum sizes are what keep the user from resizing the box.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QCOMPARE(box.pos(), QPoint(502, 246));
    QCOMPARE(box.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(box.font().pointSize(), 8);
    const Qt::WindowFlags flags = box.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                       | Qt::WindowContextHelpButtonHint)));
    QVERIFY(!box.windowIcon().isNull());
    QVERIFY(!box.ProgramIcon->pixmap().isNull());
    QVERIFY(box.ProgramIcon->hasScaledContents());
    QVERIFY(!box.ProgramIcon->accessibleName().isEmpty());
    // Without this attribute, closing the box does not count as closing the last window, which
    // could end the application.
    QVERIFY(!box.testAttribute(Qt::WA_QuitOnClose));
}

// Run at scale 1 and again at scale 2 (tst_about_scale2), where the screen
// has no room for the box at its own place.
void TestAbout::place()
{
    QWidget mainWindow;
    mainWindow.resize(640, 480);
    TAboutBox box(&mainWindow);
    box.show();
    // The frame's thickness comes from the window system, so frameGeometry() is read only once the
    // window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QRect area = box.screen()->availableGeometry();
    const QRect own(QPoint(502, 246), box.frameGeometry().size());
    // The exact place is demanded only if the whole frame fits there; otherwise anywhere wholly
    // inside the available area will do.
    if (area.contains(own))
        QCOMPARE(box.frameGeometry(), own);
    else
        QVERIFY2(area.contains(box.frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 off the screen's %5x%6")
                                .arg(box.frameGeometry().x()).arg(box.frameGeometry().y())
                                .arg(box.frameGeometry().width()).arg(box.frameGeometry().height())
                                .arg(area.width()).arg(area.height())));
    QCOMPARE(box.size(), expectedSize(QStringLiteral("layout.about_box.client")));
    // Opened again, it opens where it opened first.
    const QRect first = box.frameGeometry();
    // A box that placed itself relative to its last position, or mixed up frame and client
    // corners, would drift on this second showing.
    box.hide();
    box.show();
    QCOMPARE(box.frameGeometry(), first);
}

void TestAbout::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");  // empty: shows no fixed text

    // Places are x, y, width, height in client pixels. The rows meet at the window's edges:
    // Button1 ends at 236 + 45 = 281, the panel's width, and at 149 + 37 = 186, where Bevel1 ends
    // too (147 + 39).
    QTest::newRow("Panel1") << "Panel1" << QRect(0, 0, 281, 145) << "";
    QTest::newRow("ProgramIcon") << "ProgramIcon" << QRect(8, 8, 65, 65) << "";
    QTest::newRow("ProductName") << "ProductName" << QRect(104, 8, 141, 52)
        << expectedText("about_box.product");
    QTest::newRow("Version") << "Version" << QRect(150, 66, 56, 13) << expectedText("about_box.version");
    QTest::newRow("Label1") << "Label1" << QRect(53, 83, 227, 26) << "";
    QTest::newRow("Label4") << "Label4" << QRect(93, 107, 116, 13) << "";
    QTest::newRow("Label2") << "Label2" << QRect(81, 124, 134, 13) << "";
    QTest::newRow("Bevel1") << "Bevel1" << QRect(0, 147, 233, 39) << "";
    QTest::newRow("Button1") << "Button1" << QRect(236, 149, 45, 37) << expectedText("about_box.button");
}

void TestAbout::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);

    TAboutBox box;
    // The lookup goes by object name, so renaming a control's objectName fails its row here.
    auto *control = box.findChild<QWidget *>(name);
    QVERIFY(control);
    // The panel sits in the window's corner, so its children's places are
    // the window's too.
    QCOMPARE(QRect(control->mapTo(&box, QPoint(0, 0)), control->size()), place);
    // Rows without text check the place only. A row with text must name a QLabel or a QPushButton,
    // as the last branch uses its cast unchecked.
    if (text.isEmpty())
        return;
    if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), text);
    else
        QCOMPARE(qobject_cast<QPushButton *>(control)->text(), text);
}

// OK has the focus as the box opens; Tab goes round OK and the two links.
void TestAbout::tabReachesLinks()
{
    TAboutBox box;
    box.show();
    // Keyboard focus exists only in an active window; before that focusWidget() may be null.
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(QApplication::focusWidget(), box.Button1);
    QSet<QWidget *> reached;
    // Three presses must yield three different widgets, so each is reached exactly once. The set
    // leaves the order between the two links open.
    for (int press = 0; press < 3; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    QCOMPARE(reached, (QSet<QWidget *>{box.Label4, box.Label2, box.Button1}));
}

void TestAbout::closing_data()
{
    QTest::addColumn<bool>("byOk");
    QTest::newRow("OK") << true;
    QTest::newRow("close button") << false;
}

void TestAbout::closing()
{
    QFETCH(bool, byOk);
    TAboutBox box;
    // Shown and hidden again any number of times.
    for (int round = 0; round < 2; ++round) {
        bool shown = false;
        // exec() blocks until the box closes, so the closing is queued first and runs as soon as
        // the modal loop turns.
        QTimer::singleShot(0, &box, [&] {
            shown = box.isVisible();
            if (byOk)
                box.Button1->click();
            else
                box.close();
            // If neither way closed the box, exec() would never return. The -1 ends it and, being
            // neither Accepted (1) nor Rejected (0), marks the failure for the check below.
            if (box.isVisible())
                box.done(-1);
        });
        const int result = box.exec();
        QVERIFY(shown);
        QVERIFY(result != -1);
        QVERIFY(!box.isVisible());
    }
}

void TestAbout::linkClick_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("key");  // 0: a click
    QTest::newRow("web link") << "Label4" << "http" << 0;
    QTest::newRow("e-mail link") << "Label2" << "mailto" << 0;
    QTest::newRow("web link, Enter") << "Label4" << "http" << int(Qt::Key_Return);
    QTest::newRow("e-mail link, Space") << "Label2" << "mailto" << int(Qt::Key_Space);
}

void TestAbout::linkClick()
{
    QFETCH(QString, name);
    QFETCH(QString, scheme);
    QFETCH(int, key);

    UrlRecorder recorder;
    // From here on, URLs of this scheme invoke the recorder's "open" slot instead of starting a
    // browser or mail program.
    QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    TAboutBox box;
    auto *link = box.findChild<QLabel *>(name);
    QVERIFY(link);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(link->font().underline());
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(link->accessibleName().isEmpty());

    bool openAfterClick = false;
    QTimer::singleShot(0, &box, [&] {
        if (key) {
            link->setFocus();
            QTest::keyClick(link, Qt::Key(key));
        } else {
            QTest::mouseClick(link, Qt::LeftButton);
        }
        // Read before done() hides the box, so it shows whether following the link alone left it
        // open.
        openAfterClick = box.isVisible();
        box.done(QDialog::Accepted);
    });
    box.exec();
    // Removed ahead of the comparisons, since a failing one returns from the function at once.
    QDesktopServices::unsetUrlHandler(scheme);

    // Comparing the whole list also proves that the link opened once, not twice.
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(link->text())});
    QCOMPARE(recorder.opened.first().scheme(), scheme);
    QVERIFY(openAfterClick);
}

namespace {

// A left click as the window system reports it, at the given time in
// milliseconds; Qt itself turns a quick second press into a double click.
void clickAt(QWindow *window, const QPoint &where, ulong time)
{
    const QPointF global = window->mapToGlobal(where);
    // The fourth argument is the buttons held after the event, the fifth the button that changed;
    // hence NoButton with LeftButton on release.
    qt_handleMouseEvent(window, where, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, {}, int(time));
    qt_handleMouseEvent(window, where, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, {}, int(time + 20));
    // Delivers the queued events now, so the link has reacted before the next click is made.
    QCoreApplication::processEvents();
}

} // namespace

void TestAbout::clickCount_data()
{
    QTest::addColumn<QList<int>>("gaps");  // ms before each click after the first
    QTest::addColumn<int>("opened");

    // The gaps follow the platform's own setting: an interval of 400 ms gives 100 for quick and
    // 800 for apart. Quick presses after the first must open nothing more.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const int quick = interval / 4;
    const int apart = interval * 2;
    QTest::newRow("single click") << QList<int>{} << 1;
    QTest::newRow("double click") << QList<int>{quick} << 1;
    QTest::newRow("triple click") << QList<int>{quick, quick} << 1;
    QTest::newRow("two clicks apart") << QList<int>{apart} << 2;
    QTest::newRow("double click, then a click apart") << QList<int>{quick, apart} << 2;
}

void TestAbout::clickCount()
{
    QFETCH(QList<int>, gaps);
    QFETCH(int, opened);

    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QWindow *window = box.windowHandle();
    // The events go to the window, not the label, so the point is given in the box's coordinates.
    const QPoint where = box.Label4->mapTo(&box, box.Label4->rect().center());
    // Each row starts well after the last one, so no click joins an earlier row's.
    static ulong time = 1000000;
    time += 100000;
    clickAt(window, where, time);
    for (int gap : gaps)
        clickAt(window, where, time += ulong(gap));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

    QCOMPARE(recorder.opened.size(), opened);
}

// Only a left click whose release is still on the link follows it: a press
// dragged off the link is taken back, as on a button.
void TestAbout::clicksThatOpenNothing_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("release");
    QTest::newRow("right button") << int(Qt::RightButton) << QPoint(5, 5);
    QTest::newRow("middle button") << int(Qt::MiddleButton) << QPoint(5, 5);
    // Release points are in the link's own coordinates. Label4 is 116 by 13, so x = -3 lies left
    // of it and y = 40 below it, while the press at (5, 5) is inside.
    QTest::newRow("released left of the link") << int(Qt::LeftButton) << QPoint(-3, 5);
    QTest::newRow("released below the link") << int(Qt::LeftButton) << QPoint(5, 40);
}

void TestAbout::clicksThatOpenNothing()
{
    QFETCH(int, button);
    QFETCH(QPoint, release);
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    TAboutBox box;
    auto *link = box.findChild<QLabel *>(QStringLiteral("Label4"));
    QVERIFY(link);
    QTimer::singleShot(0, &box, [&] {
        QTest::mousePress(link, Qt::MouseButton(button), {}, QPoint(5, 5));
        // Sent to the link even when the point lies outside it, as a widget keeps receiving the
        // mouse while a button pressed on it is held.
        QTest::mouseRelease(link, Qt::MouseButton(button), {}, release);
        box.done(QDialog::Accepted);
    });
    box.exec();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(recorder.opened, QList<QUrl>());
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
