#include <QTest>

#include "course/catalog.h"
#include "expectedtexts.h"

// The course is hand-written text; these checks hold it to the shape the
// drill pane and the finger charts rely on, and to the keys each stage
// has taught by then.
class TestCatalog : public QObject
{
    Q_OBJECT

private slots:
    void stages_data();
    void stages();
    void drillLineForm_data();
    void drillLineForm();
    void courseTotals();
    void exerciseShapes();
    void verbatimLines_data();
    void verbatimLines();
    void statusText_data();
    void statusText();
    void findExerciseOutOfRange_data();
    void findExerciseOutOfRange();
    void startHint();
};

namespace {

// Letters each stage brings in; a stage may use those of all earlier ones.
const char *const newLetters[] = {"asdfjkl", "ur", "x", "ie", "hg", "mvcb", "yt", "n", "owp", "qz"};

QString lettersUpTo(int stage)
{
    QString letters;
    for (int i = 0; i < stage; ++i)
        letters += QLatin1String(newLetters[i]);
    return letters;
}

bool hasTrailingSpace(int stage, int exercise, int line)
{
    return (stage == 1 && exercise == 1 && line == 2)
        || (stage == 2 && exercise == 1 && (line == 1 || line == 3));
}

// How many of an exercise's first lines are key drill: groups of three to
// five letters, six to ten a line. The rest of such an exercise, and every
// other exercise, is other material.
int keyDrillLines(int stage, int exercise)
{
    struct Drill {
        int stage, exercise, lines;
    };
    static const Drill drills[] = {
        {1, 1, 4}, {1, 2, 4}, {2, 1, 7}, {4, 1, 2}, {5, 1, 5},
        {6, 2, 4}, {7, 1, 2}, {8, 1, 3}, {9, 1, 6}, {10, 1, 3},
    };
    for (const Drill &drill : drills) {
        if (drill.stage == stage && drill.exercise == exercise)
            return drill.lines;
    }
    return 0;
}

// Empty when the line is a well-formed key-drill line, else why not.
QString keyDrillProblem(const QString &line)
{
    const QStringList groups = line.split(u' ', Qt::SkipEmptyParts);
    if (groups.size() < 6 || groups.size() > 10)
        return QStringLiteral("%1 groups").arg(groups.size());
    for (const QString &group : groups) {
        if (group.size() < 3 || group.size() > 5)
            return QStringLiteral("group \"%1\"").arg(group);
    }
    return QString();
}

bool allowsDigits(int stage, int exercise)
{
    return stage == 10 && (exercise == 6 || exercise == 7);
}

bool allowsComma(int stage, int exercise)
{
    return stage == 10 && QList<int>{2, 3, 4, 7}.contains(exercise);
}

bool allowsFullStop(int stage, int exercise)
{
    return stage == 10 && (exercise == 3 || exercise == 8);
}

bool allowsCapitals(int stage, int exercise)
{
    return stage > 4 || (stage == 4 && exercise >= 8);
}

// Empty when the character may stand in this exercise, else why not.
QString charProblem(QChar c, int stage, int exercise)
{
    const QString letters = lettersUpTo(stage);
    if (c.isLower())
        return letters.contains(c) ? QString() : QStringLiteral("letter not yet taught");
    if (c.isUpper()) {
        if (!allowsCapitals(stage, exercise))
            return QStringLiteral("capital before stage 4, exercise 8");
        return letters.contains(c.toLower()) ? QString() : QStringLiteral("capital of an untaught letter");
    }
    if (c.isDigit())
        return allowsDigits(stage, exercise) ? QString() : QStringLiteral("digit");
    if (c == u',')
        return allowsComma(stage, exercise) ? QString() : QStringLiteral("comma");
    if (c == u'.')
        return allowsFullStop(stage, exercise) ? QString() : QStringLiteral("full stop");
    if (c == u' ')
        return QString();
    return QStringLiteral("unexpected character");
}

} // namespace

