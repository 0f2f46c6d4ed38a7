#include "About.h"
#include "Print2.h"
#include "catalog.h"
#include "print1.h"
#include "soundcue.h"
#include "vergas_e.h"
#include "windowmode.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace {

const TExercise &exercise(int stage, int number)
{
    const TExercise *entry = findExercise(stage, number);
    Q_ASSERT(entry);
    return *entry;
}

QAction *menuItem(const char *name)
{
    auto *item = Form1->findChild<QAction *>(QString::fromLatin1(name));
    Q_ASSERT(item);
    return item;
}

// A mono 16-bit wave of `frames` frames of a steady tone at 8000 Hz whose
// header may claim more frames than follow.
QByteArray wave(int frames, int claimedFrames = -1)
{
    if (claimedFrames < 0)
        claimedFrames = frames;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + 2 * claimedFrames);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(2 * claimedFrames);
    for (int i = 0; i < frames; ++i)
        out << qint16(i % 16 < 8 ? 8000 : -8000);
    return bytes;
}

bool writeCue(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startState();
    void layout_data();
    void layout();
    void minimumSize();
    void maximiseAndRestore();
    void loadExercise_data();
    void loadExercise();
    void lessonFlow();
    void lessonEndsWithResult_data();
    void lessonEndsWithResult();
    void lessonEndBehindModalBox();
    void missingCueReportedOnce();
    void faultyCueEndsOnce_data();
    void faultyCueEndsOnce();
    void stalledServerStillShowsResult();
    void newNoteDuringLesson();
    void speedTestFlow_data();
    void speedTestFlow();
    void speedTestStopped();
    void lockedMenusIgnoreCommands();
    void tabTypesNothing();
    void noteSavedAndLoaded();
    void noteErrors_data();
    void noteErrors();

private:
    void runTicks(void (TForm1::*tick)(), int count);
    void reachState(const QString &state);
    QSize clientSize() const;
    void checkLayout();
    QStringList reportsOf(const std::function<void()> &command);
    void answerReports();

    std::unique_ptr<QTemporaryDir> m_workDir;
    QString m_oldDir;
    // Every error report raised during a test is answered with OK, so that
    // an end's cue report where a device exists holds no test up.
    QTimer m_reportCloser;
    QStringList m_reports;
    bool m_clockRanUnderReport = false;
};

void TestMainWindow::initTestCase()
{
    SoundCue::silenceLibraryMessages();
}

void TestMainWindow::init()
{
    // A working directory without sound files or notes of its own.
    m_workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_workDir->isValid());
    m_oldDir = QDir::currentPath();
    QDir::setCurrent(m_workDir->path());
    createForms();
    m_reports.clear();
    m_clockRanUnderReport = false;
    connect(&m_reportCloser, &QTimer::timeout, this, &TestMainWindow::answerReports, Qt::UniqueConnection);
    m_reportCloser.start(5);
}

void TestMainWindow::answerReports()
{
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        m_reports << box->windowTitle() + QLatin1Char('|') + box->text();
        m_clockRanUnderReport |= Form1->Timer2->isActive() || Form1->Timer1->isActive();
        box->accept();
    }
}

// Runs a command and returns the texts of the error reports it raised.
QStringList TestMainWindow::reportsOf(const std::function<void()> &command)
{
    const qsizetype before = m_reports.size();
    command();
    return m_reports.mid(before);
}

void TestMainWindow::cleanup()
{
    m_reportCloser.stop();
    destroyForms();
    QDir::setCurrent(m_oldDir);
    m_workDir.reset();
}

void TestMainWindow::runTicks(void (TForm1::*tick)(), int count)
{
    for (int i = 0; i < count; ++i)
        (Form1->*tick)();
}

