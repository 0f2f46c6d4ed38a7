#include "windows/spokenkeys.h"

#include "windows/announcer.h"
#include "course/catalog.h"
#include "course/drillreading.h"
#include "windows/print1.h"
#include "course/timeleft.h"
#include "windows/typingarea.h"

#include <QEvent>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kLineSettlesMs = 100;

QString keyName(int key)
{
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

// The key keyboard access gave the button.
QString keyOf(const QToolButton *button)
{
    const auto *shortcut = button->findChild<QShortcut *>();
    return shortcut ? shortcut->key().toString(QKeySequence::NativeText) : QString();
}

QString lessonStartKey(const TForm1 &window)
{
    return QStringLiteral("Урок начинается клавишей %1").arg(keyOf(window.SpeedButton2));
}

class SpokenKeys : public QObject
{
public:
    explicit SpokenKeys(TForm1 *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ReadingKey {
        int key;
        const char16_t *what;                   // as the list of keys names it
        QString (SpokenKeys::*spoken)() const;  // null for a key another unit serves
    };
    static const ReadingKey kReadingKeys[];

    const TExercise *exercise() const;
    QString typed() const;
    int lineNumber() const;
    bool drillShown() const;

    QString keyList() const;
    QString lineAgain() const;
    QString lineSpelled() const;
    QString nextWord() const;
    QString timeLeft() const;
    QString welcome() const;
    QString whyUnavailable(const QToolButton *button) const;
    void sayWhyUnavailable(QToolButton *button);
    void sayLineReached();
    void sayWholeMinutesLeft(int value);

    TForm1 *m_window;
    QTimer *m_lineSettles;  // a held Enter says only the line it stops on
    // What the filter watches, as plain widgets: it sees events while the
    // window is being destroyed.
    QWidget *m_typingArea;
    QHash<const QObject *, QPointer<QShortcut>> m_whyUnavailable;  // by button
};

const SpokenKeys::ReadingKey SpokenKeys::kReadingKeys[] = {
    {Qt::Key_F2, u"строка ещё раз", &SpokenKeys::lineAgain},
    {Qt::Key_F3, u"строка по буквам", &SpokenKeys::lineSpelled},
    {Qt::Key_F4, u"следующее слово", &SpokenKeys::nextWord},
    {Qt::Key_F11, u"время до конца", &SpokenKeys::timeLeft},
    {Qt::Key_F10, u"или Alt меню", nullptr},
    {Qt::Key_F1, u"список клавиш", &SpokenKeys::keyList},
};

SpokenKeys::SpokenKeys(TForm1 *window)
    : QObject(window), m_window(window), m_lineSettles(new QTimer(this)), m_typingArea(window->Memo1)
{
    setObjectName(QStringLiteral("SpokenKeys"));
    for (const ReadingKey &entry : kReadingKeys) {
        if (!entry.spoken)
            continue;
        auto *shortcut = new QShortcut(QKeySequence(entry.key), window);
        // Also from the finger window, which takes the focus as it opens;
        // Qt still holds them back behind a modal dialog.
        shortcut->setContext(Qt::ApplicationShortcut);
        shortcut->setAutoRepeat(false);  // a held key is said once, not thirty times a second
        connect(shortcut, &QShortcut::activated, this, [this, spoken = entry.spoken] {
            m_window->Announcer1->announce((this->*spoken)());
        });
    }
    window->Memo1->setAccessibleDescription(QStringLiteral("Список клавиш: %1").arg(keyName(Qt::Key_F1)));
    // A burst of announcements would flood the screen reader's queue, which
    // then drops notifications.
    m_lineSettles->setSingleShot(true);
    m_lineSettles->setInterval(kLineSettlesMs);
    connect(static_cast<TypingArea *>(window->Memo1), &TypingArea::linesTyped, m_lineSettles,
            qOverload<>(&QTimer::start));
    connect(m_lineSettles, &QTimer::timeout, this, &SpokenKeys::sayLineReached);
    connect(window->ProgressBar1, &QProgressBar::valueChanged, this, &SpokenKeys::sayWholeMinutesLeft);
    connect(static_cast<TypingArea *>(window->Memo1), &TypingArea::focusKept, this, [this] {
        m_window->Announcer1->announce(QStringLiteral("Фокус остаётся в поле для печати"));
    });
    for (QToolButton *button : {window->SpeedButton2, window->SpeedButton4, window->SpeedButton5,
                                window->SpeedButton1, window->SpeedButton3})
        sayWhyUnavailable(button);
    window->installEventFilter(this);
    window->Memo1->installEventFilter(this);
}

// The button's key, while the button is disabled, says why: a key that did
// nothing would leave the learner only the screen reader's echo of it.
void SpokenKeys::sayWhyUnavailable(QToolButton *button)
{
    auto *why = new QShortcut(QKeySequence(keyOf(button)), m_window);
    why->setContext(Qt::ApplicationShortcut);
    why->setAutoRepeat(false);
    why->setEnabled(!button->isEnabled());
    connect(why, &QShortcut::activated, this,
            [this, button] { m_window->Announcer1->announce(whyUnavailable(button)); });
    m_whyUnavailable.insert(button, why);
    button->installEventFilter(this);
}

QString SpokenKeys::whyUnavailable(const QToolButton *button) const
{
    const TForm1 &w = *m_window;
    const bool lessonRuns = w.Timer2->isActive(), paused = w.SpeedButton5->isEnabled(),
               testRuns = w.Timer1->isActive();
    const QString chooseExercise = QStringLiteral("клавиша %1, меню %2")
                                       .arg(keyName(Qt::Key_F10), spokenCaption(w.Lessons1->title()));
    if (button == w.SpeedButton2) {
        if (lessonRuns)
            return QStringLiteral("Урок уже идёт");
        if (paused)
            return QStringLiteral("Урок на паузе, продолжить: клавиша %1").arg(keyOf(w.SpeedButton5));
        if (testRuns)
            return QStringLiteral("Идёт замер, остановить: клавиша %1").arg(keyOf(w.SpeedButton3));
        if (!exercise())
            return QStringLiteral("Сначала выберите упражнение: %1").arg(chooseExercise);
        return QStringLiteral("Чтобы начать урок снова, выберите упражнение ещё раз: %1").arg(chooseExercise);
    }
    if (button == w.SpeedButton4)
        return paused ? QStringLiteral("Урок уже на паузе") : QStringLiteral("Урок не идёт");
    if (button == w.SpeedButton5)
        return QStringLiteral("Урок не на паузе");
    if (button == w.SpeedButton1) {
        if (testRuns)
            return QStringLiteral("Замер уже идёт");
        return QStringLiteral("Сначала выберите замер: меню %1").arg(spokenCaption(w.N1->title()));
    }
    return QStringLiteral("Замер не идёт");
}

// How to begin, once, the first time the window is active, ahead of the
// focus's coming to the typing area. The typing area's description (the key
// that lists the keys) is said the first time the focus comes to it, not
// each time it comes back. A disabled button's key says why.
bool SpokenKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowActivate) {
        m_window->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { m_window->Announcer1->announce(welcome()); });
    } else if (watched == m_typingArea && event->type() == QEvent::FocusOut) {
        m_typingArea->removeEventFilter(this);
        m_typingArea->setAccessibleDescription(QString());
    } else if (event->type() == QEvent::EnabledChange) {
        if (QShortcut *why = m_whyUnavailable.value(watched))
            why->setEnabled(!static_cast<QWidget *>(watched)->isEnabled());
    }
    return false;
}

