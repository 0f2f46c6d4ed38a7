/*
 * Checks the arithmetic that places two windows on a screen, with no window shown. Qt Test runs
 * each _data slot before the slot of the same name, which then runs once per row. A row gives the
 * usable screen area and the expected result, worked out by hand, while the window sizes come from
 * the expected texts. A changed size there therefore means recalculating the rows.
 */
#include "expectedtexts.h"
#include "platform/placement.h"

#include <QTest>

// Frames of a decorated main window (662 x 460, at least 600 x 440) and
// finger window (372 x 171) on the screens of small laptops and of
// scaled desktops, in device-independent pixels.
class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    void mainWindow_data();
    void mainWindow();
    void fingerWindow_data();
    void fingerWindow();
};

void TestPlacement::mainWindow_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("fits: centred") << QRect(0, 0, 1366, 728) << QRect(352, 134, 662, 460);
    // Centring starts from the area's own origin: 32 + (736 - 460) / 2 = 170.
    QTest::newRow("task bar on top: centred in what is left")
        << QRect(0, 32, 1366, 736) << QRect(352, 170, 662, 460);
    QTest::newRow("task bar on the left") << QRect(48, 0, 1232, 1024) << QRect(333, 282, 662, 460);
    QTest::newRow("exactly fits") << QRect(10, 20, 662, 460) << QRect(10, 20, 662, 460);
    QTest::newRow("too narrow: shrunk to the width")
        << QRect(0, 0, 640, 1000) << QRect(0, 270, 640, 460);
    // Each direction is handled separately: the height shrinks to 450 while the width stays 662
    // and is centred at (1024 - 662) / 2 = 181.
    QTest::newRow("too low: shrunk to the height")
        << QRect(0, 0, 1024, 450) << QRect(181, 0, 662, 450);
    // The minimum wins over the area, so the frame runs past its right and bottom edges.
    QTest::newRow("below the minimum: minimum size, top left on the area")
        << QRect(0, 0, 512, 364) << QRect(0, 0, 600, 440);
    QTest::newRow("below the minimum on an offset area: top left on the area")
        << QRect(100, 40, 500, 300) << QRect(100, 40, 600, 440);
}

void TestPlacement::mainWindow()
{
    QFETCH(QRect, area);
    QFETCH(QRect, expected);
    QCOMPARE(Placement::mainWindowFrame(expectedSize(QStringLiteral("layout.main_window.outer")),
                                        expectedSize(QStringLiteral("layout.main_window.minimum_outer")),
                                        area),
             expected);
}

void TestPlacement::fingerWindow_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QPoint>("expected");

    // Its own place is 302, 34; the typing area's first line runs from 212 to
    // 230 pixels below the main window's top.
    QTest::newRow("own place, clear of the main window")
        << QRect(0, 0, 1280, 984) << QRect(312, 263, 662, 460) << QPoint(302, 34);
    // The finger frame is 171 high, so from 34 it ends just above 205; sharing an edge is no
    // overlap.
    QTest::newRow("own place, touching the main window's frame")
        << QRect(0, 0, 1280, 984) << QRect(312, 205, 662, 460) << QPoint(302, 34);
    // Right would need 974 + 372 = 1346 of 1280 pixels, and left has 312. Below, the right edges
    // line up: 312 + 662 - 372 = 602.
    QTest::newRow("own place one pixel into the main window: below it")
        << QRect(0, 0, 1280, 984) << QRect(312, 204, 662, 460) << QPoint(602, 664);
    QTest::newRow("own place left of the area: right of the main window")
        << QRect(400, 0, 1520, 1040) << QRect(700, 300, 662, 460) << QPoint(1362, 300);
    QTest::newRow("room on the right") << QRect(0, 0, 1920, 1040) << QRect(629, 150, 662, 460)
                                       << QPoint(1291, 150);
    QTest::newRow("room on the left only") << QRect(0, 0, 1400, 1040) << QRect(650, 150, 662, 460)
                                           << QPoint(278, 150);
    // Beside the main window the top would be 950, but 1040 - 171 = 869 is the lowest that fits.
    QTest::newRow("own place under a task bar on top; beside, held within the area's height")
        << QRect(0, 40, 1920, 1000) << QRect(100, 950, 662, 460) << QPoint(762, 869);
    QTest::newRow("room below only") << QRect(0, 0, 1024, 1000) << QRect(181, 100, 662, 460)
                                     << QPoint(471, 560);
    // The first line ends before 134 + 212 + 19 = 365, which becomes the top.
    QTest::newRow("no room around: over the typing area, below its first line")
        << QRect(0, 0, 1366, 728) << QRect(352, 134, 662, 460) << QPoint(642, 365);
    // Below the line the frame would end at 231 + 171 = 402, past 400, so it goes to 212 - 171 =
    // 41.
    QTest::newRow("no room below the line: just above it")
        << QRect(0, 0, 960, 400) << QRect(149, 0, 662, 440) << QPoint(439, 41);
    // Lining up the right edges gives 228, but the area's width limits it to 512 - 372 = 140.
    QTest::newRow("main window past the area: above the line, within the area")
        << QRect(0, 0, 512, 364) << QRect(0, 0, 600, 440) << QPoint(140, 41);
    // At 41 the frame would end at 212, past 180, so it moves up to 180 - 171 = 9.
    QTest::newRow("no room above the line either: moved into the area")
        << QRect(0, 0, 960, 180) << QRect(149, 0, 662, 440) << QPoint(439, 9);
}

void TestPlacement::fingerWindow()
{
    QFETCH(QRect, area);
    QFETCH(QRect, main);
    QFETCH(QPoint, expected);
    // Its client area in a frame of 1 pixel a side and a 20-pixel title bar.
    const QSize frame = expectedSize(QStringLiteral("layout.finger_window.client")) + QSize(2, 21);
    const QRect firstLine(main.left() + 6, main.top() + 212, 600, 19);
    const QPoint place = Placement::fingerWindowFrame(
        expectedPoint(QStringLiteral("layout.finger_window.place")), main, firstLine, frame, area);
    QCOMPARE(place, expected);
    // Holds for every row whatever its expected point, so a new row needs an area at least as
    // large as the finger frame.
    QVERIFY(area.contains(QRect(place, frame)));
}

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
