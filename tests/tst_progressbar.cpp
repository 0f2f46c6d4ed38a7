#include "windows/print1.h"

#include <QApplication>
#include <QProgressBar>
#include <QStyleFactory>
#include <QTest>

namespace {

// The runs of the highlight colour along the bar's middle line, as
// (first column, width).
QList<QPair<int, int>> blocks(QProgressBar *bar)
{
    const QImage image = bar->grab().toImage();
    const QRgb fill = bar->palette().color(QPalette::Highlight).rgb();
    QList<QPair<int, int>> runs;
    const int y = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != fill)
            continue;
        if (!runs.isEmpty() && runs.last().first + runs.last().second == x)
            ++runs.last().second;
        else
            runs.append({x, 1});
    }
    return runs;
}

} // namespace

// The lesson's progress bar is drawn in blocks, one a tick, whatever the style.
class TestProgressBar : public QObject
{
    Q_OBJECT

private slots:
    void blocksPerTick_data();
    void blocksPerTick();
};

void TestProgressBar::blocksPerTick_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("widen");  // the window, by this many pixels

    for (const QString &style : {QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
        for (int ticks : {0, 1, 2, 17, 29, 30})
            QTest::addRow("%s, %d ticks", qPrintable(style), ticks) << style << ticks << 0;
        QTest::addRow("%s, full, widened", qPrintable(style)) << style << 30 << 359;
    }
}

void TestProgressBar::blocksPerTick()
{
    QFETCH(QString, style);
    QFETCH(int, ticks);
    QFETCH(int, widen);

    QApplication::setStyle(QStyleFactory::create(style));
    TForm1 form;
    QProgressBar *bar = form.ProgressBar1;
    form.resize(form.width() + widen, form.height());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const int width = bar->width();
    QVERIFY(widen == 0 || width > 241 + widen / 2);
    bar->setValue(ticks);
    const QList<QPair<int, int>> runs = blocks(bar);

    QCOMPARE(runs.size(), ticks);
    if (ticks == 0)
        return;
    // Blocks of one width, give or take a pixel, with gaps between them; a
    // full bar fills its trough.
    int narrowest = width;
    int widest = 0;
    for (const auto &run : runs) {
        narrowest = qMin(narrowest, run.second);
        widest = qMax(widest, run.second);
    }
    QVERIFY2(widest - narrowest <= 1, qPrintable(QStringLiteral("blocks %1 to %2 pixels wide")
                                                     .arg(narrowest).arg(widest)));
    QVERIFY(narrowest >= 3);
    QVERIFY(runs.first().first <= 3);
    if (ticks == 30)
        QVERIFY2(runs.last().first + runs.last().second >= width - 3,
                 qPrintable(QStringLiteral("last block ends at %1 of %2")
                                .arg(runs.last().first + runs.last().second).arg(bar->width())));
}

QTEST_MAIN(TestProgressBar)
#include "tst_progressbar.moc"
