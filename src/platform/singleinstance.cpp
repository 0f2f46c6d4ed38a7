#include "platform/singleinstance.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <optional>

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

// The connection is the request: the holder takes it, raises its window and
// hangs up. Not blocking: a holder whose queue is full still holds the folder.
bool askHolderToRaise(const Address &address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int connected = ::connect(fd, address.data(), address.length);
    // Another user may not hold the name of this one's folder to keep it out.
    const bool held = (connected == 0 && ofThisUser(fd)) || (connected != 0 && errno == EAGAIN);
    ::close(fd);
    return held;
}

// What a client can do to come to the front. Under X11 the window manager
// is asked to activate the window. A Wayland client may activate itself only
// with a token of the compositor's (xdg-activation), which Qt 6.4 asks for
// only while one of the program's windows has the focus, and weston 10 has no
// such protocol at all: there the window is mapped again, which the
// compositor places and activates as a new window.
void bringToFront(QWidget *mainWindow)
{
    QWidget *modal = QApplication::activeModalWidget();
    QWidget *window = modal ? modal : mainWindow;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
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
        for (int start; (start = ::accept4(int(listener), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            asked = asked || ofThisUser(start);
            ::close(start);
        }
        if (asked)
            bringToFront(window);
    });
}
