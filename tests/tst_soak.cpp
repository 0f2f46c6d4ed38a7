// Long use of the real main window in one process, at accelerated ticks: the
// clock handlers are called directly instead of waiting for the clocks.
// Every step checks the window's mode; at the end the resident memory may
// not have grown beyond a small bound since the warm-up round.

#include "windows/About.h"
#include "windows/Print2.h"
#include "course/catalog.h"
#include "expectedtexts.h"
#include "windows/fontdialog.h"
#include "windows/print1.h"
#include "platform/soundcue.h"
#include "vergas_e.h"
#include "windowmode.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define VERGAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VERGAS_ASAN 1
#endif
#endif

namespace {

// Ten rounds; the first is the warm-up after which memory is measured. Per
// round: 100 exercise loads, 10 lessons, 10 speed tests, 10 note cycles and
// each auxiliary window.
constexpr int kRounds = 10;
constexpr int kLoadsPerRound = 100;
constexpr int kLessonsPerRound = 10;
constexpr int kTestsPerRound = 10;
constexpr int kNotesPerRound = 10;

// After the warm-up the resident size settles within a few hundred KiB (the
// allocator's arenas, caches topping up) and then stays flat. Over the nine
// rounds after it, 1 MiB is passed by a leak of about 1 KiB a load (the
// drill pane's items kept), 10 KiB a lesson, test or note, or 100 KiB a
// dialog shown.
constexpr qint64 kGrowthBoundKiB = 1024;

#define COMPARE_MODE(expected) QCOMPARE(toString(currentMode(*m_main)), toString(expected))

// A field of /proc/self/status, in KiB.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Paints, lays out and deletes what the steps left for the event loop.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Types into the typing area key by key; QTest's own keyClicks sends Latin-1.
void type(QWidget *edit, const QString &text)
{
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n'))
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Runs `act` once `dialog` is the active modal window, from inside its own
// event loop. The wait ends with `context`, so a dialog that never opens
// fails the caller's check instead of being acted on later.
void whenModal(QObject *context, QDialog *dialog, const std::function<void()> &act)
{
    QTimer::singleShot(0, context, [=] {
        if (QApplication::activeModalWidget() == dialog)
            act();
        else
            whenModal(context, dialog, act);
    });
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void soak();

private:
    void round(int number);
    void loads(int round);
    void lesson(int number);
    void speedTest(int number);
    void noteCycle(int number);
    void fingerWindow();
    void fontDialog(bool accept, int size);
    void aboutBoxDuringLesson();
    void load(int index);
    void ticks(void (TForm1::*tick)(), int count);

    TForm1 *m_main = nullptr;
    TAboutBox *m_about = nullptr;  // owned by m_main
    TForm2 *m_fingers = nullptr;   // owned by m_main
    QTemporaryDir m_workDir;
    QString m_oldDir;
    QList<QPair<const TExercise *, QAction *>> m_exercises;
    QTimer m_reportWatcher;
    bool m_device = false;
    int m_reports = 0;
    int m_ends = 0;
    int m_loads = 0;
    int m_lessons = 0;
    int m_tests = 0;
    int m_notes = 0;
    int m_windows = 0;
    const TExercise *m_lastLoaded = nullptr;
};

void TestSoak::initTestCase()
{
    SoundCue::silenceLibraryMessages();
    // No sound files here: where a device exists every end reports the
    // missing file, and the watcher closes the report.
    QVERIFY(m_workDir.isValid());
    m_oldDir = QDir::currentPath();
    QDir::setCurrent(m_workDir.path());
    m_device = SoundCue::play(QStringLiteral("fl.wav")).outcome != SoundCue::Outcome::NoDevice;
    connect(&m_reportWatcher, &QTimer::timeout, this, [this] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++m_reports;
            box->accept();
        }
    });
    m_reportWatcher.start(5);

    // The main window with the two windows it works with, handed over as
    // start-up hands them.
    m_main = new TForm1;
    m_about = new TAboutBox(m_main);
    m_fingers = new TForm2(m_main);
    m_main->setCollaborators(collaboratorsOf(m_fingers, m_about));
    for (const TStage &stage : ExerciseCatalog()) {
        for (const TExercise &entry : stage.exercises) {
            auto *item = m_main->findChild<QAction *>(entry.menuItem);
            QVERIFY2(item, qPrintable(entry.menuItem));
            m_exercises.append({&entry, item});
        }
    }
    QCOMPARE(m_exercises.size(), 59);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
}

void TestSoak::cleanupTestCase()
{
    delete m_main;
    QDir::setCurrent(m_oldDir);
}

void TestSoak::ticks(void (TForm1::*tick)(), int count)
{
    for (int i = 0; i < count; ++i)
        (m_main->*tick)();
}

// Loads catalog entry `index` (modulo the course) through its menu item.
void TestSoak::load(int index)
{
    const auto &[entry, item] = m_exercises.at(index % m_exercises.size());
    item->trigger();
    ++m_loads;
    m_lastLoaded = entry;
    COMPARE_MODE(expectedMode("exercise loaded"));
    QCOMPARE(m_main->SimpleText->text(), entry->statusText());
    QCOMPARE(m_main->ListBox1->count(), entry->drillLines.size());
    QCOMPARE(m_main->Memo1->toPlainText(), startHint());
    QVERIFY(!m_fingers->Image(entry->stage)->isHidden());
}

