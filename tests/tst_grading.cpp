/*
 * Checks the arithmetic and the wording of results, from a count of typed characters to the
 * average speed, the verdict and the lines shown, and the counting of characters in the first
 * display lines of a document. The results are compared with fixed tables and with the expected
 * texts. The line count is also compared with what a real text edit lays out, read through
 * shownLines, over several widths and fonts.
 */
#include "expectedtexts.h"
#include "course/grading.h"
#include "shownlines.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

class TestGrading : public QObject
{
    Q_OBJECT

private slots:
    void lessonAverage_data();
    void lessonAverage();
    void bandLimits_data();
    void bandLimits();
    void lessonResultOfSixItems();
    void testResult_data();
    void testResult();
    void displayLines_data();
    void displayLines();
    void ownLayoutAgreesWithTheEdit();
    void shortLinesAgreeWithTheEdit_data();
    void shortLinesAgreeWithTheEdit();
};

void TestGrading::lessonAverage_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("average");
    QTest::newRow("empty") << qint64(0) << qint64(0);
    // The count is divided by 30 and an exact half goes to the even neighbour: 45 / 30 = 1.5 gives
    // 2, and 75 / 30 = 2.5 gives 2 as well, where rounding halves up would give 3.
    QTest::newRow("1.5 to even 2") << qint64(45) << qint64(2);
    QTest::newRow("2.5 to even 2") << qint64(75) << qint64(2);
    QTest::newRow("29.5 to even 30") << qint64(885) << qint64(30);
    QTest::newRow("30.5 to even 30") << qint64(915) << qint64(30);
    QTest::newRow("39.5 to even 40") << qint64(1185) << qint64(40);
    QTest::newRow("40.5 to even 40") << qint64(1215) << qint64(40);
    // 7184 / 30 is just under the half and goes down to 239. One character more makes it exactly
    // 239.5, which goes to the even 240.
    QTest::newRow("239.47") << qint64(7184) << qint64(239);
    QTest::newRow("239.5 to even 240") << qint64(7185) << qint64(240);
    QTest::newRow("240") << qint64(7200) << qint64(240);
    // A 16-bit count would wrap to 4464 here and report 149.
    QTest::newRow("above 16 bits") << qint64(70000) << qint64(2333);
}

void TestGrading::lessonAverage()
{
    QFETCH(qint64, count);
    QFETCH(qint64, average);
    QCOMPARE(averageSpeed(count, 30), average);
    // The speed is the fourth line, after the three lines of the head.
    QCOMPARE(lessonResultLines(count).at(3),
             expectedText("lesson_result.speed").arg(average));
}

void TestGrading::bandLimits_data()
{
    QTest::addColumn<qint64>("average");
    QTest::addColumn<QStringList>("verdict");
    const QJsonArray bands = ExpectedTexts::entry("verdicts").toArray();
    // A failed check leaves this function before any row is added.
    QCOMPARE(bands.size(), 13);
    QStringList below;
    for (qsizetype band = 0; band < bands.size(); ++band) {
        const qint64 limit = bands[band].toObject().value("from").toInteger();
        const QStringList lines = expectedLines(QStringLiteral("verdicts.%1.lines").arg(band));
        QTest::addRow("%lld", limit) << limit << lines;
        // One below a band's limit must still get the verdict of the band before it. At this point
        // "below" holds that earlier band's lines, so it may be updated only after this row. The
        // first band has none before it.
        if (band > 0)
            QTest::addRow("%lld", limit - 1) << limit - 1 << below;
        below = lines;
    }
    // After the loop "below" holds the last band's lines, which have no upper limit.
    QTest::newRow("far above") << qint64(2333) << below;
}

void TestGrading::bandLimits()
{
    QFETCH(qint64, average);
    QFETCH(QStringList, verdict);
    QCOMPARE(verdictLines(average), verdict);
}

