/*
 * Runs timed lessons and speed tests over shared controls: one list pane, one typing area and one
 * progress bar. A command enters a mode, which sets the buttons and menus, and then starts or
 * stops one of two clocks; the bar counts the ticks, and the tick that fills it has the typed text
 * counted and the result shown and spoken. As the controls hold the state, a command that drops a
 * lesson or an armed test must read them before it changes them. Construction goes from the client
 * area to its children, then the timers and menus, and only then to the first mode, which touches
 * both buttons and menus.
 */
#include "windows/print1.h"

#include "windows/About.h"
#include "windows/accessibleroles.h"
#include "windows/workarounds/accessibleevents.h"
#include "windows/announcer.h"
#include "windows/bevel.h"
#include "windows/blockprogressbar.h"
#include "course/catalog.h"
#include "course/drillreading.h"
#include "windows/drillpane.h"
#include "windows/errorreport.h"
#include "windows/firstpaint.h"
#include "windows/fontdialog.h"
#include "course/grading.h"
#include "windows/keyboardaccess.h"
#include "platform/notefile.h"
#include "platform/soundcue.h"
#include "windows/spokenkeys.h"
#include "windows/typingarea.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// Lessons and tests both last this many ticks; what differs is the tick. A lesson is 30 ticks of
// 60000 ms, half an hour. The factor 2000 in SpeedButton1Click rests on this 30, so the two must
// change together.
constexpr int kTicksPerRun = 30;
constexpr int kLessonTickMs = 60000;
// A lesson's result counts at most this many displayed lines; a test passes -1 and counts them
// all.
constexpr int kLessonLinesCounted = 501;

// Sizes of the client area below the menu bar, the status line included, at
// 96 dpi.
constexpr QSize kClientSize(654, 414);
// At this size the typing area is still 394 - 238 = 156 pixels high and the progress bar 592 - 413
// = 179 wide.
constexpr QSize kMinClientSize(592, 394);
// The layout measures include the status line but the central widget does not, so this height is
// taken off the minimum size and added back in FormResize. The status bar is fixed at it to keep
// both sums true.
constexpr int kStatusHeight = 19;

// A left, top, width or height in the client area: fixed, or this many pixels
// short of the client area's width (left, width) or height (top, height).
struct Extent {
    int pixels;
    bool fromEnd = false;

    // With a client height of 414, fromEnd(46) gives 368, while a plain {193} stays 193 at any
    // size.
    constexpr int at(int clientExtent) const { return fromEnd ? clientExtent - pixels : pixels; }
};

constexpr Extent fromEnd(int pixels)
{
    return {pixels, true};
}

// The name is the object name placeControls searches for, so a control renamed in one place must
// be renamed in the other. A width or height from the end is reckoned from the client's edge, not
// from the control's own left or top: ProgressBar1 starts at 408 and is 654 - 413 = 241 wide, so
// it ends at 649, five pixels short of the edge.
struct ControlPlace {
    const char *name;
    Extent left, top, width, height;
};

// The one layout of the client area, read both when the window is built and
// on every resize: a change to the layout is made here alone.
constexpr ControlPlace kLayout[] = {
    {"ListBox1", {0}, {0}, fromEnd(0), {193}},
    {"Memo1", {0}, {193}, fromEnd(2), fromEnd(238)},
    {"Bevel1", {0}, fromEnd(46), {79}, {27}},
    {"Bevel2", {80}, fromEnd(46), {79}, {27}},
    {"Bevel3", {160}, fromEnd(46), {79}, {27}},
    {"Bevel4", {240}, fromEnd(46), {79}, {27}},
    {"Bevel5", {320}, fromEnd(46), {79}, {27}},
    {"SpeedButton2", {0}, fromEnd(44), {79}, {25}},
    {"SpeedButton4", {80}, fromEnd(44), {79}, {25}},
    {"SpeedButton5", {160}, fromEnd(44), {79}, {25}},
    {"SpeedButton1", {240}, fromEnd(44), {79}, {25}},
    {"SpeedButton3", {320}, fromEnd(44), {79}, {25}},
    {"ProgressBar1", {408}, fromEnd(38), fromEnd(413), {14}},
};

