#include "windows/print1.h"

#include <QApplication>
#include <QListWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

namespace {

// The first column, counted from the pane's inner left edge, in which a row
// has ink; -1 for none.
int firstInk(QListWidget *pane, int row)
{
    const QImage image = pane->viewport()->grab().toImage();
    const QRect rect = pane->visualItemRect(pane->item(row));
    for (int x = 0; x < image.width(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (qGray(image.pixel(x, y)) < 128)
                return x;
        }
    }
    return -1;
}

} // namespace

// The drill pane's rows are one line of its font high, as a list box's are,
// and its text stands off the pane's left edge.
class TestDrillPane : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
};

void TestDrillPane::rows_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QFont>("font");  // default: the pane's own
    QTest::addColumn<int>("height");

    QFont larger(QStringLiteral("Liberation Serif"));
    larger.setPixelSize(24);
    const int largerHeight = QFontMetrics(larger).height();
    for (const QString &style : {QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
        QTest::addRow("%s, Courier New 12 pt", qPrintable(style)) << style << QFont() << 18;
        QTest::addRow("%s, a larger font", qPrintable(style)) << style << larger << largerHeight;
    }
}

void TestDrillPane::rows()
{
    QFETCH(QString, style);
    QFETCH(QFont, font);
    QFETCH(int, height);

    QApplication::setStyle(QStyleFactory::create(style));
    TForm1 form;
    QListWidget *pane = form.ListBox1;
    if (font != QFont())
        pane->setFont(font);
    pane->addItems({QStringLiteral("jfjf fjfj jfjf"), QStringLiteral("|| kkdk"),
                    QStringLiteral("lads ask dad")});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    for (int row = 0; row < pane->count(); ++row) {
        const QRect rect = pane->visualItemRect(pane->item(row));
        QCOMPARE(rect.height(), height);
        QCOMPARE(rect.top(), row * height);
    }
    // "|" has ink in its own first column: nothing of the line is cut off.
    const int ink = firstInk(pane, 1);
    QVERIFY2(ink >= 2, qPrintable(QStringLiteral("text begins %1 pixels into the pane").arg(ink)));
}

QTEST_MAIN(TestDrillPane)
#include "tst_drillpane.moc"
