/*
 * Renders the finger charts at several stages and device pixel ratios and judges them by their
 * pixels, next to plain comparisons of headings, taught keys and descriptions. The helpers take a
 * key's place from keyRect in logical pixels, scale it by the chart's ratio and then look for pure
 * black. That works because a chart holds just black and white, which imageFormat checks at stage
 * 10. Outlines are measured on a stage that leaves the measured keys blank, and punctuation marks
 * as connected shapes of ink.
 */
#include "expectedtexts.h"
#include "course/fingercharts.h"

#include <QSet>
#include <QtMath>
#include <QTest>

using namespace FingerCharts;

namespace {

// Takes the area in logical pixels and scans the matching device pixels. At ratio 2 an area at (5,
// 2) of 10 by 2 becomes one at (10, 4) of 20 by 4, so rows 4 to 7 are read. The loops include
// bottom() and right(), since QRect counts those as its last row and column.
bool hasBlack(const QImage &chart, const QRect &logical)
{
    const qreal ratio = chart.devicePixelRatio();
    const QRect device(QPoint(qRound(logical.left() * ratio), qRound(logical.top() * ratio)),
                       logical.size() * ratio);
    for (int y = device.top(); y <= device.bottom(); ++y) {
        for (int x = device.left(); x <= device.right(); ++x) {
            if (chart.pixel(x, y) == qRgb(0, 0, 0))
                return true;
        }
    }
    return false;
}

// Takes device pixels, and asks for exact black: a grey from smoothing would count as white here.
bool isBlack(const QImage &chart, int x, int y)
{
    return chart.pixel(x, y) == qRgb(0, 0, 0);
}

// A key's edges along the lines through its middle, in device pixels: the
// widths of the black runs met going out from the middle to each side, and
// where the key's outer edges are.
struct KeyEdges {
    // Right and bottom are kept apart from left and top because the outline is thicker on those
    // two sides.
    int left = 0, right = 0, top = 0, bottom = 0;  // run widths
    int outerLeft = 0, outerRight = 0;            // columns, inclusive
};

// Walks from a point in steps of one pixel: first over whatever is not black, then along the black
// run, whose length it returns. There is no check against the image border, so black must lie
// ahead in that direction with something lighter behind it. From a white middle with white at
// columns 20 to 28 and black at 29 and 30, a step to the right gives width 2 and end 30.
int runFrom(const QImage &chart, QPoint at, QPoint step, int *end = nullptr)
{
    while (!isBlack(chart, at.x(), at.y()))
        at += step;
    int width = 0;
    for (; isBlack(chart, at.x(), at.y()); at += step)
        ++width;
    // The walk has stopped one step past the run, so one step back is its last black pixel. Only
    // the column is passed on, which is why edgesOf asks for it just on the two horizontal walks.
    if (end)
        *end = (at - step).x();
    return width;
}

// The key must be blank at the chart's stage. With a letter in it, a walk from the middle would
// stop at the letter's stroke and measure that instead of the outline.
KeyEdges edgesOf(const QImage &chart, QChar key)
{
    const qreal ratio = chart.devicePixelRatio();
    const QPoint middle = (QPointF(keyRect(key).center()) * ratio).toPoint();
    KeyEdges edges;
    edges.left = runFrom(chart, middle, {-1, 0}, &edges.outerLeft);
    edges.right = runFrom(chart, middle, {1, 0}, &edges.outerRight);
    edges.top = runFrom(chart, middle, {0, -1});
    edges.bottom = runFrom(chart, middle, {0, 1});
    return edges;
}

// The bounding box of the largest 4-connected black shape inside a box: a
// label's ink, apart from the single dots of a dotted key.
QRect largestShape(const QImage &chart, const QRect &box)
{
    // Shared by the whole scan, so a shape already filled is not started again from another of its
    // pixels.
    QSet<QPoint> seen;
    QRect largest;
    int largestSize = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!isBlack(chart, x, y) || seen.contains({x, y}))
                continue;
            QList<QPoint> todo{{x, y}};
            // A pixel is marked as seen when it is queued, not when it is taken out. Otherwise two
            // neighbours could queue it twice and the size would come out too large.
            seen.insert({x, y});
            QRect bounds(x, y, 1, 1);
            int size = 0;
            while (!todo.isEmpty()) {
                const QPoint p = todo.takeLast();
                ++size;
                bounds |= QRect(p, QSize(1, 1));
                for (QPoint next : {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)}) {
                    // The test against the box comes first, so that the fill neither reads nor
                    // follows ink outside it.
                    if (box.contains(next) && isBlack(chart, next.x(), next.y()) && !seen.contains(next)) {
                        seen.insert(next);
                        todo << next;
                    }
                }
            }
            // Of two shapes equal in size the first one met stays. With no black in the box at all
            // the result is a null rectangle, of width and height 0.
            if (size > largestSize) {
                largestSize = size;
                largest = bounds;
            }
        }
    }
    return largest;
}

} // namespace