// Drives the window into one of its modes through its own commands.
void TestMainWindow::reachState(const QString &state)
{
    if (state == "start")
        return;
    if (state == "note") {
        Form1->N5->trigger();
        QTest::keyClicks(Form1->Memo1, "my name");
        return;
    }
    if (state.startsWith("test")) {
        Form1->N53->trigger();
        if (state == "test armed")
            return;
        Form1->SpeedButton1->click();
        QTest::keyClicks(Form1->Memo1, "typed");
        if (state == "test stopped")
            Form1->SpeedButton3->click();
        else
            runTicks(&TForm1::Timer1Timer, 30);
        return;
    }
    Form1->LoadExercise(exercise(2, 3));
    if (state == "loaded")
        return;
    Form1->SpeedButton2->click();
    QTest::keyClicks(Form1->Memo1, "fjfj");
    runTicks(&TForm1::Timer2Timer, 12);
    if (state == "lesson paused")
        Form1->SpeedButton4->click();
    else if (state == "lesson over")
        runTicks(&TForm1::Timer2Timer, 18);
}

void TestMainWindow::startState()
{
    Form1->show();
    QApplication::setActiveWindow(Form1);
    QVERIFY(QTest::qWaitForWindowActive(Form1));

    QCOMPARE(Form1->windowTitle(), QStringLiteral("Vodiz azerided udidivi"));
    QCOMPARE(toString(currentMode()), toString(Mode{"00000"}));
    QVERIFY(Form1->N3->menuAction()->isEnabled());
    QCOMPARE(Form1->ListBox1->count(), 0);
    QVERIFY(Form1->Memo1->toPlainText().isEmpty());
    QVERIFY(Form1->SimpleText->text().isEmpty());
    QCOMPARE(Form1->SpeedButton1->property("Tag").toInt(), 0);
    QCOMPARE(QApplication::focusWidget(), Form1->Memo1);
    for (int number = 1; number <= 10; ++number)
        QVERIFY(Form2->Image(number)->isHidden());
    QVERIFY(!Form2->isVisible());
    QVERIFY(!AboutBox->isVisible());

    const QStringList menus = {"Этапы...", "Шрифт...", "Замеры", "Памятка", "Справка"};
    QStringList shown;
    for (QAction *action : Form1->menuBar()->actions())
        shown << action->text();
    QCOMPARE(shown, menus);

    // Every exercise item sits in its stage's submenu, named as in the course.
    QCOMPARE(Form1->Lessons1->actions().first(), Form1->N9);
    for (const TStage &stage : ExerciseCatalog()) {
        auto *submenu = Form1->Lessons1->findChild<QMenu *>(stage.submenu);
        QVERIFY2(submenu, qPrintable(stage.submenu));
        QCOMPARE(submenu->title(), stage.caption());
        QCOMPARE(submenu->actions().size(), stage.exercises.size());
        for (const TExercise &entry : stage.exercises) {
            QAction *item = submenu->actions().at(entry.number - 1);
            QCOMPARE(item->objectName(), entry.menuItem);
            QCOMPARE(item->text(), entry.caption());
        }
    }
}

void TestMainWindow::layout_data()
{
    QTest::addColumn<QSize>("client");
    QTest::newRow("first display") << QSize(654, 414);
    QTest::newRow("minimum") << QSize(592, 394);
    QTest::newRow("larger") << QSize(900, 700);
}

// Positions are those of the client area below the menu bar.
void TestMainWindow::layout()
{
    QFETCH(QSize, client);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->resize(client.width(), client.height() + Form1->menuBar()->height());
    QTRY_COMPARE(clientSize(), client);
    checkLayout();
}

// The client area: the central widget and the status line below it.
QSize TestMainWindow::clientSize() const
{
    return {Form1->centralWidget()->width(), Form1->centralWidget()->height() + Form1->StatusBar1->height()};
}

