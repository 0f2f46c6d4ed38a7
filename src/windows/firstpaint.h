#pragma once

#include <functional>

class QWidget;

// Runs `work` once, right after `window` has first been drawn: start-up work
// that the first frame does not show waits until that frame is on the screen.
void afterFirstPaint(QWidget *window, std::function<void()> work);
