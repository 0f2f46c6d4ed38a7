#include "windows/Print2.h"
#include "windows/announcer.h"
#include "course/catalog.h"
#include "windows/fontdialog.h"
#include "platform/notefile.h"
#include "qtrytimeout.h"
#include "platform/soundcue.h"
#include "spokentexts.h"
#include "vergas_e.h"
#include "windowmode.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

const TExercise &firstExercise()
{
    return *findExercise(1, 1);
}

QString said()
{
    return Form1->Announcer1->text();
}

// Types into the typing area as the keyboard does, '\n' as Enter.
void type(const QString &text)
{
    for (const QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(Form1->Memo1, Qt::Key_Return);
        else
            QTest::keyClicks(Form1->Memo1, QString(c));
    }
}

QStringList loadLines(const TExercise &exercise)
{
    return {spoken("exercise").arg(exercise.stage).arg(exercise.number), spokenLine(1, exercise.drillLines.first()),
            spoken("lesson_start_key")};
}

} // namespace

// The course by ear: the keys that speak, what a load, a line break, a
// clock and the note commands say, all through the notification while the
// typing area keeps the focus.
class TestSpokenKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readingKeys_data();
    void readingKeys();
    void typingAreaNamesF1Once();
    void keysThroughFingerWindow();
    void newNoteInLesson();
    void fontChoiceSaid();
    void readingKeysFromFingerWindow();
    void lineBreaks_data();
    void lineBreaks();
    void loadsAndArming_data();
    void loadsAndArming();
    void welcomeOnce();
    void wholeMinutesLeft_data();
    void wholeMinutesLeft();
    void noteOutcomes_data();
    void noteOutcomes();
    void fontListsThroughTheWindow();

private:
    void showWindow();
    void reachMode(const QString &mode);

    std::unique_ptr<QTemporaryDir> m_workDir;
    QString m_oldDir;
    QTimer m_reportCloser;
    QStringList m_reports;
};

// An end's cue may report its missing sound file; a save its error.
void TestSpokenKeys::initTestCase()
{
    SoundCue::silenceLibraryMessages();
    connect(&m_reportCloser, &QTimer::timeout, this, [this] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            m_reports << box->text();
            box->accept();
        }
    });
}

void TestSpokenKeys::init()
{
    m_workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_workDir->isValid());
    m_oldDir = QDir::currentPath();
    QDir::setCurrent(m_workDir->path());
    createForms();
    m_reports.clear();
    m_reportCloser.start(5);
}

void TestSpokenKeys::cleanup()
{
    m_reportCloser.stop();
    destroyForms();
    QDir::setCurrent(m_oldDir);
    m_workDir.reset();
}

void TestSpokenKeys::showWindow()
{
    Form1->show();
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // How to begin follows the first activation; what the keys say comes after it.
    QTRY_COMPARE(said(), spoken("welcome"));
    Form1->Memo1->setFocus();
}

// "start", "loaded", "lesson running", "lesson paused", "lesson over",
// "test armed", "test armed after a load", "test running" (one minute) or
// "5-minute test running".
void TestSpokenKeys::reachMode(const QString &mode)
{
    if (mode == "start")
        return;
    if (mode.contains("test")) {
        if (mode.endsWith("after a load"))
            Form1->LoadExercise(firstExercise());
        (mode.startsWith("5-minute") ? Form1->N53 : Form1->N11)->trigger();
        if (mode.endsWith("running"))
            Form1->SpeedButton1->click();
        return;
    }
    Form1->LoadExercise(firstExercise());
    if (mode == "loaded")
        return;
    Form1->SpeedButton2->click();
    if (mode == "lesson paused")
        Form1->SpeedButton4->click();
    if (mode == "lesson over") {
        for (int tick = 0; tick < 30; ++tick)
            Form1->Timer2Timer();
    }
}

