#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The fixed course: ten stages, each a few exercises of drill lines.
// Read-only and built once; nothing the learner does changes it.

struct TExercise {
    int stage = 0;
    int number = 0;
    QString menuItem;      // object name of the exercise's menu item, e.g. "Ex11"
    QStringList drillLines;

    QString caption() const;     // "Упр 1"
    QString statusText() const;  // "Step 1         Lesson 1"
    QString spokenName() const;  // "Этап 1, упражнение 1", as the status line is said
};

struct TStage {
    int number = 0;
    QString submenu;       // object name of the stage's submenu, e.g. "Lesson11"
    QList<TExercise> exercises;

    QString caption() const;  // "Этап 1"; its finger chart is Image<number> of Form2
};

const QList<TStage> &ExerciseCatalog();

// Null when the stage or exercise does not exist.
const TExercise *findExercise(int stage, int number);

// The exercise whose status text this is, as the status line shows the one
// loaded last; null for any other text (the empty line before a load).
const TExercise *exerciseOfStatus(const QString &statusText);

QString startHint();
QString testStartHint();
