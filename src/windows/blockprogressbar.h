#pragma once

#include <QProgressBar>

// A progress bar drawn in blocks whatever the style, one block for each
// step of its range, in a sunken trough. Everything else, what a screen
// reader reads among it, is the plain progress bar's.
class BlockProgressBar : public QProgressBar
{
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent *event) override;
};