void TestSpokenKeys::readingKeys_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("spokenText");
    const QStringList &lines = firstExercise().drillLines;
    const QString keys = expectedLines("spoken.keys").join(u'\n');
    const QString none = spoken("no_exercise");
    QTest::newRow("F1 at the start") << "start" << 0 << "" << int(Qt::Key_F1) << keys;
    QTest::newRow("F1 while a test runs") << "test running" << 0 << "" << int(Qt::Key_F1) << keys;
    QTest::newRow("F2 before any load") << "start" << 0 << "" << int(Qt::Key_F2) << none;
    QTest::newRow("F3 before any load") << "start" << 0 << "" << int(Qt::Key_F3) << none;
    QTest::newRow("F4 before any load") << "start" << 0 << "" << int(Qt::Key_F4) << none;
    QTest::newRow("F2 after the load") << "loaded" << 0 << "" << int(Qt::Key_F2) << spokenLine(1, lines[0]);
    QTest::newRow("F2 on the third line") << "lesson running" << 0 << "jfjf\nxx\n" << int(Qt::Key_F2)
                                          << spokenLine(3, lines[2]);
    QTest::newRow("F2 round the drill again") << "lesson running" << 0 << "a\nb\nc\nd\ne" << int(Qt::Key_F2)
                                              << spokenLine(1, lines[0]);
    QTest::newRow("F2 while paused") << "lesson paused" << 0 << "a\n" << int(Qt::Key_F2)
                                     << spokenLine(2, lines[1]);
    QTest::newRow("F2 after the lesson") << "lesson over" << 0 << "" << int(Qt::Key_F2)
                                         << spokenLine(1, lines[0]);
    QTest::newRow("F3 spells the second line") << "lesson running" << 0 << "jfjf\n" << int(Qt::Key_F3)
                                               << spelled(lines[1]);
    QTest::newRow("F4 inside the second word") << "lesson running" << 0 << "jfjf fj" << int(Qt::Key_F4)
        << spoken("next_word").arg(2).arg("fjfj", spelled("fjfj"));
    // What the typing area holds before a start is the program's hint,
    // which the start clears: nothing of the drill is typed yet.
    const QString firstWord = lines[0].split(u' ', Qt::SkipEmptyParts).first();
    QTest::newRow("F4 after the load") << "loaded" << 0 << "" << int(Qt::Key_F4)
        << spoken("next_word").arg(1).arg(firstWord, spelled(firstWord));
    QTest::newRow("F4 typed before the start") << "loaded" << 0 << "jfjf " << int(Qt::Key_F4)
        << spoken("next_word").arg(2).arg("fjfj", spelled("fjfj"));
    QTest::newRow("F4 test armed after a load") << "test armed after a load" << 0 << "" << int(Qt::Key_F4)
        << spoken("next_word").arg(1).arg(firstWord, spelled(firstWord));
    QTest::newRow("F4 on a typed line") << "lesson running" << 0 << "1 2 3 4 5 6 7 8 9 10 " << int(Qt::Key_F4)
                                        << spoken("line_typed");
    QTest::newRow("F4 on a line typed to its last letter") << "lesson running" << 0 << lines[0].trimmed()
                                                          << int(Qt::Key_F4) << spoken("line_typed");
    QTest::newRow("Tab") << "lesson running" << 0 << "jf" << int(Qt::Key_Tab) << spoken("focus_kept");
    QTest::newRow("Shift+Tab") << "loaded" << 0 << "" << int(Qt::Key_Backtab) << spoken("focus_kept");
    // The verdict may ask for the exercise again: F5 says how.
    QTest::newRow("F5 after the lesson") << "lesson over" << 0 << "" << int(Qt::Key_F5)
                                         << spoken("unavailable.choose_again");
    QTest::newRow("F5 with a test armed after a load") << "test armed after a load" << 0 << "" << int(Qt::Key_F5)
                                          << spoken("unavailable.choose_again");
    QTest::newRow("F11 at the start") << "start" << 0 << "" << int(Qt::Key_F11) << spoken("time.none");
    QTest::newRow("F11 loaded") << "loaded" << 0 << "" << int(Qt::Key_F11) << spoken("time.none");
    QTest::newRow("F11 as the lesson starts") << "lesson running" << 0 << "" << int(Qt::Key_F11)
                                              << spoken("time.lesson").arg(spokenDuration(30 * 60));
    QTest::newRow("F11 twelve minutes in") << "lesson running" << 12 << "" << int(Qt::Key_F11)
                                           << spoken("time.lesson").arg(spokenDuration(18 * 60));
    QTest::newRow("F11 paused twelve minutes in") << "lesson paused" << 12 << "" << int(Qt::Key_F11)
                                                  << spoken("time.paused").arg(spokenDuration(18 * 60));
    QTest::newRow("F11 after the lesson") << "lesson over" << 0 << "" << int(Qt::Key_F11) << spoken("time.none");
    QTest::newRow("F11 test armed") << "test armed" << 0 << "" << int(Qt::Key_F11) << spoken("time.none");
    QTest::newRow("F11 as a test starts") << "test running" << 0 << "" << int(Qt::Key_F11)
                                          << spoken("time.test").arg(spokenDuration(60));
    QTest::newRow("F11 five-minute test, one tick in") << "5-minute test running" << 1 << "" << int(Qt::Key_F11)
                                                        << spoken("time.test").arg(spokenDuration(290));
}

