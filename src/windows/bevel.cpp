#include "windows/bevel.h"

#include <QPainter>

// Drawn by hand: a style sheet would give the window a style of its own and
// cost the start-up noticeably.
void Bevel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(width() - 2, 0, 1, height(), palette().mid());
    painter.fillRect(width() - 1, 0, 1, height(), palette().light());
}
