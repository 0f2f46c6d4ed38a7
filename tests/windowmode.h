#pragma once

// The main window's mode as its controls show it, for the tests that drive
// the window through its commands.

#include "expectedtexts.h"
#include "windows/print1.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QStringList>
#include <QTimer>
#include <QToolButton>

// The five buttons in their row order ("Начало урока", "Пауза",
// "Продолжить", "Замер ПУСК", "Замер СТОП"), the two clocks, the four
// lockable menus and the bar; compared as text so that a failure shows the
// whole mode.
struct Mode {
    QString buttons;
    bool lessonClock = false;
    bool testClock = false;
    bool menus = true;
    int bar = 0;
};

inline QString toString(const Mode &mode)
{
    return QStringLiteral("buttons %1 lesson clock %2 test clock %3 menus %4 bar %5")
        .arg(mode.buttons).arg(mode.lessonClock).arg(mode.testClock).arg(mode.menus).arg(mode.bar);
}

// The mode of that name ("lesson running") as the table of the modes in
// tests/expected-texts.json has it, with the bar where given.
inline Mode expectedMode(const QString &name, int bar = 0)
{
    const QString at = QStringLiteral("modes.%1.").arg(name);
    const QStringList available = expectedLines(at + QStringLiteral("buttons"));
    Mode mode;
    for (const char *role : {"lesson_start", "pause", "resume", "test_start", "test_stop"})
        mode.buttons += available.contains(QLatin1String(role)) ? QLatin1Char('1') : QLatin1Char('0');
    mode.lessonClock = ExpectedTexts::entry(at + QStringLiteral("lesson_clock")).toBool();
    mode.testClock = ExpectedTexts::entry(at + QStringLiteral("test_clock")).toBool();
    mode.menus = ExpectedTexts::entry(at + QStringLiteral("menus")).toBool();
    mode.bar = bar;
    return mode;
}

inline Mode currentMode(const TForm1 &window)
{
    Mode current;
    for (QToolButton *button : {window.SpeedButton2, window.SpeedButton4, window.SpeedButton5,
                                window.SpeedButton1, window.SpeedButton3})
        current.buttons += button->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    current.lessonClock = window.Timer2->isActive();
    current.testClock = window.Timer1->isActive();
    current.menus = window.Lessons1->menuAction()->isEnabled() && window.Font1->isEnabled()
                    && window.N1->menuAction()->isEnabled() && window.N2->menuAction()->isEnabled();
    current.bar = window.ProgressBar1->value();
    return current;
}

inline QStringList items(const QListWidget *list)
{
    QStringList lines;
    for (int row = 0; row < list->count(); ++row)
        lines << list->item(row)->text();
    return lines;
}
