#include "platform/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// Unlike std::clamp, lets `low` win where the range is empty.
int clampInto(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

// --- asking an X11 window manager for the frame it will draw ---------------

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// The atoms by name, asked for together: one wait for all of them.
template <std::size_t Count>
std::array<xcb_atom_t, Count> internAtoms(xcb_connection_t *connection,
                                          const std::array<const char *, Count> &names)
{
    std::array<xcb_intern_atom_cookie_t, Count> cookies;
    for (std::size_t i = 0; i < Count; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(strlen(names[i])), names[i]);
    std::array<xcb_atom_t, Count> atoms;
    for (std::size_t i = 0; i < Count; ++i) {
        const ReplyPtr<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr), &std::free);
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}

ReplyPtr<xcb_get_property_reply_t> property(xcb_connection_t *connection, xcb_window_t window,
                                            xcb_atom_t name, xcb_atom_t type, uint32_t length)
{
    return {xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, name, type, 0, length),
                                   nullptr),
            &std::free};
}

bool supportedByWindowManager(xcb_connection_t *connection, xcb_window_t root,
                              xcb_atom_t supportedAtom, xcb_atom_t hint)
{
    const auto supported = property(connection, root, supportedAtom, XCB_ATOM_ATOM, 4096);
    if (!supported || supported->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(supported.get()));
    const auto count = std::size_t(xcb_get_property_value_length(supported.get())) / 4;
    return std::find(atoms, atoms + count, hint) != atoms + count;
}

// Left, right, top, bottom, in the X server's pixels.
std::optional<QMargins> frameExtents(xcb_connection_t *connection, xcb_window_t window,
                                     xcb_atom_t extents)
{
    const auto reply = property(connection, window, extents, XCB_ATOM_CARDINAL, 4);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto *value = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    return QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
}

void requestFrameExtents(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window,
                         xcb_atom_t request)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

// The window manager answers by setting a property on the window. Qt's own
// thread reads the connection's events, so the property is read back
// instead of waiting for its notice; a manager that does not answer in time
// costs the start-up no more than that.
std::optional<QMargins> askX11WindowManager(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto [extents, supported, request] = internAtoms<3>(
        connection, {"_NET_FRAME_EXTENTS", "_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS"});
    if (const auto known = frameExtents(connection, window, extents))
        return known;
    if (!supportedByWindowManager(connection, root, supported, request))
        return std::nullopt;
    requestFrameExtents(connection, root, window, request);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(80);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto answer = frameExtents(connection, window, extents))
            return answer;
        QThread::msleep(2);
    }
    return std::nullopt;
}

QMargins toDeviceIndependent(const QMargins &pixels, qreal ratio)
{
    const auto dip = [ratio](int value) { return int(std::ceil(value / ratio - 0.01)); };
    return {dip(pixels.left()), dip(pixels.top()), dip(pixels.right()), dip(pixels.bottom())};
}

} // namespace

QPoint Placement::movedInto(QPoint place, QSize frame, const QRect &area)
{
    return {clampInto(place.x(), area.left(), area.right() + 1 - frame.width()),
            clampInto(place.y(), area.top(), area.bottom() + 1 - frame.height())};
}

QRect Placement::mainWindowFrame(QSize frame, QSize minimum, const QRect &area)
{
    const QSize size = frame.boundedTo(area.size()).expandedTo(minimum);
    const QRect centred = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area);
    return {QPoint(std::max(centred.left(), area.left()), std::max(centred.top(), area.top())), size};
}

QPoint Placement::fingerWindowFrame(QPoint stored, const QRect &main, const QRect &keepClear,
                                   QSize frame, const QRect &area)
{
    if (area.contains(QRect(stored, frame)) && !QRect(stored, frame).intersects(main))
        return stored;
    const int levelTop = clampInto(main.top(), area.top(), area.bottom() + 1 - frame.height());
    const int levelRight = clampInto(main.right() + 1 - frame.width(), area.left(),
                                     area.right() + 1 - frame.width());
    const QPoint belowLine(levelRight, keepClear.bottom() + 1);
    for (const QPoint place : {QPoint(main.right() + 1, levelTop),
                               QPoint(main.left() - frame.width(), levelTop),
                               QPoint(levelRight, main.bottom() + 1), belowLine,
                               QPoint(levelRight, keepClear.top() - frame.height())}) {
        if (area.contains(QRect(place, frame)))
            return place;
    }
    return Placement::movedInto(belowLine, frame, area);
}

QMargins Placement::frameMargins(QWindow *window)
{
    // The offscreen platform offers the X11 interface too, but no connection.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection()) {
        if (const auto pixels = askX11WindowManager(x11->connection(), xcb_window_t(window->winId())))
            return toDeviceIndependent(*pixels, window->devicePixelRatio());
        const QWindow *parent = window->transientParent();
        return parent ? parent->frameMargins() : QMargins();
    }
    // Elsewhere (Wayland) Qt draws the frame itself and knows it.
    return window->frameMargins();
}

void Placement::placeMainWindow(QWidget *window)
{
    // Its platform window, made to be asked for its frame. The main window
    // has no parent widget: marking it native, as winId() does, leaves the
    // other widgets as they are.
    window->winId();
    const QMargins margins = frameMargins(window->windowHandle());
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    const QRect frame = mainWindowFrame(window->size().grownBy(margins), minimum.grownBy(margins),
                                        window->screen()->availableGeometry());
    window->setGeometry(frame.marginsRemoved(margins));
}