void TestGrading::lessonResultOfSixItems()
{
    // 1950 / 30 = 65. Three head lines, the speed, an empty line and a verdict of one line make
    // the six.
    const QStringList expected = expectedLines("lesson_result.head")
                                 + QStringList{expectedText("lesson_result.speed").arg(65), QString()}
                                 + expectedLines("verdicts.4.lines");
    QCOMPARE(expected.size(), 6);
    QCOMPARE(lessonResultLines(1950), expected);
    // This is the Latin C, which looks like the Cyrillic letter. The shown line keeps it, and only
    // the spoken text has it replaced.
    QCOMPARE(lessonResultLines(1950).at(2).front(), QLatin1Char('C'));
}

void TestGrading::testResult_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("line");
    const QString line = expectedText("test_result");
    QTest::newRow("empty") << qint64(0) << 1 << line.arg(0);
    QTest::newRow("one minute") << qint64(187) << 1 << line.arg(187);
    // 1003 / 5 = 200.6 goes up to 201 and 1002 / 5 = 200.4 down to 200, so the division must not
    // simply cut off the fraction.
    QTest::newRow("200.6") << qint64(1003) << 5 << line.arg(201);
    QTest::newRow("200.4") << qint64(1002) << 5 << line.arg(200);
    QTest::newRow("above 16 bits") << qint64(100000) << 1 << line.arg(100000);
}

void TestGrading::testResult()
{
    QFETCH(qint64, count);
    QFETCH(int, minutes);
    QFETCH(QString, line);
    QCOMPARE(testResultLines(count, minutes), QStringList({QString(), QString(), line}));
}

// A document as the typing area holds it: Courier New 12 pt, plain layout.
struct PlainDocument {
    QTextDocument document;
    explicit PlainDocument(const QString &text)
    {
        // The document owns the layout and deletes it. It is set before the text, so the text is
        // laid out as plain text from the start.
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        document.setDefaultFont(QFont(QStringLiteral("Courier New"), 12));
        document.setPlainText(text);
    }
};

void TestGrading::displayLines_data()
{
    // The expected numbers for width 650 rest on fifty of these characters fitting on one line.
    const QString line(50, QLatin1Char('a'));
    QStringList lines;
    for (int i = 0; i < 600; ++i)
        lines << line;
    const QString sixHundredLines = lines.join(QLatin1Char('\n'));
    // 400 words of 4 characters and 399 spaces between them make 1999.
    const QString longParagraph = QStringList(400, QStringLiteral("abcd")).join(QLatin1Char(' '));

    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("empty") << QString() << 650.0 << 501 << qint64(0);
    QTest::newRow("breaks count nothing") << "ab\n\ncd\n" << 650.0 << 501 << qint64(4);
    QTest::newRow("501 of 600 lines") << sixHundredLines << 650.0 << 501 << qint64(501 * 50);
    // Each empty line typed with Enter is one of the lines counted.
    QTest::newRow("100 empty lines first") << QString(100, QLatin1Char('\n')) + sixHundredLines << 650.0 << 501
                                           << qint64(401 * 50);
    // A limit of -1 means no limit, so all 600 lines count, 30000 characters.
    QTest::newRow("every line") << sixHundredLines << 650.0 << -1 << qint64(600 * 50);
    // 1999 characters; at this width a line holds far fewer.
    QTest::newRow("wide paragraph, all of it") << longParagraph << 650.0 << 501 << qint64(1999);
    // Wrapping at this width makes more display lines, but without a limit it must not change the
    // sum.
    QTest::newRow("narrow window, unlimited") << sixHundredLines << 200.0 << -1 << qint64(600 * 50);
}

void TestGrading::displayLines()
{
    QFETCH(QString, text);
    QFETCH(qreal, width);
    QFETCH(int, maxLines);
    QFETCH(qint64, expected);
    PlainDocument plain(text);
    QCOMPARE(countLineCharacters(&plain.document, width, maxLines), expected);
}