void TestCatalog::stages_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("submenu");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("lineCounts");

    QTest::newRow("1") << 1 << "Lesson11"
        << QStringList{"Ex11", "Ex21", "Ex31", "Ex41", "N54", "N64", "N74", "N84", "N93"}
        << QList<int>{4, 4, 4, 6, 3, 5, 4, 4, 4};
    QTest::newRow("2") << 2 << "Lesson21"
        << QStringList{"Ex12", "Ex22", "Ex32", "Ex42", "Ex51", "Ex61", "N75"}
        << QList<int>{7, 6, 5, 7, 6, 6, 6};
    QTest::newRow("3") << 3 << "N31"
        << QStringList{"N13", "N21", "N32", "N41", "N55"}
        << QList<int>{6, 5, 9, 6, 7};
    QTest::newRow("4") << 4 << "Lesson41"
        << QStringList{"Ex113", "Ex213", "Ex313", "Ex413", "Ex53", "Ex63", "Ex72", "Ex14", "Ex24"}
        << QList<int>{4, 8, 7, 7, 5, 4, 5, 4, 4};
    QTest::newRow("5") << 5 << "Lesson51"
        << QStringList{"Ex15", "Ex25", "Ex35"}
        << QList<int>{7, 8, 6};
    QTest::newRow("6") << 6 << "Lesson61"
        << QStringList{"Ex16", "Ex26", "Ex36", "Ex46", "Ex55"}
        << QList<int>{4, 4, 7, 7, 6};
    QTest::newRow("7") << 7 << "Lesson71"
        << QStringList{"Ex17", "Ex27", "Ex37"}
        << QList<int>{8, 7, 7};
    QTest::newRow("8") << 8 << "Lesson81"
        << QStringList{"Ex18", "Ex28", "Ex38", "Ex48"}
        << QList<int>{6, 9, 5, 10};
    QTest::newRow("9") << 9 << "Lesson91"
        << QStringList{"Ex19", "Ex29", "Ex39", "Ex49", "N51"}
        << QList<int>{6, 6, 9, 8, 7};
    QTest::newRow("10") << 10 << "Lesson101"
        << QStringList{"Ex110", "Ex210", "Ex310", "Ex410", "N52", "N63", "N73", "N83", "N92"}
        << QList<int>{6, 7, 6, 8, 4, 5, 4, 6, 7};
}

void TestCatalog::stages()
{
    QFETCH(int, stage);
    QFETCH(QString, submenu);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, lineCounts);

    const QList<TStage> &catalog = ExerciseCatalog();
    QCOMPARE(catalog.size(), 10);
    const TStage &s = catalog[stage - 1];
    QCOMPARE(s.number, stage);
    QCOMPARE(s.submenu, submenu);
    QCOMPARE(s.caption(), expectedText("main_window.stage_item").arg(stage));

    QCOMPARE(s.exercises.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        const TExercise &e = s.exercises[i];
        QCOMPARE(e.stage, stage);
        QCOMPARE(e.number, i + 1);
        QCOMPARE(e.menuItem, items[i]);
        QCOMPARE(e.caption(), expectedText("main_window.exercise_item").arg(i + 1));
        QVERIFY2(e.drillLines.size() == lineCounts[i],
                 qPrintable(QStringLiteral("%1 has %2 lines, expected %3")
                                .arg(items[i]).arg(e.drillLines.size()).arg(lineCounts[i])));
    }
}

void TestCatalog::drillLineForm_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("keyDrill");

    for (const TStage &s : ExerciseCatalog())
        for (const TExercise &e : s.exercises)
            QTest::addRow("%d.%d %s", e.stage, e.number, qPrintable(e.menuItem))
                << e.stage << e.number << e.drillLines << keyDrillLines(e.stage, e.number);
}