// Each key says its text once it is pressed, types nothing, and keeps the
// focus in the typing area, under any mode.
void TestSpokenKeys::readingKeys()
{
    QFETCH(QString, mode);
    QFETCH(int, ticks);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, spokenText);
    showWindow();
    reachMode(mode);
    for (int tick = 0; tick < ticks; ++tick)
        (Form1->Timer1->isActive() ? Form1->Timer1Timer() : Form1->Timer2Timer());
    type(typed);
    const QString before = Form1->Memo1->toPlainText();
    const Mode modeBefore = currentMode(*Form1);

    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key(key));

    QCOMPARE(said(), spokenText);
    QCOMPARE(Form1->Memo1->toPlainText(), before);
    QCOMPARE(QApplication::focusWidget(), Form1->Memo1);
    QCOMPARE(toString(currentMode(*Form1)), toString(modeBefore));
}

// The finger window takes the focus as it opens; the learner need not
// leave it to hear the line or the time.
void TestSpokenKeys::readingKeysFromFingerWindow()
{
    showWindow();
    reachMode(QStringLiteral("lesson running"));
    type(QStringLiteral("jfjf\n"));
    const QString secondLine = spokenLine(2, firstExercise().drillLines.at(1));
    QTRY_COMPARE(said(), secondLine);  // as the Enter settles
    Form1->Announcer1->setText(QString());
    Form1->N9->trigger();
    // The finger window asks for the focus itself. Its window counts as
    // active while its transient parent is, so wait for the widget's.
    QTRY_COMPARE(QApplication::activeWindow(), Form2);
    QTest::keyClick(Form2, Qt::Key_F2);
    QCOMPARE(said(), secondLine);
    QTest::keyClick(Form2, Qt::Key_F11);
    QCOMPARE(said(), spoken("time.lesson").arg(spokenDuration(30 * 60)));
    QVERIFY(Form2->isActiveWindow());
}

// Opened mid-lesson, the finger window traps nothing: the buttons' keys
// work in it, and what is typed there reaches the typing area, whose
// window is active again.
void TestSpokenKeys::keysThroughFingerWindow()
{
    showWindow();
    reachMode(QStringLiteral("lesson running"));
    type(QStringLiteral("jf"));
    Form1->N9->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), Form2);
    QTest::keyClick(Form2, Qt::Key_F6);
    QCOMPARE(toString(currentMode(*Form1)), toString(expectedMode("lesson paused")));
    QTest::keyClick(Form2, Qt::Key_F5);
    QCOMPARE(said(), spoken("unavailable.lesson_paused"));
    QTest::keyClick(Form2, Qt::Key_F7);
    QCOMPARE(toString(currentMode(*Form1)), toString(expectedMode("lesson running")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_J);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K);
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("jfk"));
    QTRY_VERIFY(Form1->isActiveWindow());
    QCOMPARE(QApplication::focusWidget(), Form1->Memo1);
    QVERIFY(Form2->isVisible());
    // Alt with a menu's letter opens that menu of the main window.
    Form1->N9->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), Form2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QTRY_VERIFY(Form1->N1->isVisible());
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
}

