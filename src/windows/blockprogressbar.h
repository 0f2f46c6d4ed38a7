#pragma once

#include <QProgressBar>

// A progress bar drawn in blocks whatever the style, one block for each
// step of its range, in a sunken trough. Everything else, what a screen
// reader reads among it, is the plain progress bar's, but for its changes,
// which the screen reader is not told (keepValueChangesUnreported): the main
// window speaks the minutes left instead.
class BlockProgressBar : public QProgressBar
{
public:
    explicit BlockProgressBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
