#include "windows/About.h"
#include "windows/Print2.h"
#include "course/catalog.h"
#include "expectedtexts.h"
#include "platform/notefile.h"
#include "platform/placement.h"
#include "windows/print1.h"
#include "qtrytimeout.h"
#include "shownlines.h"
#include "platform/soundcue.h"
#include "soundservers.h"
#include "vergas_e.h"
#include "windowmode.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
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

QAction *menuItem(const TForm1 *window, const char *name)
{
    auto *item = window->findChild<QAction *>(QString::fromLatin1(name));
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
    void startUpWiring();
    void builtInPlace();
    void childrenStayAlien();
    void layout_data();
    void layout();
    void minimumSize();
    void maximiseAndRestore();
    void bevelsDrawTheirGrooves();
    void loadExercise_data();
    void loadExercise();
    void lessonFlow();
    void lessonEndsWithResult_data();
    void lessonEndsWithResult();
    void lessonCountsFirst501Lines_data();
    void lessonCountsFirst501Lines();
    void lessonCountsDisplayedLines();
    void lessonEndBehindModalBox();
    void missingCueReportedOnce();
    void faultyCueEndsOnce_data();
    void faultyCueEndsOnce();
    void stalledServerStillShowsResult_data();
    void stalledServerStillShowsResult();
    void newNoteDuringLesson();
    void speedTestFlow_data();
    void speedTestFlow();
    void speedTestStopped();
    void lockedMenusIgnoreCommands();
    void commandsBehindModalBox_data();
    void commandsBehindModalBox();
    void focusAfterCommand_data();
    void focusAfterCommand();
    void tabTypesNothing_data();
    void tabTypesNothing();
    void noteSavedAndLoaded();
    void noteKeepsEveryByte_data();
    void noteKeepsEveryByte();
    void noteErrors_data();
    void noteErrors();
    void noteAtCapacity_data();
    void noteAtCapacity();

private:
    void runTicks(void (TForm1::*tick)(), int count);
    void reachState(const QString &state);
    QSize clientSize() const;
    QRect clientPlace(const QString &name) const;
    void checkLayout();
    QStringList reportsOf(const std::function<void()> &command);
    void answerReports();

    TForm1 *m_main = nullptr;
    TAboutBox *m_about = nullptr;  // owned by m_main
    TForm2 *m_fingers = nullptr;   // owned by m_main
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
    // The main window with the two windows it works with, handed over as
    // start-up hands them.
    m_main = new TForm1;
    m_about = new TAboutBox(m_main);
    m_fingers = new TForm2(m_main);
    m_main->setCollaborators(collaboratorsOf(m_fingers, m_about));
    m_reports.clear();
    m_clockRanUnderReport = false;
    connect(&m_reportCloser, &QTimer::timeout, this, &TestMainWindow::answerReports, Qt::UniqueConnection);
    m_reportCloser.start(5);
}

void TestMainWindow::answerReports()
{
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        m_reports << box->windowTitle() + QLatin1Char('|') + box->text();
        m_clockRanUnderReport |= m_main->Timer2->isActive() || m_main->Timer1->isActive();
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
    delete m_main;
    QDir::setCurrent(m_oldDir);
    m_workDir.reset();
}

void TestMainWindow::runTicks(void (TForm1::*tick)(), int count)
{
    for (int i = 0; i < count; ++i)
        (m_main->*tick)();
}

// Drives the window into one of its modes through its own commands.
void TestMainWindow::reachState(const QString &state)
{
    if (state == "start")
        return;
    if (state == "note") {
        m_main->N5->trigger();
        QTest::keyClicks(m_main->Memo1, "my name");
        return;
    }
    if (state.startsWith("test")) {
        m_main->N53->trigger();
        if (state == "test armed")
            return;
        m_main->SpeedButton1->click();
        QTest::keyClicks(m_main->Memo1, "typed");
        if (state == "test stopped")
            m_main->SpeedButton3->click();
        else
            runTicks(&TForm1::Timer1Timer, 30);
        return;
    }
    m_main->LoadExercise(exercise(2, 3));
    if (state == "loaded")
        return;
    m_main->SpeedButton2->click();
    QTest::keyClicks(m_main->Memo1, "fjfj");
    runTicks(&TForm1::Timer2Timer, 12);
    if (state == "lesson paused")
        m_main->SpeedButton4->click();
    else if (state == "lesson over")
        runTicks(&TForm1::Timer2Timer, 18);
}

