#pragma once

#include <QFrame>

// A bevel of the main window's button row: a groove down its right edge,
// between one button's cell and the next. It stays a plain frame to a
// screen reader, as the other frames of the windows are.
class Bevel : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *event) override;
};