// For Memo1 in a client of 654 by 414 this gives left 0, top 193, width 652 and height 176.
QRect placeIn(const ControlPlace &place, QSize client)
{
    return QRect(place.left.at(client.width()), place.top.at(client.height()),
                 place.width.at(client.width()), place.height.at(client.height()));
}

QFont paneDefaultFont()
{
    return QFont(QStringLiteral("Courier New"), 12);
}

QFrame *createBevel(QWidget *parent, const char *name)
{
    auto *bevel = new Bevel(parent);
    bevel->setObjectName(QString::fromLatin1(name));
    return bevel;
}

// The client area below the menu bar. It tells the window when its size
// changes, rather than the window watching its own: the menu bar's height
// can change the area's alone.
class ClientArea : public QWidget
{
public:
    ClientArea(std::function<void()> resized, QWidget *parent)
        : QWidget(parent)
        , m_resized(std::move(resized))
    {
    }

protected:
    // The callback ends in placeControls, which needs every control of the layout table. Qt holds
    // back the resize events of a hidden widget until it is shown, so the first one comes after
    // the window is built.
    void resizeEvent(QResizeEvent *) override { m_resized(); }

private:
    std::function<void()> m_resized;
};

// A command inside a disabled menu can still be triggered through the
// accessibility bus; it is only available when every menu above it is.
bool isAvailable(const QAction *action)
{
    if (!action->isEnabled())
        return false;
    // Climbs from the action to the menus that hold it, and from each to its own action. While a
    // test runs, an exercise item and its submenu may both be enabled, but the next step up finds
    // Lessons1 disabled and the answer is false. The menu bar is not a QMenu, so the climb ends
    // there.
    for (QObject *object : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(object); menu && !isAvailable(menu->menuAction()))
            return false;
    }
    return true;
}

// The accessibility bus can also press a control behind a modal box, which
// neither the mouse nor the keys can reach; such a press does nothing.
bool behindModalBox(const QWidget *window)
{
    // Null when no modal box is open, and then the press goes through.
    const QWidget *modal = QApplication::activeModalWidget();
    return modal && modal != window;
}

// The name goes on the menu and on its action alike. The menu appears nowhere until the caller
// adds it to the bar or to another menu.
QMenu *newMenu(QWidget *parent, const char *name, const QString &title)
{
    auto *menu = new QMenu(title, parent);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

// Takes any widget, not just a menu, because Font1 sits directly on the menu bar. That widget owns
// the action.
QAction *newAction(QWidget *menu, const char *name, const QString &text)
{
    auto *action = new QAction(text, menu);
    action->setObjectName(QString::fromLatin1(name));
    menu->addAction(action);
    return action;
}

// Runs the work once, as the window is next activated.
class AtNextActivation : public QObject
{
public:
    // The window owns this object, so if the window goes before it is activated again, the work is
    // dropped with it.
    AtNextActivation(QWidget *window, std::function<void()> work)
        : QObject(window)
        , m_work(std::move(work))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            // The filter is removed before the work runs, so a further activation during the work
            // cannot run it twice. The object is in its own event handler here, hence deleteLater
            // rather than delete.
            watched->removeEventFilter(this);
            deleteLater();
            m_work();
        }
        // The window still gets its activation event.
        return false;
    }

private:
    std::function<void()> m_work;
};