void TestMainWindow::startState()
{
    m_main->show();
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));

    QCOMPARE(m_main->windowTitle(), expectedText("main_window.title"));
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("start")));
    QVERIFY(m_main->N3->menuAction()->isEnabled());
    QCOMPARE(m_main->ListBox1->count(), 0);
    QVERIFY(m_main->Memo1->toPlainText().isEmpty());
    QVERIFY(m_main->SimpleText->text().isEmpty());
    QCOMPARE(m_main->SpeedButton1->property("Tag").toInt(), 0);
    QCOMPARE(QApplication::focusWidget(), m_main->Memo1);
    for (int number = 1; number <= 10; ++number)
        QVERIFY(m_fingers->Image(number)->isHidden());
    QVERIFY(!m_fingers->isVisible());
    QVERIFY(!m_about->isVisible());

    const QStringList menus = expectedLines("main_window.menus");
    // The captions as shown, less the mark before each access letter.
    QStringList shown;
    for (QAction *action : m_main->menuBar()->actions())
        shown << action->text().remove(u'&');
    QCOMPARE(shown, menus);

    // Every exercise item sits in its stage's submenu, named as in the course.
    QCOMPARE(m_main->Lessons1->actions().first(), m_main->N9);
    for (const TStage &stage : ExerciseCatalog()) {
        auto *submenu = m_main->Lessons1->findChild<QMenu *>(stage.submenu);
        QVERIFY2(submenu, qPrintable(stage.submenu));
        QCOMPARE(submenu->title().remove(u'&'), stage.caption());
        QCOMPARE(submenu->actions().size(), stage.exercises.size());
        for (const TExercise &entry : stage.exercises) {
            QAction *item = submenu->actions().at(entry.number - 1);
            QCOMPARE(item->objectName(), entry.menuItem);
            QCOMPARE(item->text().remove(u'&'), entry.caption());
        }
    }
}

// Start-up creates the windows in their order and hands the main window the
// other two: the finger window's charts follow the exercise loaded, and the
// commands show that window and the About box.
void TestMainWindow::startUpWiring()
{
    createForms();
    const auto destroy = qScopeGuard([] { destroyForms(); });
    const QObjectList children = Form1->children();
    QVERIFY(children.indexOf(AboutBox) >= 0);
    QVERIFY(children.indexOf(AboutBox) < children.indexOf(Form2));
    QVERIFY(!AboutBox->isVisible() && !Form2->isVisible());

    Form1->LoadExercise(exercise(4, 2));
    for (int number = 1; number <= 10; ++number)
        QCOMPARE(!Form2->Image(number)->isHidden(), number == 4);
    Form1->N9->trigger();
    QVERIFY(Form2->isVisible());
    bool aboutShown = false;
    QTimer::singleShot(0, AboutBox, [&] {
        aboutShown = AboutBox->isVisible() && QApplication::activeModalWidget() == AboutBox;
        AboutBox->close();
    });
    Form1->N4->trigger();
    QVERIFY(aboutShown);
}

// Every control is built where the first display has it: showing the window
// moves or sizes nothing. The status line is placed by the window only once
// it is shown.
void TestMainWindow::builtInPlace()
{
    const QSize first = expectedSize(QStringLiteral("layout.main_window.client"));
    const QStringList controls = ExpectedTexts::entry(QStringLiteral("layout.main_window.places")).toObject().keys();
    for (const QString &name : controls) {
        if (name != QLatin1String("StatusBar1"))
            QCOMPARE(clientPlace(name), expectedRect(QStringLiteral("layout.main_window.places.") + name, first));
    }
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    QCOMPARE(clientSize(), first);
    checkLayout();
}

// Placing the other windows asks for their frames, which makes their
// platform windows: that must leave the main window's children drawn into
// the window itself. Made native, under Wayland they would be subsurfaces,
// which Qt 6.8 draws in the wrong place and size.
void TestMainWindow::childrenStayAlien()
{
    Placement::placeMainWindow(m_main);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    m_main->LoadExercise(exercise(4, 2));
    m_main->N9->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(m_fingers));
    m_fingers->close();
    QTimer::singleShot(0, m_about, [this] { m_about->close(); });
    m_main->N4->trigger();
    QVERIFY(!m_about->isVisible());
    for (const QWidget *child : m_main->findChildren<QWidget *>()) {
        if (child->isWindow())
            continue;
        QVERIFY2(!child->testAttribute(Qt::WA_NativeWindow) && !child->internalWinId(),
                 qPrintable(QStringLiteral("%1 (%2) made native").arg(child->objectName(),
                                                                      child->metaObject()->className())));
    }
}

void TestMainWindow::layout_data()
{
    QTest::addColumn<QSize>("client");
    QTest::newRow("first display") << expectedSize(QStringLiteral("layout.main_window.client"));
    QTest::newRow("minimum") << expectedSize(QStringLiteral("layout.main_window.minimum_client"));
    QTest::newRow("larger") << QSize(900, 700);
}

