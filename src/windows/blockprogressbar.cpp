#include "windows/blockprogressbar.h"

#include "windows/workarounds/accessibleevents.h"

#include <QPainter>
#include <qdrawutil.h>

namespace {

constexpr int kFrame = 1;   // the sunken edge
constexpr int kInset = 1;   // trough showing around the blocks
constexpr int kGap = 2;     // trough showing between two blocks

// The block of a step, 0 for the first, in the bar's coordinates.
QRect blockRect(const QProgressBar &bar, int step)
{
    const QRect trough = bar.rect().adjusted(kFrame + kInset, kFrame + kInset,
                                             -kFrame - kInset + kGap, -kFrame - kInset);
    const int steps = qMax(1, bar.maximum() - bar.minimum());
    // Whole pixels, spread so that the blocks differ by one pixel at most.
    const int left = trough.left() + trough.width() * step / steps;
    const int right = trough.left() + trough.width() * (step + 1) / steps - kGap;
    return QRect(QPoint(left, trough.top()), QPoint(right - 1, trough.bottom()));
}

} // namespace

BlockProgressBar::BlockProgressBar(QWidget *parent)
    : QProgressBar(parent)
{
    keepValueChangesUnreported(this);
}

void BlockProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colours = palette();
    qDrawShadePanel(&painter, rect(), colours, true, kFrame, &colours.brush(QPalette::Window));
    const QBrush &block = colours.brush(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                        QPalette::Highlight);
    for (int step = 0; step < value() - minimum(); ++step)
        painter.fillRect(blockRect(*this, step), block);
}