QString lessonDroppedText()
{
    return QStringLiteral("Урок прерван");
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
    , m_noteSeen(NoteFile::version(NoteFile::fileName()))
{
    installAccessibleRoles();
    installAccessibleEventRewrites();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(applicationTitle());
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    createPanes();
    createButtonRow();
    createStatusLine();
    createTimers();
    createMenus();
    // Reads no earlier state but dereferences all five buttons and the menus, so it has to follow
    // createButtonRow and createMenus.
    enterMode(Mode::Start);
    // The font dialog is a tenth of the start-up, and hidden until asked for.
    afterFirstPaint(this, [this] { fontDialog(); });
    // The lambdas connected in createPanes read this member when they run, not when they are made,
    // so it may be set this late; nothing may announce before this line. The font dialog's
    // connection needs it too, and that is made after the first paint at the earliest.
    Announcer1 = new Announcer(this);
    installKeyboardAccess(this, {{SpeedButton2, Qt::Key_F5}, {SpeedButton4, Qt::Key_F6},
                                 {SpeedButton5, Qt::Key_F7}, {SpeedButton1, Qt::Key_F8},
                                 {SpeedButton3, Qt::Key_F9}}, Announcer1);
    installSpokenKeys(this);

    placeControls(kClientSize);
    setClientSize(kClientSize);
    Memo1->setFocus();
}

// LoadExercise, N9Click and N4Click use these members unchecked, so this must be called, with all
// three filled in, before any of those can run.
void TForm1::setCollaborators(TForm1Collaborators collaborators)
{
    m_collaborators = std::move(collaborators);
}

void TForm1::createPanes()
{
    auto *client = new ClientArea([this] { FormResize(); }, this);
    client->setObjectName(QStringLiteral("ClientArea"));
    // The central widget excludes the status line, so its minimum is 592 by 375.
    client->setMinimumSize(kMinClientSize - QSize(0, kStatusHeight));
    setCentralWidget(client);

    ListBox1 = new QListWidget(client);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Упражнение"));
    // A click can focus the list, but Tab passes it by.
    ListBox1->setFocusPolicy(Qt::ClickFocus);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setTextElideMode(Qt::ElideNone);
    // The view may measure one item and take the rest to be alike, so items of differing height
    // must not be put in this list.
    ListBox1->setUniformItemSizes(true);
    // The view does not take ownership of a delegate; the parent given here does.
    ListBox1->setItemDelegate(new DrillLineDelegate(ListBox1));
    setPaneFont(ListBox1, {paneDefaultFont(), Qt::black});

    // The limit comes from the note file because N7Click saves this very text.
    auto *typingArea = new TypingArea(NoteFile::capacity(), client);
    // The learner who types blind would not see that the keys go nowhere.
    connect(typingArea, &TypingArea::full, this,
            [this] { Announcer1->announce(QStringLiteral("Поле для печати заполнено")); });
    Memo1 = typingArea;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Поле для печати"));
    setPaneFont(Memo1, {paneDefaultFont(), Qt::black});
    sendFocusAfterOutcome(Memo1);
    nameRemovedText(Memo1, spokenRemoval, [this](const QString &removed) { Announcer1->announce(removed); });
}

void TForm1::createButtonRow()
{
    QWidget *client = centralWidget();
    // The bevels come first so that each lies behind the button of its cell.
    Bevel1 = createBevel(client, "Bevel1");
    Bevel2 = createBevel(client, "Bevel2");
    Bevel3 = createBevel(client, "Bevel3");
    Bevel4 = createBevel(client, "Bevel4");
    Bevel5 = createBevel(client, "Bevel5");

    SpeedButton2 = createSpeedButton("SpeedButton2", QStringLiteral("Начало урока"), &TForm1::SpeedButton2Click);
    SpeedButton4 = createSpeedButton("SpeedButton4", QStringLiteral("Пауза"), &TForm1::SpeedButton4Click);
    SpeedButton5 = createSpeedButton("SpeedButton5", QStringLiteral("Продолжить"), &TForm1::SpeedButton5Click);
    SpeedButton1 = createSpeedButton("SpeedButton1", QStringLiteral("Замер ПУСК"), &TForm1::SpeedButton1Click);
    SpeedButton3 = createSpeedButton("SpeedButton3", QStringLiteral("Замер СТОП"), &TForm1::SpeedButton3Click);
    // The test length in minutes. It is 0 until armTest sets it, and the button stays disabled
    // until then, so no test starts from the 0.
    SpeedButton1->setProperty("Tag", 0);

    ProgressBar1 = new BlockProgressBar(client);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Ход занятия"));
    // The bar is more than a display: its value is the count of ticks so far, which tickEndsRun
    // reads back. The maximum has to equal kTicksPerRun for a run to end.
    ProgressBar1->setRange(0, kTicksPerRun);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
}

// The button has no place until placeControls finds it by name. Its click checks for a modal box
// alone, since a disabled QToolButton emits no clicked(); menu commands need the further check in
// createCommand.
QToolButton *TForm1::createSpeedButton(const char *name, const QString &caption, void (TForm1::*handler)())
{
    auto *button = new QToolButton(centralWidget());
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, [this, handler] {
        if (!behindModalBox(this))
            (this->*handler)();
    });
    return button;
}