// Loads over every stage in turn; now and then the load drops a running
// lesson or an armed test, as choosing an exercise does.
void TestSoak::loads(int round)
{
    for (int i = 0; i < kLoadsPerRound; ++i) {
        if (i % 25 == 10) {
            m_main->SpeedButton2->click();
            ticks(&TForm1::Timer2Timer, 5);
            COMPARE_MODE(expectedMode("lesson running", 5));
        } else if (i % 25 == 20) {
            m_main->N53->trigger();
            COMPARE_MODE(expectedMode("test armed"));
        }
        load(round * kLoadsPerRound + i);
        if (QTest::currentTestFailed())
            return;
    }
}

// A whole lesson with two pauses. Even lessons are typed key by key, 30
// characters before the first pause and 30 during it (60 / 30 = 2 a
// minute); odd ones get 1950 characters at once (65 a minute).
void TestSoak::lesson(int number)
{
    load(7 * number + 3);
    m_main->SpeedButton2->click();
    COMPARE_MODE(expectedMode("lesson running"));
    const bool typed = number % 2 == 0;
    const QString part = QStringLiteral("fjfj dkdk ").repeated(3);
    if (typed)
        QTest::keyClicks(m_main->Memo1, part);
    else
        m_main->Memo1->setPlainText(QStringList(39, QStringLiteral("asdf jkl; ").repeated(5)).join('\n'));
    ticks(&TForm1::Timer2Timer, 12);

    m_main->SpeedButton4->click();
    COMPARE_MODE(expectedMode("lesson paused", 12));
    if (typed)
        QTest::keyClicks(m_main->Memo1, part);
    m_main->SpeedButton5->click();
    COMPARE_MODE(expectedMode("lesson running", 12));

    ticks(&TForm1::Timer2Timer, 8);
    m_main->SpeedButton4->click();
    m_main->SpeedButton5->click();
    COMPARE_MODE(expectedMode("lesson running", 20));

    ticks(&TForm1::Timer2Timer, 10);
    ++m_lessons;
    ++m_ends;
    COMPARE_MODE(expectedMode("lesson over", 30));
    const QStringList result = items(m_main->ListBox1);
    QCOMPARE(result.value(0), expectedText("lesson_result.head.0"));
    QCOMPARE(result.value(3), expectedText("lesson_result.speed").arg(typed ? 2 : 65));
    QCOMPARE(result.value(5), expectedText(typed ? "verdicts.0.lines.0" : "verdicts.4.lines.0"));
    settle();
}

// Tests of both lengths, in turn finished and stopped: 25 characters typed
// give 25 a minute over one minute and 5 over five.
void TestSoak::speedTest(int number)
{
    const int minutes = number % 2 ? 5 : 1;
    const bool finished = number % 4 < 2;
    const int barBefore = m_main->ProgressBar1->value();
    (minutes == 1 ? m_main->N11 : m_main->N53)->trigger();
    COMPARE_MODE(expectedMode("test armed", barBefore));
    QCOMPARE(m_main->SpeedButton1->property("Tag").toInt(), minutes);

    m_main->SpeedButton1->click();
    COMPARE_MODE(expectedMode("test running"));
    QCOMPARE(m_main->Timer1->interval(), minutes * 2000);
    QTest::keyClicks(m_main->Memo1, QStringLiteral("the quick brown fox jumps"));
    if (finished) {
        ticks(&TForm1::Timer1Timer, 30);
        ++m_ends;
        QCOMPARE(items(m_main->ListBox1),
                 QStringList({"", "", expectedText("test_result").arg(25 / minutes)}));
    } else {
        ticks(&TForm1::Timer1Timer, 17);
        m_main->SpeedButton3->click();
        QCOMPARE(m_main->ListBox1->count(), 0);
    }
    ++m_tests;
    COMPARE_MODE(expectedMode("test over"));
    QCOMPARE(m_main->Memo1->toPlainText(), QStringLiteral("the quick brown fox jumps"));
    settle();
}

// "Новая", a typed note of two lines, "Сохранить", "Новая" again (which
// clears it) and "Открыть": the note comes back as it was typed. The notes
// commands leave the mode alone.
void TestSoak::noteCycle(int number)
{
    const Mode before = currentMode(*m_main);
    m_main->N5->trigger();
    QCOMPARE(m_main->ListBox1->count(), 4);
    QVERIFY(m_main->Memo1->toPlainText().isEmpty());
    const QString note = QStringLiteral("Заметка %1, этап %2\nупражнение %3").arg(number).arg(number % 10 + 1).arg(number % 7);
    type(m_main->Memo1, note);
    QCOMPARE(m_main->Memo1->toPlainText(), note);
    m_main->N7->trigger();
    m_main->N5->trigger();
    QVERIFY(m_main->Memo1->toPlainText().isEmpty());
    m_main->N6->trigger();
    QCOMPARE(m_main->Memo1->toPlainText(), note);
    QCOMPARE(toString(currentMode(*m_main)), toString(before));
    ++m_notes;
}