void TestMainWindow::checkLayout()
{
    const int w = clientSize().width();
    const int h = clientSize().height();
    QCOMPARE(Form1->ListBox1->geometry(), QRect(0, 0, w, 193));
    QCOMPARE(Form1->Memo1->geometry(), QRect(0, 193, w - 2, h - 238));
    const QList<QPair<QToolButton *, int>> buttons = {
        {Form1->SpeedButton2, 0}, {Form1->SpeedButton4, 80}, {Form1->SpeedButton5, 160},
        {Form1->SpeedButton1, 240}, {Form1->SpeedButton3, 320}};
    for (const auto &[button, left] : buttons)
        QCOMPARE(button->geometry(), QRect(left, h - 44, 79, 25));
    int left = 0;
    for (QFrame *bevel : {Form1->Bevel1, Form1->Bevel2, Form1->Bevel3, Form1->Bevel4, Form1->Bevel5}) {
        QCOMPARE(bevel->geometry(), QRect(left, h - 46, 79, 27));
        left += 80;
    }
    QCOMPARE(Form1->ProgressBar1->geometry(), QRect(408, h - 38, w - 413, 14));
    QCOMPARE(Form1->StatusBar1->height(), 19);
    QCOMPARE(Form1->StatusBar1->mapTo(Form1, QPoint(0, 0)).y(),
             Form1->menuBar()->height() + h - 19);
}

// Maximising lays the window out for the screen, restoring for its old size.
void TestMainWindow::maximiseAndRestore()
{
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    const QSize normal = clientSize();
    Form1->showMaximized();
    QTRY_VERIFY(clientSize().width() > normal.width() && clientSize().height() > normal.height());
    checkLayout();
    if (QTest::currentTestFailed())
        return;
    Form1->showNormal();
    QTRY_COMPARE(clientSize(), normal);
    checkLayout();
}

void TestMainWindow::minimumSize()
{
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->resize(100, 100);
    QTRY_COMPARE(Form1->centralWidget()->width(), 592);
    QCOMPARE(Form1->centralWidget()->height() + Form1->StatusBar1->height(), 394);
    QCOMPARE(Form1->Memo1->size(), QSize(590, 156));
    QCOMPARE(Form1->ProgressBar1->width(), 179);
}

void TestMainWindow::loadExercise_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("tag");
    for (const char *state : {"start", "loaded", "lesson running", "lesson paused", "lesson over", "note"})
        QTest::newRow(state) << state << 0;
    for (const char *state : {"test armed", "test over", "test stopped"})
        QTest::newRow(state) << state << 5;
}

void TestMainWindow::loadExercise()
{
    QFETCH(QString, state);
    QFETCH(int, tag);
    reachState(state);

    menuItem("Ex36")->trigger();
    const TExercise &chosen = exercise(6, 3);
    QCOMPARE(toString(currentMode()), toString(Mode{"10000"}));
    QCOMPARE(Form1->SimpleText->text(), chosen.statusText());
    QCOMPARE(items(Form1->ListBox1), chosen.drillLines);
    QCOMPARE(Form1->Memo1->toPlainText(), startHint());
    QCOMPARE(Form1->Memo1->document()->blockCount(), 1);
    QCOMPARE(Form1->SpeedButton1->property("Tag").toInt(), tag);
    for (int number = 1; number <= 10; ++number)
        QCOMPARE(!Form2->Image(number)->isHidden(), number == 6);

    // Choosing it again changes nothing.
    menuItem("Ex36")->trigger();
    QCOMPARE(items(Form1->ListBox1), chosen.drillLines);
    QCOMPARE(Form1->Memo1->toPlainText(), startHint());
}

void TestMainWindow::lessonFlow()
{
    Form1->LoadExercise(exercise(10, 1));
    QCOMPARE(Form1->SimpleText->text(), QStringLiteral("Step 10         Lesson 1"));

    Form1->SpeedButton2->click();
    QCOMPARE(toString(currentMode()), toString(Mode{"01000", true}));
    QCOMPARE(Form1->Timer2->interval(), 60000);
    QCOMPARE(Form1->Timer2->timerType(), Qt::PreciseTimer);
    QVERIFY(Form1->Memo1->toPlainText().isEmpty());

    runTicks(&TForm1::Timer2Timer, 12);
    QCOMPARE(toString(currentMode()), toString(Mode{"01000", true, false, true, 12}));

    Form1->SpeedButton4->click();
    QCOMPARE(toString(currentMode()), toString(Mode{"00100", false, false, true, 12}));

    Form1->SpeedButton5->click();
    QCOMPARE(toString(currentMode()), toString(Mode{"01000", true, false, true, 12}));
    QCOMPARE(Form1->Timer2->interval(), 60000);

    // Arming a test drops the lesson; the bar stays until the test starts.
    Form1->N11->trigger();
    QCOMPARE(toString(currentMode()), toString(Mode{"00010", false, false, true, 12}));
    QCOMPARE(Form1->SpeedButton1->property("Tag").toInt(), 1);
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("Для начала нажмите кнопку \"Замер ПУСК\""));
    QCOMPARE(Form1->ListBox1->count(), 0);
}