void TForm1::createStatusLine()
{
    // A permanent label: menu status tips would wipe a transient message.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(kStatusHeight);
    SimpleText = new QLabel(StatusBar1);
    SimpleText->setObjectName(QStringLiteral("SimpleText"));
    // Text that looks like markup is shown as it is written.
    SimpleText->setTextFormat(Qt::PlainText);
    StatusBar1->addPermanentWidget(SimpleText, 1);
    setStatusBar(StatusBar1);
}

void TForm1::createTimers()
{
    // Precise: a coarse timer may drift by 5 %, a minute and a half a lesson.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setTimerType(Qt::PreciseTimer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
}

void TForm1::createMenus()
{
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    menuBar()->setFont(QFont());  // menus keep the desktop's font, as their popups do

    Lessons1 = newMenu(this, "Lessons1", QStringLiteral("Этапы..."));
    menuBar()->addMenu(Lessons1);
    createLessonMenu();

    Font1 = newAction(menuBar(), "Font1", QStringLiteral("Шрифт..."));
    createCommand(Font1, &TForm1::Font1Click);

    N1 = newMenu(this, "N1", QStringLiteral("Замеры"));
    menuBar()->addMenu(N1);
    createCommand(N11 = newAction(N1, "N11", QStringLiteral("1 минута")), &TForm1::N11Click);
    createCommand(N53 = newAction(N1, "N53", QStringLiteral("5 минут")), &TForm1::N53Click);

    N2 = newMenu(this, "N2", QStringLiteral("Памятка"));
    menuBar()->addMenu(N2);
    createCommand(N5 = newAction(N2, "N5", QStringLiteral("Новая")), &TForm1::N5Click);
    createCommand(N6 = newAction(N2, "N6", QStringLiteral("Открыть")), &TForm1::N6Click);
    createCommand(N7 = newAction(N2, "N7", QStringLiteral("Сохранить")), &TForm1::N7Click);

    N3 = newMenu(this, "N3", QStringLiteral("Справка"));
    menuBar()->addMenu(N3);
    createCommand(N4 = newAction(N3, "N4", QStringLiteral("О программе...")), &TForm1::N4Click);
}

void TForm1::createLessonMenu()
{
    createCommand(N9 = newAction(Lessons1, "N9", QStringLiteral("Клавиатура")), &TForm1::N9Click);
    for (const TStage &stage : ExerciseCatalog()) {
        // The temporary Latin-1 bytes live until the end of this statement, which is enough, as
        // newMenu copies them into a QString.
        QMenu *submenu = newMenu(Lessons1, stage.submenu.toLatin1().constData(), stage.caption());
        Lessons1->addMenu(submenu);
        for (const TExercise &exercise : stage.exercises) {
            QAction *item = newAction(submenu, exercise.menuItem.toLatin1().constData(), exercise.caption());
            // The lambda keeps this pointer as long as the menu item lives, so the catalog's
            // entries must stay at the same address for the life of the window.
            const TExercise *entry = &exercise;
            connect(item, &QAction::triggered, this, [this, item, entry] {
                if (isAvailable(item) && !behindModalBox(this))
                    LoadExercise(*entry);
            });
        }
    }
}

// The check is made at each trigger, not once when connecting, because enterMode enables and
// disables the menus as the window runs.
void TForm1::createCommand(QAction *action, void (TForm1::*handler)())
{
    connect(action, &QAction::triggered, this, [this, action, handler] {
        if (isAvailable(action) && !behindModalBox(this))
            (this->*handler)();
    });
}

void TForm1::setClientSize(QSize client)
{
    // The menu bar is the one part outside the client size, the status line being counted within
    // it. With a bar 22 pixels high, 654 by 414 becomes a window of 654 by 436.
    resize(client.width(), client.height() + menuBar()->sizeHint().height());
}

void TForm1::placeControls(QSize client)
{
    for (const ControlPlace &place : kLayout) {
        // The result is used unchecked: each name in the table must belong to a direct child of
        // the client area that already exists.
        auto *control = centralWidget()->findChild<QWidget *>(QLatin1String(place.name), Qt::FindDirectChildrenOnly);
        control->setGeometry(placeIn(place, client));
    }
}

