#include "platform/platformchoice.h"

#include <QtGlobal>

const QByteArray gnomePlatform = QByteArrayLiteral("xcb;wayland");

namespace {

// Qt takes its options with one dash or two.
QByteArray chosenPlatform(const QByteArrayList &commandLine)
{
    for (qsizetype i = 1; i + 1 < commandLine.size(); ++i) {
        if (commandLine[i] == "-platform" || commandLine[i] == "--platform")
            return commandLine[i + 1];
    }
    return {};
}

// XDG_CURRENT_DESKTOP is a list ("ubuntu:GNOME", "GNOME-Classic:GNOME").
bool gnomeSession()
{
    const QByteArrayList desktops = qgetenv("XDG_CURRENT_DESKTOP").split(':');
    return desktops.contains("GNOME");
}

} // namespace

QByteArrayList qtArguments(const QByteArrayList &commandLine)
{
    // The name alone, whatever the program was started as: it is the X
    // window class the desktop entry names (StartupWMClass).
    const QByteArray name = QByteArrayLiteral("vergas");
    const QByteArray chosen = chosenPlatform(commandLine);
    if (!chosen.isEmpty())
        return {name, QByteArrayLiteral("-platform"), chosen};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && gnomeSession()
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        return {name, QByteArrayLiteral("-platform"), gnomePlatform};
    return {name};
}