class TestFingerCharts : public QObject
{
    Q_OBJECT

private slots:
    void stages_data();
    void stages();
    void keyDrawing_data();
    void keyDrawing();
    void imageFormat_data();
    void imageFormat();
    void description_data();
    void description();
    void evenOutlines_data();
    void evenOutlines();
    void marksReadable_data();
    void marksReadable();
};

void TestFingerCharts::stages_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("keys");

    // The stages count from 1 but the expected headings from 0, so stage 1 goes with charts.0. The
    // keys are written in keyboard order, upper row first, and not in the order they are taught: R
    // and U, added at stage 2, stand before A.
    QTest::newRow("1") << 1 << expectedText("finger_window.charts.0.heading") << "ASDFJKL";
    QTest::newRow("2") << 2 << expectedText("finger_window.charts.1.heading") << "RUASDFJKL";
    QTest::newRow("3") << 3 << expectedText("finger_window.charts.2.heading") << "RUASDFJKLX";
    QTest::newRow("4") << 4 << expectedText("finger_window.charts.3.heading") << "ERUIASDFJKLX";
    QTest::newRow("5") << 5 << expectedText("finger_window.charts.4.heading") << "ERUIASDFGHJKLX";
    QTest::newRow("6") << 6 << expectedText("finger_window.charts.5.heading") << "ERUIASDFGHJKLXCVBM";
    QTest::newRow("7") << 7 << expectedText("finger_window.charts.6.heading") << "ERTYUIASDFGHJKLXCVBM";
    QTest::newRow("8") << 8 << expectedText("finger_window.charts.7.heading") << "ERTYUIASDFGHJKLXCVBNM";
    QTest::newRow("9") << 9 << expectedText("finger_window.charts.8.heading") << "WERTYUIOASDFGHJKLXCVBNM";
    QTest::newRow("10") << 10 << expectedText("finger_window.charts.9.heading") << "QWERTYUIOPASDFGHJKLZXCVBNM,.";
}

void TestFingerCharts::stages()
{
    QFETCH(int, stage);
    QFETCH(QString, heading);
    QFETCH(QString, keys);

    // The namespace is spelled out because the local variable of the same name hides the function.
    QCOMPARE(FingerCharts::heading(stage), heading);
    QCOMPARE(taughtKeys(stage), keys);
}

