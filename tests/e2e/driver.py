"""One running instance of the program, read through AT-SPI, driven through
the session's display backend (xdotool on X11).

Imported only after the session has started its buses: libatspi connects to
the accessibility bus named in the environment at its first call.
"""

import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

from session import (Failure, Unsupported, clean_faketime_leftovers, log_tail,  # noqa: E402
                     stop_process, wait_until)
from texts import TITLE  # noqa: E402


# --- reading nodes -----------------------------------------------------------

def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def walk(node, skip=()):
    """The node and everything below it, breadth first.

    Nodes of a role in skip are yielded but not entered: the menu bar holds
    every menu and item of the program, hidden ones too.
    """
    queue = [node]
    while queue:
        current = queue.pop(0)
        if current is None:
            continue
        yield current
        if current is node or role(current) not in skip:
            queue.extend(children(current))


# The flows name roles as at-spi2-core 2.46 (Debian 12) does; 2.56 (Debian 13)
# renamed these. By the role itself, so that either library reads the same.
_ROLE_NAMES = {pyatspi.ROLE_PUSH_BUTTON: "push button"}


def role(node):
    kind = node.getRole()  # one call; the name is the library's own
    return _ROLE_NAMES.get(kind) or Atspi.role_get_name(kind)


def describe(node):
    return f"{role(node)} {node.name!r}"


def find_all(root, role_name, name=None, skip=()):
    return [n for n in walk(root, skip)
            if role(n) == role_name and (name is None or n.name == name)]


def states(node):
    return node.getState()


def is_enabled(node):
    """Whether the user can use the control: enabled and sensitive.

    Qt reports both from the widget's enabled state; should they ever differ
    the control counts as not usable, and enabled_detail() tells which.
    """
    s = states(node)
    return s.contains(pyatspi.STATE_ENABLED) and s.contains(pyatspi.STATE_SENSITIVE)


def enabled_detail(node):
    s = states(node)
    return (f"enabled={s.contains(pyatspi.STATE_ENABLED)} "
            f"sensitive={s.contains(pyatspi.STATE_SENSITIVE)}")


def is_focused(node):
    return states(node).contains(pyatspi.STATE_FOCUSED)


def is_active(node):
    """Whether the window is the program's active one: it holds the keyboard."""
    return states(node).contains(pyatspi.STATE_ACTIVE)


def is_showing(node):
    return states(node).contains(pyatspi.STATE_SHOWING)


def is_checked(node):
    return states(node).contains(pyatspi.STATE_CHECKED)


def labelled_by(node):
    """The names of the labels that name node."""
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def text_attributes(node, offset=0):
    """The text attributes in force at offset, defaults included, as a dict:
    family-name, size, weight, underline and so on. Quotes around a value
    are dropped."""
    run = node.queryText().getAttributeRun(offset, True)[0]
    attributes = {}
    for entry in run:
        name, _, value = entry.partition(":")
        attributes[name] = value.strip('"')
    return attributes


def text_of(node):
    return node.queryText().getText(0, -1)


def display_lines(node):
    """The lines of a text node as it shows them, wrapping included.

    A line break typed with Enter belongs to no line: at its offset the line
    before it comes back again, so it is stepped over.
    """
    text = node.queryText()
    count = text.characterCount
    lines, offset = [], 0
    while offset < count:
        line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
        if end <= offset:
            offset += 1
            continue
        lines.append(line)
        offset = end
    return lines


