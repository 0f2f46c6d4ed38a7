#pragma once

// The course by ear, for a learner who does not see the screen. Keys that
// type nothing and leave the focus in the typing area speak through the
// window's announcer:
//   F1   the list of the program's keys (the typing area's description
//        names it);
//   F2   the drill line the learner is on, again;
//   F3   that line spelled character by character;
//   F4   the next word still to type on it;
//   F11  the time left of the lesson or the test, or that none runs.
// The drill line is the one whose number is the count of line breaks typed,
// round the drill's lines; a key that moves the typing to another line says
// the new one, once the keys stop. The drill is the exercise the status line names. The first
// time the window is active it says how to begin; the time left is said at
// every whole minute of a running clock, in place of the progress bar's
// percentage. The key of a disabled button says why it does nothing, and
// Tab says that the focus stays.
//
// The texts that the window's own commands speak are here too, so that the
// keys they name are named as these keys are.

#include <QStringList>

class TForm1;
struct TExercise;

void installSpokenKeys(TForm1 *window);

// A load: the status line, the first drill line and the key of the lesson's
// start.
QStringList loadAnnouncement(const TForm1 &window, const TExercise &exercise);

// A test armed: the key of the test's start.
QString testArmedAnnouncement(const TForm1 &window);