// A labelled white key has its letter in the middle; a dotted key has dots
// along its top, above the letter; a key not yet taught is empty.
void TestFingerCharts::keyDrawing_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QChar>("key");
    QTest::addColumn<bool>("labelled");
    QTest::addColumn<bool>("dotted");

    QTest::newRow("1 A") << 1 << QChar(u'A') << true << false;
    QTest::newRow("1 S") << 1 << QChar(u'S') << true << true;
    QTest::newRow("1 Q untaught") << 1 << QChar(u'Q') << false << false;
    QTest::newRow("1 G untaught, dotted zone") << 1 << QChar(u'G') << false << false;
    QTest::newRow("2 R") << 2 << QChar(u'R') << true << true;
    QTest::newRow("5 H") << 5 << QChar(u'H') << true << false;
    QTest::newRow("6 N untaught") << 6 << QChar(u'N') << false << false;
    QTest::newRow("9 P untaught") << 9 << QChar(u'P') << false << false;
    QTest::newRow("10 P") << 10 << QChar(u'P') << true << true;
    QTest::newRow("10 comma") << 10 << QChar(u',') << true << true;
    QTest::newRow("10 full stop") << 10 << QChar(u'.') << true << false;
    QTest::newRow("10 Q") << 10 << QChar(u'Q') << true << false;
}

void TestFingerCharts::keyDrawing()
{
    QFETCH(int, stage);
    QFETCH(QChar, key);
    QFETCH(bool, labelled);
    QFETCH(bool, dotted);

    const QRect rect = keyRect(key);
    QVERIFY(!rect.isNull());
    // A thin strip just inside the upper edge: 5 pixels in from each side and 2 down, so that the
    // outline itself is not taken for dots.
    const QRect top(rect.left() + 5, rect.top() + 2, rect.width() - 10, 2);
    // The area where a letter would be, drawn in far enough to miss the outline on each side, the
    // thicker right and bottom edges included.
    const QRect middle = rect.adjusted(7, 8, -7, -6);
    for (qreal ratio : {1.0, 2.0}) {
        const QImage chart = render(stage, ratio);
        QCOMPARE(hasBlack(chart, top), dotted);
        // Dots are black too, so on a dotted key black in the middle would not prove a letter. The
        // labelled column is therefore compared only for keys without dots.
        if (!dotted)
            QCOMPARE(hasBlack(chart, middle), labelled);
    }
}

void TestFingerCharts::imageFormat_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("size");

    // The expected size is in logical pixels; the rows multiply it into device pixels, which is
    // what QImage::size() reports.
    const QSize picture = expectedSize(QStringLiteral("layout.finger_window.picture"));
    QTest::newRow("1x") << 1.0 << picture;
    QTest::newRow("1.5x") << 1.5 << picture * 1.5;
    QTest::newRow("2x") << 2.0 << picture * 2;
}

void TestFingerCharts::imageFormat()
{
    QFETCH(qreal, ratio);
    QFETCH(QSize, size);

    const QImage chart = render(10, ratio);
    QCOMPARE(chart.size(), size);
    QCOMPARE(chart.devicePixelRatio(), ratio);
    QSet<QRgb> colours;
    for (int y = 0; y < chart.height(); ++y) {
        for (int x = 0; x < chart.width(); ++x)
            colours.insert(chart.pixel(x, y));
    }
    // Equality of the sets asks for both colours and no third, so a single smoothed grey pixel
    // fails the test. The exact comparisons with black in the helpers above rest on this.
    QCOMPARE(colours, (QSet<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
}

void TestFingerCharts::description_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("text");

    // The first stage has no sentence about new keys, and a finger without a taught key, here the
    // right little finger, is left out.
    QTest::newRow("1") << 1
        << "Изучены клавиши: A, S, D, F, J, K, L. Левый мизинец: A; левый безымянный палец: S; "
           "левый средний палец: D; левый указательный палец: F; правый указательный палец: J; "
           "правый средний палец: K; правый безымянный палец: L.";
    // The new keys are what stage 10 adds to stage 9. Here Z comes before P, unlike the keyboard
    // order of taughtKeys, and the comma and the full stop are given as words.
    QTest::newRow("10") << 10
        << "Изучены клавиши: Q, W, E, R, T, Y, U, I, O, P, A, S, D, F, G, H, J, K, L, Z, X, C, "
           "V, B, N, M, запятая, точка. Новые клавиши: Q, Z, P, запятая, точка. "
           "Левый мизинец: Q, A, Z; левый безымянный палец: W, S, X; левый средний палец: E, D, C; "
           "левый указательный палец: R, T, F, G, V, B; правый указательный палец: Y, U, H, J, N, M; "
           "правый средний палец: I, K, запятая; правый безымянный палец: O, L, точка; "
           "правый мизинец: P.";
}

void TestFingerCharts::description()
{
    QFETCH(int, stage);
    QFETCH(QString, text);

    // Inside this method the bare name would find the test's own member, so the namespace is
    // needed.
    QCOMPARE(FingerCharts::description(stage), text);
}

// At every ratio each key has the same outline, the same size and the same
// gaps to its neighbours: nothing is rounded key by key.
void TestFingerCharts::evenOutlines_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.25") << 1.25;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
}

