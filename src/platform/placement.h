#pragma once

// Where the windows go on the screen. Places and sizes are those of the
// outer frames (the window manager's border and title bar included), in
// device-independent pixels; `area` is the screen less its task bars.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;
class QWindow;

namespace Placement {

// The frame's top left corner moved as little as it takes for the frame to
// lie within the area; a frame larger than the area goes to its top left.
QPoint movedInto(QPoint place, QSize frame, const QRect &area);

// The main window's frame: at its own size and centred where the area
// holds it, else shrunk to the area but never below `minimum`; a frame
// larger than the area even then keeps its top left corner on the area,
// so that its title bar and menu stay within reach.
QRect mainWindowFrame(QSize frame, QSize minimum, const QRect &area);

// The top left corner of the finger window's frame: at its own place
// `stored` where the frame lies wholly within the area there and covers
// nothing of the main window's frame `main`. Otherwise, in this order, the
// first that lies wholly within the area: to the right of the main window,
// tops level; to its left; below it, right edges level; over the main
// window just below `keepClear` (the typing area's first line), right
// edges level; just above that line, right edges level. Where none fits,
// the place below the line moved into the area.
QPoint fingerWindowFrame(QPoint stored, const QRect &main, const QRect &keepClear, QSize frame,
                         const QRect &area);

// The frame the window manager gives the window, asked for before the
// window is first mapped; none where there is no window manager. A manager
// slow to answer is taken to draw the frame it drew around the window's
// parent window.
//
// A widget that has a parent makes its platform window for this with
// QWidget::create(), never with QWidget::winId(): winId() marks the widget
// native, and a native widget makes every child of its parent native too.
// The main window's menu bar, central widget and status bar would then be
// subsurfaces under Wayland, which Qt 6.8 draws in the wrong place and
// size for as long as the program runs.
QMargins frameMargins(QWindow *window);

// Sizes and places the main window, before it is first shown, on its screen.
void placeMainWindow(QWidget *window);

} // namespace Placement
