/*
 * Checks the exercise catalogue against expected texts and counts read through ExpectedTexts, and
 * against rules written out here. The data functions build rows either from those expected values
 * or, for the line-form test, from the catalogue itself, so an exercise added there is checked
 * without a new row. The helpers in the unnamed namespace hold the rules: which letters, capitals
 * and marks an exercise may use, and which of its first lines are key drill. The two problem
 * helpers return an empty string for good input and a reason otherwise, which the test puts in its
 * failure message.
 */
#include <QJsonArray>
#include <QTest>

#include <algorithm>

#include "course/catalog.h"
#include "expectedtexts.h"

// The course is hand-written text; these checks hold it to the shape the
// drill pane and the finger charts rely on, and to the keys each stage
// has taught by then.
class TestCatalog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its data function by name, the same name with _data added, and
    // runs the test once per row. Rename the two together, or the test runs without its rows and
    // QFETCH finds nothing.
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

// Joins the first entries of newLetters, as many as the stage number: stage 2 gives "asdfjklur".
// The stage must not exceed the ten entries of the table, as the loop does not check it; 0 gives
// an empty string.
QString lettersUpTo(int stage)
{
    QString letters;
    for (int i = 0; i < stage; ++i)
        letters += QLatin1String(newLetters[i]);
    return letters;
}

// The expected list holds triples of stage, exercise and line, with the line counted from 1. A
// caller that loops from 0 has to add one.
bool hasTrailingSpace(int stage, int exercise, int line)
{
    const QJsonArray lines = ExpectedTexts::entry(QStringLiteral("course.trailing_space")).toArray();
    return std::any_of(lines.begin(), lines.end(), [&](const QJsonValue &at) {
        return at[0].toInt() == stage && at[1].toInt() == exercise && at[2].toInt() == line;
    });
}

// How many of an exercise's first lines are key drill: groups of three to
// five letters, six to ten a line. The rest of such an exercise, and every
// other exercise, is other material.
int keyDrillLines(int stage, int exercise)
{
    struct Drill {
        int stage, exercise, lines;
    };
    // Each row is stage, exercise and the number of leading key-drill lines: {2, 1, 7} makes the
    // first seven lines of exercise 2.1 key drill. A change to how many such lines an exercise
    // opens with has to be made here too.
    static const Drill drills[] = {
        {1, 1, 4}, {1, 2, 4}, {2, 1, 7}, {4, 1, 2}, {5, 1, 5},
        {6, 2, 4}, {7, 1, 2}, {8, 1, 3}, {9, 1, 6}, {10, 1, 3},
    };
    for (const Drill &drill : drills) {
        if (drill.stage == stage && drill.exercise == exercise)
            return drill.lines;
    }
    // An exercise outside the table has no key drill, so its lines skip the group check but still
    // go through the length, space and character checks.
    return 0;
}

// Empty when the line is a well-formed key-drill line, else why not.
QString keyDrillProblem(const QString &line)
{
    // Skipping empty parts keeps a trailing space from counting as one more group, since some
    // lines do end in one. A line such as "jfjf fjfj jffj " splits into three groups and is
    // reported as "3 groups".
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
    // The first capitals come in the middle of a stage: 4.7 may not have them, 4.8 may, and from
    // 5.1 on they are allowed throughout.
    return stage > 4 || (stage == 4 && exercise >= 8);
}

// Empty when the character may stand in this exercise, else why not.
QString charProblem(QChar c, int stage, int exercise)
{
    // Stages add up, so a letter brought in at stage 2 passes at stage 9 as well, while "z" passes
    // only at stage 10.
    const QString letters = lettersUpTo(stage);
    if (c.isLower())
        return letters.contains(c) ? QString() : QStringLiteral("letter not yet taught");
    if (c.isUpper()) {
        // Whether capitals are allowed at all is asked before the letter itself, so "A" in
        // exercise 4.7 is reported as too early although "a" is known since stage 1.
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
    // A space may stand in any exercise as far as this function goes; where it stands in the line
    // is checked in drillLineForm().
    if (c == u' ')
        return QString();
    // Whatever is left, such as a hyphen, a quotation mark or a tab, fails in every stage. A new
    // mark in the course needs a branch of its own above.
    return QStringLiteral("unexpected character");
}

} // namespace

void TestCatalog::stages_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("submenu");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("lineCounts");

    const QJsonArray stages = ExpectedTexts::entry(QStringLiteral("course.stages")).toArray();
    for (int i = 0; i < stages.size(); ++i) {
        // The paths count the stages from 0 and the catalogue numbers them from 1, so the row for
        // stage 1 reads "course.stages.0.".
        const QString stage = QStringLiteral("course.stages.%1.").arg(i);
        QTest::addRow("%d", i + 1) << i + 1 << expectedText(stage + QStringLiteral("submenu"))
                                   << expectedLines(stage + QStringLiteral("items"))
                                   << expectedNumbers(stage + QStringLiteral("lines"));
    }
}

