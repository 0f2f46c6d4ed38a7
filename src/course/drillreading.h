#pragma once

#include <QString>
#include <QStringList>

// Where the learner is in a drill, read from what the typing area holds, and
// the drill as a screen reader is to say it. The typed text is never graded:
// only its line breaks and its words are counted, to tell the learner which
// line and which word come next.

// The drill line the learner is on, from 0: one line for every line break
// typed, round the drill's lines again after the last.
int currentDrillLine(const QString &typed, qsizetype lineCount);

// What the learner typed since the last line break.
QString typedOnLine(const QString &typed);

// "Строка 2: ffjj jffj ...": a drill line with its number, from 1.
QString spokenDrillLine(int number, const QString &line);

// The line character by character, for a Russian voice: a space, a comma
// and a full stop by their names, each Latin letter by the Russian name of
// its English letter ("эф", "джей"). A Russian voice reads a Latin letter
// standing alone by its own rules, some as a sound of their own alphabet;
// the names are said alike by all. The trailing spaces of a line, which
// nothing on screen shows, are left out.
QString spelledOut(const QString &line);

// The one character a Backspace or Delete removed, as said: by its name as
// the spelling says it, a line break as such.
QString spokenRemoval(const QString &removed);

// "Слово 3: jffj, джей, эф, эф, джей": the first word of the line not yet
// followed by a space in what was typed on it; a word being typed is still to
// type, unless it is the line's last word typed whole. Once every word is
// typed, the hint to go on to the next line.
QString nextWordToType(const QString &line, const QString &typedOnLine);