void TForm1::FormResize()
{
    // At the opening size the central widget is 395 high, and adding 19 gives back the 414 that
    // the table's distances are measured from.
    placeControls(centralWidget()->size() + QSize(0, kStatusHeight));
}

// What the window offers in each of its modes: the five buttons, and the
// menus that only a running test locks ("Справка" never is). The clocks,
// the bar and the panes are set by the commands themselves.
void TForm1::enterMode(Mode mode)
{
    struct Offer {
        Mode mode;
        bool lessonStart, pause, resume, testStart, testStop, menus;
    };
    static constexpr Offer offers[] = {
        //                     "Начало урока" "Пауза" "Продолжить" "Замер ПУСК" "Замер СТОП" menus
        {Mode::Start,          false,         false,  false,       false,       false,       true},
        {Mode::ExerciseLoaded, true,          false,  false,       false,       false,       true},
        {Mode::LessonRunning,  false,         true,   false,       false,       false,       true},
        {Mode::LessonPaused,   false,         false,  true,        false,       false,       true},
        {Mode::LessonOver,     false,         false,  false,       false,       false,       true},
        {Mode::TestArmed,      false,         false,  false,       true,        false,       true},
        {Mode::TestRunning,    false,         false,  false,       false,       true,        false},
        {Mode::TestOver,       false,         false,  false,       false,       false,       true},
    };
    // The search result is dereferenced without a test against the end, so a new Mode needs a row
    // in the table.
    const Offer &offer = *std::ranges::find(offers, mode, &Offer::mode);
    // No row enables more than one button. These states are also read back: SpeedButton5 enabled
    // means a paused lesson to lessonUnderWay, and SpeedButton1 enabled means an armed test to
    // LoadExercise. Enabling either in another mode would bring false announcements.
    SpeedButton2->setEnabled(offer.lessonStart);
    SpeedButton4->setEnabled(offer.pause);
    SpeedButton5->setEnabled(offer.resume);
    SpeedButton1->setEnabled(offer.testStart);
    SpeedButton3->setEnabled(offer.testStop);
    Lessons1->setEnabled(offer.menus);
    Font1->setEnabled(offer.menus);
    N1->setEnabled(offer.menus);
    N2->setEnabled(offer.menus);
}

void TForm1::LoadExercise(const TExercise &exercise)
{
    // What is being dropped must be asked first: stopping Timer2 and entering the new mode below
    // wipe out the signs of a lesson or of an armed test.
    QStringList spoken;
    if (lessonUnderWay())
        spoken << lessonDroppedText();
    if (SpeedButton1->isEnabled())
        spoken << QStringLiteral("Замер отменён");
    ProgressBar1->setValue(0);
    SimpleText->setText(exercise.statusText());
    m_collaborators.switchChart(exercise.stage);
    Timer2->stop();
    ListBox1->clear();
    enterMode(Mode::ExerciseLoaded);
    Timer1->stop();
    replaceTextUnreported(Memo1, startHint());
    ListBox1->addItems(exercise.drillLines);
    // What was dropped is spoken ahead of the new exercise, in a single announcement.
    Announcer1->announceLines(spoken << loadAnnouncement(*this, exercise));
}

// Running or paused: a load or an arming drops it, and says so first.
bool TForm1::lessonUnderWay() const
{
    // A running lesson has its clock active; a paused one has the clock stopped but the resume
    // button enabled. Neither holds once the last tick has stopped the clock.
    return Timer2->isActive() || SpeedButton5->isEnabled();
}

void TForm1::SpeedButton2Click()
{
    // Removes the start hint put there by LoadExercise, which would otherwise be counted as typed
    // text.
    Memo1->clear();
    enterMode(Mode::LessonRunning);
    Timer2->start(kLessonTickMs);
    ProgressBar1->setValue(0);
    Memo1->setFocus();
}

void TForm1::SpeedButton4Click()
{
    // The bar keeps its value, and with it the number of whole minutes done.
    enterMode(Mode::LessonPaused);
    Timer2->stop();
}