// "Новая" mid-lesson: the typed text is gone, the lesson runs on, and both
// are said before the hint.
void TestSpokenKeys::newNoteInLesson()
{
    showWindow();
    reachMode(QStringLiteral("lesson running"));
    type(QStringLiteral("jfjf"));
    Form1->N5->trigger();
    QVERIFY(Form1->Timer2->isActive());
    QCOMPARE(said().section(u'\n', 0, 0), spoken("note_new_in_lesson"));
    Form1->SpeedButton4->click();
    Form1->N5->trigger();
    QCOMPARE(said().section(u'\n', 0, 0), spoken("note_new_in_lesson"));
    reachMode(QStringLiteral("test armed"));
    Form1->N5->trigger();
    QVERIFY(!said().contains(spoken("note_new_in_lesson")));
}

// OK says the face and size both panes now wear; Cancel says nothing new.
void TestSpokenKeys::fontChoiceSaid()
{
    showWindow();
    for (const bool ok : {false, true}) {
        Form1->Announcer1->setText(QString());
        QTimer::singleShot(0, Form1, [ok] { ok ? Form1->FontDialog1->accept() : Form1->FontDialog1->reject(); });
        Form1->Font1->trigger();
        Form1->activateWindow();  // no window manager here to hand it back
        if (!ok) {
            QCOMPARE(said(), QString());
            continue;
        }
        const QFont font = Form1->Memo1->font();
        QTRY_COMPARE(said(), spoken("font_chosen").arg(font.family(), counted(font.pointSize(), "points")));
    }
}

// Said with the focus's first coming, not at each return to the typing area.
void TestSpokenKeys::typingAreaNamesF1Once()
{
    showWindow();
    QCOMPARE(Form1->Memo1->accessibleDescription(), spoken("typing_area_description"));
    QVERIFY(Form1->Memo1->toolTip().isEmpty());
    Form1->ListBox1->setFocus();
    Form1->Memo1->setFocus();
    QCOMPARE(QApplication::focusWidget(), Form1->Memo1);
    QVERIFY(Form1->Memo1->accessibleDescription().isEmpty());
}

void TestSpokenKeys::lineBreaks_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("spokenText");  // empty: nothing new said
    const QStringList &lines = firstExercise().drillLines;
    QTest::newRow("Enter after the first line") << "lesson running" << "type jfjf\n" << spokenLine(2, lines[1]);
    QTest::newRow("Enter on the last line") << "lesson running" << "type a\nb\nc\nd\n" << spokenLine(1, lines[0]);
    QTest::newRow("Enter held: the line it stops on") << "lesson running" << "type \n\n\n\n\n\n" << spokenLine(3, lines[2]);
    QTest::newRow("Enter while paused") << "lesson paused" << "type \n\n" << spokenLine(3, lines[2]);
    QTest::newRow("Enter before the start") << "loaded" << "type \n" << spokenLine(2, lines[1]);
    QTest::newRow("Backspace joins two lines") << "lesson running" << "type a\nb\n\b\b" << spokenLine(2, lines[1]);
    QTest::newRow("letters say nothing") << "lesson running" << "type jfjf fjfj" << "";
    QTest::newRow("text set by the program") << "lesson running" << "set a\nb\nc" << "";
    QTest::newRow("nothing loaded") << "start" << "type a\n" << "";
    QTest::newRow("writing a note") << "lesson running" << "note a\n" << "";
    QTest::newRow("during a test") << "test running" << "type a\n" << "";
}

// A key that moves the typing to another line says the drill line now
// reached, once the keys stop; what the program writes there, or a line of
// a note or a test, says nothing.
void TestSpokenKeys::lineBreaks()
{
    QFETCH(QString, mode);
    QFETCH(QString, action);
    QFETCH(QString, spokenText);
    showWindow();
    reachMode(mode);
    Form1->Announcer1->setText(QString());
    const QString what = action.section(u' ', 0, 0);
    const QString text = action.section(u' ', 1);
    if (what == "set") {
        Form1->Memo1->setPlainText(text);
    } else {
        if (what == "note")
            Form1->N5->trigger();
        Form1->Announcer1->setText(QString());
        for (const QChar c : text) {
            if (c == u'\b')
                QTest::keyClick(Form1->Memo1, Qt::Key_Backspace);
            else
                type(QString(c));
        }
    }
    if (spokenText.isEmpty()) {
        QTest::qWait(300);
        QCOMPARE(said(), QString());
    } else {
        QTRY_COMPARE(said(), spokenText);
    }
    QCOMPARE(QApplication::focusWidget(), Form1->Memo1);
}

