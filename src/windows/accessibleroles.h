#pragma once

// Qt chooses a widget's accessible role by its class. A plain QFrame (a
// bevel, a panel) it reports as a border, which the accessibility bus passes
// on as a frame: the role of a top-level window, so a screen reader would take
// a bevel for a window of its own and the texts on a panel for another
// window's. This makes such frames plain panels, and has the text edits
// report their line breaks as new lines. Call it before the window creates
// its frames: Qt keeps the role it first gave a widget.
void installAccessibleRoles();

class QPlainTextEdit;
class QString;

// A text the program puts in place of a text edit's whole text, at a menu
// command. The screen reader reads it when the focus comes back from the
// menu; reported as inserted as well, right after the Enter that chose the
// command, it was read a second time as text completed after Enter.
void replaceTextUnreported(QPlainTextEdit *edit, const QString &text);