void TestMainWindow::lessonEndsWithResult_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("speedLine");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("nothing typed") << QString() << "во время занятия составила 0 знаков в минуту"
                                   << "Cовсем плохо. Надо повторить это упражнение еще раз";
    // 1950 characters on 39 lines of 50: line breaks don't count.
    const QString line = QStringLiteral("fjfj dkdk ").repeated(5);
    QTest::newRow("1950 characters") << QStringList(39, line).join('\n')
                                     << "во время занятия составила 65 знаков в минуту"
                                     << "Нормально. Можно делать следующее упражнение";
}

void TestMainWindow::lessonEndsWithResult()
{
    QFETCH(QString, typed);
    QFETCH(QString, speedLine);
    QFETCH(QString, verdict);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->LoadExercise(exercise(1, 1));
    Form1->SpeedButton2->click();
    Form1->Memo1->setPlainText(typed);
    runTicks(&TForm1::Timer2Timer, 29);
    QCOMPARE(Form1->ListBox1->count(), 4);  // still the drill lines

    Form1->Timer2Timer();
    QCOMPARE(toString(currentMode()), toString(Mode{"00000", false, false, true, 30}));
    const QStringList result = items(Form1->ListBox1);
    QCOMPARE(result.mid(0, 3), QStringList({"    ЗАНЯТИЕ ЗАВЕРШЕНО", "", "Cредняя скорость печати  "}));
    QCOMPARE(result.at(3), speedLine);
    QCOMPARE(result.at(4), QString());
    QCOMPARE(result.at(5), verdict);
    QCOMPARE(result.size(), 6);
    QCOMPARE(Form1->Memo1->toPlainText(), typed);
    QCOMPARE(Form1->SimpleText->text(), QStringLiteral("Step 1         Lesson 1"));
}

// A modal box runs its own event loop: the lesson goes on and ends behind it.
void TestMainWindow::lessonEndBehindModalBox()
{
    Form1->LoadExercise(exercise(1, 1));
    Form1->SpeedButton2->click();
    runTicks(&TForm1::Timer2Timer, 29);
    bool endedBehind = false;
    QTimer::singleShot(0, Form1, [&] {
        Form1->Timer2Timer();
        endedBehind = AboutBox->isVisible() && Form1->ListBox1->item(0)->text() == "    ЗАНЯТИЕ ЗАВЕРШЕНО";
        AboutBox->close();
    });
    Form1->N4->trigger();
    QVERIFY(endedBehind);
    QCOMPARE(toString(currentMode()), toString(Mode{"00000", false, false, true, 30}));
}

// Without the sound file the end is reported once where a device exists,
// and not at all where none does; the result shows once either way, and the
// next end tries the file again.
void TestMainWindow::missingCueReportedOnce()
{
    const bool device = SoundCue::play(QStringLiteral("fl.wav")).outcome != SoundCue::Outcome::NoDevice;
    for (int run = 1; run <= 2; ++run) {
        Form1->LoadExercise(exercise(1, 1));
        Form1->SpeedButton2->click();
        runTicks(&TForm1::Timer2Timer, 30);
        QCOMPARE(Form1->ListBox1->item(0)->text(), QStringLiteral("    ЗАНЯТИЕ ЗАВЕРШЕНО"));
        QCOMPARE(m_reports.size(), device ? run : 0);
    }
    Form1->N11->trigger();
    Form1->SpeedButton1->click();
    runTicks(&TForm1::Timer1Timer, 30);
    QCOMPARE(items(Form1->ListBox1).last(), QStringLiteral("Cкорость печати 0 знаков в минуту"));
    QCOMPARE(m_reports.size(), device ? 3 : 0);
    if (device)
        QVERIFY2(m_reports.last().contains("fs.wav"), qPrintable(m_reports.last()));
    // While a report is open no clock may run into the end again.
    QVERIFY(!m_clockRanUnderReport);
}