void TestSpokenKeys::loadsAndArming_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("lines");
    const QStringList load = loadLines(firstExercise());
    const QString lessonDropped = spoken("lesson_dropped");
    const QString testKey = spoken("test_start_key");
    QTest::newRow("load at the start") << "start" << "load" << load;
    QTest::newRow("load again") << "loaded" << "load" << load;
    QTest::newRow("load drops a running lesson") << "lesson running" << "load" << (QStringList{lessonDropped} + load);
    QTest::newRow("load drops a paused lesson") << "lesson paused" << "load" << (QStringList{lessonDropped} + load);
    QTest::newRow("load after the lesson") << "lesson over" << "load" << load;
    QTest::newRow("load drops an armed test") << "test armed" << "load" << (QStringList{spoken("test_dropped")} + load);
    QTest::newRow("arm at the start") << "start" << "arm" << QStringList{testKey};
    QTest::newRow("arm drops a running lesson") << "lesson running" << "arm" << QStringList{lessonDropped, testKey};
    QTest::newRow("arm drops a paused lesson") << "lesson paused" << "arm" << QStringList{lessonDropped, testKey};
    QTest::newRow("arm again") << "test armed" << "arm" << QStringList{testKey};
    const TExercise &last = *findExercise(10, 2);
    QTest::newRow("another stage") << "start" << "load 10 2" << loadLines(last);
}

// What a load or an arming brings, and what it dropped, said first, in one
// utterance; the typing area still shows the hint as it was.
void TestSpokenKeys::loadsAndArming()
{
    QFETCH(QString, mode);
    QFETCH(QString, command);
    QFETCH(QStringList, lines);
    showWindow();
    reachMode(mode);
    if (command == "arm") {
        Form1->N53->trigger();
        QCOMPARE(Form1->Memo1->toPlainText(), expectedText("hints.test"));
    } else {
        const QStringList numbers = command.split(u' ');
        Form1->LoadExercise(numbers.size() == 3 ? *findExercise(numbers[1].toInt(), numbers[2].toInt())
                                                : firstExercise());
        QCOMPARE(Form1->Memo1->toPlainText(), expectedText("hints.lesson"));
    }
    QCOMPARE(said(), lines.join(u'\n'));
}

// How to begin is said the first time the window is active, after the
// focus has come to the typing area, and not again.
void TestSpokenKeys::welcomeOnce()
{
    QCOMPARE(said(), QString());
    showWindow();
    QTRY_COMPARE(said(), spoken("welcome"));
    Form1->Announcer1->setText(QStringLiteral("later"));
    Form2->show();
    Form2->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), Form2);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTest::qWait(20);
    QCOMPARE(said(), QStringLiteral("later"));
}

void TestSpokenKeys::wholeMinutesLeft_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("spokenTicks");  // "tick: text" for each tick that says something
    QStringList lesson;
    for (int tick = 1; tick < 30; ++tick)
        lesson << QStringLiteral("%1: %2").arg(tick).arg(spoken("time.lesson").arg(spokenDuration((30 - tick) * 60)));
    QTest::newRow("lesson: every minute") << "lesson running" << lesson;
    QStringList fiveMinutes;
    for (int minutesLeft = 4; minutesLeft >= 1; --minutesLeft)
        fiveMinutes << QStringLiteral("%1: %2").arg((5 - minutesLeft) * 6).arg(spoken("time.test").arg(spokenDuration(minutesLeft * 60)));
    QTest::newRow("five-minute test: at each whole minute") << "5-minute test running" << fiveMinutes;
    QTest::newRow("one-minute test: no whole minute") << "test running" << QStringList();
}

