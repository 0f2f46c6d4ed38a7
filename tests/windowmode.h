#pragma once

// The main window's mode as its controls show it, for the tests that drive
// the window through its commands.

#include "print1.h"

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

inline Mode currentMode()
{
    Mode current;
    for (QToolButton *button : {Form1->SpeedButton2, Form1->SpeedButton4, Form1->SpeedButton5,
                                Form1->SpeedButton1, Form1->SpeedButton3})
        current.buttons += button->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    current.lessonClock = Form1->Timer2->isActive();
    current.testClock = Form1->Timer1->isActive();
    current.menus = Form1->Lessons1->menuAction()->isEnabled() && Form1->Font1->isEnabled()
                    && Form1->N1->menuAction()->isEnabled() && Form1->N2->menuAction()->isEnabled();
    current.bar = Form1->ProgressBar1->value();
    return current;
}

inline QStringList items(const QListWidget *list)
{
    QStringList lines;
    for (int row = 0; row < list->count(); ++row)
        lines << list->item(row)->text();
    return lines;
}