// Positions are those of the client area below the menu bar.
void TestMainWindow::layout()
{
    QFETCH(QSize, client);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    m_main->resize(client.width(), client.height() + m_main->menuBar()->height());
    QTRY_COMPARE(clientSize(), client);
    checkLayout();
}

// The client area: the central widget and the status line below it.
QSize TestMainWindow::clientSize() const
{
    return {m_main->centralWidget()->width(), m_main->centralWidget()->height() + m_main->StatusBar1->height()};
}

// A control's place in the client area, which starts where the central widget does.
QRect TestMainWindow::clientPlace(const QString &name) const
{
    const QWidget *control = m_main->findChild<QWidget *>(name);
    if (!control)
        return {};
    return {control->mapTo(m_main, QPoint()) - m_main->centralWidget()->pos(), control->size()};
}

void TestMainWindow::checkLayout()
{
    const QStringList controls = ExpectedTexts::entry(QStringLiteral("layout.main_window.places")).toObject().keys();
    for (const QString &name : controls) {
        const QRect expected = expectedRect(QStringLiteral("layout.main_window.places.") + name, clientSize());
        QVERIFY2(clientPlace(name) == expected, qPrintable(name));
    }
}

// Maximising lays the window out for the screen, restoring for its old size.
void TestMainWindow::maximiseAndRestore()
{
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    const QSize normal = clientSize();
    m_main->showMaximized();
    QTRY_VERIFY(clientSize().width() > normal.width() && clientSize().height() > normal.height());
    checkLayout();
    if (QTest::currentTestFailed())
        return;
    m_main->showNormal();
    QTRY_COMPARE(clientSize(), normal);
    checkLayout();
}

// Each bevel draws a groove down its last two columns, dark beside light,
// however the window has sized it.
void TestMainWindow::bevelsDrawTheirGrooves()
{
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    for (QFrame *bevel : {m_main->Bevel1, m_main->Bevel2, m_main->Bevel3, m_main->Bevel4, m_main->Bevel5}) {
        QImage drawn = bevel->grab().toImage();
        drawn = drawn.scaled(bevel->size());  // in logical pixels at any scale
        const QColor dark = bevel->palette().mid().color();
        const QColor light = bevel->palette().light().color();
        for (int y = 0; y < drawn.height(); ++y) {
            QCOMPARE(drawn.pixelColor(drawn.width() - 2, y).name(), dark.name());
            QCOMPARE(drawn.pixelColor(drawn.width() - 1, y).name(), light.name());
        }
    }
}

void TestMainWindow::minimumSize()
{
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    m_main->resize(100, 100);
    QTRY_COMPARE(clientSize(), expectedSize(QStringLiteral("layout.main_window.minimum_client")));
    checkLayout();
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

    menuItem(m_main, "Ex36")->trigger();
    const TExercise &chosen = exercise(6, 3);
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("exercise loaded")));
    QCOMPARE(m_main->SimpleText->text(), chosen.statusText());
    QCOMPARE(items(m_main->ListBox1), chosen.drillLines);
    QCOMPARE(m_main->Memo1->toPlainText(), startHint());
    QCOMPARE(m_main->Memo1->document()->blockCount(), 1);
    QCOMPARE(m_main->SpeedButton1->property("Tag").toInt(), tag);
    for (int number = 1; number <= 10; ++number)
        QCOMPARE(!m_fingers->Image(number)->isHidden(), number == 6);

    // Choosing it again changes nothing.
    menuItem(m_main, "Ex36")->trigger();
    QCOMPARE(items(m_main->ListBox1), chosen.drillLines);
    QCOMPARE(m_main->Memo1->toPlainText(), startHint());
}

void TestMainWindow::lessonFlow()
{
    m_main->LoadExercise(exercise(10, 1));
    QCOMPARE(m_main->SimpleText->text(), expectedText("main_window.status_line").arg(10).arg(1));

    m_main->SpeedButton2->click();
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("lesson running")));
    QCOMPARE(m_main->Timer2->interval(), 60000);
    QCOMPARE(m_main->Timer2->timerType(), Qt::PreciseTimer);
    QVERIFY(m_main->Memo1->toPlainText().isEmpty());

    runTicks(&TForm1::Timer2Timer, 12);
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("lesson running", 12)));

    m_main->SpeedButton4->click();
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("lesson paused", 12)));

    m_main->SpeedButton5->click();
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("lesson running", 12)));
    QCOMPARE(m_main->Timer2->interval(), 60000);

    // Arming a test drops the lesson; the bar stays until the test starts.
    m_main->N11->trigger();
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("test armed", 12)));
    QCOMPARE(m_main->SpeedButton1->property("Tag").toInt(), 1);
    QCOMPARE(m_main->Memo1->toPlainText(), expectedText("hints.test"));
    QCOMPARE(m_main->ListBox1->count(), 0);
}

