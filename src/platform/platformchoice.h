#pragma once

#include <QByteArray>
#include <QByteArrayList>

// The arguments the application object is started with, out of the
// program's own command line: the program's name, and Qt's platform where
// one is to be named.
//
// A platform the user chose, with -platform NAME on the command line or in
// QT_QPA_PLATFORM, is kept; nothing else of the command line is passed on.
// Where none was chosen, a GNOME session that offers an X display gets the
// program as an XWayland client: as a Wayland client of mutter (GNOME 43
// and 48 alike) the finger window would stand where mutter likes, over
// the line being typed, and under Qt 6.4 the windows would wear Qt's own
// fallback frame (Qt 6.8's is in GNOME's style). Through XWayland they
// wear mutter's frame and stand where the program puts them.
// Should the X display not answer, Qt goes on to Wayland. Every other
// session is left to Qt's own choice (native Wayland on KWin and sway,
// where the compositor draws the frame).
QByteArrayList qtArguments(const QByteArrayList &commandLine);

// The platform a GNOME session with an X display is started on.
extern const QByteArray gnomePlatform;