void TestSoak::fingerWindow()
{
    m_main->N9->trigger();
    QVERIFY(m_fingers->isVisible());
    for (int stage = 1; stage <= 10; ++stage)
        QCOMPARE(!m_fingers->Image(stage)->isHidden(), stage == m_lastLoaded->stage);
    settle();
    m_fingers->close();
    QVERIFY(!m_fingers->isVisible());
    ++m_windows;
}

// Chooses a size in the open dialog and takes it with OK, or leaves with
// Cancel; only OK changes the panes.
void TestSoak::fontDialog(bool accept, int size)
{
    const QFont before = m_main->Memo1->font();
    bool closed = false;
    FontDialog *dialog = m_main->FontDialog1;
    QObject waiting;
    whenModal(&waiting, dialog, [&] {
        dialog->findChild<QComboBox *>(QStringLiteral("size"))->setEditText(QString::number(size));
        dialog->findChild<QPushButton *>(accept ? QStringLiteral("ok") : QStringLiteral("cancel"))->click();
        closed = !dialog->isVisible();
        if (!closed)
            dialog->reject();
    });
    m_main->Font1->trigger();
    QVERIFY(closed);
    if (accept) {
        QCOMPARE(m_main->Memo1->font().pointSize(), size);
        QCOMPARE(m_main->ListBox1->font().pointSize(), size);
    } else {
        QCOMPARE(m_main->Memo1->font(), before);
    }
    settle();
    ++m_windows;
}

// The About box is modal and the lesson clock keeps ticking behind it.
void TestSoak::aboutBoxDuringLesson()
{
    load(0);
    m_main->SpeedButton2->click();
    bool ticked = false;
    QObject waiting;
    whenModal(&waiting, m_about, [&] {
        m_main->Timer2Timer();
        ticked = true;
        m_about->Button1->click();
    });
    m_main->N4->trigger();
    QVERIFY(ticked);
    QVERIFY(!m_about->isVisible());
    COMPARE_MODE(expectedMode("lesson running", 1));
    ++m_windows;
}

// The auxiliary windows open over a running lesson, which the loads then
// drop; the lessons come last, so each round leaves the window in Lesson over.
void TestSoak::round(int number)
{
    aboutBoxDuringLesson();
    fingerWindow();
    fontDialog(true, 10);
    fontDialog(true, 14);
    fontDialog(false, 20);
    COMPARE_MODE(expectedMode("lesson running", 1));
    loads(number);
    for (int i = 0; i < kNotesPerRound && !QTest::currentTestFailed(); ++i)
        noteCycle(number * kNotesPerRound + i);
    for (int i = 0; i < kTestsPerRound && !QTest::currentTestFailed(); ++i)
        speedTest(number * kTestsPerRound + i);
    for (int i = 0; i < kLessonsPerRound && !QTest::currentTestFailed(); ++i)
        lesson(number * kLessonsPerRound + i);
    settle();
}

void TestSoak::soak()
{
    QElapsedTimer clock;
    clock.start();
    round(0);
    if (QTest::currentTestFailed())
        return;
    const qint64 warmRss = statusKiB("VmRSS");
    const qint64 warmTime = clock.elapsed();
    for (int number = 1; number < kRounds && !QTest::currentTestFailed(); ++number)
        round(number);
    if (QTest::currentTestFailed())
        return;
    const qint64 endRss = statusKiB("VmRSS");
    const qint64 peak = statusKiB("VmHWM");

    qInfo("soak: %d rounds in %.1f s (warm-up round %.1f s): %d exercise loads, %d lessons, "
          "%d speed tests, %d note cycles, %d auxiliary windows",
          kRounds, double(clock.elapsed()) / 1000.0, double(warmTime) / 1000.0, m_loads, m_lessons, m_tests,
          m_notes, m_windows);
    qInfo("soak: VmRSS after warm-up %lld KiB, at end %lld KiB, growth %lld KiB (bound %lld KiB); "
          "VmHWM %lld KiB", warmRss, endRss, endRss - warmRss, kGrowthBoundKiB, peak);

    // The last action was the thirtieth tick of a lesson: Lesson over.
    COMPARE_MODE(expectedMode("lesson over", 30));
    QCOMPARE(m_main->ListBox1->item(0)->text(), expectedText("lesson_result.head.0"));
    QCOMPARE(m_main->SimpleText->text(), m_lastLoaded->statusText());
    QVERIFY(!m_about->isVisible());
    QVERIFY(!m_fingers->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(m_reports, m_device ? m_ends : 0);

    QVERIFY(warmRss > 0 && endRss > 0);
#ifdef VERGAS_ASAN
    // The allocator holds freed memory in quarantine, so the resident size
    // says nothing here; LeakSanitizer checks for leaks at exit instead.
    qInfo("soak: memory bound not checked under AddressSanitizer");
#else
    QVERIFY2(endRss - warmRss < kGrowthBoundKiB,
             qPrintable(QStringLiteral("grew by %1 KiB").arg(endRss - warmRss)));
#endif
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
