#pragma once

// The main window of the typing tutor and all of its commands.
//
// How the units fit: vergas_e starts the application, creates the three
// windows (Form1 here, AboutBox from About, Form2 from Print2) and hands this
// one the finger window's chart switch and the About box. The window's
// controls are the program's only state, beside what it last knew of the note
// file; the handlers below read and set them.
// Their places come from one layout table in print1.cpp, read both when the
// window is built and by FormResize; what the buttons and menus offer in each
// mode comes from one table of the modes, which every command enters. The course comes from catalog, speeds and
// verdicts from grading, note files from notefile, the end sounds from
// soundcue, the font dialog from fontdialog, and every error goes through
// errorreport. The exercise menu is built from the catalog and served by the
// one LoadExercise.

#include "windows/blockprogressbar.h"
#include "platform/safesave.h"

#include <QMainWindow>

#include <functional>

class Announcer;
class FontDialog;
class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTimer;
class QToolButton;
class TAboutBox;
struct TExercise;

// What the main window uses of the two other windows. Start-up hands it over
// as soon as all three exist, before any command can arrive.
struct TForm1Collaborators {
    std::function<void(int stage)> switchChart;  // the finger window's chart for the stage loaded
    std::function<void(QPlainTextEdit &typingArea)> showFingerWindow;  // "Клавиатура"
    TAboutBox *aboutBox = nullptr;               // "О программе...", shown modally
};

class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    void setCollaborators(TForm1Collaborators collaborators);

    // Controls, named as their object names.
    QListWidget *ListBox1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QFrame *Bevel1 = nullptr;
    QFrame *Bevel2 = nullptr;
    QFrame *Bevel3 = nullptr;
    QFrame *Bevel4 = nullptr;
    QFrame *Bevel5 = nullptr;
    QToolButton *SpeedButton1 = nullptr;  // "Замер ПУСК"; its "Tag" property holds the test length
    QToolButton *SpeedButton2 = nullptr;  // "Начало урока"
    QToolButton *SpeedButton3 = nullptr;  // "Замер СТОП"
    QToolButton *SpeedButton4 = nullptr;  // "Пауза"
    QToolButton *SpeedButton5 = nullptr;  // "Продолжить"
    BlockProgressBar *ProgressBar1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *SimpleText = nullptr;         // the status line's text
    QTimer *Timer1 = nullptr;             // speed-test clock
    QTimer *Timer2 = nullptr;             // lesson clock
    FontDialog *FontDialog1 = nullptr;   // made once the window is first drawn, or when first asked for
    Announcer *Announcer1 = nullptr;      // speaks results and hints to a screen reader

    // Menu bar.
    QMenu *Lessons1 = nullptr;
    QAction *N9 = nullptr;
    QAction *Font1 = nullptr;
    QMenu *N1 = nullptr;
    QAction *N11 = nullptr;
    QAction *N53 = nullptr;
    QMenu *N2 = nullptr;
    QAction *N5 = nullptr;
    QAction *N6 = nullptr;
    QAction *N7 = nullptr;
    QMenu *N3 = nullptr;
    QAction *N4 = nullptr;

    void LoadExercise(const TExercise &exercise);

    void FormResize();
    void SpeedButton2Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void Timer2Timer();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void Timer1Timer();
    void N11Click();
    void N53Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void N9Click();
    void Font1Click();
    void N4Click();

private:
    void createPanes();
    void createButtonRow();
    void createStatusLine();
    void createTimers();
    void createMenus();
    void createLessonMenu();
    void createCommand(QAction *action, void (TForm1::*handler)());
    QToolButton *createSpeedButton(const char *name, const QString &caption, void (TForm1::*handler)());
    FontDialog *fontDialog();
    void placeControls(QSize client);
    void setClientSize(QSize client);

    // The eight modes of the window, each named by what it offers; no mode is
    // kept: the controls are the state.
    enum class Mode {
        Start, ExerciseLoaded, LessonRunning, LessonPaused, LessonOver, TestArmed, TestRunning, TestOver
    };
    void enterMode(Mode mode);

    void armTest(int minutes);
    bool tickEndsRun(QTimer *clock, const QString &cue);
    qint64 typedCharacters(int lines) const;
    void showResult(const QStringList &result);
    void sayOnceActive(const QString &text);
    bool lessonUnderWay() const;
    void PlayCue(const QString &fileName);

    TForm1Collaborators m_collaborators;
    // The note as this window opened or saved it last, or found it at start.
    SafeSave::Version m_noteSeen;
};