void TestMainWindow::lessonEndsWithResult_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("speedLine");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("nothing typed") << QString() << expectedText("lesson_result.speed").arg(0)
                                   << expectedText("verdicts.0.lines.0");
    // 1950 characters on 39 lines of 50: line breaks don't count.
    const QString line = QStringLiteral("fjfj dkdk ").repeated(5);
    QTest::newRow("1950 characters") << QStringList(39, line).join('\n')
                                     << expectedText("lesson_result.speed").arg(65)
                                     << expectedText("verdicts.4.lines.0");
}

void TestMainWindow::lessonEndsWithResult()
{
    QFETCH(QString, typed);
    QFETCH(QString, speedLine);
    QFETCH(QString, verdict);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    m_main->LoadExercise(exercise(1, 1));
    m_main->SpeedButton2->click();
    m_main->Memo1->setPlainText(typed);
    runTicks(&TForm1::Timer2Timer, 29);
    QCOMPARE(m_main->ListBox1->count(), 4);  // still the drill lines

    m_main->Timer2Timer();
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("lesson over", 30)));
    const QStringList result = items(m_main->ListBox1);
    QCOMPARE(result.mid(0, 3), expectedLines("lesson_result.head"));
    QCOMPARE(result.at(3), speedLine);
    QCOMPARE(result.at(4), QString());
    QCOMPARE(result.at(5), verdict);
    QCOMPARE(result.size(), 6);
    QCOMPARE(m_main->Memo1->toPlainText(), typed);
    QCOMPARE(m_main->SimpleText->text(), expectedText("main_window.status_line").arg(1).arg(1));
}

// The end of a lesson counts the typing area's display lines 0 to 500 and
// nothing below them; lines of 30 characters make the average the number of
// lines counted.
void TestMainWindow::lessonCountsFirst501Lines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("average");
    QTest::newRow("500 lines") << 500 << 500;
    QTest::newRow("501 lines") << 501 << 501;
    QTest::newRow("502 lines") << 502 << 501;
}

void TestMainWindow::lessonCountsFirst501Lines()
{
    QFETCH(int, lines);
    QFETCH(int, average);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    m_main->LoadExercise(exercise(1, 1));
    m_main->SpeedButton2->click();
    m_main->Memo1->setPlainText(QStringList(lines, QString(30, QLatin1Char('a'))).join(QLatin1Char('\n')));
    runTicks(&TForm1::Timer2Timer, 30);
    QCOMPARE(items(m_main->ListBox1).value(3),
             expectedText("lesson_result.speed").arg(average));
}

// A paragraph that wraps past the 501st line (one long word, wrapped
// anywhere) is counted as the typing area shows it, not as a wider or
// narrower area would wrap it. After a resize the area has laid out only what
// it shows, so the count wraps the paragraph itself, at the area's width.
void TestMainWindow::lessonCountsDisplayedLines()
{
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    m_main->LoadExercise(exercise(1, 1));
    m_main->SpeedButton2->click();
    // Within the typing area's capacity: 320 short lines, then a paragraph
    // of some 200 lines.
    const QString shortLines = QStringList(320, QStringLiteral("fj")).join(QLatin1Char('\n'));
    m_main->Memo1->setPlainText(shortLines + QLatin1Char('\n') + QStringLiteral("fjdk").repeated(3500)
                                + QLatin1Char('\n') + shortLines);
    m_main->resize(m_main->width() + 57, m_main->height());
    QTRY_COMPARE(m_main->Memo1->width(), 652 + 57);
    QCoreApplication::processEvents();
    QTextDocument *document = m_main->Memo1->document();
    QCOMPARE(document->characterCount() - 1, 2 * 959 + 2 + 14000);
    QCOMPARE(document->findBlockByNumber(320).layout()->lineCount(), 0);
    runTicks(&TForm1::Timer2Timer, 30);

    const ShownLines shown = shownLines(document, 501);
    QCOMPARE(shown.lines, 501);
    QCOMPARE(items(m_main->ListBox1).value(3),
             expectedText("lesson_result.speed").arg(qRound(static_cast<double>(shown.characters) / 30.0)));
}

