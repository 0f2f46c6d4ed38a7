/*
 * Checks the functions that work out the learner's place in a drill from the typed text and put it
 * into spoken words: the current line, the next word, the spelling of characters, the name of a
 * removed character and the time left. They take plain strings and numbers, so rows of data are
 * enough to drive them. Expected phrases are mostly put together from spoken() and spelled(),
 * which keeps the wording out of the rows. Only the start hint and the durations are written out
 * in Russian here.
 */
#include "course/catalog.h"
#include "course/drillreading.h"
#include "course/timeleft.h"
#include "spokentexts.h"

#include <QTest>

// Where the learner is in a drill and how it is said, without a window.
class TestDrillReading : public QObject
{
    Q_OBJECT

private slots:
    void currentLine_data();
    void currentLine();
    void spelling_data();
    void spelling();
    void everyDrillLineSpelled();
    void nextWord_data();
    void nextWord();
    void removal_data();
    void removal();
    void timeLeft_data();
    void timeLeft();
};

void TestDrillReading::currentLine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("onLine");
    QTest::newRow("nothing typed") << "" << 4 << 0 << "";
    // The hint has no line break, so it counts as text on the first line, and typedOnLine() gives
    // it back whole.
    QTest::newRow("the start hint") << "Не забудьте надавить кнопку \"Начало урока\"" << 4 << 0
                                    << "Не забудьте надавить кнопку \"Начало урока\"";
    QTest::newRow("typing the first line") << "jfjf fj" << 4 << 0 << "jfjf fj";
    QTest::newRow("after one Enter") << "jfjf fjfj\n" << 4 << 1 << "";
    QTest::newRow("mistyped lines count alike") << "xx\n\nffjj j" << 4 << 2 << "ffjj j";
    QTest::newRow("last line") << "a\nb\nc\nd" << 4 << 3 << "d";
    // The drill starts over after its last line, so the line is the number of breaks modulo the
    // line count: four breaks in a drill of four give 0, and the nine breaks of the next row give
    // 1.
    QTest::newRow("round again after the last") << "a\nb\nc\nd\ne" << 4 << 0 << "e";
    QTest::newRow("twice round") << QString(9, u'\n') << 4 << 1 << "";
    QTest::newRow("three-line drill") << "a\nb\nc\n" << 3 << 0 << "";
    QTest::newRow("no lines") << "a\nb" << 0 << 0 << "b";
}

// The line is counted from the line breaks alone: what stands between them
// is never compared with the drill.
void TestDrillReading::currentLine()
{
    QFETCH(QString, typed);
    QFETCH(int, lineCount);
    QFETCH(int, line);
    QFETCH(QString, onLine);
    QCOMPARE(currentDrillLine(typed, lineCount), line);
    QCOMPARE(typedOnLine(typed), onLine);
}

void TestDrillReading::spelling_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("names");  // paths under spoken.spelling, or a character as itself
    QTest::newRow("letters and a space")
        << "jf d" << QStringList{"letters.j", "letters.f", "space", "letters.d"};
    QTest::newRow("comma and full stop")
        << "a,b." << QStringList{"letters.a", "comma", "letters.b", "full_stop"};
    QTest::newRow("capitals") << "Ja" << QStringList{"capital:j", "letters.a"};
    // Spaces at the end of a line are not named, while those between letters are named one by one,
    // as the next row shows with two in a row.
    QTest::newRow("trailing spaces left out") << "ff  " << QStringList{"letters.f", "letters.f"};
    QTest::newRow("two spaces inside") << "k  l" << QStringList{"letters.k", "space", "space", "letters.l"};
    QTest::newRow("a digit as itself") << "x7" << QStringList{"letters.x", "=7"};
    QTest::newRow("w and z") << "wz" << QStringList{"letters.w", "letters.z"};
}

void TestDrillReading::spelling()
{
    QFETCH(QString, line);
    QFETCH(QStringList, names);
    QStringList expected;
    for (const QString &name : names) {
        // A name has one of three forms. "=7" stands for the character itself, "capital:j" puts
        // the letter's name into the phrase for a capital, and anything else is a path under
        // "spelling.". The 8 below is the length of "capital:".
        if (name.startsWith(u'='))
            expected << name.mid(1);
        else if (name.startsWith(QStringLiteral("capital:")))
            expected << spoken("spelling.capital").arg(spoken("spelling.letters." + name.mid(8)));
        else
            expected << spoken("spelling." + name);
    }
    QCOMPARE(spelledOut(line), expected.join(spoken("spelling.separator")));
}

// Every character of the course has a name a Russian voice says: no Latin
// letter is left to the voice's own rules.
void TestDrillReading::everyDrillLineSpelled()
{
    for (const TStage &stage : ExerciseCatalog()) {
        for (const TExercise &exercise : stage.exercises) {
            for (const QString &line : exercise.drillLines) {
                const QString spelledLine = spelledOut(line);
                // Other rows build their expected phrases with spelled(), so it has to agree with
                // spelledOut() on the whole course, not just on the short samples above.
                QCOMPARE(spelledLine, spelled(line));
                // Spaces and punctuation belong to no single script and pass; a Latin letter left
                // as it is would fail, with the exercise and the line in the message.
                for (const QChar c : spelledLine)
                    QVERIFY2(c.script() != QChar::Script_Latin, qPrintable(exercise.statusText() + ": " + line));
            }
        }
    }
}

