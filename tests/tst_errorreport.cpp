/*
 * Checks the wording and the look of the error box. The first test takes a table of messages
 * through errorReportText and compares the results. The second opens the real modal box through
 * showErrorReport, reads it from a timer callback while the call is still blocked, and compares
 * what it read after the box has closed.
 */
#include "windows/errorreport.h"
#include "expectedtexts.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QTest>
#include <QTimer>

class TestErrorReport : public QObject
{
    Q_OBJECT

private slots:
    void fullStop_data();
    void fullStop();
    void box();
};

// A full stop is appended only after a character that comes after the full
// stop in character-code order.
void TestErrorReport::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // An empty message has no last character to judge, and it stays empty.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("full stop") << "Stream write error." << "Stream write error.";
    QTest::newRow("closing bracket") << "Cannot open file (fl.wav)" << "Cannot open file (fl.wav)";
    QTest::newRow("hyphen, just before the full stop") << "read-" << "read-";
    QTest::newRow("slash, just after the full stop") << "/tmp/" << "/tmp/.";
    QTest::newRow("letter") << "Cannot create file Memorial.txt" << "Cannot create file Memorial.txt.";
    QTest::newRow("digit") << "Error 263" << "Error 263.";
    QTest::newRow("Cyrillic letter") << "Нет файла" << "Нет файла.";
}

void TestErrorReport::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(errorReportText(message), shown);
}

// A modal box with the style's error sign, OK alone, titled with the
// application title; its text is the message with its full stop.
void TestErrorReport::box()
{
    QWidget owner;
    QString title, text;
    QImage sign;
    QList<QMessageBox::StandardButton> buttons;
    // showErrorReport blocks until its box closes, so the reading is queued first and runs inside
    // the box's own event loop. Capturing by reference is sound because the locals outlive that
    // blocking call.
    QTimer::singleShot(0, &owner, [&] {
        if (auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = shown->windowTitle();
            text = shown->text();
            sign = shown->iconPixmap().toImage();
            for (QAbstractButton *button : shown->buttons())
                buttons << shown->standardButton(button);
            // Closing the box here ends the modal loop; without it showErrorReport would not
            // return.
            shown->accept();
        }
    });
    const QString message = expectedText("messages.cannot_open").arg(QStringLiteral("fl.wav"));
    showErrorReport(&owner, message);
    QCOMPARE(title, expectedText("main_window.title"));
    // This holds only while the expected message ends in a character past the full stop, such as a
    // letter.
    QCOMPARE(text, message + QLatin1Char('.'));
    QVERIFY(!sign.isNull());
    const QStyle *style = QApplication::style();
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    // Both signs are compared as QImage because QPixmap has no equality operator, while QImage
    // compares pixels.
    QCOMPARE(sign, style->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(size).toImage());
    QCOMPARE(buttons, QList<QMessageBox::StandardButton>({QMessageBox::Ok}));
}

QTEST_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
