/*
 * Checks the window that shows one of ten charts and passes the keys typed in it on to a typing
 * area. Each test builds its own form, picks a chart by switching the visibility of the ten image
 * labels, opens the window with showChart and then looks at what can be seen and who has the
 * focus. Sizes, places and the title are looked up by key in the expected texts, so the tests hold
 * no layout numbers of their own.
 */
#include "windows/Print2.h"
#include "expectedtexts.h"
#include "qtrytimeout.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// What the exercise load does for an exercise of the stage.
void chooseStage(TForm2 &form, int stage)
{
    // All ten labels are set on each call, so the chart chosen before goes away. A stage outside 1
    // to 10 leaves none chosen.
    for (int number = 1; number <= 10; ++number)
        form.Image(number)->setVisible(number == stage);
}

// Asks isHidden and not isVisible: a label in a window that is not open is never visible, but
// isHidden still tells whether it was itself switched off. The choice can so be read before the
// window opens.
QList<int> chartsShown(const TForm2 &form)
{
    QList<int> shown;
    for (int number = 1; number <= 10; ++number) {
        if (!form.Image(number)->isHidden())
            shown << number;
    }
    return shown;
}

int formsOnScreen()
{
    // A form with a parent is still a top-level widget as long as it is a window, so it is found
    // here too. Each match adds 1, the rest add 0.
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<TForm2 *>(widget) && widget->isVisible();
    return count;
}

} // namespace

class TestForm2 : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void beforeAnyChoice();
    void chart_data();
    void chart();
    void showChartTwice();
    void keysGoOnToTypingArea_data();
    void keysGoOnToTypingArea();
};

void TestForm2::window()
{
    QWidget mainWindow;
    TForm2 form(&mainWindow);

    QVERIFY(form.isWindow());
    QCOMPARE(form.windowTitle(), expectedText("finger_window.title"));
    // The minimum and the maximum are the same size, which keeps the user from resizing the
    // window.
    QCOMPARE(form.minimumSize(), expectedSize(QStringLiteral("layout.finger_window.client")));
    QCOMPARE(form.maximumSize(), expectedSize(QStringLiteral("layout.finger_window.client")));
    QCOMPARE(form.pos(), expectedPoint(QStringLiteral("layout.finger_window.place")));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Without this attribute, closing the chart window has no part in Qt's decision to quit after
    // the last window closes.
    QVERIFY(!form.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(form.isHidden());
    QVERIFY(chartsShown(form).isEmpty());
    for (int number = 1; number <= 10; ++number) {
        QLabel *image = form.Image(number);
        QCOMPARE(image->objectName(), QStringLiteral("Image%1").arg(number));
        QCOMPARE(image->geometry(), expectedRect(QStringLiteral("layout.finger_window.chart")));
        QVERIFY(!image->accessibleDescription().isEmpty());
    }
    QVERIFY(form.findChild<QWidget *>(QStringLiteral("Bevel1")));
}

void TestForm2::beforeAnyChoice()
{
    QPlainTextEdit typing;  // the main window's typing area, clear of which the window opens
    TForm2 form;
    form.showChart(typing);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(chartsShown(form).isEmpty());
}

// The chart follows the choice whether the window is open or not, and a
// chart on screen is drawn at the screen's density.
void TestForm2::chart_data()
{
    QTest::addColumn<bool>("openFirst");
    QTest::addColumn<int>("stage");

    QTest::newRow("hidden, stage 1") << false << 1;
    QTest::newRow("hidden, stage 10") << false << 10;
    QTest::newRow("open, stage 4") << true << 4;
    QTest::newRow("open, stage 10") << true << 10;
}

void TestForm2::chart()
{
    QFETCH(bool, openFirst);
    QFETCH(int, stage);

    QPlainTextEdit typing;
    TForm2 form;
    if (openFirst) {
        // The window opens on another chart than the one tested: stage 4 opens on 1, and stage 1
        // would open on 2. The choice below then has to replace a chart already on screen.
        chooseStage(form, stage == 1 ? 2 : 1);
        form.showChart(typing);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    chooseStage(form, stage);
    QCOMPARE(chartsShown(form), QList<int>{stage});

    // The second round shows that closing the window loses neither the choice nor the picture.
    for (int opening = 0; opening < 2; ++opening) {
        form.showChart(typing);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(chartsShown(form), QList<int>{stage});
        QLabel *image = form.Image(stage);
        QVERIFY(image->isVisible());
        const QPixmap chart = image->pixmap();
        // This size is the pixel size divided by the pixel ratio: a picture 800 pixels wide at
        // ratio 2 counts as 400. It stays the same on every screen, while the ratio must follow
        // the form's.
        QCOMPARE(chart.deviceIndependentSize(), QSizeF(expectedSize(QStringLiteral("layout.finger_window.picture"))));
        QCOMPARE(chart.devicePixelRatio(), form.devicePixelRatioF());
        // Closed by its close button first, then by Escape on the chart.
        if (opening == 0)
            QVERIFY(form.close());
        else
            QTest::keyClick(image, Qt::Key_Escape);
        QVERIFY(form.isHidden());
    }
}

void TestForm2::showChartTwice()
{
    QWidget mainWindow;
    QPlainTextEdit typing(&mainWindow);
    TForm2 form(&mainWindow);
    mainWindow.show();
    form.showChart(typing);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.showChart(typing);
    QCOMPARE(formsOnScreen(), 1);
    QVERIFY(form.isVisible());
}

void TestForm2::keysGoOnToTypingArea_data()
{
    QTest::addColumn<bool>("chartShown");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("typed");
    QTest::newRow("letters, on a chart") << true << QList<int>{Qt::Key_J, Qt::Key_F} << "abjf";
    // From "ab", Backspace leaves "a", Return adds the line break and K the letter, which gives
    // "a\nk".
    QTest::newRow("Backspace and Enter, on the empty frame") << false
                                                            << QList<int>{Qt::Key_Backspace, Qt::Key_Return, Qt::Key_K}
                                                            << "a\nk";
    QTest::newRow("Shift alone types nothing") << true << QList<int>{Qt::Key_Shift} << "ab";
}

// A key typed in the window reaches the typing area, whose window is the
// active one again; the window stays open above it.
void TestForm2::keysGoOnToTypingArea()
{
    QFETCH(bool, chartShown);
    QFETCH(QList<int>, keys);
    QFETCH(QString, typed);
    QWidget mainWindow;
    auto *typing = new QPlainTextEdit(&mainWindow);
    typing->setPlainText(QStringLiteral("ab"));
    // setPlainText leaves the cursor at the start, where the typed letters would land before "ab".
    typing->moveCursor(QTextCursor::End);
    TForm2 form(&mainWindow);
    if (chartShown)
        chooseStage(form, 3);
    mainWindow.show();
    form.showChart(*typing);
    QTRY_COMPARE(QApplication::activeWindow(), &form);
    QWidget *focused = QApplication::focusWidget();
    QCOMPARE(focused, chartShown ? static_cast<QWidget *>(form.Image(3)) : form.Bevel1);
    QTest::keyClick(focused, Qt::Key(keys.first()));
    // The first key goes to the chart window, the later ones to whatever has the focus by then, as
    // a user's keys would.
    for (qsizetype i = 1; i < keys.size(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(keys.at(i)));
    QCOMPARE(typing->toPlainText(), typed);
    QVERIFY(form.isVisible());
    // Shift types nothing, so for it no change of the active window is demanded.
    if (keys.first() != Qt::Key_Shift) {
        QTRY_VERIFY(mainWindow.isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), typing);
    }
}

QTEST_MAIN(TestForm2)
#include "tst_form2.moc"