// The count must see the lines the edit shows: a wrapped paragraph is
// several lines, and a narrower edit reaches the limit sooner.
void TestGrading::ownLayoutAgreesWithTheEdit()
{
    const QString paragraph = QStringList(300, QStringLiteral("lads ask")).join(QLatin1Char(' '));
    QList<qint64> counts;
    for (int width : {640, 300}) {
        QPlainTextEdit edit;
        edit.setFont(QFont(QStringLiteral("Courier New"), 12));
        // The edit starts 100 wider than the width under test, so that the later resize is a real
        // change.
        edit.resize(width + 100, 60);
        // The twelve short lines are blocks 0 to 11, which makes the long paragraph block 12. With
        // a limit of 20 the count takes these twelve and the first eight lines of the paragraph.
        const QString shortLines = QStringList(12, QStringLiteral("ab")).join(QLatin1Char('\n'));
        edit.setPlainText(shortLines + QLatin1Char('\n') + paragraph + QLatin1Char('\n') + shortLines);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // A new width drops every layout; the edit lays out again only what
        // it shows and the last screenful, not the paragraph between.
        edit.resize(width, 60);
        QCoreApplication::processEvents();
        // This makes sure of the case to be tested: the paragraph has no layout yet that the count
        // could borrow.
        QCOMPARE(edit.document()->findBlockByNumber(12).layout()->lineCount(), 0);

        // Counted before the edit has laid out what is off screen.
        const qint64 counted = countLineCharacters(edit.document(), edit.viewport()->width(), 20);

        const ShownLines shown = shownLines(edit.document(), 20);
        QCOMPARE(shown.lines, 20);  // the paragraph wraps past the limit
        QCOMPARE(counted, shown.characters);
        counts << counted;
    }
    // The first count is for 640 and the second for 300. The same twenty lines hold fewer
    // characters in the narrower edit.
    QVERIFY(counts[1] < counts[0]);
}

void TestGrading::shortLinesAgreeWithTheEdit_data()
{
    QTest::addColumn<QFont>("font");
    QTest::newRow("fixed pitch, as the panes") << QFont(QStringLiteral("Courier New"), 12);
    QTest::newRow("fixed pitch, bold and large") << QFont(QStringLiteral("Courier New"), 19, QFont::Bold);
    // Here the characters differ in width, so multiplying a count by one character's width would
    // give wrong line ends.
    QTest::newRow("proportional") << QFont(QStringLiteral("Liberation Serif"), 12);
}

// Lines of every length around what the width holds, Latin and Cyrillic,
// counted at many widths: as the edit lays them out, line by line.
void TestGrading::shortLinesAgreeWithTheEdit()
{
    QFETCH(QFont, font);
    QStringList lines;
    // The text is 45 characters long, so three copies are enough for the longest line of 90.
    const QString words = QStringLiteral("fjfj dkdk слово asdf; jkl: Привет, lads ask; ");
    for (int length = 1; length <= 90; ++length)
        lines << words.repeated(3).left(length);
    // A tab is wider than one character, and the combining accent takes no place of its own.
    lines << QStringLiteral("tab\there") << QStringLiteral("e\u0301 combining");
    QPlainTextEdit edit;
    edit.setFont(font);
    edit.setPlainText(lines.join(QLatin1Char('\n')));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // With 92 paragraphs and a limit of 100, wide edits are counted to the end, while more than
    // eight extra lines from wrapping bring the limit into play.
    for (int width = 240; width <= 720; width += 13) {
        edit.resize(width, 60);
        QCoreApplication::processEvents();
        const qint64 counted = countLineCharacters(edit.document(), edit.viewport()->width(), 100);
        const qint64 expected = shownLines(edit.document(), 100).characters;
        QVERIFY2(counted == expected,
                 qPrintable(QStringLiteral("at width %1: %2, the edit shows %3").arg(width).arg(counted).arg(expected)));
    }
}

QTEST_MAIN(TestGrading)
#include "tst_grading.moc"