void TestCatalog::drillLineForm()
{
    QFETCH(int, stage);
    QFETCH(int, exercise);
    QFETCH(QStringList, lines);
    QFETCH(int, keyDrill);

    QVERIFY(keyDrill <= lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const QByteArray where = QStringLiteral("line %1 \"%2\"").arg(i + 1).arg(line).toUtf8();

        QVERIFY2(line.size() >= 17 && line.size() <= 62, where + " length out of range");
        QVERIFY2(!line.startsWith(u' '), where + " leading space");
        QVERIFY2(!line.contains(QLatin1String("  ")), where + " double space");
        const bool trailing = hasTrailingSpace(stage, exercise, i + 1);
        QVERIFY2(line.endsWith(u' ') == trailing,
                 where + (trailing ? " lost its trailing space" : " trailing space"));

        for (QChar c : line) {
            const QString problem = charProblem(c, stage, exercise);
            QVERIFY2(problem.isEmpty(), where + ": '" + QString(c).toUtf8() + "' " + problem.toUtf8());
        }
        if (i < keyDrill) {
            const QString problem = keyDrillProblem(line);
            QVERIFY2(problem.isEmpty(), where + " key drill: " + problem.toUtf8());
        }
    }
}

void TestCatalog::courseTotals()
{
    qsizetype lines = 0;
    qsizetype characters = 0;
    for (const TStage &s : ExerciseCatalog())
        for (const TExercise &e : s.exercises) {
            lines += e.drillLines.size();
            for (const QString &line : e.drillLines)
                characters += line.size();
        }
    QCOMPARE(lines, qsizetype(352));
    QCOMPARE(characters, qsizetype(13836));
}

void TestCatalog::exerciseShapes()
{
    // Long phrases for the last drill before capitals.
    for (const QString &line : findExercise(4, 5)->drillLines)
        QVERIFY2(line.size() >= 54 && line.size() <= 60, qPrintable(line));

    // A word list read twice over: lines 3 and 4 come back to 1 and 2.
    const QStringList &list = findExercise(6, 3)->drillLines;
    QCOMPARE(list[2], list[0]);
    QCOMPARE(list[3], list[1]);

    // Full stops close sentences only.
    const QStringList &closing = findExercise(10, 3)->drillLines;
    QVERIFY(closing.last().endsWith(u'.'));
    QCOMPARE(closing.join(u' ').count(u'.'), 1);

    const QStringList &twoSentences = findExercise(10, 8)->drillLines;
    QVERIFY(twoSentences.first().endsWith(u'.'));
    QCOMPARE(twoSentences.first().count(u'.'), 2);
    QCOMPARE(twoSentences.join(u' ').count(u'.'), 2);
}