void TestDrillReading::nextWord_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("typedOnLine");
    QTest::addColumn<int>("number");  // 0: the line is typed
    QTest::addColumn<QString>("word");
    // The line ends in a space on purpose, as some drill lines do: that space must not count as a
    // fourth word.
    const QString line = QStringLiteral("jfjf fjfj jffj ");
    QTest::newRow("nothing typed") << line << "" << 1 << "jfjf";
    QTest::newRow("inside the first word") << line << "jf" << 1 << "jfjf";
    QTest::newRow("first word done") << line << "jfjf " << 2 << "fjfj";
    // Words are counted by the spaces that close them, not compared: two closed words, however
    // wrong, make the third one next.
    QTest::newRow("mistyped words count alike") << line << "xx yyyyyy " << 3 << "jffj";
    // Spaces with no word before them close nothing, so the first word is still the next.
    QTest::newRow("spaces alone") << line << "   " << 1 << "jfjf";
    QTest::newRow("inside the last word") << line << "a b jf" << 3 << "jffj";
    QTest::newRow("every word typed") << line << "a b c " << 0 << "";
    // The last word has no need of a closing space. It is done once it is as long as the drill's
    // word, right or wrong: "xxxx" in the next row finishes "jffj", while "jf" in the row for the
    // last word does not.
    QTest::newRow("last word typed whole, no space") << line << "jfjf fjfj jffj" << 0 << "";
    QTest::newRow("last word as long, mistyped") << line << "a b xxxx" << 0 << "";
    QTest::newRow("more words than the line") << line << "a b c d e" << 0 << "";
    QTest::newRow("words with a comma") << "Sad, lad." << "Sad, " << 2 << "lad.";
}

void TestDrillReading::nextWord()
{
    QFETCH(QString, line);
    QFETCH(QString, typedOnLine);
    QFETCH(int, number);
    QFETCH(QString, word);
    // The number goes in first, then both strings in a single arg() call, which fills their places
    // in one pass, so nothing inside the word can be taken for a placeholder. The number 0 marks a
    // line with no word left.
    const QString expected = number ? spoken("next_word").arg(number).arg(word, spelled(word))
                                    : spoken("line_typed");
    QCOMPARE(nextWordToType(line, typedOnLine), expected);
}

void TestDrillReading::removal_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("said");
    QTest::newRow("a letter") << "j" << spelled("j");
    QTest::newRow("a capital") << "J" << spelled("J");
    QTest::newRow("a space") << " " << spoken("spelling.space");
    QTest::newRow("a comma") << "," << spoken("spelling.comma");
    // A line break has a phrase of its own outside the spelling names, since it is no character of
    // a drill line.
    QTest::newRow("a line break") << "\n" << spoken("removed_line_break");
}

void TestDrillReading::removal()
{
    QFETCH(QString, removed);
    QFETCH(QString, said);
    QCOMPARE(spokenRemoval(removed), said);
}

void TestDrillReading::timeLeft_data()
{
    QTest::addColumn<int>("clock");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("time");
    const int lesson = int(RunningClock::Lesson), paused = int(RunningClock::PausedLesson),
              test = int(RunningClock::Test);
    // Whole minutes are said without seconds: 1800 is "30 минут" and nothing more. Likewise 58
    // seconds are said without minutes, and 290 splits into 4 minutes and 50 seconds.
    QTest::newRow("lesson, 30 minutes") << lesson << 1800 << "lesson" << "30 минут";
    // The noun follows the last digit, so 21 takes the same form as 1. The teens are the
    // exception: 12 takes the form of 30, not that of 2, which is why it has a row below.
    QTest::newRow("lesson, 21 minutes") << lesson << 1260 << "lesson" << "21 минута";
    QTest::newRow("lesson, 1 minute") << lesson << 60 << "lesson" << "1 минута";
    QTest::newRow("lesson, 3 minutes") << lesson << 180 << "lesson" << "3 минуты";
    QTest::newRow("paused, 18 minutes") << paused << 1080 << "paused" << "18 минут";
    QTest::newRow("test, 4 minutes 50 seconds") << test << 290 << "test" << "4 минуты 50 секунд";
    QTest::newRow("test, 1 minute 2 seconds") << test << 62 << "test" << "1 минута 2 секунды";
    QTest::newRow("test, 58 seconds") << test << 58 << "test" << "58 секунд";
    QTest::newRow("test, 21 seconds") << test << 21 << "test" << "21 секунда";
    QTest::newRow("test, 12 seconds") << test << 12 << "test" << "12 секунд";
    QTest::newRow("test, 1 second") << test << 1 << "test" << "1 секунда";
    QTest::newRow("nothing runs") << int(RunningClock::None) << 0 << "none" << "";
}

// The nouns' forms are written out here, not built as the program builds
// them: the file holds the forms, these rows which one a number takes.
void TestDrillReading::timeLeft()
{
    QFETCH(int, clock);
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QFETCH(QString, time);
    // The phrase for no running clock takes no time, and calling arg() on a text without a
    // placeholder would only make Qt print a warning.
    const QString expected = time.isEmpty() ? spoken("time." + text) : spoken("time." + text).arg(time);
    QCOMPARE(timeLeftText(RunningClock(clock), seconds), expected);
    if (!time.isEmpty())
        QCOMPARE(spokenDuration(seconds), time);  // the flows' and the windows' tests build it so
}

QTEST_MAIN(TestDrillReading)
#include "tst_drillreading.moc"
