#include "platform/nodisplay.h"

#include <QByteArray>
#include <QDir>
#include <QLibraryInfo>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <utility>

namespace {

// The line printed on standard error when there is no display.
const char noDisplayMessage[] =
    "vergas: не найден графический дисплей (X11 или Wayland) — запустите программу "
    "в графическом сеансе рабочего стола или по ssh -X / no graphical display (X11 or "
    "Wayland) found — start the program in a desktop session or over ssh -X\n";

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler passOn = nullptr;
QList<HeldMessage> held;

QMessageLogContext contextOf(const HeldMessage &message)
{
    return QMessageLogContext(nullptr, 0, nullptr, message.category.constData());
}

// libwayland is loaded only here, on the way out: an X11 start-up need not
// load it, and where it is missing Qt cannot reach Wayland either.
bool waylandReachable()
{
    void *library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    using Connect = void *(*)(const char *);
    using Disconnect = void (*)(void *);
    using LogHandler = void (*)(const char *, va_list);
    using SetLogHandler = void (*)(LogHandler);
    auto connect = reinterpret_cast<Connect>(dlsym(library, "wl_display_connect"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "wl_display_disconnect"));
    // Its own complaint (no runtime folder, say) would be a second line.
    if (auto setLogHandler = reinterpret_cast<SetLogHandler>(dlsym(library, "wl_log_set_handler_client")))
        setLogHandler([](const char *, va_list) {});
    void *display = connect && disconnect ? connect(nullptr) : nullptr;
    if (display)
        disconnect(display);
    dlclose(library);
    return display != nullptr;
}

bool x11Reachable()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool reached = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return reached;
}

// Qt tries Wayland only where the session names a compositor; one that
// runs for another session (a desktop of the same user, reached over ssh)
// is not this session's display. Only where Qt lacks its Wayland platform
// does a compositor that answers point to a broken installation.
bool waylandPlatformInstalled()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland-*")}, QDir::Files).isEmpty();
}

// Whether Qt failed beside a display it could have used: an X server that
// accepts a connection, or a Wayland compositor that does while Qt has no
// Wayland platform to reach it with. The display libraries find the display
// themselves, the way Qt's platforms ask them.
bool failedBesideDisplay()
{
    return x11Reachable() || (waylandReachable() && !waylandPlatformInstalled());
}

void holdBack(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg && !failedBesideDisplay()) {
        std::fputs(noDisplayMessage, stderr);
        // Qt is half built: end without running its destructors.
        std::_Exit(1);
    }
    if (type == QtFatalMsg) {
        for (const HeldMessage &message : std::as_const(held))
            passOn(message.type, contextOf(message), message.text);
        passOn(type, context, text);
        return;
    }
    held.append({type, QByteArray(context.category), text});
}

} // namespace

DisplayCheck::DisplayCheck()
{
    passOn = qInstallMessageHandler(holdBack);
}

DisplayCheck::~DisplayCheck()
{
    qInstallMessageHandler(passOn);
    const QList<HeldMessage> messages = std::exchange(held, {});
    for (const HeldMessage &message : messages)
        passOn(message.type, contextOf(message), message.text);
}