const TExercise *SpokenKeys::exercise() const
{
    return exerciseOfStatus(m_window->SimpleText->text());
}

// The hint a load or an arming puts in the typing area is not typed; keys
// typed before the start go in before it.
QString SpokenKeys::typed() const
{
    QString text = m_window->Memo1->toPlainText();
    for (const QString &hint : {startHint(), testStartHint()}) {
        const qsizetype at = text.indexOf(hint);
        if (at >= 0)
            return text.remove(at, hint.size());
    }
    return text;
}

int SpokenKeys::lineNumber() const
{
    return currentDrillLine(typed(), exercise()->drillLines.size());
}

// The drill pane shows the exercise's lines, not a result or the note hint.
bool SpokenKeys::drillShown() const
{
    const QStringList &lines = exercise()->drillLines;
    QListWidget *pane = m_window->ListBox1;
    if (pane->count() != lines.size())
        return false;
    for (int row = 0; row < pane->count(); ++row) {
        if (pane->item(row)->text() != lines.at(row))
            return false;
    }
    return true;
}

QString SpokenKeys::keyList() const
{
    QStringList lines{QStringLiteral("Клавиши программы:")};
    for (const QToolButton *button : {m_window->SpeedButton2, m_window->SpeedButton4, m_window->SpeedButton5,
                                      m_window->SpeedButton1, m_window->SpeedButton3})
        lines << QStringLiteral("%1 %2").arg(keyOf(button), button->text());
    for (const ReadingKey &entry : kReadingKeys)
        lines << QStringLiteral("%1 %2").arg(keyName(entry.key), QString::fromUtf16(entry.what));
    return lines.join(u'\n');
}

