#include "fingercharts.h"

#include <QSet>
#include <QTest>

using namespace FingerCharts;

namespace {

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
};

void TestFingerCharts::stages_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("keys");

    QTest::newRow("1") << 1 << "Исходное положение рук" << "ASDFJKL";
    QTest::newRow("2") << 2 << "Новые буквы R U" << "RUASDFJKL";
    QTest::newRow("3") << 3 << "Новые буквы X" << "RUASDFJKLX";
    QTest::newRow("4") << 4 << "Новые буквы I E" << "ERUIASDFJKLX";
    QTest::newRow("5") << 5 << "Новые буквы H G" << "ERUIASDFGHJKLX";
    QTest::newRow("6") << 6 << "Новые буквы C B M V" << "ERUIASDFGHJKLXCVBM";
    QTest::newRow("7") << 7 << "Новые буквы Y T" << "ERTYUIASDFGHJKLXCVBM";
    QTest::newRow("8") << 8 << "Новые буквы N" << "ERTYUIASDFGHJKLXCVBNM";
    QTest::newRow("9") << 9 << "Новые буквы O W" << "WERTYUIOASDFGHJKLXCVBNM";
    QTest::newRow("10") << 10 << "Новые буквы Q Z P" << "QWERTYUIOPASDFGHJKLZXCVBNM,.";
}

void TestFingerCharts::stages()
{
    QFETCH(int, stage);
    QFETCH(QString, heading);
    QFETCH(QString, keys);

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
    const QRect top(rect.left() + 5, rect.top() + 2, rect.width() - 10, 2);
    const QRect middle = rect.adjusted(7, 8, -7, -6);
    for (qreal ratio : {1.0, 2.0}) {
        const QImage chart = render(stage, ratio);
        QCOMPARE(hasBlack(chart, top), dotted);
        if (!dotted)
            QCOMPARE(hasBlack(chart, middle), labelled);
    }
}

void TestFingerCharts::imageFormat_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("size");

    QTest::newRow("1x") << 1.0 << QSize(360, 140);
    QTest::newRow("1.5x") << 1.5 << QSize(540, 210);
    QTest::newRow("2x") << 2.0 << QSize(720, 280);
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
    QCOMPARE(colours, (QSet<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
}

void TestFingerCharts::description_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("text");

    QTest::newRow("1") << 1
        << "Изучены клавиши: A, S, D, F, J, K, L. Левый мизинец: A; левый безымянный палец: S; "
           "левый средний палец: D; левый указательный палец: F; правый указательный палец: J; "
           "правый средний палец: K; правый безымянный палец: L.";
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

    QCOMPARE(FingerCharts::description(stage), text);
}

QTEST_MAIN(TestFingerCharts)
#include "tst_fingercharts.moc"