void TestCatalog::stages()
{
    QFETCH(int, stage);
    QFETCH(QString, submenu);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, lineCounts);

    const QList<TStage> &catalog = ExerciseCatalog();
    // Must come before the indexing below: a failed QCOMPARE leaves the function, so a catalogue
    // that is too short fails here instead of being read past its end.
    QCOMPARE(catalog.size(), ExpectedTexts::entry(QStringLiteral("course.stages")).toArray().size());
    const TStage &s = catalog[stage - 1];
    QCOMPARE(s.number, stage);
    QCOMPARE(s.submenu, submenu);
    QCOMPARE(s.caption(), expectedText("main_window.stage_item").arg(stage));

    // Guards the loop in the same way, as the loop runs over the expected items and indexes the
    // catalogue's exercises with the same number.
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

    // The key-drill check below runs inside the loop over the lines. Without this, a drill
    // shortened to fewer lines than keyDrillLines() gives would pass unnoticed.
    QVERIFY(keyDrill <= lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const QByteArray where = QStringLiteral("line %1 \"%2\"").arg(i + 1).arg(line).toUtf8();

        // The length takes in a trailing space where the line has one.
        QVERIFY2(line.size() >= 17 && line.size() <= 62, where + " length out of range");
        QVERIFY2(!line.startsWith(u' '), where + " leading space");
        QVERIFY2(!line.contains(QLatin1String("  ")), where + " double space");
        const bool trailing = hasTrailingSpace(stage, exercise, i + 1);
        // Checked both ways: a listed line must keep its space and an unlisted one must not gain
        // one. Both would be hard to spot in the source text.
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
    // The character total counts spaces, trailing ones too, but no line breaks, as the lines are
    // stored without them. Both sides are made qsizetype because QCOMPARE wants the same type on
    // each side.
    QCOMPARE(lines, qsizetype(expectedNumber(QStringLiteral("course.lines"))));
    QCOMPARE(characters, qsizetype(expectedNumber(QStringLiteral("course.characters"))));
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
    // With the check above, one full stop in the whole exercise can only be the one that ends it.
    QCOMPARE(closing.join(u' ').count(u'.'), 1);

    const QStringList &twoSentences = findExercise(10, 8)->drillLines;
    QVERIFY(twoSentences.first().endsWith(u'.'));
    QCOMPARE(twoSentences.first().count(u'.'), 2);
    // The first line already holds two, so a total of two means that no later line has any.
    // Joining with spaces adds none.
    QCOMPARE(twoSentences.join(u' ').count(u'.'), 2);
}

void TestCatalog::verbatimLines_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("exercise");
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<QStringList>("expected");

    const QJsonArray samples = ExpectedTexts::entry(QStringLiteral("course.verbatim")).toArray();
    for (int i = 0; i < samples.size(); ++i) {
        const QString sample = QStringLiteral("course.verbatim.%1.").arg(i);
        const int stage = expectedNumber(sample + QStringLiteral("stage"));
        const int exercise = expectedNumber(sample + QStringLiteral("exercise"));
        const int firstLine = expectedNumber(sample + QStringLiteral("first_line"));
        // The file counts first_line from 1, but the firstLine column holds an index from 0: 3 in
        // the file becomes 2 in the row.
        QTest::addRow("%d.%d from line %d", stage, exercise, firstLine)
            << stage << exercise << firstLine - 1 << expectedLines(sample + QStringLiteral("lines"));
    }
}

void TestCatalog::verbatimLines()
{
    QFETCH(int, stage);
    QFETCH(int, exercise);
    QFETCH(int, firstLine);
    QFETCH(QStringList, expected);

    const TExercise *e = findExercise(stage, exercise);
    QVERIFY(e);
    // mid() cuts its result short without complaint when the list ends early, so the length is
    // checked first. Index 2 with two expected lines needs a drill of at least four.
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
    // Stage 10 is the one number of two digits, where a status line padded to a fixed width would
    // come out differently.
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

    // The rows stand just outside the valid range: below the first and above the last stage, and
    // one past the last exercise of stages that differ in length.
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
    // The leading :: is needed, as the test method of the same name hides the catalogue's function
    // inside the class.
    const QString hint = ::startHint();
    QCOMPARE(hint, expectedText("hints.lesson"));
    // The length is written here as a number, so a change made alike in the hint and in the
    // expected text still shows up.
    QCOMPARE(hint.size(), 42);
}

// This main starts only a QCoreApplication, so a check that needs a widget or a font does not
// belong in this test.
QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