// A modal box runs its own event loop: the lesson goes on and ends behind it.
void TestMainWindow::lessonEndBehindModalBox()
{
    m_main->LoadExercise(exercise(1, 1));
    m_main->SpeedButton2->click();
    runTicks(&TForm1::Timer2Timer, 29);
    bool endedBehind = false;
    QTimer::singleShot(0, m_main, [&] {
        m_main->Timer2Timer();
        endedBehind = m_about->isVisible() && m_main->ListBox1->item(0)->text() == expectedText("lesson_result.head.0");
        m_about->close();
    });
    m_main->N4->trigger();
    QVERIFY(endedBehind);
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("lesson over", 30)));
}

// Without the sound file the end is reported once where a device exists,
// and not at all where none does; the result shows once either way, and the
// next end tries the file again.
void TestMainWindow::missingCueReportedOnce()
{
    const bool device = SoundCue::play(QStringLiteral("fl.wav")).outcome != SoundCue::Outcome::NoDevice;
    for (int run = 1; run <= 2; ++run) {
        m_main->LoadExercise(exercise(1, 1));
        m_main->SpeedButton2->click();
        runTicks(&TForm1::Timer2Timer, 30);
        QCOMPARE(m_main->ListBox1->item(0)->text(), expectedText("lesson_result.head.0"));
        QCOMPARE(m_reports.size(), device ? run : 0);
    }
    m_main->N11->trigger();
    m_main->SpeedButton1->click();
    runTicks(&TForm1::Timer1Timer, 30);
    QCOMPARE(items(m_main->ListBox1).last(), expectedText("test_result").arg(0));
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

    QTest::newRow("empty") << "empty" << QStringLiteral("файл пуст");
    QTest::newRow("folder") << "folder" << QStringLiteral("это папка");
    QTest::newRow("random bytes") << "random" << QStringLiteral("это не файл WAV");
    QTest::newRow("no frames") << "no frames" << QStringLiteral("звука в нем нет");
    QTest::newRow("truncated") << "truncated" << QString();
    QTest::newRow("short sound") << "short" << QString();
}

void TestMainWindow::faultyCueEndsOnce()
{
    QFETCH(QString, fault);
    QFETCH(QString, report);
    const bool device = SoundCue::play(QStringLiteral("fl.wav")).outcome != SoundCue::Outcome::NoDevice;
    m_reports.clear();
    for (const QString &name : {QStringLiteral("fl.wav"), QStringLiteral("fs.wav")}) {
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

    m_main->LoadExercise(exercise(1, 1));
    m_main->SpeedButton2->click();
    runTicks(&TForm1::Timer2Timer, 30);
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("lesson over", 30)));
    QCOMPARE(items(m_main->ListBox1).size(), 6);
    m_main->N11->trigger();
    m_main->SpeedButton1->click();
    runTicks(&TForm1::Timer1Timer, 30);
    QCOMPARE(items(m_main->ListBox1), QStringList({"", "", expectedText("test_result").arg(0)}));
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("test over")));

    const int expected = device && !report.isNull() ? 2 : 0;
    QCOMPARE(m_reports.size(), expected);
    for (int i = 0; i < expected; ++i) {
        const QString file = i == 0 ? QStringLiteral("fl.wav") : QStringLiteral("fs.wav");
        QVERIFY2(m_reports.at(i).contains(file) && m_reports.at(i).contains(report),
                 qPrintable(m_reports.at(i)));
    }
    QVERIFY(!m_clockRanUnderReport);
}

// A sound server that stops answering (any one of its processes) holds the
// end no longer than the sound's length and a second; then the result
// shows, after the report of a missing cue file.
void TestMainWindow::stalledServerStillShowsResult_data()
{
    QTest::addColumn<pid_t>("server");
    QTest::addColumn<bool>("cueThere");
    QTest::addColumn<int>("stopAfterMs");
    QTest::addColumn<QStringList>("reports");
    QList<SoundServer> servers = testSoundServers();
    if (servers.isEmpty())
        servers.append({QStringLiteral("no server"), 0});
    for (const SoundServer &server : servers) {
        QTest::addRow("%s stalled mid-cue", qPrintable(server.name))
            << server.pid << true << 300 << QStringList();
        QTest::addRow("%s stalled, no cue file", qPrintable(server.name))
            << server.pid << false << 0
            << QStringList(expectedText("main_window.title") + QLatin1Char('|')
                           + expectedText("messages.cannot_play").arg(QStringLiteral("fl.wav"), QStringLiteral("такого файла нет.")));
    }
}