// Whatever is wrong with a cue file, each end reports it at most once and
// then shows its result; a file that plays ends without a report.
void TestMainWindow::faultyCueEndsOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("report");

    QTest::newRow("empty") << "empty" << "it is empty";
    QTest::newRow("folder") << "folder" << "it is a folder";
    QTest::newRow("random bytes") << "random" << "";
    QTest::newRow("no frames") << "no frames" << "it holds no sound";
    QTest::newRow("truncated") << "truncated" << QString();
    QTest::newRow("short sound") << "short" << QString();
}

void TestMainWindow::faultyCueEndsOnce()
{
    QFETCH(QString, fault);
    QFETCH(QString, report);
    const bool device = SoundCue::play(QStringLiteral("fl.wav")).outcome != SoundCue::Outcome::NoDevice;
    m_reports.clear();
    for (const QString name : {QStringLiteral("fl.wav"), QStringLiteral("fs.wav")}) {
        if (fault == "folder") {
            QVERIFY(QDir().mkdir(name));
            continue;
        }
        QByteArray bytes;
        if (fault == "random") {
            bytes.resize(4096);
            QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        } else if (fault == "no frames") {
            bytes = wave(0);
        } else if (fault == "truncated") {
            bytes = wave(1600, 80000);
        } else if (fault == "short") {
            bytes = wave(1600);
        }
        QVERIFY(writeCue(name, bytes));
    }

    Form1->LoadExercise(exercise(1, 1));
    Form1->SpeedButton2->click();
    runTicks(&TForm1::Timer2Timer, 30);
    QCOMPARE(toString(currentMode()), toString(Mode{"00000", false, false, true, 30}));
    QCOMPARE(items(Form1->ListBox1).size(), 6);
    Form1->N11->trigger();
    Form1->SpeedButton1->click();
    runTicks(&TForm1::Timer1Timer, 30);
    QCOMPARE(items(Form1->ListBox1), QStringList({"", "", QStringLiteral("Cкорость печати 0 знаков в минуту")}));
    QCOMPARE(toString(currentMode()), toString(Mode{"00000"}));

    const int expected = device && !report.isNull() ? 2 : 0;
    QCOMPARE(m_reports.size(), expected);
    for (int i = 0; i < expected; ++i) {
        const QString file = i == 0 ? QStringLiteral("fl.wav") : QStringLiteral("fs.wav");
        QVERIFY2(m_reports.at(i).contains(file) && m_reports.at(i).contains(report),
                 qPrintable(m_reports.at(i)));
    }
    QVERIFY(!m_clockRanUnderReport);
}

// A sound server that stops answering mid-cue holds the end no longer than
// the sound's length and a second; then the result shows.
void TestMainWindow::stalledServerStillShowsResult()
{
    const auto server = pid_t(qEnvironmentVariableIntValue("VERGAS_TEST_PULSE_PID"));
    if (server <= 0)
        QSKIP("needs the private sound server: run under scripts/with-sound-server.sh");
    QVERIFY(writeCue(QStringLiteral("fl.wav"), wave(8000)));
    Form1->LoadExercise(exercise(1, 1));
    Form1->SpeedButton2->click();
    QTest::keyClicks(Form1->Memo1, QStringLiteral("fff jjj"));
    runTicks(&TForm1::Timer2Timer, 29);

    const auto resume = qScopeGuard([server] { kill(server, SIGCONT); });
    std::thread stopper([server] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(server, SIGSTOP);
    });
    QElapsedTimer held;
    held.start();
    Form1->Timer2Timer();
    const qint64 elapsed = held.elapsed();
    stopper.join();

    QVERIFY2(elapsed >= 300 && elapsed <= 2200, qPrintable(QStringLiteral("held for %1 ms").arg(elapsed)));
    QCOMPARE(toString(currentMode()), toString(Mode{"00000", false, false, true, 30}));
    QCOMPARE(items(Form1->ListBox1).value(3), QStringLiteral("во время занятия составила 0 знаков в минуту"));
    QCOMPARE(m_reports, QStringList());
}

