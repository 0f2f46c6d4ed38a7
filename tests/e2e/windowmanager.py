"""A task bar on the private X server of a session with a window manager
(Session(window_manager=True)), and the frames of the program's windows as
the X server holds them.

Openbox draws the frames and honours the hints a desktop's manager honours
(_NET_FRAME_EXTENTS, _NET_REQUEST_FRAME_EXTENTS, struts). The task bar is a
dock window of our own that reserves a strip at the bottom of the screen
with _NET_WM_STRUT_PARTIAL, so the screen's available area is smaller than
the screen, as on a desktop with a panel.
"""

from Xlib import X, Xatom, Xutil, display as xdisplay

from session import Failure, wait_until


class Rect(tuple):
    """(left, top, width, height) in the X server's pixels."""

    def __new__(cls, left, top, width, height):
        return super().__new__(cls, (int(left), int(top), int(width), int(height)))

    left = property(lambda self: self[0])
    top = property(lambda self: self[1])
    width = property(lambda self: self[2])
    height = property(lambda self: self[3])
    right = property(lambda self: self[0] + self[2])    # one past the last column
    bottom = property(lambda self: self[1] + self[3])   # one past the last row

    def contains(self, other):
        return (self.left <= other.left and self.top <= other.top
                and other.right <= self.right and other.bottom <= self.bottom)

    def overlaps(self, other):
        return (self.left < other.right and other.left < self.right
                and self.top < other.bottom and other.top < self.bottom)


class Screen:
    """One Xlib connection to the desktop's X server."""

    def __init__(self, session):
        self.session = session
        self.x = xdisplay.Display(session.backend.display)
        self.root = self.x.screen().root
        self.panel = None

    def atom(self, name):
        return self.x.intern_atom(name)

    def _cardinals(self, window, name):
        prop = window.get_full_property(self.atom(name), Xatom.CARDINAL)
        return list(prop.value) if prop else None

    def add_task_bar(self, height):
        """A dock along the bottom edge that keeps `height` pixels for itself."""
        width, screen_height = self.session.screen_size
        panel = self.root.create_window(0, screen_height - height, width, height, 0,
                                        X.CopyFromParent, X.InputOutput, X.CopyFromParent,
                                        background_pixel=self.x.screen().black_pixel)
        panel.change_property(self.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                              [self.atom("_NET_WM_WINDOW_TYPE_DOCK")])
        panel.change_property(self.atom("_NET_WM_STRUT"), Xatom.CARDINAL, 32,
                              [0, 0, 0, height])
        panel.change_property(self.atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                              [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1])
        panel.set_wm_name("task bar")
        # Without a place of its own, openbox would centre it on the screen.
        panel.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.PPosition,
                                  x=0, y=screen_height - height)
        self.panel = panel
        expected = [0, 0, width, screen_height - height]
        # Openbox, freshly started, now and then leaves a first dock's strut
        # out of its work area; it takes it once the dock is mapped again.
        for attempt in range(3):
            panel.map()
            self.x.sync()
            try:
                wait_until(lambda: self._cardinals(self.root, "_NET_WORKAREA")[:4] == expected,
                           f"the work area to leave out the task bar ({expected})", timeout=3)
                return
            except Failure:
                if attempt == 2:
                    raise
                panel.unmap()
                self.x.sync()

    def work_area(self):
        return Rect(*self._cardinals(self.root, "_NET_WORKAREA")[:4])

    def client(self, wid):
        """The window's own area on the screen, without the frame."""
        window = self.x.create_resource_object("window", int(wid))
        geometry = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return Rect(-origin.x, -origin.y, geometry.width, geometry.height)

    def frame_extents(self, wid):
        """(left, right, top, bottom) of the frame openbox draws around it."""
        window = self.x.create_resource_object("window", int(wid))
        extents = self._cardinals(window, "_NET_FRAME_EXTENTS")
        if extents is None:
            raise Failure(f"window {wid} has no _NET_FRAME_EXTENTS: is it managed?")
        return tuple(extents)

    def frame(self, wid):
        """The window's outer frame on the screen, border and title bar included."""
        client = self.client(wid)
        left, right, top, bottom = self.frame_extents(wid)
        return Rect(client.left - left, client.top - top,
                    client.width + left + right, client.height + top + bottom)

    def transient_for(self, wid):
        """The window WM_TRANSIENT_FOR names, or None."""
        window = self.x.create_resource_object("window", int(wid))
        prop = window.get_full_property(Xatom.WM_TRANSIENT_FOR, Xatom.WINDOW)
        return prop.value[0] if prop else None

    def active_window(self):
        prop = self.root.get_full_property(self.atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
        return prop.value[0] if prop else None

    def stacking(self):
        """The managed windows, bottom-most first."""
        prop = self.root.get_full_property(self.atom("_NET_CLIENT_LIST_STACKING"), Xatom.WINDOW)
        return list(prop.value) if prop else []

    def dark_rows(self, box):
        """The first and one past the last row of the box (X pixels) that
        holds anything darker than mid-grey, as the X server shows it; None
        where nothing is."""
        image = self.root.get_image(box.left, box.top, box.width, box.height, X.ZPixmap,
                                    0xffffffff)
        data, stride = image.data, len(image.data) // box.height
        rows = [row for row in range(box.height)
                if any(data[i] + data[i + 1] + data[i + 2] < 384
                       for i in range(row * stride, row * stride + box.width * 4, 4))]
        return (box.top + rows[0], box.top + rows[-1] + 1) if rows else None

    def close(self):
        self.x.close()