void TestCatalog::verbatimLines_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("exercise");
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("Ex11") << 1 << 1 << 0 << QStringList{
        "jfjf fjfj jfjf fjfj jffj fjjf jffj fjjf jffj fjjf",
        "ffjj jffj ffjj fjjf jjff fjfj jjff jfjf fjjf fjff ",
        "ddkk kkdd ddkd kdkd kkdk dkdk kddk ddkk kkdk dkdk",
        "kkdk dkdd kdkd kkdk ddkk kdkd kkdk dkdd kddk ddkk"};
    QTest::newRow("Ex31") << 1 << 3 << 0 << QStringList{
        "alas sada dada klas jada skal falk dals flas jalk",
        "flak jads salk fads lass kald asal lads jass kasl",
        "alla klas faka dals jaks dafs kafk laks jlla kaka",
        "saka dass kall jalk dask fask fads adds sall lads"};
    QTest::newRow("N54") << 1 << 5 << 0 << QStringList{
        "lads ask dad salad as salsa sad dad asks kafka",
        "lads as sad as dad lass adds ads as salad",
        "fad falls as lad falls ads fads lads dads salads as"};
    QTest::newRow("Ex22") << 2 << 2 << 0 << QStringList{
        "rural lark rural lark rural lark rural lark",
        "lass lurks lass lurks lass lurks lass lurks",
        "radar fraud radar fraud radar fraud radar fraud",
        "salad sulks salad sulks salad sulks salad sulks",
        "salsa lulls salsa lulls salsa lulls salsa lulls",
        "salad kafka salad kafka salad kafka salad kafka"};
    QTest::newRow("Ex17") << 7 << 1 << 0 << QStringList{
        "jyyj fttf jyyj fttf jyyj fttf jyyj fttf jyyj",
        "jyft jyft jyft jyft jyft jyft jyft jyft",
        "yes time yacht yeast task",
        "tittle yesterday teacher year",
        "that church yard is extremely large",
        "hate all my gadgets",
        "these lads make clay jars",
        "termites are extremely harmful"};
    QTest::newRow("Ex38") << 8 << 3 << 0 << QStringList{
        "this is a funny little tale",
        "A cleaning lady Smith has three daughters",
        "Usually they are all glad lasses",
        "but this time their gum is sad",
        "a thief has taken her engagement ring"};
    QTest::newRow("Ex210 line 5") << 10 << 2 << 4 << QStringList{
        "palindrome, palfrey, pangolin, pyxie, papaw"};
    QTest::newRow("N63") << 10 << 6 << 0 << QStringList{
        "It is year robots have occupied the",
        "whole universe with their new weapon",
        "there are only 12 days left before they demand a ransom",
        "of 36554 dollars from the people who are still left",
        "the people number 987 was flying"};
    QTest::newRow("N92") << 10 << 9 << 0 << QStringList{
        "you probably want to ask questions",
        "it is often polite to quit a quarrel",
        "people who are rich appreciate quality",
        "India has a very large population",
        "Everybody knows what a quadrangle looks like Geese",
        "quack and frogs croak funny pets",
        "Quadragenarian people are over forty years old"};
}

void TestCatalog::verbatimLines()
{
    QFETCH(int, stage);
    QFETCH(int, exercise);
    QFETCH(int, firstLine);
    QFETCH(QStringList, expected);

    const TExercise *e = findExercise(stage, exercise);
    QVERIFY(e);
    QVERIFY(e->drillLines.size() >= firstLine + expected.size());
    QCOMPARE(e->drillLines.mid(firstLine, expected.size()), expected);
}

void TestCatalog::statusText_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QString>("expected");

    const QString status = expectedText("main_window.status_line");
    QTest::newRow("first") << 1 << 1 << status.arg(1).arg(1);
    QTest::newRow("stage 4 capitals") << 4 << 8 << status.arg(4).arg(8);
    QTest::newRow("two-digit stage keeps the gap") << 10 << 1 << status.arg(10).arg(1);
    QTest::newRow("last") << 10 << 9 << status.arg(10).arg(9);
}

void TestCatalog::statusText()
{
    QFETCH(int, stage);
    QFETCH(int, exercise);
    QFETCH(QString, expected);

    const TExercise *e = findExercise(stage, exercise);
    QVERIFY(e);
    QCOMPARE(e->statusText(), expected);
}

void TestCatalog::findExerciseOutOfRange_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("exercise");

    QTest::newRow("stage 0") << 0 << 1;
    QTest::newRow("stage 11") << 11 << 1;
    QTest::newRow("exercise 0") << 1 << 0;
    QTest::newRow("stage 5 has three") << 5 << 4;
    QTest::newRow("stage 8 has four") << 8 << 5;
    QTest::newRow("past a ninth") << 10 << 10;
}

void TestCatalog::findExerciseOutOfRange()
{
    QFETCH(int, stage);
    QFETCH(int, exercise);

    QCOMPARE(findExercise(stage, exercise), nullptr);
}

void TestCatalog::startHint()
{
    const QString hint = ::startHint();
    QCOMPARE(hint, expectedText("hints.lesson"));
    QCOMPARE(hint.size(), 42);
}

QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