void TestMainWindow::newNoteDuringLesson()
{
    Form1->LoadExercise(exercise(1, 1));
    Form1->SpeedButton2->click();
    QTest::keyClicks(Form1->Memo1, "not counted");
    runTicks(&TForm1::Timer2Timer, 3);
    Form1->N5->trigger();
    QCOMPARE(items(Form1->ListBox1),
             QStringList({"", "Можно сделать какую-либо памятную записку -",
                          "например зафиксировать свое имя, номер пройденного", "Вами урока и упражнения."}));
    QVERIFY(Form1->Memo1->toPlainText().isEmpty());
    QCOMPARE(toString(currentMode()), toString(Mode{"01000", true, false, true, 3}));

    Form1->Memo1->setPlainText(QString(60, QLatin1Char('a')));
    runTicks(&TForm1::Timer2Timer, 27);
    QCOMPARE(Form1->ListBox1->item(3)->text(), QStringLiteral("во время занятия составила 2 знаков в минуту"));
}

void TestMainWindow::speedTestFlow_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("typed");
    QTest::addColumn<QString>("result");
    QTest::newRow("1 minute after a finished lesson") << "lesson over" << 1 << 187 << "Cкорость печати 187 знаков в минуту";
    QTest::newRow("5 minutes after a paused lesson") << "lesson paused" << 5 << 1003 << "Cкорость печати 201 знаков в минуту";
    QTest::newRow("5 minutes, nothing typed") << "start" << 5 << 0 << "Cкорость печати 0 знаков в минуту";
    // A 16-bit count would wrap and report 4464.
    QTest::newRow("1 minute, 70000 characters") << "loaded" << 1 << 70000 << "Cкорость печати 70000 знаков в минуту";
}

void TestMainWindow::speedTestFlow()
{
    QFETCH(QString, from);
    QFETCH(int, minutes);
    QFETCH(int, typed);
    QFETCH(QString, result);
    reachState(from);
    const int barBefore = Form1->ProgressBar1->value();

    (minutes == 1 ? Form1->N11 : Form1->N53)->trigger();
    QCOMPARE(toString(currentMode()), toString(Mode{"00010", false, false, true, barBefore}));

    Form1->SpeedButton1->click();
    QCOMPARE(toString(currentMode()), toString(Mode{"00001", false, true, false, 0}));
    QCOMPARE(Form1->Timer1->interval(), minutes * 2000);
    QVERIFY(Form1->N3->menuAction()->isEnabled());
    QVERIFY(Form1->Memo1->toPlainText().isEmpty());

    // Lines typed with Enter: every character counts, the breaks don't.
    QString text;
    for (int i = 0; i < typed; ++i)
        text += (i % 40 == 39) ? QStringLiteral("x\n") : QStringLiteral("x");
    Form1->Memo1->setPlainText(text);
    runTicks(&TForm1::Timer1Timer, 29);
    QCOMPARE(toString(currentMode()), toString(Mode{"00001", false, true, false, 29}));
    Form1->Timer1Timer();
    QCOMPARE(toString(currentMode()), toString(Mode{"00000", false, false, true, 0}));
    QCOMPARE(items(Form1->ListBox1), QStringList({"", "", result}));
    QCOMPARE(Form1->Memo1->toPlainText(), text);
}

void TestMainWindow::speedTestStopped()
{
    Form1->N11->trigger();
    Form1->SpeedButton1->click();
    QTest::keyClicks(Form1->Memo1, "abc");
    runTicks(&TForm1::Timer1Timer, 7);
    Form1->SpeedButton3->click();
    QCOMPARE(toString(currentMode()), toString(Mode{"00000", false, false, true, 0}));
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("abc"));
    QCOMPARE(Form1->ListBox1->count(), 0);
}