void TestMainWindow::stalledServerStillShowsResult()
{
    QFETCH(pid_t, server);
    QFETCH(bool, cueThere);
    QFETCH(int, stopAfterMs);
    QFETCH(QStringList, reports);
    if (server <= 0)
        QSKIP("needs the private sound server: run under tests/e2e/session.py run --sound pulse");
    if (cueThere)
        QVERIFY(writeCue(QStringLiteral("fl.wav"), wave(8000)));
    m_main->LoadExercise(exercise(1, 1));
    m_main->SpeedButton2->click();
    QTest::keyClicks(m_main->Memo1, QStringLiteral("fff jjj"));
    runTicks(&TForm1::Timer2Timer, 29);

    const auto resume = qScopeGuard([server] { kill(server, SIGCONT); });
    std::thread stopper([server, stopAfterMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
        kill(server, SIGSTOP);
    });
    if (stopAfterMs == 0)
        stopper.join();
    QElapsedTimer held;
    held.start();
    m_main->Timer2Timer();
    const qint64 elapsed = held.elapsed();
    if (stopper.joinable())
        stopper.join();

    // The one-second cue and a second, and a little for waking the caller.
    QVERIFY2(elapsed >= stopAfterMs && elapsed <= 2050, qPrintable(QStringLiteral("held for %1 ms").arg(elapsed)));
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("lesson over", 30)));
    QCOMPARE(items(m_main->ListBox1).value(3), expectedText("lesson_result.speed").arg(0));
    QCOMPARE(m_reports, reports);
}

void TestMainWindow::newNoteDuringLesson()
{
    m_main->LoadExercise(exercise(1, 1));
    m_main->SpeedButton2->click();
    QTest::keyClicks(m_main->Memo1, "not counted");
    runTicks(&TForm1::Timer2Timer, 3);
    m_main->N5->trigger();
    QCOMPARE(items(m_main->ListBox1),
             expectedLines("hints.note"));
    QVERIFY(m_main->Memo1->toPlainText().isEmpty());
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("lesson running", 3)));

    m_main->Memo1->setPlainText(QString(60, QLatin1Char('a')));
    runTicks(&TForm1::Timer2Timer, 27);
    QCOMPARE(m_main->ListBox1->item(3)->text(), expectedText("lesson_result.speed").arg(2));
}

void TestMainWindow::speedTestFlow_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("typed");
    QTest::addColumn<QString>("result");
    QTest::newRow("1 minute after a finished lesson") << "lesson over" << 1 << 187 << expectedText("test_result").arg(187);
    QTest::newRow("5 minutes after a paused lesson") << "lesson paused" << 5 << 1003 << expectedText("test_result").arg(201);
    QTest::newRow("5 minutes, nothing typed") << "start" << 5 << 0 << expectedText("test_result").arg(0);
    // 15,985 characters and their 399 line breaks fill the typing area.
    QTest::newRow("1 minute, the typing area full") << "loaded" << 1 << 15985 << expectedText("test_result").arg(15985);
}

void TestMainWindow::speedTestFlow()
{
    QFETCH(QString, from);
    QFETCH(int, minutes);
    QFETCH(int, typed);
    QFETCH(QString, result);
    reachState(from);
    const int barBefore = m_main->ProgressBar1->value();

    (minutes == 1 ? m_main->N11 : m_main->N53)->trigger();
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("test armed", barBefore)));

    m_main->SpeedButton1->click();
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("test running")));
    QCOMPARE(m_main->Timer1->interval(), minutes * 2000);
    QVERIFY(m_main->N3->menuAction()->isEnabled());
    QVERIFY(m_main->Memo1->toPlainText().isEmpty());

    // Lines typed with Enter: every character counts, the breaks don't.
    QString text;
    for (int i = 0; i < typed; ++i)
        text += (i % 40 == 39) ? QStringLiteral("x\n") : QStringLiteral("x");
    m_main->Memo1->setPlainText(text);
    runTicks(&TForm1::Timer1Timer, 29);
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("test running", 29)));
    m_main->Timer1Timer();
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("test over")));
    QCOMPARE(items(m_main->ListBox1), QStringList({"", "", result}));
    QCOMPARE(m_main->Memo1->toPlainText(), text);
}

void TestMainWindow::speedTestStopped()
{
    m_main->N11->trigger();
    m_main->SpeedButton1->click();
    QTest::keyClicks(m_main->Memo1, "abc");
    runTicks(&TForm1::Timer1Timer, 7);
    m_main->SpeedButton3->click();
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("test over")));
    QCOMPARE(m_main->Memo1->toPlainText(), QStringLiteral("abc"));
    QCOMPARE(m_main->ListBox1->count(), 0);
}

// While a test runs, commands of the locked menus do nothing even when an
// item is triggered directly, as the accessibility bus can.
void TestMainWindow::lockedMenusIgnoreCommands()
{
    m_main->N11->trigger();
    m_main->SpeedButton1->click();
    QTest::keyClicks(m_main->Memo1, "abc");
    for (QAction *item : {menuItem(m_main, "Ex11"), m_main->N5, m_main->N53, m_main->Font1})
        item->trigger();
    QCOMPARE(toString(currentMode(*m_main)), toString(expectedMode("test running")));
    QCOMPARE(m_main->Memo1->toPlainText(), QStringLiteral("abc"));
}

