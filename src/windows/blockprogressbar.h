#pragma once

#include <QProgressBar>

// A progress bar drawn in blocks whatever the style, one block for each
// step of its range, in a sunken trough. Everything else, what a screen
// reader reads among it, is the plain progress bar's, but for its changes.
class BlockProgressBar : public QProgressBar
{
public:
    using QProgressBar::QProgressBar;

    // QProgressBar::setValue without telling the screen reader. Orca speaks
    // every change of a progress bar as a percentage, "0 percent" at each
    // start, which says nothing to a learner who counts minutes; the main
    // window speaks the minutes left instead. Hides the base class's
    // setValue, which is not virtual: set the value through this class.
    void setValue(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
};