// While a test runs, commands of the locked menus do nothing even when an
// item is triggered directly, as the accessibility bus can.
void TestMainWindow::lockedMenusIgnoreCommands()
{
    Form1->N11->trigger();
    Form1->SpeedButton1->click();
    QTest::keyClicks(Form1->Memo1, "abc");
    for (QAction *item : {menuItem("Ex11"), Form1->N5, Form1->N53, Form1->Font1})
        item->trigger();
    QCOMPARE(toString(currentMode()), toString(Mode{"00001", false, true, false, 0}));
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("abc"));
}

void TestMainWindow::tabTypesNothing()
{
    Form1->show();
    QApplication::setActiveWindow(Form1);
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Form1->Memo1->setFocus();
    QTest::keyClicks(Form1->Memo1, "ab");
    QTest::keyClick(Form1->Memo1, Qt::Key_Tab);
    QTest::keyClick(Form1->Memo1, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClicks(Form1->Memo1, "c");
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("abc"));
    QCOMPARE(QApplication::focusWidget(), Form1->Memo1);
}

namespace {

QByteArray fileBytes(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

void TestMainWindow::noteSavedAndLoaded()
{
    Form1->show();
    QApplication::setActiveWindow(Form1);
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Form1->N5->trigger();
    QCOMPARE(QApplication::focusWidget(), Form1->Memo1);
    QTest::keyClicks(Form1->Memo1, "abc");
    QTest::keyClick(Form1->Memo1, Qt::Key_Return);
    QTest::keyClicks(Form1->Memo1, "de");
    QCOMPARE(reportsOf([] { Form1->N7->trigger(); }), QStringList());
    QCOMPARE(fileBytes("Memorial.txt"), QByteArray("abc\r\nde"));

    QFile edited("Memorial.txt");
    QVERIFY(edited.open(QIODevice::WriteOnly));
    edited.write("\xcf\xf0\xe8\xe2\xe5\xf2\nline two\rthree");
    edited.close();
    const QStringList drill = items(Form1->ListBox1);
    Form1->N6->trigger();
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("Привет\nline two\nthree"));
    QCOMPARE(items(Form1->ListBox1), drill);

    Form1->N7->trigger();
    QCOMPARE(fileBytes("Memorial.txt"), QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\r\nline two\r\nthree"));
}

void TestMainWindow::noteErrors_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("onDisk");  // "folder", "none" or the old note's text
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("report");
    QTest::newRow("open without a note") << "open" << "none" << "kept" << "";
    QTest::newRow("open a folder") << "open" << "folder" << "kept" << "";
    QTest::newRow("save over a folder") << "save" << "folder" << "kept" << "Cannot create file Memorial.txt.";
    QTest::newRow("save what 1251 can't hold") << "save" << "old note" << "kept \u4e2d"
        << "Text contains characters that cannot be saved in Windows-1251.";
}

void TestMainWindow::noteErrors()
{
    QFETCH(QString, command);
    QFETCH(QString, onDisk);
    QFETCH(QString, typed);
    QFETCH(QString, report);
    if (onDisk == "folder") {
        QVERIFY(QDir().mkdir("Memorial.txt"));
    } else if (onDisk != "none") {
        QFile old("Memorial.txt");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(onDisk.toLatin1());
    }
    Form1->Memo1->setPlainText(typed);
    const QStringList reports = reportsOf([&] { (command == "open" ? Form1->N6 : Form1->N7)->trigger(); });
    QCOMPARE(reports, report.isEmpty() ? QStringList() : QStringList("Vodiz azerided udidivi|" + report));
    QCOMPARE(Form1->Memo1->toPlainText(), typed);
    if (onDisk != "folder" && onDisk != "none")
        QCOMPARE(fileBytes("Memorial.txt"), onDisk.toLatin1());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
