#include "platform/singleinstance.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

const char *const alreadyRunningMessage =
    "vergas: программа уже запущена в этой папке, её окно поднято / already running in this "
    "folder, its window raised\n";

namespace {

struct Address
{
    sockaddr_un socket{};
    socklen_t length = 0;

    const sockaddr *data() const { return reinterpret_cast<const sockaddr *>(&socket); }
};

// The folder by device and inode rather than by path: a link or a bind
// mount of it, or a name given it since, is the same folder with the same note.
std::optional<Address> folderAddress()
{
    struct stat folder {};
    if (::stat(".", &folder) != 0)
        return std::nullopt;
    Address address;
    address.socket.sun_family = AF_UNIX;
    // A first NUL puts the name in the abstract namespace.
    const int written = std::snprintf(address.socket.sun_path + 1, sizeof address.socket.sun_path - 1,
                                      "vergas/%u/%llx/%llx", unsigned(::geteuid()),
                                      static_cast<unsigned long long>(folder.st_dev),
                                      static_cast<unsigned long long>(folder.st_ino));
    address.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(written));
    return address;
}

bool ofThisUser(int socket)
{
    ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0
            && peer.uid == ::geteuid();
}

// The longest launch id a later start hands on.
constexpr qsizetype kLongestStartupId = 512;

// The connection is the request: the holder takes it, raises its window and
// hangs up. It is handed the id of the desktop's launch sequence, if the
// start was launched with one, for the holder to end that sequence. Not
// blocking: a holder whose queue is full still holds the folder.
bool askHolderToRaise(const Address &address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int connected = ::connect(fd, address.data(), address.length);
    // Another user may not hold the name of this one's folder to keep it out.
    const bool held = (connected == 0 && ofThisUser(fd)) || (connected != 0 && errno == EAGAIN);
    const char *startupId = std::getenv("DESKTOP_STARTUP_ID");
    if (connected == 0 && held && startupId)
        ::send(fd, startupId, qMin(std::strlen(startupId), std::size_t(kLongestStartupId)), MSG_NOSIGNAL);
    ::close(fd);
    return held;
}

// What the later start wrote before it hung up, which it does at once: a
// wait of a few milliseconds at most.
QByteArray startupIdFrom(int start)
{
    QByteArray id(kLongestStartupId, Qt::Uninitialized);
    qsizetype got = 0;
    pollfd ready{start, POLLIN, 0};
    while (got < id.size() && ::poll(&ready, 1, 20) == 1) {
        const ssize_t read = ::recv(start, id.data() + got, std::size_t(id.size() - got), MSG_DONTWAIT);
        if (read <= 0)
            break;
        got += read;
    }
    id.truncate(got);
    return id;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void sendToRoot(xcb_connection_t *connection, uint32_t mask, const xcb_client_message_event_t &event)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, mask, reinterpret_cast<const char *>(&event));
}

xcb_client_message_event_t clientMessage(xcb_window_t window, xcb_atom_t type, uint8_t format)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = format;
    event.window = window;
    event.type = type;
    return event;
}

// The launch time that the launcher wrote into the id ("..._TIME1234").
std::optional<uint32_t> launchTime(const QByteArray &startupId)
{
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return std::nullopt;
    qsizetype end = at + 5;
    while (end < startupId.size() && std::isdigit(uchar(startupId.at(end))))
        ++end;
    bool ok = false;
    const uint time = startupId.mid(at + 5, end - at - 5).toUInt(&ok);
    return ok ? std::optional<uint32_t>(time) : std::nullopt;
}

// A window manager that keeps windows from stealing the focus refuses a
// request made at the holder's own, older time, which is the one Qt's
// activateWindow() sends.
void activateAt(xcb_connection_t *connection, xcb_window_t window, uint32_t time)
{
    xcb_client_message_event_t activate = clientMessage(window, internAtom(connection, "_NET_ACTIVE_WINDOW"), 32);
    activate.data.data32[0] = 1;  // asked by an application
    activate.data.data32[1] = time;
    sendToRoot(connection, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, activate);
}

// Twenty bytes an event, as the startup-notification protocol has it.
void endLaunchSequence(xcb_connection_t *connection, xcb_window_t window, const QByteArray &startupId)
{
    QByteArray quoted = startupId;
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    const QByteArray message = "remove: ID=\"" + quoted + "\"" + '\0';
    const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    for (qsizetype at = 0; at < message.size(); at += 20) {
        xcb_client_message_event_t part = clientMessage(window, at == 0 ? begin : more, 8);
        std::memcpy(part.data.data8, message.constData() + at, std::size_t(qMin<qsizetype>(20, message.size() - at)));
        sendToRoot(connection, XCB_EVENT_MASK_PROPERTY_CHANGE, part);
    }
}

// Under X11 the desktop shows a start launched from its menu as starting
// until the started program ends the launch sequence, which a later start
// that ends at once never does: the holder ends it instead, and asks for
// activation at the launch's time.
void finishLaunch(QWidget *window, const QByteArray &startupId)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    // The window's own handle: QWidget::winId() would mark a dialog native,
    // and with it every child of the main window.
    const auto id = xcb_window_t(window->windowHandle()->winId());
    if (const std::optional<uint32_t> time = launchTime(startupId))
        activateAt(x11->connection(), id, *time);
    endLaunchSequence(x11->connection(), id, startupId);
    xcb_flush(x11->connection());
}

// What a client can do to come to the front. Under X11 the window manager
// is asked to activate the window. A Wayland client may activate itself only
// with a token of the compositor's (xdg-activation), which Qt 6.4 asks for
// only while one of the program's windows has the focus, and weston 10 has no
// such protocol at all: there the window is mapped again, which the
// compositor places and activates as a new window.
void bringToFront(QWidget *mainWindow, const QByteArrayList &startupIds)
{
    QWidget *modal = QApplication::activeModalWidget();
    QWidget *window = modal ? modal : mainWindow;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    for (const QByteArray &startupId : startupIds)
        finishLaunch(window, startupId);
    // A modal dialog hidden would end with no answer.
    if (!modal && !window->isActiveWindow() && QGuiApplication::platformName() == u"wayland") {
        window->hide();
        window->show();
    }
}

} // namespace

FolderClaim::FolderClaim()
{
    const std::optional<Address> address = folderAddress();
    if (!address)
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    if (::bind(fd, address->data(), address->length) == 0 && ::listen(fd, 16) == 0) {
        m_listener = fd;
        return;
    }
    const bool taken = errno == EADDRINUSE;
    ::close(fd);
    m_heldElsewhere = taken && askHolderToRaise(*address);
}

FolderClaim::~FolderClaim()
{
    if (m_listener >= 0)
        ::close(m_listener);
}

// Qt's local server would bring in its network library, a cost at every
// start, for what a notifier on the socket does.
void FolderClaim::raiseOnLaterStarts(QWidget *window)
{
    if (m_listener < 0)
        return;
    auto *notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window](QSocketDescriptor listener) {
        bool asked = false;
        QByteArrayList startupIds;  // of the starts that asked, launched with one
        for (int start; (start = ::accept4(int(listener), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            if (ofThisUser(start)) {
                asked = true;
                if (QByteArray id = startupIdFrom(start); !id.isEmpty())
                    startupIds.append(id);
            }
            ::close(start);
        }
        if (asked)
            bringToFront(window, startupIds);
    });
}