void TForm1::SpeedButton5Click()
{
    enterMode(Mode::LessonRunning);
    // Starts a full new minute; the part of a minute run before the pause is not counted. Paused
    // 12 minutes and 40 seconds in, the bar stands at 12 and 18 more whole minutes follow.
    Timer2->start(kLessonTickMs);
    Memo1->setFocus();
}

void TForm1::Timer2Timer()
{
    if (!tickEndsRun(Timer2, QStringLiteral("fl.wav")))
        return;
    enterMode(Mode::LessonOver);
    // Replaces the drill lines in the list with the result.
    showResult(lessonResultLines(typedCharacters(kLessonLinesCounted)));
}

// One tick of either clock; the tick that fills the bar ends the run with
// its sound. The clock stops before the cue, not after: a failed cue's
// report runs an event loop, and no clock may be left running under it to
// end anything twice.
bool TForm1::tickEndsRun(QTimer *clock, const QString &cue)
{
    // From 28 the bar goes to 29 and the run goes on; from 29 it goes to 30 and the run ends.
    ProgressBar1->setValue(qMin(ProgressBar1->value() + 1, ProgressBar1->maximum()));
    if (ProgressBar1->value() != kTicksPerRun)
        return false;
    clock->stop();
    PlayCue(cue);
    return true;
}

// On the displayed lines, as many as count (all when negative).
qint64 TForm1::typedCharacters(int lines) const
{
    // The viewport's width is needed because it decides where the text wraps, and so how much text
    // the counted lines hold.
    return countLineCharacters(Memo1->document(), Memo1->viewport()->width(), lines);
}

void TForm1::showResult(const QStringList &result)
{
    ListBox1->clear();
    ListBox1->addItems(result);
    // The same lines are shown and spoken, so a result needs no separate wording for the screen
    // reader.
    Announcer1->announceLines(result);
}

void TForm1::N11Click()
{
    armTest(1);
}

void TForm1::N53Click()
{
    armTest(5);
}

void TForm1::armTest(int minutes)
{
    QStringList spoken;
    // Asked before enterMode, which disables the resume button by which a paused lesson is known.
    if (lessonUnderWay())
        spoken << lessonDroppedText();
    enterMode(Mode::TestArmed);
    // Kept until the next arming: it sets the tick length when the test starts and the minutes the
    // result is reckoned over when it ends.
    SpeedButton1->setProperty("Tag", minutes);
    Timer2->stop();
    ListBox1->clear();
    replaceTextUnreported(Memo1, testStartHint());
    Announcer1->announceLines(spoken << testArmedAnnouncement(*this));
}

void TForm1::SpeedButton1Click()
{
    enterMode(Mode::TestRunning);
    ProgressBar1->setValue(0);
    // Minutes times 60000 ms, shared among 30 ticks, is minutes times 2000. One minute ticks every
    // 2 seconds, five minutes every 10, and 30 such ticks make 60 and 300 seconds.
    Timer1->start(SpeedButton1->property("Tag").toInt() * 2000);
    // Removes the hint armTest put there, so that the count holds just what is typed during the
    // test.
    Memo1->clear();
    Memo1->setFocus();
}

void TForm1::Timer1Timer()
{
    if (!tickEndsRun(Timer1, QStringLiteral("fs.wav")))
        return;
    enterMode(Mode::TestOver);
    showResult(testResultLines(typedCharacters(-1), SpeedButton1->property("Tag").toInt()));
    // Cleared once the result is out; a finished lesson, by contrast, leaves the bar full until
    // the next command resets it.
    ProgressBar1->setValue(0);
}

// Breaks the test off without a result; the typed text stays. TestOver disables the start button,
// so another test has to be armed from the menu first.
void TForm1::SpeedButton3Click()
{
    Timer1->stop();
    enterMode(Mode::TestOver);
    ProgressBar1->setValue(0);
}

void TForm1::PlayCue(const QString &fileName)
{
    // Outcomes other than Failed pass without a report.
    const SoundCue::Result result = SoundCue::play(fileName);
    if (result.outcome == SoundCue::Outcome::Failed)
        showErrorReport(this, result.message);
}