def extents(node):
    """(x, y, width, height) of the node on the screen."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x, box.y, box.width, box.height)


def progress(node):
    value = node.queryValue()
    return (value.currentValue, value.minimumValue, value.maximumValue)


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def menu_items(node):
    """The items of a menu bar or a menu; a menu holds them in its popup."""
    items = []
    for child in children(node):
        if role(child) == "popup menu":
            items.extend(children(child))
        else:
            items.append(child)
    return items


# --- the program -------------------------------------------------------------

class App:
    """The program as a user sees it; every read goes through AT-SPI."""

    def __init__(self, session, proc, faketime=False):
        self.session = session
        self.backend = session.backend
        self.proc = proc
        self.pid = proc.pid
        self.faketime = faketime
        self.node = None
        self.window = None
        self.wid = None
        self._a11y = None
        self._controls = {}  # the window's widgets live as long as the program
        self.stopped = False

    # -- life

    def attach(self, timeout=20.0):
        self.node = wait_until(self._application, "the program on the accessibility bus",
                               timeout)
        # Fetch every property fresh: this process runs no event loop that
        # would keep a cache up to date.
        self.node.set_cache_mask(Atspi.Cache.NONE)
        self.window = wait_until(lambda: self._frame(TITLE),
                                 f"the main window (frame {TITLE!r})", timeout)
        self.wid = self.window_handle(TITLE, timeout)
        self.focus()

    def _application(self):
        self.check_alive()
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app is not None and app.get_process_id() == self.pid:
                return app
        return None

    def _frame(self, name):
        for node in children(self.node):
            if role(node) == "frame" and node.name == name and is_showing(node):
                return node
        return None

    def check_alive(self):
        code = self.proc.poll()
        if code is not None:
            raise Failure(f"the program has ended (exit status {code}); its output:\n"
                          + log_tail(self.proc.log_path))

    def log(self):
        return log_tail(self.proc.log_path)

    def stop(self):
        self.stopped = True
        stop_process(self.proc)
        if self.faketime:
            clean_faketime_leftovers(self.pid)
        if self._a11y is not None:
            self._a11y.close_sync(None)
            self._a11y = None

    # -- the display's side, through the backend

    def focus(self):
        self.backend.focus(self.wid)

    def window_geometry(self):
        """(x, y, width, height) of the main window as the display has it."""
        return self.backend.geometry(self.wid)

    def size_hints(self):
        """The size hints of the main window as the display's tools print them."""
        return self.backend.size_hints(self.wid)

    def resize(self, width, height):
        self.backend.resize(self.wid, width, height)

    # Where the display gives the program no keyboard, text goes into the
    # typing area through its editable-text interface, at its end, as typing
    # there would put it; Enter is a line break, and no other key can be had.
    # Where the windows' places on the screen are not known (the compositor
    # keeps them), a click runs the control's action, as a screen reader does.

    def type_text(self, text, delay_ms=12):
        if self.backend.has_keyboard:
            self.backend.type_text(text, delay_ms)
        else:
            self._insert(text)

    def key(self, *keys):
        if self.backend.has_keyboard:
            self.backend.key(*keys)
        elif set(keys) == {"Return"}:
            self._insert("\n" * len(keys))
        else:
            raise Unsupported(f"the display gives the program no keyboard for {' '.join(keys)}")

    def _insert(self, text):
        area = self.typing_area()
        end = area.queryText().characterCount
        if not area.queryEditableText().insertText(end, text, len(text)):
            raise Failure(f"the typing area refused {text!r}")

    def click(self, node):
        if not self.backend.knows_places:
            self.act(node)
            return
        x, y, w, h = extents(node)
        if w <= 0 or h <= 0:
            raise Failure(f"{describe(node)} has no area on the screen to click")
        self.backend.click(x + w // 2, y + h // 2)

    def act(self, node):
        """Runs the action a click would: sent without waiting for the reply,
        as a click does not wait for what it sets off (a modal window holds
        the reply until it closes)."""
        actions = action_names(node)
        wanted = next((a for a in ("Press", "Toggle", "ShowMenu") if a in actions), None)
        if wanted is None:
            raise Unsupported(f"{describe(node)} has no action to stand for a click "
                              f"(actions: {actions})")
        self._send_without_reply(node, "org.a11y.atspi.Action", "DoAction",
                                 GLib.Variant("(i)", (actions.index(wanted),)))

    @property
    def focus_known(self):
        """Whether the display tells which control has the keyboard focus."""
        return self.backend.has_keyboard

    # -- nodes

    def find(self, role_name, name=None, within=None, timeout=5.0):
        """The one node of that role (and name) in the main window.

        The menus are searched only for menu roles; the window's own controls
        are looked up once, as the program creates no widget after start-up.
        """
        root = within or self.window
        menus = role_name in ("menu", "menu item", "popup menu", "menu bar")
        key = (role_name, name)
        if within is None and not menus and key in self._controls:
            return self._controls[key]

        def probe():
            self.check_alive()
            found = find_all(root, role_name, name, skip=() if menus else ("menu bar",))
            if len(found) > 1:
                raise Failure(f"{len(found)} nodes of role {role_name!r}"
                              f"{'' if name is None else f' named {name!r}'}"
                              f" under {describe(root)}; expected one")
            return found[0] if found else None

        what = f"a {role_name!r}" + ("" if name is None else f" named {name!r}")
        node = wait_until(probe, what, timeout)
        if within is None and not menus:
            self._controls[key] = node
        return node

    def top_level(self, role_name, name=None, timeout=5.0):
        """A shown window of the program other than the main one: a dialog or
        a message box (role "alert", named by its title). role_name None
        takes any role: a plain secondary window is a "filler" in Qt 6.4."""
        def probe():
            self.check_alive()
            return next((n for n in children(self.node)
                         if (role_name is None or role(n) == role_name)
                         and (name is None or n.name == name) and is_showing(n)), None)
        what = (f"a shown {role_name or 'window'!r}"
                + ("" if name is None else f" named {name!r}"))
        return wait_until(probe, what, timeout)

    def alerts(self):
        """The message boxes the program shows."""
        return [n for n in children(self.node)
                if n is not None and role(n) == "alert" and is_showing(n)]

    def top_level_shown(self, name):
        """Whether the program shows a window of that name."""
        return any(n is not None and n.name == name and is_showing(n)
                   for n in children(self.node))

    def window_handle(self, title, timeout=5.0):
        """The display's handle of the program's shown window of that title."""
        return self.wait_for(lambda: self.backend.window(self.pid, title),
                             f"the window {title!r} on the display", timeout)

    def close_window(self, title):
        """Closes a window of the program as its close button would."""
        # It may be a while coming on a loaded machine.
        self.backend.close_window(self.window_handle(title, timeout=20.0))

    def button(self, caption):
        return self.find("push button", caption)

    def drill_pane(self):
        return self.find("list")

    def typing_area(self):
        return self.find("text")

    def progress_bar(self):
        return self.find("progress bar")

    def status_bar(self):
        return self.find("status bar")

    def menu_bar(self):
        if "menu bar" not in self._controls:
            self._controls["menu bar"] = wait_until(
                lambda: next((c for c in children(self.window) if role(c) == "menu bar"), None),
                "the menu bar")
        return self._controls["menu bar"]

    def drill_lines(self):
        return [item.name for item in children(self.drill_pane())]

    def typing_text(self):
        return text_of(self.typing_area())

    def status_text(self):
        """The status line: the texts of the status bar's labels, or its own name."""
        bar = self.status_bar()
        labels = [n.name for n in walk(bar) if n is not bar and role(n) == "label"]
        if labels:
            return " ".join(labels)
        return bar.name

    def focused(self):
        """Descriptions of the nodes in the main window that hold the focus."""
        return [describe(n) for n in walk(self.window, skip=("menu bar",)) if is_focused(n)]

    # -- menus

    def menu_path(self, *names):
        """The nodes from the top-level menu item to the item, checked to be usable.

        An item below a disabled menu still reports itself enabled and even
        obeys an action, so every step on the way must be enabled.
        """
        nodes, parent = [], self.menu_bar()
        for depth, name in enumerate(names):
            items = menu_items(parent)
            matches = [c for c in items if c.name == name]
            if len(matches) != 1:
                present = [c.name for c in items]
                raise Failure(f"menu {' → '.join(names[:depth]) or 'bar'}: expected one item "
                              f"{name!r}, found {len(matches)}; items are {present}")
            node = matches[0]
            if not is_enabled(node):
                raise Failure(f"menu item {' → '.join(names[:depth + 1])} is not available "
                              f"({enabled_detail(node)})")
            nodes.append(node)
            parent = node
        return nodes

    def press_menu(self, *names, wait_reply=True):
        """Triggers a menu item through its accessible action.

        wait_reply=False for an item that opens a modal window: its action
        returns only when that window closes.
        """
        leaf = self.menu_path(*names)[-1]
        actions = action_names(leaf)
        wanted = "Press" if "Press" in actions else ("Toggle" if "Toggle" in actions else None)
        if wanted is None:
            raise Failure(f"menu item {' → '.join(names)} offers no Press action "
                          f"(actions: {actions})")
        index = actions.index(wanted)
        if wait_reply:
            leaf.queryAction().doAction(index)
        else:
            self._send_without_reply(leaf, "org.a11y.atspi.Action", "DoAction",
                                     GLib.Variant("(i)", (index,)))

    def click_menu(self, *names, timeout=5.0):
        """Opens the menus and clicks the item with the mouse, as a user does."""
        nodes = self.menu_path(*names)
        if not self.backend.knows_places:
            self.act(nodes[-1])
            self.check_alive()
            return
        for depth, node in enumerate(nodes):
            wait_until(lambda: is_showing(node) and extents(node)[2] > 0,
                       f"menu item {' → '.join(names[:depth + 1])} on screen", timeout)
            self.click(node)
        self.check_alive()

    def _send_without_reply(self, node, interface, method, args):
        if self._a11y is None:
            flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                     | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
            self._a11y = Gio.DBusConnection.new_for_address_sync(
                self.session.a11y_bus, flags, None, None)
        message = Gio.DBusMessage.new_method_call(node.app.bus_name, node.path,
                                                  interface, method)
        message.set_body(args)
        message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
        self._a11y.send_message(message, Gio.DBusSendMessageFlags.NONE)
        self._a11y.flush_sync(None)

    # -- waiting

    def wait_for(self, probe, what, timeout=5.0):
        def checked():
            self.check_alive()
            return probe()
        return wait_until(checked, what, timeout)

    def await_quietly(self, probe, timeout=5.0):
        """Waits as wait_for does, but only says whether probe came true.

        For a wait that a check right after it explains better than a
        timeout would.
        """
        try:
            self.wait_for(probe, "", timeout)
            return True
        except Failure:
            self.check_alive()
            return False

    def settle(self, seconds=0.2):
        """Gives the program time to handle events already sent."""
        time.sleep(seconds)
        self.check_alive()