QString SpokenKeys::lineAgain() const
{
    if (!exercise())
        return QStringLiteral("Упражнение не выбрано");
    const int line = lineNumber();
    return spokenDrillLine(line + 1, exercise()->drillLines.at(line));
}

QString SpokenKeys::lineSpelled() const
{
    if (!exercise())
        return QStringLiteral("Упражнение не выбрано");
    return spelledOut(exercise()->drillLines.at(lineNumber()));
}

QString SpokenKeys::nextWord() const
{
    if (!exercise())
        return QStringLiteral("Упражнение не выбрано");
    return nextWordToType(exercise()->drillLines.at(lineNumber()), typedOnLine(typed()));
}

// From the clock that runs and the ticks left on the bar; a lesson counts
// whole minutes, the minute begun included.
QString SpokenKeys::timeLeft() const
{
    const QProgressBar *bar = m_window->ProgressBar1;
    const int ticksLeft = bar->maximum() - bar->value();
    const auto left = [ticksLeft](const QTimer *clock) {
        return qint64(ticksLeft - 1) * clock->interval() + clock->remainingTime();
    };
    if (m_window->Timer1->isActive())
        return timeLeftText(RunningClock::Test, int((left(m_window->Timer1) + 999) / 1000));
    if (m_window->Timer2->isActive())
        return timeLeftText(RunningClock::Lesson, int((left(m_window->Timer2) + 59999) / 60000) * 60);
    if (m_window->SpeedButton5->isEnabled())
        return timeLeftText(RunningClock::PausedLesson, int(qint64(ticksLeft) * m_window->Timer2->interval() / 1000));
    return timeLeftText(RunningClock::None, 0);
}

QString SpokenKeys::welcome() const
{
    return QStringLiteral("Выберите упражнение: клавиша %1, меню %2. %3")
        .arg(keyName(Qt::Key_F10), spokenCaption(m_window->Lessons1->title()), lessonStartKey(*m_window));
}

void SpokenKeys::sayLineReached()
{
    if (exercise() && drillShown())
        m_window->Announcer1->announce(lineAgain());
}

// At a tick that leaves whole minutes on a running clock; the start and
// the end say their own.
void SpokenKeys::sayWholeMinutesLeft(int value)
{
    const QProgressBar *bar = m_window->ProgressBar1;
    if (value <= bar->minimum() || value >= bar->maximum())
        return;
    const bool test = m_window->Timer1->isActive();
    const QTimer *clock = test ? m_window->Timer1 : m_window->Timer2;
    if (!clock->isActive())
        return;
    const qint64 msLeft = qint64(bar->maximum() - value) * clock->interval();
    if (msLeft % 60000 == 0)
        m_window->Announcer1->announce(
            timeLeftText(test ? RunningClock::Test : RunningClock::Lesson, int(msLeft / 1000)));
}

} // namespace

void installSpokenKeys(TForm1 *window)
{
    new SpokenKeys(window);
}

QStringList loadAnnouncement(const TForm1 &window, const TExercise &exercise)
{
    return {exercise.spokenName(), spokenDrillLine(1, exercise.drillLines.value(0)), lessonStartKey(window)};
}

QString testArmedAnnouncement(const TForm1 &window)
{
    return QStringLiteral("Замер начинается клавишей %1").arg(keyOf(window.SpeedButton1));
}
