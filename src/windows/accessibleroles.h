#pragma once

// Qt chooses a widget's accessible role by its class. A plain QFrame (a
// bevel, a panel) it reports as a border, which the accessibility bus passes
// on as a frame: the role of a top-level window, so a screen reader would take
// a bevel for a window of its own and the texts on a panel for another
// window's. This makes such frames plain panels. Call it before the window
// creates its frames: Qt keeps the role it first gave a widget.
void installAccessibleRoles();
