#include "platform/singleinstance.h"

#include "platform/notefile.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long a later start waits for the holder's answer: long enough for a
// holder that is still starting up on a busy machine to show its window.
constexpr auto kAnswerTime = std::chrono::seconds(10);
// The folder's lock held while the private one is free may be a holder's
// that is ending and lets go of one, then the other: tried again for this
// long before the holder is taken to be out of reach.
constexpr auto kEndingTime = std::chrono::milliseconds(200);
// Between two tries.
constexpr int kRetryMilliseconds = 10;

// The longest launch id a later start hands on.
constexpr qsizetype kLongestStartupId = 512;

bool ofThisUser(int socket)
{
    ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0
            && peer.uid == ::geteuid();
}

void closeAndForget(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The user's own folder for the private lock and the socket: only the user
// can make, open or take anything in it (0700, the user's, no link).
std::optional<std::string> privateFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && runtime[0] == '/'
            ? std::string(runtime) + "/vergas"
            : "/tmp/vergas-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        return std::nullopt;
    return folder;
}

enum class Lock { Taken, Held, Unusable };

// A lock file counts only when it is a plain file of this user's: another
// user may have made one of that name in a folder both may write, to block
// or take the hold, which it then does neither. Opened for reading where it
// cannot be written (a read-only folder or mount): flock needs no more.
Lock lockFile(int folder, const char *name, int *taken)
{
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::openat(folder, name, O_RDWR | O_CREAT | flags, 0600);
    if (fd < 0)
        fd = ::openat(folder, name, O_RDONLY | flags);
    if (fd < 0)
        return Lock::Unusable;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(fd);
        return Lock::Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        *taken = fd;
        return Lock::Taken;
    }
    const Lock lock = errno == EWOULDBLOCK ? Lock::Held : Lock::Unusable;
    ::close(fd);
    return lock;
}