// A screen reader can press a button or menu item behind the modal About box,
// where neither the mouse nor the keys reach; such a press changes nothing.
void TestMainWindow::commandsBehindModalBox_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("command");  // a button or a menu item
    QTest::newRow("Начало урока") << "loaded" << "SpeedButton2";
    QTest::newRow("Пауза") << "lesson running" << "SpeedButton4";
    QTest::newRow("Замер ПУСК") << "test armed" << "SpeedButton1";
    QTest::newRow("an exercise") << "lesson running" << "Ex36";
    QTest::newRow("1 минута") << "loaded" << "N11";
    QTest::newRow("Новая") << "loaded" << "N5";
}

void TestMainWindow::commandsBehindModalBox()
{
    QFETCH(QString, state);
    QFETCH(QString, command);
    reachState(state);
    const QString before = toString(currentMode(*m_main));
    const QString typed = m_main->Memo1->toPlainText();
    bool pressedBehind = false;
    QTimer::singleShot(0, m_main, [&] {
        pressedBehind = m_about->isVisible();
        if (auto *button = m_main->findChild<QToolButton *>(command))
            button->click();
        else
            menuItem(m_main, command.toLatin1().constData())->trigger();
        m_about->close();
    });
    m_main->N4->trigger();
    QVERIFY(pressedBehind);
    QCOMPARE(toString(currentMode(*m_main)), before);
    QCOMPARE(m_main->Memo1->toPlainText(), typed);
}

// The commands that begin typing give the typing area the focus, wherever it
// was; loading an exercise or arming a test leaves it where it is.
void TestMainWindow::focusAfterCommand_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("command");  // a button or a menu item
    QTest::addColumn<bool>("toTypingArea");
    QTest::newRow("Начало урока") << "loaded" << "SpeedButton2" << true;
    QTest::newRow("Продолжить") << "lesson paused" << "SpeedButton5" << true;
    QTest::newRow("Замер ПУСК") << "test armed" << "SpeedButton1" << true;
    QTest::newRow("Новая") << "start" << "N5" << true;
    QTest::newRow("an exercise") << "start" << "Ex36" << false;
    QTest::newRow("5 минут") << "start" << "N53" << false;
}

void TestMainWindow::focusAfterCommand()
{
    QFETCH(QString, state);
    QFETCH(QString, command);
    QFETCH(bool, toTypingArea);
    m_main->show();
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    reachState(state);
    QTest::mouseClick(m_main->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(QApplication::focusWidget(), m_main->ListBox1);
    if (auto *button = m_main->findChild<QToolButton *>(command))
        button->click();
    else
        menuItem(m_main, command.toLatin1().constData())->trigger();
    QCOMPARE(QApplication::focusWidget(), toTypingArea ? static_cast<QWidget *>(m_main->Memo1) : m_main->ListBox1);
}

// The keys come with the text a desktop gives them: a tab character for
// Shift+Tab too.
void TestMainWindow::tabTypesNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
}

void TestMainWindow::tabTypesNothing()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    m_main->show();
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    m_main->Memo1->setFocus();
    QTest::keyClicks(m_main->Memo1, "ab");
    QTest::sendKeyEvent(QTest::Click, m_main->Memo1, Qt::Key(key), QStringLiteral("\t"),
                        Qt::KeyboardModifiers(modifiers));
    QTest::keyClicks(m_main->Memo1, "c");
    QCOMPARE(m_main->Memo1->toPlainText(), QStringLiteral("abc"));
    QCOMPARE(QApplication::focusWidget(), m_main->Memo1);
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
    m_main->show();
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    m_main->N5->trigger();
    QCOMPARE(QApplication::focusWidget(), m_main->Memo1);
    QTest::keyClicks(m_main->Memo1, "abc");
    QTest::keyClick(m_main->Memo1, Qt::Key_Return);
    QTest::keyClicks(m_main->Memo1, "de");
    QCOMPARE(reportsOf([this] { m_main->N7->trigger(); }), QStringList());
    QCOMPARE(fileBytes("Memorial.txt"), QByteArray("abc\r\nde"));

    QFile edited("Memorial.txt");
    QVERIFY(edited.open(QIODevice::WriteOnly));
    edited.write("\xcf\xf0\xe8\xe2\xe5\xf2\nline two\rthree");
    edited.close();
    const QStringList drill = items(m_main->ListBox1);
    m_main->N6->trigger();
    QCOMPARE(m_main->Memo1->toPlainText(), QStringLiteral("Привет\nline two\nthree"));
    QCOMPARE(items(m_main->ListBox1), drill);

    m_main->N7->trigger();
    QCOMPARE(fileBytes("Memorial.txt"), QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\r\nline two\r\nthree"));
}

