#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// The keyboard charts of the finger-placement window: for each stage of the
// course, which keys have been taught so far and which finger serves each.
// Drawing and wording only; the window that shows them is TForm2.
namespace FingerCharts {

constexpr int StageCount = 10;
constexpr int Width = 360;   // logical pixels
constexpr int Height = 140;

// Stages are numbered 1..StageCount.
QString heading(int stage);
// Every key labelled on the stage's chart (earlier stages included), in
// keyboard order, row by row.
QString taughtKeys(int stage);
// Where a character key sits on a chart, in logical pixels; null for a
// character that has no key.
QRect keyRect(QChar key);
// The chart as a screen reader should read it.
QString description(int stage);
// Black on white and nothing else, devicePixelRatio times the logical size.
QImage render(int stage, qreal devicePixelRatio);

} // namespace FingerCharts