std::optional<sockaddr_un> socketAddress(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

const sockaddr *asSockaddr(const sockaddr_un &address)
{
    return reinterpret_cast<const sockaddr *>(&address);
}

int remainingMilliseconds(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

enum class Answer { Raised, NotYet };

// The request is the connection and what the start writes: the id of the
// desktop's launch sequence, if the start was launched with one, for the
// holder to end that sequence. The holder answers with one byte once it has
// raised its window. No answer yet is a holder still starting up, or hung, or
// not listening yet, or ending (it hangs up unanswered): tried again.
Answer askHolderToRaise(const sockaddr_un &address, Clock::time_point deadline)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Answer::NotYet;
    Answer answer = Answer::NotYet;
    if (::connect(fd, asSockaddr(address), sizeof address) == 0 && ofThisUser(fd)) {
        if (const char *startupId = std::getenv("DESKTOP_STARTUP_ID"))
            ::send(fd, startupId, qMin(std::strlen(startupId), std::size_t(kLongestStartupId)), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        pollfd ready{fd, POLLIN, 0};
        char raised = 0;
        if (::poll(&ready, 1, remainingMilliseconds(deadline)) == 1 && ::recv(fd, &raised, 1, 0) == 1)
            answer = Answer::Raised;
    }
    ::close(fd);
    return answer;
}

void waitBeforeRetry()
{
    ::poll(nullptr, 0, kRetryMilliseconds);
}

} // namespace

const char *alreadyRunningLine(FolderClaim::State state)
{
    switch (state) {
    case FolderClaim::State::Raised:
        return "vergas: программа уже запущена в этой папке, её окно поднято / already running in this "
               "folder, its window raised\n";
    case FolderClaim::State::Unanswered:
        return "vergas: программа уже запущена в этой папке, но её окно не отвечает / already running "
               "in this folder, but its window does not answer\n";
    case FolderClaim::State::Elsewhere:
        return "vergas: программа уже запущена в этой папке в другом сеансе, её окно отсюда не поднять / "
               "already running in this folder in another session, its window cannot be raised from "
               "here\n";
    case FolderClaim::State::Holds:
        break;
    }
    return "";
}

const char *unreachableReport(FolderClaim::State state)
{
    switch (state) {
    case FolderClaim::State::Unanswered:
        return "Программа уже запущена в этой папке, но её окно не отвечает";
    case FolderClaim::State::Elsewhere:
        return "Программа уже запущена в этой папке в другом сеансе или на другом компьютере; её окно "
               "отсюда не поднять";
    case FolderClaim::State::Raised:
    case FolderClaim::State::Holds:
        break;
    }
    return "";
}

namespace {

// What the later start wrote before it stopped writing, which it does at
// once: a wait of a few milliseconds at most, unless it is stopped midway.
QByteArray startupIdFrom(int start)
{
    QByteArray id(kLongestStartupId, Qt::Uninitialized);
    qsizetype got = 0;
    pollfd ready{start, POLLIN, 0};
    while (got < id.size() && ::poll(&ready, 1, 200) == 1) {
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
// only while one of the program's windows has the focus; Qt 6.8 and 6.11 ask
// for one without it too, but sway 1.10 and 1.12 do not activate the window
// with it, and weston 10 to 16 have no such protocol at all. So on every Wayland desktop
// measured a window still inactive is mapped again, which the compositor
// places and activates as a new window.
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

// The private lock first: a start that takes it and finds the folder's
// held knows that the holder is not one it can ask. A holder lets go of the
// two in turn as it ends, hence a short while before that is concluded.
FolderClaim::FolderClaim()
{
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (folder < 0 || ::fstat(folder, &status) != 0) {
        if (folder >= 0)
            ::close(folder);
        return;
    }
    // By device and inode rather than by path: a link or a bind mount of the
    // folder, or a name given it since, is the same folder with the same note.
    const std::string key = std::to_string(status.st_dev) + '-' + std::to_string(status.st_ino);
    const std::optional<std::string> own = privateFolder();
    const int ownFolder = own ? ::open(own->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    const std::optional<sockaddr_un> holder = own ? socketAddress(*own + '/' + key + ".socket") : std::nullopt;
    const std::string lockName = '.' + NoteFile::fileName().toStdString() + ".vergas-lock";

    const Clock::time_point asked = Clock::now();
    for (;;) {
        const Lock mine = ownFolder >= 0 && holder ? lockFile(ownFolder, (key + ".lock").c_str(), &m_privateLock)
                                                   : Lock::Unusable;
        if (mine == Lock::Held) {
            if (askHolderToRaise(*holder, asked + kAnswerTime) == Answer::Raised) {
                m_state = State::Raised;
                break;
            }
            if (Clock::now() >= asked + kAnswerTime) {
                m_state = State::Unanswered;
                break;
            }
            waitBeforeRetry();
            continue;
        }
        if (lockFile(folder, lockName.c_str(), &m_folderLock) == Lock::Held) {
            closeAndForget(m_privateLock);
            if (Clock::now() >= asked + kEndingTime) {
                m_state = State::Elsewhere;
                break;
            }
            waitBeforeRetry();
            continue;
        }
        if (m_privateLock >= 0)
            listen(*own, key);
        break;
    }
    if (ownFolder >= 0)
        ::close(ownFolder);
    ::close(folder);
}

// Bound under a name of its own and renamed into place only once it
// listens: a later start that finds a socket of that name finds a holder
// that takes its request, or one killed before, whose socket this replaces.
void FolderClaim::listen(const std::string &folder, const std::string &key)
{
    const std::string path = folder + '/' + key + ".socket";
    const std::string unready = path + ".new";
    const std::optional<sockaddr_un> address = socketAddress(unready);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (!address || fd < 0)
        return;
    ::unlink(unready.c_str());
    if (::bind(fd, asSockaddr(*address), sizeof *address) == 0 && ::listen(fd, 16) == 0
        && ::rename(unready.c_str(), path.c_str()) == 0) {
        m_listener = fd;
        m_socketPath = path;
        return;
    }
    ::unlink(unready.c_str());
    ::close(fd);
}

// The socket goes while the hold still stands, so that it is never another
// holder's that goes; the folder's lock before the private one.
FolderClaim::~FolderClaim()
{
    if (m_listener >= 0) {
        ::unlink(m_socketPath.c_str());
        ::close(m_listener);
    }
    closeAndForget(m_folderLock);
    closeAndForget(m_privateLock);
}

// Qt's local server would bring in its network library, a cost at every
// start, for what a notifier on the socket does.
void FolderClaim::raiseOnLaterStarts(QWidget *window)
{
    if (m_listener < 0)
        return;
    auto *notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window](QSocketDescriptor listener) {
        QList<int> starts;  // that asked, each answered once the window is raised
        QByteArrayList startupIds;  // of the starts that asked, launched with one
        for (int start; (start = ::accept4(int(listener), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            if (!ofThisUser(start)) {
                ::close(start);
                continue;
            }
            starts.append(start);
            if (QByteArray id = startupIdFrom(start); !id.isEmpty())
                startupIds.append(id);
        }
        if (!starts.isEmpty())
            bringToFront(window, startupIds);
        for (const int start : std::as_const(starts)) {
            ::send(start, "r", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(start);
        }
    });
}