void TForm1::N5Click()
{
    const QStringList hint = {QString(),
                              QStringLiteral("Можно сделать какую-либо памятную записку -"),
                              QStringLiteral("например зафиксировать свое имя, номер пройденного"),
                              QStringLiteral("Вами урока и упражнения.")};
    // A lesson under way is not stopped: its clock runs on, but the text typed so far is gone and
    // will not count in its result. That is why the announcement differs. The note file itself is
    // not touched here.
    const bool inLesson = lessonUnderWay();
    ListBox1->clear();
    ListBox1->addItems(hint);
    Memo1->clear();
    Memo1->setFocus();
    Announcer1->announceLines(inLesson ? QStringList{QStringLiteral("Набранный текст стёрт, урок продолжается")} + hint
                                       : hint);
}

void TForm1::N6Click()
{
    const NoteFile::LoadResult note = NoteFile::load(NoteFile::fileName());
    if (note.status == NoteFile::LoadStatus::Loaded) {
        // Updated on a successful load alone, so after a failed one the next save still goes by
        // the version known before.
        m_noteSeen = note.version;
        replaceTextUnreported(Memo1, note.text);
        // Trimming the whole text first skips leading blank lines: a note of two empty lines, then
        // " Anna ", then "lesson 3" gives "Anna". The result is empty just when the note holds
        // nothing but white space.
        const QString firstLine = note.text.trimmed().section(u'\n', 0, 0).trimmed();
        Announcer1->announce(firstLine.isEmpty() ? QStringLiteral("Памятка открыта, она пуста")
                                                 : QStringLiteral("Памятка открыта: %1").arg(firstLine));
    } else if (note.status == NoteFile::LoadStatus::NoFile) {
        // A folder bearing the note's name also arrives as NoFile, and is told apart here so that
        // the message can say so.
        const QFileInfo place(NoteFile::fileName());
        Announcer1->announce(place.isDir()
                                 ? QStringLiteral("Памятки нет: %1 здесь папка, а не файл").arg(place.fileName())
                                 : QStringLiteral("Файла памятки нет"));
    } else {
        showErrorReport(this, note.error);
    }
}

void TForm1::N7Click()
{
    const NoteFile::SaveResult saved
            = NoteFile::save(NoteFile::fileName(), NoteFile::documentText(*Memo1->document()), m_noteSeen);
    // Taken over before the error is looked at, whatever the outcome, so save() has to return a
    // version fit for the next save even when it fails.
    m_noteSeen = saved.version;
    if (!saved.error.isEmpty())
        showErrorReport(this, saved.error);
    else if (!saved.notice.isEmpty())
        showErrorReport(this, saved.notice); // seen, not only heard
    else
        Announcer1->announce(QStringLiteral("Памятка сохранена"));
}

void TForm1::N9Click()
{
    m_collaborators.showFingerWindow(*Memo1);
}

void TForm1::Font1Click()
{
    // Without a choice both panes keep their fonts and nothing is spoken.
    if (!fontDialog()->choose())
        return;
    const PaneFont font = FontDialog1->selectedFont();
    setPaneFont(Memo1, font);
    setPaneFont(ListBox1, font);
    sayOnceActive(spokenFont(font.font));
}

// What a dialog's OK changed, once the window is active again: the screen
// reader cuts off what it is saying as a dialog's window goes.
void TForm1::sayOnceActive(const QString &text)
{
    // A hidden window may not be activated for a long time, so its text is spoken at once rather
    // than held back.
    if (isActiveWindow() || !isVisible()) {
        Announcer1->announce(text);
        return;
    }
    // Not leaked: the window owns the object, which deletes itself after speaking.
    new AtNextActivation(this, [this, text] { Announcer1->announce(text); });
}

// Whichever comes first, the call after the first paint or Font1Click, makes the dialog; later
// calls return the same one. The connection is made along with it, so an announcement is not
// spoken twice.
FontDialog *TForm1::fontDialog()
{
    if (!FontDialog1) {
        FontDialog1 = new FontDialog(this);
        connect(FontDialog1, &FontDialog::announcement, Announcer1, &Announcer::announce);
    }
    return FontDialog1;
}

void TForm1::N4Click()
{
    // Returns when the box is closed. Its event loop keeps timers firing, so a lesson's clock goes
    // on ticking meanwhile.
    m_collaborators.aboutBox->exec();
}