void TestMainWindow::noteKeepsEveryByte_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QByteArray everyByte;
    QByteArray eachOnALine;
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == '\n' || byte == '\r')
            continue;
        everyByte += char(byte);
        eachOnALine += char(byte) + QByteArray("\r\n");
    }
    QTest::newRow("every byte value in one line") << everyByte;
    QTest::newRow("every byte value on a line of its own") << eachOnALine;
    QTest::newRow("no-break spaces between empty lines") << QByteArray("\r\n\xa0\r\n\r\n\xa0\xa0");
}

// A note opened into the typing area and saved from it unchanged keeps its
// bytes, whatever the typing area makes of them on screen.
void TestMainWindow::noteKeepsEveryByte()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(writeCue(QStringLiteral("Memorial.txt"), bytes));

    QCOMPARE(reportsOf([this] { m_main->N6->trigger(); }), QStringList());
    QCOMPARE(reportsOf([this] { m_main->N7->trigger(); }), QStringList());
    QCOMPARE(fileBytes("Memorial.txt").toHex(' '), bytes.toHex(' '));
}

void TestMainWindow::noteErrors_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("onDisk");  // "folder", "none" or the old note's text
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("report");
    QTest::newRow("open without a note") << "open" << "none" << "kept" << "";
    QTest::newRow("open a folder") << "open" << "folder" << "kept" << "";
    QTest::newRow("save over a folder") << "save" << "folder" << "kept" << expectedText("messages.cannot_create").arg("Memorial.txt") + u'.';
    QTest::newRow("save what 1251 can't hold") << "save" << "old note" << "kept\n\nтоже \u4e2d"
        << expectedText("messages.unencodable").arg(QStringLiteral("«\u4e2d» (U+4E2D)")).arg(3).arg(6) + u'.';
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
    m_main->Memo1->setPlainText(typed);
    const QStringList reports = reportsOf([&] { (command == "open" ? m_main->N6 : m_main->N7)->trigger(); });
    QCOMPARE(reports, report.isEmpty() ? QStringList() : QStringList(expectedText("main_window.title") + u'|' + report));
    QCOMPARE(m_main->Memo1->toPlainText(), typed);
    if (onDisk != "folder" && onDisk != "none")
        QCOMPARE(fileBytes("Memorial.txt"), onDisk.toLatin1());
}

void TestMainWindow::noteAtCapacity_data()
{
    QTest::addColumn<QByteArray>("note");
    QTest::addColumn<bool>("fits");
    QByteArray lines;
    while (lines.size() < 2 * NoteFile::capacity())
        lines += "asdf jkl;\r\n";
    // Ten characters a line, its break included, in eleven bytes.
    const qsizetype full = NoteFile::capacity();
    QTest::newRow("exactly full, in lines") << lines.left(full / 10 * 11 + full % 10) << true;
    QTest::newRow("exactly full, one paragraph") << QByteArray(NoteFile::capacity(), 'x') << true;
    QTest::newRow("one more") << QByteArray(NoteFile::capacity() + 1, 'x') << false;
}

// A note the typing area can hold comes back byte for byte, and the full
// area takes no more keys; a longer one is refused and changes nothing.
void TestMainWindow::noteAtCapacity()
{
    QFETCH(QByteArray, note);
    QFETCH(bool, fits);
    {
        QFile file("Memorial.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(note);
    }
    m_main->Memo1->setPlainText(QStringLiteral("kept"));
    const QStringList reports = reportsOf([this] { m_main->N6->trigger(); });
    if (!fits) {
        QCOMPARE(reports, QStringList("Vodiz azerided udidivi|Text exceeds memo capacity."));
        QCOMPARE(m_main->Memo1->toPlainText(), QStringLiteral("kept"));
        return;
    }
    QCOMPARE(reports, QStringList());
    QCOMPARE(m_main->Memo1->toPlainText().size(), NoteFile::capacity());
    m_main->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(m_main->Memo1, QStringLiteral("ab"));
    QTest::keyClick(m_main->Memo1, Qt::Key_Return);
    QCOMPARE(m_main->Memo1->toPlainText().size(), NoteFile::capacity());
    QVERIFY(QFile::remove("Memorial.txt"));
    QCOMPARE(reportsOf([this] { m_main->N7->trigger(); }), QStringList());
    QCOMPARE(fileBytes("Memorial.txt"), note);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