// In place of the progress bar's percentage, the whole minutes left are
// said at the tick that leaves them; the start and the last tick, which
// say their own, say no time. The bar still moves, and stays in view.
void TestSpokenKeys::wholeMinutesLeft()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, spokenTicks);
    showWindow();
    reachMode(mode);
    const bool test = Form1->Timer1->isActive();
    const QString atStart = said();
    QStringList heard;
    for (int tick = 1; tick <= 30; ++tick) {
        Form1->Announcer1->setText(QString());
        test ? Form1->Timer1Timer() : Form1->Timer2Timer();
        if (tick < 30) {
            QCOMPARE(Form1->ProgressBar1->value(), tick);
            QVERIFY(Form1->ProgressBar1->isVisible());
            if (!said().isEmpty())
                heard << QStringLiteral("%1: %2").arg(tick).arg(said());
        } else {
            QVERIFY(!said().contains(spoken("time.test").section(u' ', 0, 1)));
            QVERIFY(!said().contains(spoken("time.lesson").section(u' ', 0, 1)));
        }
    }
    QCOMPARE(heard, spokenTicks);
    QVERIFY2(!atStart.contains(u'%') && !atStart.contains(QStringLiteral("До конца")), qPrintable(atStart));
}

void TestSpokenKeys::noteOutcomes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("onDisk");  // "none", "folder" or the note's text
    QTest::addColumn<QString>("spokenText");
    QTest::addColumn<int>("reports");
    QTest::newRow("open a note") << "open" << "Иван Петров\nурок 3" << spoken("note_opened").arg("Иван Петров") << 0;
    QTest::newRow("open a note with blank first lines") << "open" << "\n   \n  урок 3  \nx"
                                                        << spoken("note_opened").arg("урок 3") << 0;
    QTest::newRow("open an empty note") << "open" << "" << spoken("note_empty") << 0;
    QTest::newRow("open blank lines") << "open" << " \n\n" << spoken("note_empty") << 0;
    QTest::newRow("open without a note file") << "open" << "none" << spoken("no_note") << 0;
    QTest::newRow("save") << "save" << "none" << spoken("note_saved") << 0;
    QTest::newRow("save over a note") << "save" << "old" << spoken("note_saved") << 0;
    // Written after the window opened, as by an editor: a copy is kept, and
    // the report says so.
    QTest::newRow("save over another program's note") << "save" << "changed" << "" << 1;
    QTest::newRow("save fails: the report, nothing said") << "save" << "folder" << "" << 1;
    QTest::newRow("open a folder in the note's place") << "open" << "folder"
                                                      << spoken("note_is_folder").arg(NoteFile::fileName()) << 0;
}

void TestSpokenKeys::noteOutcomes()
{
    QFETCH(QString, command);
    QFETCH(QString, onDisk);
    QFETCH(QString, spokenText);
    QFETCH(int, reports);
    if (onDisk == "folder") {
        QVERIFY(QDir().mkdir(NoteFile::fileName()));
    } else if (onDisk != "none") {
        QFile note(NoteFile::fileName());
        QVERIFY(note.open(QIODevice::WriteOnly));
        QStringEncoder cp1251("windows-1251");
        note.write(cp1251.encode(QString(onDisk).replace(u'\n', QStringLiteral("\r\n"))));
    }
    // The window opens on the note as it is now, unless another program
    // wrote it since.
    if (onDisk != "changed") {
        destroyForms();
        createForms();
    }
    showWindow();
    Form1->Memo1->setPlainText(QStringLiteral("typed"));
    Form1->Announcer1->setText(QString());
    (command == "open" ? Form1->N6 : Form1->N7)->trigger();
    QCOMPARE(said(), spokenText);
    QCOMPARE(m_reports.size(), reports);
    if (onDisk == "changed")
        QCOMPARE(m_reports.front(), expectedText("messages.other_version_kept")
                                            .arg(NoteFile::fileName(), QStringLiteral("Memorial.backup-1.txt")) + '.');
}

// The font dialog's lists speak through the main window's notification, so
// that Orca does not read the whole dialog again before each value.
void TestSpokenKeys::fontListsThroughTheWindow()
{
    showWindow();
    QTimer::singleShot(0, Form1, [] {
        auto *style = Form1->FontDialog1->findChild<QComboBox *>(QStringLiteral("style"));
        style->setFocus();
        QTest::keyClick(style, Qt::Key_Down);
        Form1->FontDialog1->reject();
    });
    Form1->Font1->trigger();
    QCOMPARE(said(), expectedLines("font_dialog.styles").at(1));
}

QTEST_MAIN(TestSpokenKeys)
#include "tst_spokenkeys.moc"
