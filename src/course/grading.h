#pragma once

#include <QStringList>

class QTextDocument;

// Speeds and verdicts for lessons and speed tests. Counts are 64-bit: a
// 16-bit count would wrap past 65,535 characters and report nonsense.

// Characters on the first maxLines display lines of a plain text edit's
// document, wrapped as the edit wraps it in a viewport viewWidth wide; line
// breaks belong to no line. maxLines < 0 counts every line.
qint64 countLineCharacters(QTextDocument *document, qreal viewWidth, int maxLines);

// count / divisor, rounded to nearest with ties to even.
qint64 averageSpeed(qint64 count, int divisor);

QStringList verdictLines(qint64 average);

// The drill pane's lines after a lesson of 30 minutes with count characters.
QStringList lessonResultLines(qint64 count);

// The drill pane's lines after a speed test of minutes with count characters.
QStringList testResultLines(qint64 count, int minutes);