void TestFingerCharts::evenOutlines()
{
    QFETCH(qreal, ratio);
    // Stage 1 leaves these blank: nothing inside the outline but white.
    const QStringList rows{QStringLiteral("QWERTYUIOP"), QStringLiteral("ZXCVBNM,.")};
    const QImage chart = render(1, ratio);

    // Each set gathers one measure over both rows, so a size of 1 afterwards means that all the
    // keys agreed.
    QSet<int> sides, shadowed, widths, gaps;
    for (const QString &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            const KeyEdges edges = edgesOf(chart, row[i]);
            sides << edges.left << edges.top;
            shadowed << edges.right << edges.bottom;
            widths << edges.outerRight - edges.outerLeft + 1;
            // The last key of a row has no right neighbour. Both columns belong to outlines, hence
            // the 1 taken off: an outline ending at column 30 and the next starting at 34 leave a
            // gap of 3.
            if (i + 1 < row.size())
                gaps << edgesOf(chart, row[i + 1]).outerLeft - edges.outerRight - 1;
        }
    }
    QCOMPARE(sides.size(), 1);
    QCOMPARE(shadowed.size(), 1);
    // The shadowed edges must be really thicker; equal widths on all four sides would pass the
    // checks above.
    QVERIFY(*shadowed.begin() > *sides.begin());
    QCOMPARE(widths.size(), 1);
    QCOMPARE(gaps.size(), 1);
    QVERIFY(*gaps.begin() > 0);
}

// The comma and the full stop at stage 10 are as plain to see as a letter's
// stroke: marks of at least 4 by 4 pixels (a comma 6 high) at 96 dpi, where
// the letters' face makes them 3 by 3.
void TestFingerCharts::marksReadable_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QChar>("mark");
    QTest::addColumn<QSize>("least");  // logical pixels

    for (qreal ratio : {1.0, 1.5, 2.0}) {
        // The least size grows with the ratio: 4 by 6 logical pixels at 1.5 ask for 6 by 9 device
        // pixels.
        QTest::addRow("comma at %g", ratio) << ratio << QChar(u',') << QSize(4, 6);
        QTest::addRow("full stop at %g", ratio) << ratio << QChar(u'.') << QSize(4, 4);
    }
}

void TestFingerCharts::marksReadable()
{
    QFETCH(qreal, ratio);
    QFETCH(QChar, mark);
    QFETCH(QSize, least);

    const QImage chart = render(10, ratio);
    const QRect inside = keyRect(mark).adjusted(4, 4, -4, -4);  // clear of the outline
    const QRect device((QPointF(inside.topLeft()) * ratio).toPoint(),
                       (QSizeF(inside.size()) * ratio).toSize());
    // The comma's key is dotted as well, so a bounding box of all its ink would also take in the
    // dots. The largest connected shape leaves the mark alone.
    const QRect ink = largestShape(chart, device);
    QVERIFY2(ink.width() >= qFloor(least.width() * ratio)
                 && ink.height() >= qFloor(least.height() * ratio),
             qPrintable(QStringLiteral("%1 by %2 pixels").arg(ink.width()).arg(ink.height())));
}

QTEST_MAIN(TestFingerCharts)
#include "tst_fingercharts.moc"
