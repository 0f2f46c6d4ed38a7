"""The test session toolkit: a private desktop for driving the built program
from outside, for the end-to-end flows, the screenshots, the sound-device
unit tests and the benchmark alike.

Everything is started here and stopped here by PID, children first, in a
temporary folder of the session's own (its runtime folder, XDG_RUNTIME_DIR,
and a private HOME inside it), so sessions run side by side.

    with Session(platform="x11", sound="pulse") as session:
        app = session.launch(binary, workdir)      # see driver.App

Session(platform, sound, screen, ...) options, each a piece of the desktop:
  platform        "x11": Xvfb with a us,ru keyboard (keyboard=None keeps
                  Xvfb's own), driven with xdotool; window_manager=True adds
                  openbox. "wayland": weston, headless or (real_keys=True)
                  inside Xvfb, output_scale=N for a scaled output. "none": no
                  display at all. "gnome", "kwin", "sway": that desktop,
                  headless with XWayland (GNOME without for xwayland=False),
                  at output_scale, with the build folder install= installed
                  for it (see _Desktop).
  sound           "pulse": PulseAudio, "pipewire": PipeWire with WirePlumber
                  and pipewire-pulse; either with only a null sink that plays
                  at real time, reached through ALSA's "default". "none".
  bus             "a11y" (default): a session bus, the accessibility bus and
                  its registry; "session": the session bus alone; "plain": a
                  session bus with no service activation, which
                  start_accessibility() later replaces; None: no bus (PipeWire
                  then gets a bus of its own that no one else sees).
  screen          WIDTHxHEIGHT[xDEPTH] of the display; locale the desktop's
                  LANG; scale the program's QT_SCALE_FACTOR; home a HOME to
                  keep instead of a private one.
Methods: start()/close() (or the with block), env(**extra) for helpers,
program_env() and launch(binary, cwd) for the program, spawn(argv, name) for
anything else the session is to stop, start_accessibility(), start_orca()
(Orca with its speech captured: orca.Orca), missing_tools(), screenshot()
and the pixel measures mean_intensity(), mean_color(), ink_boxes().
Pieces a caller may start on its own in a session: start_xvfb, start_openbox,
start_weston, start_bus, start_accessibility_bus, start_gnome_shell,
start_kwin, start_sway, PulseAudio, PipeWire.

The display is a backend (BACKENDS, see X11Backend for what each offers the
driver): the program is read only as a screen reader reads it (AT-SPI) and
driven with real key and mouse events through the backend; where the
backend has no keyboard or pointer, through the controls' accessible
actions and the typing area's editable text, as a screen reader drives it.
libatspi binds to the first accessibility bus it meets, so a process holds
one session with that bus; the program may be started and closed several
times in it.

As a command, for a program that needs only some pieces (the unit tests
that play into a sound device):

    session.py run [--sound pulse|pipewire] [--display x11|wayland|none]
                   [--window-manager] [--a11y] [--screen WxH] -- CMD [ARG...]

runs CMD with the caller's environment and the session's (HOME,
XDG_RUNTIME_DIR, DISPLAY...) and VERGAS_TEST_SOUND_SERVERS, "NAME:PID" of
each sound-server process whose stop stalls the sound; exits with CMD's
status, or 77 (a skip, to CTest) when a piece's tools are not installed.
"""

import ctypes
import glob
import json
import math
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid
from dataclasses import dataclass

FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"

# Environment that must not leak from the caller into the private desktop.
_FOREIGN_ENV = ("AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY",
                "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
                "QT_QPA_PLATFORM", "QT_ACCESSIBILITY",
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "LD_PRELOAD",
                "FAKETIME", "FAKETIME_DONT_FAKE_MONOTONIC", "FAKETIME_DONT_RESET",
                "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "HOME",
                "PULSE_SERVER", "PULSE_SINK", "PULSE_COOKIE", "ALSA_CONFIG_PATH",
                "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "VERGAS_TEST_SOUND_SERVERS",
                "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                "QT_ENABLE_HIGHDPI_SCALING")

# Of those, what a command run in the session keeps of its caller unless
# the session replaces it.
_SOUND_ENV = ("PULSE_SERVER", "PULSE_SINK", "PULSE_COOKIE", "ALSA_CONFIG_PATH",
              "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_CONFIG_DIR",
              "VERGAS_TEST_SOUND_SERVERS")
_DISPLAY_ENV = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")

_PR_SET_PDEATHSIG = 1


class Failure(AssertionError):
    """A check on the program's behaviour did not hold."""


class Unsupported(Failure):
    """The backend cannot do what the flow asks of it."""


def _die_with_parent():
    # Should this process be killed outright, its helpers go too.
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def wait_until(probe, what, timeout=10.0, interval=0.05):
    """Polls probe() until it returns a true value, which is returned.

    Exceptions raised by probe count as "not yet"; the last one is named in
    the failure so that a timeout says what went wrong.
    """
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Failure:
            raise
        except Exception as error:  # the program may be between states
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise Failure(f"timed out after {timeout:g} s waiting for {what}{detail}")
        time.sleep(interval)


def wait_while_running(proc, name, probe, what, timeout=10.0):
    """wait_until(probe), failing at once, with the end of its log, if the
    process proc (name as the failure calls it) ends on the way."""
    def ready():
        if proc.poll() is not None:
            raise Failure(f"{name} ended (exit status {proc.returncode}):\n"
                          + log_tail(proc.log_path))
        return probe()
    return wait_until(ready, what, timeout)


def wayland_log(path):
    """The lines of a client's output, with the protocol messages that
    WAYLAND_DEBUG logs in them written as libwayland 1.21 writes them:
    "xdg_toplevel@31". libwayland 1.23 writes "xdg_toplevel#31" and puts
    the event queue's name, "{Default Queue}", before each message."""
    with open(path, errors="replace") as log:
        for line in log:
            line = re.sub(r"^(\[ *[\d.]+\] )\{[^}]*\} ", r"\1", line)
            yield re.sub(r"\b([a-z][a-z0-9_]*)#(\d+)", r"\1@\2", line)


def told_display(path):
    """The display a compositor's start-up command wrote into path."""
    with open(path) as told:
        return told.read().strip()


# --- processes -----------------------------------------------------------

def _children_of(pid):
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            children.append(int(entry))
    return children


def _descendants(pid):
    """All descendants of pid, deepest first."""
    found = []
    for child in _children_of(pid):
        found.extend(_descendants(child))
        found.append(child)
    return found


def _gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


def _end(pid, grace=5.0):
    """Ends a process that is not our child: its parent reaps it."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.kill(pid, signal.SIGCONT)
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            if _gone(pid):
                return
            time.sleep(0.02)


def stop_process(proc, grace=5.0):
    """Stops a process started here and all it started, children first.

    PID 1 of this machine reaps no orphans, so each descendant is ended while
    its parent still lives to reap it, and our own child is reaped here.
    """
    if proc is None or proc.poll() is not None:
        return
    for pid in _descendants(proc.pid):
        _end(pid, grace)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            proc.send_signal(signal.SIGCONT)  # one that a test stopped
            proc.send_signal(sig)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            continue


def _pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def clean_faketime_leftovers(pid=None):
    """Removes the shared-memory files of faked processes that are gone.

    A killed faked process leaves them behind, and a later process given the
    same PID then fails to start.
    """
    for prefix in ("faketime_shm_", "sem.faketime_sem_"):
        for name in os.listdir("/dev/shm"):
            if not name.startswith(prefix):
                continue
            tail = name[len(prefix):]
            if not tail.isdigit():
                continue
            owner = int(tail)
            if (pid is None or owner == pid) and not _pid_alive(owner):
                try:
                    os.unlink(os.path.join("/dev/shm", name))
                except OSError:
                    pass


# --- D-Bus, for setting the desktop up -------------------------------------

def _bus(address):
    from gi.repository import Gio
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def _call(bus, dest, path, iface, method, args=None, reply="", timeout_ms=5000):
    from gi.repository import Gio, GLib
    result = bus.call_sync(dest, path, iface, method, args,
                           GLib.VariantType.new(reply) if reply else None,
                           Gio.DBusCallFlags.NONE, timeout_ms, None)
    return result.unpack() if result is not None else None


def _has_owner(bus, name):
    from gi.repository import GLib
    return _call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus", "NameHasOwner",
                 GLib.Variant("(s)", (name,)), "(b)")[0]


# --- the pieces ----------------------------------------------------------------
# Each starts one piece of a desktop through session.spawn, so that the
# session stops it; each waits until its piece answers.

# The executables each piece needs, for missing_tools().
TOOLS = {
    "x11": ("Xvfb", "xdotool", "setxkbmap", "xprop"),
    "window_manager": ("openbox",),
    "wayland": ("weston",),
    "bus": ("dbus-daemon",),
    "a11y": ("/usr/libexec/at-spi-bus-launcher", "/usr/libexec/at-spi2-registryd"),
    "pulse": ("pulseaudio", "pactl", "pacat"),
    "pipewire": ("pipewire", "pw-cli", "wireplumber", "pipewire-pulse", "pactl",
                 "dbus-daemon"),
    "orca": ("orca", "speech-dispatcher"),
    "gnome": ("gnome-shell", "xrdb", "xdotool", "cmake"),
    "kwin": ("kwin_wayland", "cmake", "convert"),
    "sway": ("sway", "swaymsg", "grim", "wtype", "xhost", "setpriv", "cmake"),
}


def start_xvfb(session, screen, keyboard="us,ru"):
    """An X server of that WIDTHxHEIGHTxDEPTH on a free display; its name."""
    read_end, write_end = os.pipe()
    proc = session.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                          "-nolisten", "tcp", "-noreset"], "xvfb", pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        number = pipe.readline().strip()
    if not number:
        raise Failure("Xvfb did not report a display:\n" + log_tail(proc.log_path))
    display = ":" + number.decode()
    if keyboard:
        # The keyboard of a Russian desktop: a key types what the active
        # group gives it, as on a learner's.
        result = subprocess.run(["setxkbmap", "-display", display, "-layout", keyboard],
                                env=session.env(DISPLAY=display), capture_output=True,
                                text=True, timeout=30)
        if result.returncode != 0:
            raise Failure(f"setxkbmap could not set the {keyboard} keyboard: "
                          + result.stderr.strip())
    return display


def start_openbox(session, display):
    """Openbox managing the display, as a desktop's window manager: it draws
    the frames and honours the hints a desktop's manager honours."""
    config = os.path.join(session.dir, "openbox")
    os.makedirs(config, exist_ok=True)
    env = session.env(DISPLAY=display, XDG_CONFIG_HOME=config, XDG_CACHE_HOME=config,
                      HOME=config)
    proc = session.spawn(["openbox", "--sm-disable", "--config-file",
                          "/etc/xdg/openbox/rc.xml"], "openbox", env=env)

    def managing():
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"],
                             env=env, capture_output=True, text=True, timeout=10).stdout
        return "window id" in out and "_NET_WORKAREA(CARDINAL)" in out
    wait_while_running(proc, "openbox", managing, "openbox to manage the screen")
    return proc


WESTON_CONFIG = ("[core]\nidle-time=0\n"
                 # No panel (its clock would change every picture) and no
                 # on-screen keyboard popping up over a focused text field.
                 "[shell]\npanel-position=none\nbackground-color=0xff202020\n"
                 "[input-method]\npath=\n")


def start_weston(session, socket="wayland-1", size=None, scale=None, x11_display=None):
    """weston on that socket of the session's runtime folder: headless, or
    as one window on x11_display. Only what weston needs of the session
    reaches it."""
    config = os.path.join(session.dir, f"weston-{socket}.ini")
    with open(config, "w") as out:
        out.write(WESTON_CONFIG)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
           "XDG_RUNTIME_DIR": session.runtime_dir, "HOME": session.home}
    if x11_display:
        env["DISPLAY"] = x11_display
    argv = ["weston", f"--backend={'x11' if x11_display else 'headless'}-backend.so",
            "--use-pixman", f"--socket={socket}", "--idle-time=0", f"--config={config}"]
    if size:
        argv += [f"--width={size[0]}", f"--height={size[1]}"]
    if scale:
        argv.append(f"--scale={scale}")
    proc = session.spawn(argv, f"weston-{socket}", env=env)
    path = os.path.join(session.runtime_dir, socket)
    wait_while_running(proc, "weston", lambda: os.path.exists(path), "weston's socket", timeout=15)
    return proc


# A session bus with no service activation: nothing starts behind a
# measurement's back (an accessibility bus, say).
PLAIN_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def start_bus(session, name="dbus-session", plain=False):
    """A session bus; (its address, its process)."""
    argv = ["dbus-daemon", "--nofork", "--print-address=1"]
    if plain:
        config = os.path.join(session.dir, name + ".conf")
        with open(config, "w") as out:
            out.write(PLAIN_BUS_CONFIG.format(dir=session.runtime_dir))
        argv.append("--config-file=" + config)
    else:
        argv.append("--session")
    proc = session.spawn(argv, name, stdout=subprocess.PIPE)
    line = proc.stdout.readline().decode().strip()
    proc.stdout.close()
    if not line:
        raise Failure("the session bus did not start:\n" + log_tail(proc.log_path))
    return line, proc


def start_accessibility_bus(session, bus):
    """The accessibility bus, switched on, and its registry, for the session
    bus at that address; the accessibility bus's address."""
    from gi.repository import GLib
    session.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                  "at-spi-bus-launcher", env=session.env(DBUS_SESSION_BUS_ADDRESS=bus))
    connection = _bus(bus)
    try:
        # Asking for the address before the launcher owns its name would
        # start a second launcher through bus activation.
        wait_until(lambda: _has_owner(connection, "org.a11y.Bus"),
                   "the accessibility bus launcher")
        address = _call(connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                        "GetAddress", None, "(s)")[0]
        _call(connection, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
              "Set", GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                            GLib.Variant("b", True))))
    finally:
        connection.close_sync(None)
    session.spawn(["/usr/libexec/at-spi2-registryd"], "at-spi2-registryd",
                  env=session.env(DBUS_SESSION_BUS_ADDRESS=bus, AT_SPI_BUS_ADDRESS=address))
    a11y = _bus(address)
    try:
        wait_until(lambda: _has_owner(a11y, "org.a11y.atspi.Registry"),
                   "the accessibility registry")
    finally:
        a11y.close_sync(None)
    return address


# --- display backends ---------------------------------------------------------

class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33


def _ask_to_close(display, wid):
    """Sends a window the WM_DELETE_WINDOW message that a window manager
    sends when its close button is clicked; the desktop runs no manager."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(_XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise Failure(f"cannot open the X display {display}")
    try:
        event = _XEvent()
        message = event.xclient
        message.type = _CLIENT_MESSAGE
        message.window = int(wid)
        message.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        message.format = 32
        message.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        message.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(connection, int(wid), 0, 0, ctypes.byref(event)):
            raise Failure(f"the close request could not be sent to window {wid}")
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)


class X11Backend:
    """Xvfb with a us,ru keyboard, with no window manager or (the session's
    window_manager) openbox; xdotool for windows, keycodes through XTest
    (xkeys) for keys.

    The interface every backend offers the session and the driver:
      start()                      bring the display up (processes through
                                   session.spawn, so the session stops them)
      env()                        variables for the helpers and the program
      program_env()                variables for the program only
      window(pid, title)           a handle of the program's shown window of
                                   that title, or None (one probe, no wait)
      focus(handle), geometry(handle) -> (x, y, width, height),
      resize(handle, width, height), close_window(handle), size_hints(handle)
      type_text(text, delay_ms), key(*keys)   keys in xdotool's names; the
                                   text in the active layout's characters
      click(x, y)                  at a point as AT-SPI's extents give it
      screenshot(path)             the whole screen as a PNG, in the pixels
                                   that pixels(box) maps AT-SPI boxes to
    A backend that cannot do one of these raises Unsupported. Places and
    sizes go in and out in AT-SPI's units: the program's device-independent
    pixels, which at a scale factor are not the X server's.
    """

    name = "x11"
    has_keyboard = True
    knows_places = True

    def __init__(self, session):
        self.session = session
        self.display = None
        self.scale = session.scale or 1.0

    def _device(self, value):
        return round(value * self.scale)

    def _independent(self, value):
        return round(value / self.scale)

    def start(self):
        self.display = start_xvfb(self.session, self.session.screen, self.session.keyboard)
        if self.session.window_manager:
            start_openbox(self.session, self.display)

    def env(self):
        return {"DISPLAY": self.display} if self.display else {}

    def program_env(self):
        return {"QT_QPA_PLATFORM": "xcb"}

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.session.env(),
                                capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    # -- windows

    def window(self, pid, title):
        # Without --all xdotool takes a window that meets any one condition.
        out = self.xdotool("search", "--all", "--onlyvisible", "--pid", str(pid),
                           "--name", f"^{re.escape(title)}$", check=False)
        ids = out.split()
        return ids[0] if len(ids) == 1 else None

    def focus(self, handle):
        self.xdotool("windowfocus", "--sync", handle)

    def geometry(self, handle):
        out = self.xdotool("getwindowgeometry", "--shell", handle)
        values = dict(line.split("=", 1) for line in out.split())
        return tuple(self._independent(int(values[k])) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def resize(self, handle, width, height):
        self.xdotool("windowsize", handle, str(self._device(width)), str(self._device(height)))

    def close_window(self, handle):
        _ask_to_close(self.display, handle)

    def size_hints(self, handle):
        """The WM_NORMAL_HINTS of the window as xprop prints them."""
        return subprocess.run(["xprop", "-id", handle, "WM_NORMAL_HINTS"],
                              env=self.session.env(), capture_output=True, text=True,
                              timeout=30).stdout

    # -- input

    # Keycodes, not xdotool's keysyms: the active layout decides what they type.
    def type_text(self, text, delay_ms=12):
        import xkeys
        xkeys.type_text(self.display, text, delay_ms)

    def key(self, *keys):
        import xkeys
        xkeys.press_keys(self.display, keys, 30)

    # A letter of each layout, that finds its group in the keymap.
    LAYOUT_LETTERS = {"us": "q", "ru": "й"}

    def switch_layout(self, layout):
        """Makes layout, one of the keymap's, the active one."""
        import xkeys
        xkeys.lock_layout(self.display, self.LAYOUT_LETTERS[layout])

    def click(self, x, y):
        x, y = self._device(x), self._device(y)
        # A move with --sync to where the pointer already is waits for a
        # motion that never comes.
        if self._pointer() != (x, y):
            self.xdotool("mousemove", "--sync", str(x), str(y))
        self.xdotool("click", "1")

    def _pointer(self):
        out = self.xdotool("getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    # -- pictures

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.display, "-window", "root", path],
                       env=self.session.env(), check=False, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def pixels(self, box):
        x, y, width, height = box
        left, top = self._device(x), self._device(y)
        return (left, top, self._device(x + width) - left, self._device(y + height) - top)


class WaylandBackend:
    """weston on a private socket; the program as a native Wayland client.

    One of two of weston's back ends:
    - headless (the default): weston draws into memory and offers no seat,
      so the program gets no keyboard or pointer (has_keyboard False: the
      driver puts text in through AT-SPI instead);
    - x11 (session.real_keys): weston's output is one window on a private
      Xvfb with the us,ru keyboard, and weston hands xdotool's keys to the
      program.
    Either way weston places the windows and only it knows where
    (knows_places False): the driver runs a control's action for a click,
    and nothing is measured in a picture of the screen.

    The program is started with WAYLAND_DISPLAY and no QT_QPA_PLATFORM, as a
    Wayland session starts it: Qt chooses its Wayland plugin by itself.
    A window's handle is its AT-SPI node; its geometry is AT-SPI's, whose
    places on Wayland are relative to the window itself.
    """

    name = "wayland"
    SOCKET = "wayland-1"

    def __init__(self, session):
        self.session = session
        self.x11 = X11Backend(session) if session.real_keys else None
        self.weston = None
        self.has_keyboard = session.real_keys
        self.knows_places = False

    def start(self):
        if self.x11:
            self.x11.start()  # the keymap is set before weston reads it
        self.weston = start_weston(self.session, self.SOCKET, self.session.screen_size,
                                   self.session.output_scale,
                                   self.x11.display if self.x11 else None)
        if self.x11:
            window = wait_until(
                lambda: self.x11.xdotool("search", "--onlyvisible", "--class",
                                         "^Weston Compositor$", check=False).split(),
                "weston's window on the X server")[0]
            self.x11.focus(window)

    def env(self):
        env = {"WAYLAND_DISPLAY": self.SOCKET}
        env.update(self.x11.env() if self.x11 else {})
        return env

    def program_env(self):
        return {}

    # -- windows

    def window(self, pid, title):
        import driver
        import pyatspi
        for app in driver.children(pyatspi.Registry.getDesktop(0)):
            if app is not None and app.get_process_id() == pid:
                for node in driver.children(app):
                    if node is not None and node.name == title and driver.is_showing(node):
                        return node
        return None

    def focus(self, handle):
        pass  # weston gives a new window the keyboard

    def geometry(self, handle):
        """The window's size, at (0, 0): a Wayland client, and so AT-SPI,
        knows no place of its window but its own."""
        import driver
        return driver.extents(handle)

    def resize(self, handle, width, height):
        raise Unsupported("only the compositor resizes a Wayland window")

    def close_window(self, handle):
        raise Unsupported("only the compositor closes a Wayland window (its close button "
                          "wants a pointer at a place only weston knows)")

    def size_hints(self, handle):
        raise Unsupported("Wayland has no X size hints")

    # -- input

    def type_text(self, text, delay_ms=12):
        if not self.x11:
            raise Unsupported("headless weston offers no keyboard")
        self.x11.type_text(text, delay_ms)

    def key(self, *keys):
        if not self.x11:
            raise Unsupported("headless weston offers no keyboard")
        self.x11.key(*keys)

    def switch_layout(self, layout):
        if not self.x11:
            raise Unsupported("headless weston offers no keyboard")
        self.x11.switch_layout(layout)

    def click(self, x, y):
        raise Unsupported("weston places the windows: a point on them is not known here")

    # -- pictures

    def screenshot(self, path):
        if self.x11:
            self.x11.screenshot(path)
        else:
            raise Unsupported("headless weston gives screenshots only on its debug protocol")

    def pixels(self, box):
        raise Unsupported("weston places the windows: AT-SPI's boxes are not screen pixels")


class NoDisplay:
    """No display at all: the session's runtime folder, buses and sound only."""

    name = "none"
    has_keyboard = False
    knows_places = False

    def __init__(self, session):
        self.session = session

    def start(self):
        pass

    def env(self):
        return {}

    def program_env(self):
        return {}

    def __getattr__(self, name):
        def unsupported(*args, **kwargs):
            raise Unsupported(f"a session without a display has no {name}")
        return unsupported


# --- the desktops users have ------------------------------------------------------
# GNOME Shell 43, KWin 5.27 and sway 1.7, each headless with XWayland beside
# its Wayland socket, each started as a piece of its own; the backends
# below put the program on them as the desktop would start it.

def make_x11_socket_folder():
    """The folder of the X servers' sockets, open to all, as a desktop's
    system makes it at boot: mutter 48 and KWin 6 start no XWayland without
    it, and the first X server to come would make it its own."""
    try:
        os.mkdir("/tmp/.X11-unix")
        os.chmod("/tmp/.X11-unix", 0o1777)
    except FileExistsError:
        pass


def install_program(session, build_dir):
    """Installs the build into a prefix of the session's (cmake --install);
    the prefix."""
    prefix = os.path.join(session.dir, "prefix")
    result = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix],
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise Failure("cmake --install failed: " + (result.stderr or result.stdout).strip())
    return prefix


def prefix_env(prefix):
    """PATH and XDG_DATA_DIRS with the prefix first: a desktop then finds its
    entry (whose TryExec must be on PATH) and icon."""
    return {"PATH": os.path.join(prefix, "bin") + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
            "XDG_DATA_DIRS": os.path.join(prefix, "share") + ":/usr/local/share:/usr/share"}


GNOME_MONITOR = ("<monitors version=\"2\"><configuration><logicalmonitor>"
                 "<x>0</x><y>0</y><scale>{scale}</scale><primary>yes</primary><monitor>"
                 "<monitorspec><connector>Meta-0</connector><vendor>MetaVendor</vendor>"
                 "<product>MetaVirtualMonitor</product><serial>0x00</serial></monitorspec>"
                 "<mode><width>{width}</width><height>{height}</height><rate>60.000</rate></mode>"
                 "</monitor></logicalmonitor></configuration></monitors>\n")


def gnome_features():
    """mutter's experimental features as a GNOME session starts with them
    (its defaults, a distribution's overrides for GNOME included); none
    where GNOME is not installed. mutter 48 on Debian 13 scales monitors
    and XWayland fractionally by default, mutter 43 on Debian 12 does not."""
    if not shutil.which("gsettings"):
        return []
    result = subprocess.run(["gsettings", "get", "org.gnome.mutter", "experimental-features"],
                            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                 "XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "memory"},
                            capture_output=True, text=True, timeout=30)
    return re.findall(r"'([^']+)'", result.stdout) if result.returncode == 0 else []


def start_gnome_shell(session, socket, size, scale, env, xwayland=True):
    """GNOME Shell on a virtual monitor of size (logical pixels) at a whole
    scale, on the session bus, in unsafe mode so that org.gnome.Shell.Eval
    answers; env is what it adds to the session's (XDG_DATA_DIRS...). A
    stand-in system bus serves as the login manager's. The scale comes from
    monitors.xml, as a user's setting does. xwayland=False: a Wayland-only
    session. (its process, its X display, XWayland's cookie; None for
    either where there is no XWayland)."""
    width, height = (int(v * scale) for v in size)
    config = os.path.join(session.home, ".config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "monitors.xml"), "w") as out:
        out.write(GNOME_MONITOR.format(scale=f"{scale:g}", width=width, height=height))
    make_x11_socket_folder()
    system_bus, _ = start_bus(session, "dbus-system", plain=True)
    shell_env = session.env(DBUS_SYSTEM_BUS_ADDRESS=system_bus, **env)
    shell_env.pop("DISPLAY", None)
    proc = session.spawn(["gnome-shell", "--headless", "--wayland", "--unsafe-mode",
                          "--virtual-monitor", f"{width}x{height}", "--wayland-display", socket,
                          *([] if xwayland else ["--no-x11"])],
                         "gnome-shell", env=shell_env)
    bus = _bus(session.session_bus)
    try:
        def started():
            return gnome_eval(bus, "Main.layoutManager._startingUp ? '' :"
                                   " [GLib.getenv('DISPLAY')]")
        display = wait_while_running(proc, "gnome-shell", started, "GNOME Shell to start",
                                     timeout=60)[0]
    finally:
        bus.close_sync(None)
    if not xwayland:
        return proc, None, None
    cookie = wait_until(lambda: glob.glob(os.path.join(session.runtime_dir,
                                                       ".mutter-Xwaylandauth.*")),
                        "XWayland's cookie")[0]
    return proc, display, cookie


def gnome_eval(bus, script):
    """The value of a JavaScript expression in GNOME Shell, as JSON decodes it."""
    from gi.repository import GLib
    ok, value = _call(bus, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                      GLib.Variant("(s)", (script,)), "(bs)")
    if not ok:
        raise Failure(f"the shell could not evaluate {script!r}: {value}")
    return json.loads(value) if value else None


KWIN_LAYOUTS = "us,ru"


def kwin_binary(session):
    """KWin, copied into the session: the installed binary carries file
    capabilities, which this machine may refuse to a process; a copy runs
    without them."""
    binary = os.path.join(session.dir, "kwin_wayland")
    if not os.path.exists(binary):
        shutil.copy(shutil.which("kwin_wayland"), binary)
    return binary


def kwin_version(session):
    """(major, minor) of the installed KWin."""
    out = subprocess.run([kwin_binary(session), "--version"], capture_output=True, text=True,
                         timeout=30).stdout
    match = re.search(r"(\d+)\.(\d+)", out)
    return tuple(int(v) for v in match.groups()) if match else (0, 0)


def kwin_output_config(size, scale):
    """KWin 6's saved output settings: the virtual output's mode for size
    (logical pixels) at scale."""
    mode = {"width": round(size[0] * scale), "height": round(size[1] * scale),
            "refreshRate": 60000}
    return [{"name": "outputs",
             "data": [{"connectorName": "Virtual-0", "mode": mode, "scale": scale}]},
            {"name": "setups",
             "data": [{"lidClosed": False,
                       "outputs": [{"enabled": True, "outputIndex": 0,
                                    "position": {"x": 0, "y": 0}, "priority": 0}]}]}]


def start_kwin(session, socket, size, scale, env):
    """KWin's virtual back end with XWayland, on the session bus, output of
    size (logical pixels) at scale, keyboard layouts KWIN_LAYOUTS; env as for
    GNOME Shell. Screenshots are allowed to any caller. (its process, its X
    display)."""
    binary = kwin_binary(session)
    told = os.path.join(session.dir, "kwin-display")
    tell = os.path.join(session.dir, "kwin-tell.sh")
    with open(tell, "w") as out:
        out.write(f"#!/bin/sh\necho \"$DISPLAY\" > {told}.part && mv {told}.part {told}\n")
    os.chmod(tell, 0o755)
    config = os.path.join(session.home, ".config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "kxkbrc"), "w") as out:
        out.write(f"[Layout]\nLayoutList={KWIN_LAYOUTS}\nUse=true\n")
    # A client repeats a held key on its own clock, which a test may speed up.
    with open(os.path.join(config, "kcminputrc"), "w") as out:
        out.write("[Keyboard]\nKeyRepeat=nothing\n")
    kwin_env = session.env(KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1", **env)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        kwin_env.pop(name, None)
    if kwin_version(session) >= (6, 0):
        # KWin 6.3 crashes at start given KDE_SESSION_VERSION beside
        # KDE_FULL_SESSION; its session's programs still get both.
        kwin_env.pop("KDE_SESSION_VERSION", None)
        # Its virtual output takes no scale from the command line, but the
        # one Plasma's display settings save for it.
        with open(os.path.join(config, "kwinoutputconfig.json"), "w") as out:
            json.dump(kwin_output_config(size, scale), out)
    make_x11_socket_folder()
    proc = session.spawn([binary, "--virtual", "--width", str(size[0]), "--height", str(size[1]),
                          "--scale", f"{scale:g}", "--socket", socket, "--xwayland", tell],
                         "kwin", env=kwin_env)
    return proc, wait_while_running(proc, "kwin_wayland", lambda: told_display(told),
                                    "KWin and its XWayland", timeout=60)


SWAY_USER = 65534


def start_sway(session, size, scale, env):
    """sway's headless back end with XWayland, output of size (logical
    pixels) at scale; env as for GNOME Shell. sway refuses to run as root:
    from root it runs as an ordinary user, in folders of its own, and lets
    root's clients into its XWayland. (its process, its X display, its
    Wayland socket's full path, its IPC socket)."""
    own = os.path.join(session.dir, "sway")
    run, home = os.path.join(own, "run"), os.path.join(own, "home")
    for path in (own, run, home):
        os.mkdir(path, 0o700)
    told = os.path.join(own, "display")
    width, height = (int(v * scale) for v in size)
    config = os.path.join(own, "config")
    with open(config, "w") as out:
        out.write(f"output HEADLESS-1 resolution {width}x{height} scale {scale:g}\n"
                  "xwayland enable\n"
                  # A Wayland client repeats a held key itself, on its own
                  # clock: sped up (libfaketime), a key held for a few
                  # milliseconds would repeat.
                  "input type:keyboard repeat_rate 0\n"
                  f"exec sh -c 'xhost +si:localuser:root; echo \"$DISPLAY\" > {told}.part"
                  f" && mv {told}.part {told}'\n")
    argv = ["sway", "-c", config]
    if os.geteuid() == 0:
        os.chmod(session.dir, 0o711)
        for path in (own, run, home):
            os.chown(path, SWAY_USER, SWAY_USER)
        # Made by sway's user, the X sockets' folder would shut root's X
        # servers out.
        make_x11_socket_folder()
        argv = ["setpriv", f"--reuid={SWAY_USER}", f"--regid={SWAY_USER}", "--clear-groups",
                *argv]
    sway_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": run,
                "HOME": home, "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                "WLR_RENDERER": "pixman", **env}
    proc = session.spawn(argv, "sway", env=sway_env)
    display = wait_while_running(proc, "sway", lambda: told_display(told),
                                 "sway and its XWayland", timeout=60)
    ipc = glob.glob(os.path.join(run, "sway-ipc.*.sock"))[0]
    # A client of another user reaches the socket by its full path.
    return proc, display, os.path.join(run, "wayland-1"), ipc


@dataclass
class DesktopWindow:
    """One of the program's windows as the desktop manages it. Places are in
    the compositor's own units, the same as its work area's."""
    title: str
    app: str            # the desktop's name for the window's application
    frame: str          # "desktop": the compositor draws it; "client": the program does
    rect: tuple         # (x, y, width, height) of the frame
    focused: bool
    transient_for: str  # the title of the window it stands over, or None
    maximizable: bool


# A compositor's bound for what it does on its own (managing a window,
# giving it the focus): taken on a machine loaded by tests running beside.
COMPOSITOR_WAIT = 30.0


class _Desktop:
    """A desktop (GNOME, KWin, sway) as the program meets it when installed:
    the session's install folder is installed into a prefix that the desktop
    reads (its share first in XDG_DATA_DIRS, its bin on PATH), and the
    program gets the desktop's session variables and no platform, so that
    it chooses one itself as when started from the desktop's menu. The
    output's scale is the session's output_scale.

    Besides the backend interface (X11Backend), each offers what only the
    compositor knows: windows(pid), the program's windows as DesktopWindow
    records, and work_area(), (x, y, width, height) that windows are placed
    within; launcher, the installed command; prefix. The program's windows
    are found and read through AT-SPI, as on weston. Keys go through
    XWayland (xdotool) to an X client.
    """

    has_keyboard = True
    knows_places = False
    # Whether the compositor chooses where a window stands, whatever the
    # program asks: so for every native Wayland client.
    places_windows = True
    SESSION = {}  # XDG_CURRENT_DESKTOP and the other variables of the desktop's session

    def __init__(self, session):
        self.session = session
        self.scale = session.output_scale or 1
        self.prefix = None
        self.launcher = None
        self.display = None
        self.wayland = None

    def _install(self):
        if not self.session.install:
            raise Failure(f"the {self.name} desktop needs a build folder to install (install=)")
        self.prefix = install_program(self.session, self.session.install)
        self.launcher = os.path.join(self.prefix, "bin", "vergas")

    def _desktop_env(self):
        return {**self.SESSION, "XDG_SESSION_TYPE": "wayland", **prefix_env(self.prefix)}

    def env(self):
        env = prefix_env(self.prefix) if self.prefix else {}
        if self.display:
            env["DISPLAY"] = self.display
        if self.wayland:
            env["WAYLAND_DISPLAY"] = self.wayland
        return env

    def program_env(self):
        return {**self.SESSION, "XDG_SESSION_TYPE": "wayland"}

    def inspect_env(self):
        """What the program needs for windows() to read all of it."""
        return {}

    def units(self):
        """The compositor's pixels (windows(), work_area()) to a logical pixel."""
        return 1

    def keys_reach_screen_reader(self):
        """Whether the screen reader hears the keys type_text() and key() send."""
        return True

    def _tool(self, argv, what, env=None):
        result = subprocess.run(argv, env=env or self.session.env(), capture_output=True,
                                text=True, timeout=30)
        if result.returncode != 0:
            raise Failure(f"{what} failed: {(result.stderr or result.stdout).strip()}")
        return result.stdout

    window = WaylandBackend.window
    geometry = WaylandBackend.geometry

    def managed(self, pid, title):
        """The one window of that title as the compositor manages it, once
        settled (see settled()); waits up to COMPOSITOR_WAIT."""
        return wait_until(lambda: self._managed(pid, title),
                          f"{self.name} to manage the window {title!r}", timeout=COMPOSITOR_WAIT)

    def _managed(self, pid, title):
        shown = [w for w in self.windows(pid) if w.title == title]
        return shown[0] if len(shown) == 1 and self.settled(pid, shown[0]) else None

    def settled(self, pid, window):
        """Whether the compositor's record of the window is final: where the
        frame is negotiated with the program (xdg-decoration), the
        compositor's record lags its answer until the program has taken it
        up. The answer is read from the program's own log of the protocol
        (inspect_env); without one the frame is known when the window maps."""
        granted = self._granted_frames(pid).get(window.title)
        return granted is None or granted == window.frame

    def _granted_frames(self, pid):
        """{title: "desktop" or "client"}: the frame the compositor last told
        each of the program's toplevels to wear (WAYLAND_DEBUG's log)."""
        titles, decorations, granted = {}, {}, {}
        for line in self._program_log(pid):
            match = re.search(r" -> (xdg_toplevel@\d+)\.set_title\((.*)\)$", line)
            if match:
                titles[match.group(1)] = json.loads(match.group(2))
                continue
            match = re.search(r"get_toplevel_decoration\(new id "
                              r"(zxdg_toplevel_decoration_v1@\d+), (xdg_toplevel@\d+)\)", line)
            if match:
                decorations[match.group(1)] = match.group(2)
                continue
            match = re.search(r"\] (zxdg_toplevel_decoration_v1@\d+)\.configure\((\d)\)", line)
            if match and match.group(1) in decorations:
                title = titles.get(decorations[match.group(1)])
                granted[title] = "desktop" if match.group(2) == "2" else "client"
        return granted

    def _program_log(self, pid):
        """The lines of the program's output, of the run with that pid."""
        for app in self.session._apps:
            if app.pid == pid:
                yield from wayland_log(app.proc.log_path)

    def focus(self, handle):
        """Waits until the compositor has given the window the keyboard and
        the program has taken it: the compositor focuses a new or uncovered
        window by itself, but a moment later (seconds on a loaded machine),
        and keys sent before then go elsewhere or nowhere."""
        if not self.has_keyboard:
            return  # text goes in through AT-SPI, which needs no focus
        import driver
        title = handle.name
        pid = handle.getApplication().get_process_id()

        def focused():
            window = self._managed(pid, title)
            return window is not None and window.focused and driver.is_active(handle)
        wait_until(focused, f"{self.name} to give the window {title!r} the keyboard",
                   timeout=COMPOSITOR_WAIT)

    def resize(self, handle, width, height):
        raise Unsupported(f"only {self.name} resizes the windows")

    def close_window(self, handle):
        """Asks the compositor to close the window, as its close button does:
        once it manages the window, or the request would find none."""
        pid = handle.getApplication().get_process_id()
        self.managed(pid, handle.name)
        self._close(pid, handle.name)

    def size_hints(self, handle):
        raise Unsupported(f"{self.name}'s windows are read from the compositor, not X hints")

    def click(self, x, y):
        raise Unsupported(f"{self.name} places the windows: a point on them is not known here")

    def pixels(self, box):
        raise Unsupported(f"{self.name} places the windows: AT-SPI's boxes are not screen pixels")

    def _xdotool(self, *args):
        return self._tool(["xdotool", *args], "xdotool " + " ".join(args),
                          env=self.session.env(LANG="C.UTF-8"))

    def type_text(self, text, delay_ms=12):
        self._xdotool("type", "--delay", str(delay_ms), "--", text)

    def key(self, *keys):
        self._xdotool("key", "--delay", "30", *keys)


class GnomeBackend(_Desktop):
    """GNOME Shell (start_gnome_shell), read through its JavaScript: mutter's
    windows, the window tracker, the work area; pictures through its
    Screenshot interface. GNOME 43 offers whole scales only. The program is
    an X client here (its own choice), so its keys go through XWayland."""

    name = "gnome"
    places_windows = False
    SESSION = {"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome",
               "DESKTOP_SESSION": "gnome"}
    SOCKET = "wayland-gnome"

    def __init__(self, session):
        super().__init__(session)
        self.features = gnome_features()
        if self.scale != int(self.scale) and "scale-monitor-framebuffer" not in self.features:
            raise Failure("this GNOME (43) offers whole scales only")
        self.xauthority = None
        self._bus = None

    def start(self):
        self._install()
        self.wayland = self.SOCKET
        _, self.display, self.xauthority = start_gnome_shell(
            self.session, self.SOCKET, self.session.screen_size, self.scale, self._desktop_env(),
            self.session.xwayland)
        self._bus = _bus(self.session.session_bus)
        if self.display:
            # What GNOME's settings daemon tells X clients of the scale: the
            # resolution of their fonts (Xft.dpi), from which Qt takes its own.
            # Where XWayland is scaled natively, X clients draw at the whole
            # scale above and mutter shrinks them.
            dpi = 96 * (math.ceil(self.scale) if "xwayland-native-scaling" in self.features
                        else self.scale)
            subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {int(dpi)}\n",
                           text=True, env=self.session.env(), check=True, timeout=30)
        # The shell starts in its overview, where no window gets the focus.
        self.eval("Main.overview.hide()")
        wait_until(lambda: self.eval("!Main.overview.visible && !Main.overview.animationInProgress"),
                   "GNOME Shell to leave its overview", timeout=COMPOSITOR_WAIT)

    def units(self):
        """mutter lays out in logical pixels where it scales the monitor's
        framebuffer (scale-monitor-framebuffer, on by default from mutter
        48), in the monitor's own before."""
        return 1 if "scale-monitor-framebuffer" in self.features else self.scale

    def keys_reach_screen_reader(self):
        """mutter 48 hands the screen reader the keys it sees itself
        (org.freedesktop.a11y.Manager), and xdotool's keys go to the X
        client through XWayland past it; mutter 43 left Orca to read them
        from the X server."""
        return not _has_owner(self._bus, "org.freedesktop.a11y.Manager")

    def env(self):
        env = super().env()
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        return env

    def eval(self, script):
        return gnome_eval(self._bus, script)

    def windows(self, pid):
        found = json.loads(self.eval(
            "JSON.stringify(global.get_window_actors().map(a => a.meta_window)"
            f".filter(w => w.get_pid() == {int(pid)}).map(w => {{"
            " let r = w.get_frame_rect();"
            " let app = Shell.WindowTracker.get_default().get_window_app(w);"
            " let parent = w.get_transient_for();"
            " return [w.get_title(), app ? app.get_id() : null,"
            # mutter 48 has no is_client_decorated(): it decorates X clients only.
            "  w.decorated && !(w.is_client_decorated && w.is_client_decorated()),"
            "  [r.x, r.y, r.width, r.height],"
            "  w.has_focus(), parent ? parent.get_title() : null, w.can_maximize()]; }))"))
        return [DesktopWindow(title, app, "desktop" if own else "client", tuple(rect), focused,
                              parent, maximizable)
                for title, app, own, rect, focused, parent, maximizable in found]

    def _close(self, pid, title):
        self.eval("global.get_window_actors().map(a => a.meta_window)"
                  f".filter(w => w.get_pid() == {int(pid)} && w.get_title() == {json.dumps(title)})"
                  ".forEach(w => w.delete(global.get_current_time()))")

    def app_info(self, app_id):
        """(name, icon) of a desktop entry as the shell shows it."""
        return tuple(json.loads(self.eval(
            f"let a = Shell.AppSystem.get_default().lookup_app({json.dumps(app_id)});"
            " JSON.stringify(a ? [a.get_name(), a.get_icon().to_string()] : [null, null])")))

    def work_area(self):
        return tuple(self.eval("let a = Main.layoutManager.getWorkAreaForMonitor(0);"
                               " [a.x, a.y, a.width, a.height]"))

    def screenshot(self, path):
        from gi.repository import GLib
        # The shell's own notices (no screen lock without GDM) would cover the top.
        self.eval("Main.messageTray.getSources().forEach(s => s.destroy())")
        _call(self._bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
              "org.gnome.Shell.Screenshot", "Screenshot",
              GLib.Variant("(bbs)", (False, False, os.path.abspath(path))), "(bs)",
              timeout_ms=30000)


class KWinBackend(_Desktop):
    """KWin (start_kwin), read through its scripting interface: a script
    prints what it finds into KWin's log. Pictures through its ScreenShot2
    interface. Keys through its fake-input protocol (kwin-keys, built beside
    the tests, granted as _grant_fake_input says), as KWin 5.27 offers no
    virtual keyboard; the layout through its keyboard-layout interface.
    KWin 5 and 6 differ in what start() and script() say."""

    name = "kwin"
    KEYS = os.path.join("tests", "kwin-keys")  # in the build folder
    SESSION = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true",
               "XDG_SESSION_DESKTOP": "KDE", "DESKTOP_SESSION": "plasmawayland"}
    SOCKET = "wayland-kwin"
    # The windows a script sees: KWin 6 has windowList() for 5's clientList().
    WINDOWS = "(workspace.windowList ? workspace.windowList() : workspace.clientList())"

    def __init__(self, session):
        super().__init__(session)
        self.kwin = None
        self._bus = None
        self._keys = None
        self.version = None

    def start(self):
        self._install()
        tool = os.path.join(self.session.install, self.KEYS)
        if not os.access(tool, os.X_OK):
            raise Failure(f"{tool} is missing: build the tests (libwayland-dev, "
                          "plasma-wayland-protocols, libxkbcommon-dev)")
        self.version = kwin_version(self.session)
        # Plasma's session names its major version.
        self.SESSION = {**self.SESSION, "KDE_SESSION_VERSION": str(self.version[0])}
        env = self._desktop_env()
        self._grant_fake_input(env, tool)
        self.kwin, self.display = start_kwin(self.session, self.SOCKET, self.session.screen_size,
                                             self.scale, env)
        self.wayland = self.SOCKET
        self._bus = _bus(self.session.session_bus)
        self._start_keys(tool)

    def _grant_fake_input(self, env, tool):
        """Lets the tool send keys, in KWin's env: KWin 5 grants fake input
        only to a program whose desktop entry asks for it; KWin 6 asks the
        user through a portal, which a test session lacks, unless told to
        check no permissions."""
        if self.version >= (6, 0):
            env["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1"
        else:
            env["XDG_DATA_DIRS"] = self._trust(tool) + ":" + env["XDG_DATA_DIRS"]

    def _trust(self, tool):
        """A folder of data whose desktop entry asks for fake input for the
        tool: KWin grants it only to a program whose entry's Exec names the
        program's own file."""
        folder = os.path.join(self.session.dir, "kwin-trust")
        os.makedirs(os.path.join(folder, "applications"))
        with open(os.path.join(folder, "applications", "kwin-keys.desktop"), "w") as out:
            out.write(f"[Desktop Entry]\nType=Application\nName=kwin-keys\nExec={tool}\n"
                      "NoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n")
        return folder

    def _start_keys(self, tool):
        """One fake keyboard for the whole session, as a real one stays."""
        self._keys = self.session.spawn([tool, KWIN_LAYOUTS], "kwin-keys",
                                        env=self.session.env(WAYLAND_DISPLAY=self.SOCKET),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self._answer("ready")

    def _answer(self, expected):
        ready, _, _ = select.select([self._keys.stdout], [], [], 10)
        line = self._keys.stdout.readline().decode().strip() if ready else ""
        if line != expected:
            raise Failure(f"kwin-keys said {line!r}, not {expected!r}:\n"
                          + log_tail(self._keys.log_path))

    def _chord(self, names, goes_on=False):
        self._keys.stdin.write(("+" * goes_on + " ".join(names) + "\n").encode())
        self._keys.stdin.flush()
        self._answer("ok")

    def inspect_env(self):
        # The frame KWin grants a native window, as the program hears it.
        return {"WAYLAND_DEBUG": "client"}

    def script(self, body):
        """Runs a KWin script; returns the JSON value it gives report()."""
        from gi.repository import GLib
        marker = "vergas-" + uuid.uuid4().hex
        path = os.path.join(self.session.dir, marker + ".js")
        with open(path, "w") as out:
            out.write(f"function report(value) {{ print({json.dumps(marker)} + ' '"
                      f" + JSON.stringify(value)); }}\n{body}\n")
        number = _call(self._bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                       "loadScript", GLib.Variant("(ss)", (path, marker)), "(i)")[0]
        # KWin 6 puts a loaded script at /Scripting/ScriptN, KWin 5 at /N.
        script = f"/Scripting/Script{number}" if self.version >= (6, 0) else f"/{number}"
        try:
            _call(self._bus, "org.kde.KWin", script, "org.kde.kwin.Script", "run")

            def reported():
                with open(self.kwin.log_path, errors="replace") as log:
                    for line in log:
                        if marker + " " in line and "function report" not in line:
                            return [line.split(marker + " ", 1)[1].strip()]
                return None
            return json.loads(wait_until(reported, "KWin's script to report")[0])
        finally:
            _call(self._bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                  "unloadScript", GLib.Variant("(s)", (marker,)), "(b)")
            os.unlink(path)

    def windows(self, pid):
        found = self.script(
            f"report({self.WINDOWS}" ".filter(c => c.pid == %d).map(c => {"
            " var g = c.frameGeometry;"
            " return [c.caption, c.desktopFileName, !c.noBorder, [g.x, g.y, g.width, g.height],"
            "  c.active, c.transientFor ? c.transientFor.caption : null, c.maximizable]; }));"
            % int(pid))
        return [DesktopWindow(title, app, "desktop" if own else "client", tuple(rect), focused,
                              parent, maximizable)
                for title, app, own, rect, focused, parent, maximizable in found]

    def _close(self, pid, title):
        self.script(f"{self.WINDOWS}" ".filter(c => c.pid == %d && c.caption == %s)"
                    ".forEach(c => c.closeWindow()); report(true);" % (int(pid), json.dumps(title)))

    def work_area(self):
        return tuple(self.script(
            "var a = workspace.clientArea(KWin.PlacementArea, workspace.activeScreen,"
            " workspace.currentDesktop); report([a.x, a.y, a.width, a.height]);"))

    # xdotool's names that are not keysyms.
    MODIFIERS = {"ctrl": "Control_L", "alt": "Alt_L", "shift": "Shift_L", "super": "Super_L"}
    CHARACTERS = {"\n": "Return", "\t": "Tab"}

    def type_text(self, text, delay_ms=12):
        # Only the first key of a text waits for the window to have the
        # keyboard back; a lesson's text at that pace would outlast the lesson.
        for number, character in enumerate(text):
            self._chord([self.CHARACTERS.get(character, f"U{ord(character):04X}")], goes_on=number > 0)
            time.sleep(delay_ms / 1000)

    def key(self, *keys):
        for key in keys:
            self._chord([self.MODIFIERS.get(name.lower(), name) for name in key.split("+")])
            time.sleep(0.03)

    def set_layout(self, layout):
        """Makes one of KWIN_LAYOUTS ("us", "ru") the active one."""
        from gi.repository import GLib
        index = KWIN_LAYOUTS.split(",").index(layout)
        if not _call(self._bus, "org.kde.keyboard", "/Layouts", "org.kde.KeyboardLayouts",
                     "setLayout", GLib.Variant("(u)", (index,)), "(b)")[0]:
            raise Failure(f"KWin refused the keyboard layout {layout}")

    def screenshot(self, path):
        from gi.repository import Gio, GLib
        if "ScreenShot2" not in _call(self._bus, "org.kde.KWin", "/org/kde/KWin",
                                      "org.freedesktop.DBus.Introspectable", "Introspect",
                                      reply="(s)")[0]:
            # KWin 6 offers it only where it composites with OpenGL.
            raise Unsupported("KWin offers no ScreenShot2 interface here (no GPU)")
        read_end, write_end = os.pipe()
        fds = Gio.UnixFDList.new_from_array([write_end])  # the list owns the end
        try:
            reply, _ = self._bus.call_with_unix_fd_list_sync(
                "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                "CaptureWorkspace",
                GLib.Variant("(a{sv}h)", ({"native-resolution": GLib.Variant("b", True)}, 0)),
                GLib.VariantType.new("(a{sv})"), Gio.DBusCallFlags.NONE, 30000, fds, None)
        finally:
            # KWin holds its own copy; with ours closed its close ends the picture.
            fds.steal_fds()
            os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            data = pipe.read()
        meta = reply.unpack()[0]
        width, height, stride = meta["width"], meta["height"], meta["stride"]
        raw = path + ".bgra"
        with open(raw, "wb") as out:
            for row in range(height):
                out.write(data[row * stride:row * stride + width * 4])
        # QImage's 32-bit formats lie in memory as blue, green, red, alpha.
        subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", f"bgra:{raw}",
                        "-alpha", "off", path], check=True, timeout=60)
        os.unlink(raw)


class SwayBackend(_Desktop):
    """sway (start_sway): windows from its IPC tree, keys through wtype (the
    virtual keyboard), pictures through grim."""

    name = "sway"
    SESSION = {"XDG_CURRENT_DESKTOP": "sway", "XDG_SESSION_DESKTOP": "sway",
               "DESKTOP_SESSION": "sway"}

    def __init__(self, session):
        super().__init__(session)
        self.ipc = None

    def start(self):
        self._install()
        _, self.display, self.wayland, self.ipc = start_sway(
            self.session, self.session.screen_size, self.scale, prefix_env(self.prefix))
        # A seat whose every keyboard comes and goes with a run of wtype
        # loses its keyboard between runs, and the program its focus: one
        # virtual keyboard stays, as a real one would.
        self.session.spawn(["wtype", "-s", "4000000"], "sway-keyboard")

    def inspect_env(self):
        # sway does not tell which window a native one stands over; the
        # program's own requests do.
        return {"WAYLAND_DEBUG": "client"}

    def _swaymsg(self, kind):
        return json.loads(self._tool(["swaymsg", "-s", self.ipc, "-t", kind, "-r"],
                                     "swaymsg " + kind))

    @staticmethod
    def _walk(node, floating=False):
        yield node, floating
        for child in node.get("nodes", []):
            yield from SwayBackend._walk(child, floating)
        for child in node.get("floating_nodes", []):
            yield from SwayBackend._walk(child, True)

    def _parents(self, pid):
        """{title: its parent's title} from the program's xdg_toplevel
        requests, as WAYLAND_DEBUG logs them into its output."""
        titles, parents = {}, {}
        for line in self._program_log(pid):
            match = re.search(r" -> (xdg_toplevel@\d+)\.set_(title|parent)\((.*)\)$", line)
            if not match:
                continue
            toplevel, request, argument = match.groups()
            if request == "title":
                titles[toplevel] = json.loads(argument)
            else:
                parents[toplevel] = argument
        return {titles.get(child): titles.get(parent) for child, parent in parents.items()}

    def windows(self, pid):
        nodes = [(n, floating) for n, floating in self._walk(self._swaymsg("get_tree"))
                 if n.get("pid") == pid]
        by_window = {n.get("window"): n.get("name") for n, _ in nodes if n.get("window")}
        parents = self._parents(pid)
        found = []
        for node, floating in nodes:
            properties = node.get("window_properties") or {}
            rect = node["rect"]
            # rect is the content; the title bar sway draws lies above it.
            top = (node.get("deco_rect") or {}).get("height", 0) \
                if node.get("border") == "normal" else 0
            found.append(DesktopWindow(
                node.get("name"), node.get("app_id") or properties.get("class"),
                "client" if node.get("border") in ("csd", "none") else "desktop",
                (rect["x"], rect["y"] - top, rect["width"], rect["height"] + top),
                node.get("focused"),
                by_window.get(properties.get("transient_for"), parents.get(node.get("name"))),
                # sway maximises nothing: a window it tiles fills its tile,
                # one it floats keeps the size it asks for.
                not floating))
        return found

    def _close(self, pid, title):
        for node, _ in self._walk(self._swaymsg("get_tree")):
            if node.get("pid") == pid and node.get("name") == title:
                self._tool(["swaymsg", "-s", self.ipc, f"[con_id={node['id']}] kill"],
                           "swaymsg kill")

    def work_area(self):
        rect = next(w["rect"] for w in self._swaymsg("get_workspaces") if w.get("focused"))
        return (rect["x"], rect["y"], rect["width"], rect["height"])

    def type_text(self, text, delay_ms=12):
        # Each run of wtype brings a keymap of its own; the program must have
        # read it before the first key comes, or that key may be lost.
        self._tool(["wtype", "-s", "30", "-d", str(delay_ms), "--", text], "wtype")

    def key(self, *keys):
        for key in keys:
            *modifiers, name = key.split("+")
            argv = ["wtype", "-s", "30"]
            for modifier in modifiers:
                argv += ["-M", modifier]
            argv += ["-k", name]
            for modifier in modifiers:
                argv += ["-m", modifier]
            self._tool(argv, "wtype " + key)

    def screenshot(self, path):
        self._tool(["grim", os.path.abspath(path)], "grim")


DESKTOP_BACKENDS = (GnomeBackend, KWinBackend, SwayBackend)


BACKENDS = {backend.name: backend
            for backend in (X11Backend, WaylandBackend, NoDisplay, *DESKTOP_BACKENDS)}


# --- sound servers -------------------------------------------------------------

class PulseAudio:
    """A private PulseAudio whose only sink is a null sink playing at real
    time; ALSA's "default" reaches it through the pulse plugin, which finds it
    in the session's XDG_RUNTIME_DIR.

    The interface every sound server offers: start(), env() for the program,
    pid (for a test that stalls the server) and stalls(), (name, PID) of
    each process whose stop stalls the sound, the one that stalls every
    stream first."""

    name = "pulse"

    def __init__(self, session):
        self.session = session
        self.pid = None

    def stalls(self):
        return [("pulseaudio", self.pid)]

    def start(self):
        proc = self.session.spawn(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
             "--load=module-null-sink sink_name=null",
             "--load=module-native-protocol-unix auth-anonymous=1"], "pulseaudio")
        self.pid = proc.pid
        wait_until(lambda: proc.poll() is None and self._pactl("info") is not None,
                   "the sound server (see " + proc.log_path + ")", timeout=15)
        # An idle null sink runs at about two seconds of latency, which every
        # sound would wait out; a low-latency stream keeps it short.
        with open("/dev/zero", "rb") as zero:
            self.session.spawn(["pacat", "--latency-msec=20"], "pacat", stdin=zero)
        wait_until(self._low_latency, "the null sink's latency to fall under 100 ms",
                   timeout=15)

    def env(self):
        return {}

    def _pactl(self, *args):
        result = subprocess.run(["pactl", *args], env=self.session.env(LC_ALL="C"),
                                capture_output=True, text=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def _low_latency(self):
        out = self._pactl("list", "sinks") or ""
        latencies = [float(m) for m in re.findall(r"^\s*Latency: (\d+)", out, re.M)]
        return latencies and max(latencies) < 100000


class PipeWire:
    """A private PipeWire with WirePlumber (which needs the session bus) and
    pipewire-pulse, whose only sink is a null sink playing at real time.
    ALSA's "default" reaches it through the pulse plugin and pipewire-pulse,
    as on a PipeWire desktop without pipewire-alsa (which would remove
    PulseAudio). pid is PipeWire's own, whose stop stalls every stream."""

    name = "pipewire"

    def __init__(self, session):
        self.session = session
        self.pid = None
        self.pulse = None

    def stalls(self):
        return [("pipewire", self.pid), ("pipewire-pulse", self.pulse.pid)]

    def start(self):
        config = os.path.join(self.session.dir, "config")
        os.makedirs(os.path.join(config, "pipewire", "pipewire.conf.d"))
        shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                 "pipewire-null-sink.conf"),
                    os.path.join(config, "pipewire", "pipewire.conf.d", "10-null-sink.conf"))
        env = self.session.env(XDG_CONFIG_HOME=config)
        for display in ("DISPLAY", "WAYLAND_DISPLAY"):  # no bell module, no portal
            env.pop(display, None)
        if not self.session.session_bus:
            # WirePlumber ends at once without a session bus: one of the
            # servers' own, then.
            env["DBUS_SESSION_BUS_ADDRESS"] = start_bus(self.session, "dbus-sound")[0]
        proc = self.session.spawn(["pipewire"], "pipewire", env=env)
        self.pid = proc.pid
        # Its clients leave at once if it does not answer yet.
        wait_until(lambda: proc.poll() is None and self._answers(env),
                   "PipeWire (see " + proc.log_path + ")", timeout=15)
        manager = self.session.spawn(["wireplumber"], "wireplumber", env=env)
        pulse = [self.session.spawn(["pipewire-pulse"], "pipewire-pulse", env=env)]

        # The session manager makes the null sink the default once it has
        # linked the graph; before that a stream has nowhere to go.
        # pipewire-pulse was seen to end during start-up on a busy machine
        # (twice in about a hundred starts): it is started again, and what it
        # said goes to this process's standard error.
        def ready():
            if pulse[-1].poll() is not None and len(pulse) < 3:
                print(f"pipewire-pulse ended (status {pulse[-1].returncode}) during "
                      f"start-up; starting it again. It said:\n{log_tail(pulse[-1].log_path)}",
                      file=sys.stderr, flush=True)
                pulse.append(self.session.spawn(["pipewire-pulse"], f"pipewire-pulse-{len(pulse)}",
                                                env=env))
            return self._pactl("get-default-sink") == "null"
        try:
            wait_until(ready, "PipeWire's null sink as the default", timeout=30)
            self.pulse = pulse[-1]
        except Failure as error:
            raise Failure(f"{error}; WirePlumber said:\n{log_tail(manager.log_path)}\n"
                          f"pipewire-pulse said:\n{log_tail(pulse[-1].log_path)}") from None

    def env(self):
        return {}

    @staticmethod
    def _answers(env):
        return subprocess.run(["pw-cli", "info", "0"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=10).returncode == 0

    def _pactl(self, *args):
        result = subprocess.run(["pactl", *args], env=self.session.env(),
                                capture_output=True, text=True, timeout=10)
        return result.stdout.strip() if result.returncode == 0 else None


def _stall_list(sound):
    return " ".join(f"{name}:{pid}" for name, pid in sound.stalls()) if sound else ""


SOUND_SERVERS = {server.name: server for server in (PulseAudio, PipeWire)}


# --- the session -----------------------------------------------------------------

# The locale settings of the caller, which a session in a locale of its own
# drops so that the one it names is the one in force.
_LOCALE_ENV = ("LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LC_NUMERIC",
               "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_PAPER", "LC_NAME", "LC_ADDRESS",
               "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION")


def installed_locale(name):
    """Whether the C library has the locale (say ru_RU.UTF-8) generated:
    without it a program silently runs in the C locale."""
    import locale
    saved = locale.setlocale(locale.LC_CTYPE)
    try:
        locale.setlocale(locale.LC_CTYPE, name)
        return True
    except locale.Error:
        return False
    finally:
        locale.setlocale(locale.LC_CTYPE, saved)


class Session:
    """A display, the buses and a sound server, private to this process:
    the options are the module's (see its docstring)."""

    def __init__(self, platform="x11", sound="pulse", screen="1280x1024x24", real_keys=False,
                 locale=None, scale=None, window_manager=False, output_scale=None, bus="a11y",
                 keyboard="us,ru", home=None, install=None, xwayland=True):
        if screen.count("x") == 1:
            screen += "x24"
        self.screen = screen  # WIDTHxHEIGHTxDEPTH
        self.screen_size = tuple(int(v) for v in screen.split("x")[:2])
        self.real_keys = real_keys
        self.window_manager = window_manager
        self.output_scale = output_scale
        self.keyboard = keyboard
        self.install = install  # a build folder that a desktop installs for itself
        self.xwayland = xwayland  # False: a desktop's Wayland-only session (GNOME's)
        if locale and not installed_locale(locale):
            raise Failure(f"the locale {locale} is not generated here (locale-gen)")
        self.locale = locale
        self.scale = scale
        # The screen as the program measures it, in device-independent pixels.
        self.screen_area = tuple(int(v // (scale or 1)) for v in self.screen_size)
        self.platform = platform or "none"
        self.bus = bus
        self.backend = BACKENDS[self.platform](self)
        self.sound = SOUND_SERVERS[sound](self) if sound not in (None, "none") else None
        self.dir = tempfile.mkdtemp(prefix="vergas-e2e.")
        self.runtime_dir = os.path.join(self.dir, "run")
        self.home = home or os.path.join(self.dir, "home")
        os.mkdir(self.runtime_dir, 0o700)
        if not home:
            os.mkdir(self.home, 0o700)
        self.session_bus = None
        self.a11y_bus = None
        self._bus_proc = None
        self._procs = []  # in start order; stopped in reverse
        self._apps = []
        self._orca = None
        dropped = _FOREIGN_ENV + (_LOCALE_ENV if locale else ())
        self._base_env = {k: v for k, v in os.environ.items() if k not in dropped}
        self._base_env.update(XDG_RUNTIME_DIR=self.runtime_dir, HOME=self.home)
        if locale:
            self._base_env["LANG"] = locale

    def missing_tools(self):
        """The executables that the pieces asked for need and that are not
        installed."""
        pieces = [self.platform]
        if self.real_keys or self.window_manager:
            pieces.append("x11")
        if self.window_manager:
            pieces.append("window_manager")
        if self.bus:
            pieces.append("bus")
        if self.bus == "a11y":
            pieces.append("a11y")
        if self.sound:
            pieces.append(self.sound.name)
        tools = [tool for piece in pieces for tool in TOOLS.get(piece, ())]
        return sorted({tool for tool in tools if not shutil.which(tool)})

    # Context manager: everything is stopped however the block ends.
    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def env(self, **extra):
        env = dict(self._base_env)
        env.update(self.backend.env())
        if self.session_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus
        env.update(extra)
        return env

    def spawn(self, argv, name, env=None, cwd=None, **kwargs):
        """Starts a process that the session stops when it closes."""
        log = open(os.path.join(self.dir, name + ".log"), "ab")
        kwargs.setdefault("stdout", log)
        kwargs.setdefault("stderr", log)
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        proc = subprocess.Popen(argv, env=env or self.env(), cwd=cwd or self.dir,
                                preexec_fn=_die_with_parent, **kwargs)
        log.close()
        proc.log_path = log.name
        self._procs.append(proc)
        return proc

    def stop(self, proc, grace=5.0):
        """Stops a process that spawn started, before the session closes."""
        stop_process(proc, grace)
        if proc in self._procs:
            self._procs.remove(proc)

    def start(self):
        # The bus first: a desktop's shell lives on it, as in a user's session.
        if self.bus:
            self.session_bus, self._bus_proc = start_bus(self, plain=self.bus == "plain")
        self.backend.start()
        if self.bus == "a11y":
            self._start_a11y()
        if self.sound:
            self.sound.start()

    def start_accessibility(self):
        """The accessibility bus and its registry, if not yet there; a plain
        session bus gives way to one that can start services."""
        if self.a11y_bus:
            return
        if self.bus != "a11y" and self._bus_proc:
            self.stop(self._bus_proc)
        self.bus = "a11y"
        self.session_bus, self._bus_proc = start_bus(self)
        self._start_a11y()

    def _start_a11y(self):
        self.a11y_bus = start_accessibility_bus(self, self.session_bus)
        # libatspi of this process reads these when it first connects.
        os.environ.update(self.backend.env())
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus
        os.environ["AT_SPI_BUS_ADDRESS"] = self.a11y_bus
        os.environ["XDG_RUNTIME_DIR"] = self.runtime_dir

    def start_orca(self):
        """Orca and its speech server, what it speaks captured (orca.Orca);
        stopped with the session. Only one Orca per user can run."""
        from orca import Orca
        self._orca = Orca(self)
        self._orca.start()
        return self._orca

    def command_env(self):
        """The environment of a command run in the session from outside
        (session.py run): the caller's, with what the session's pieces
        replace."""
        env = {k: v for k, v in os.environ.items() if k not in _SOUND_ENV}
        if self.platform != "none":
            for name in _DISPLAY_ENV:
                env.pop(name, None)
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime_dir, **self.backend.env())
        if self.session_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus
            env.pop("AT_SPI_BUS_ADDRESS", None)
        if self.sound:
            env["VERGAS_TEST_SOUND_SERVERS"] = _stall_list(self.sound)
        return env

    def program_env(self, faketime=None, extra_env=None):
        env = self.env(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.update(self.backend.program_env())
        if self.scale:
            env["QT_SCALE_FACTOR"] = str(self.scale)
        if self.sound:
            env.update(self.sound.env())
        if faketime:
            env.update(LD_PRELOAD=FAKETIME_LIB, FAKETIME=f"+0 x{int(faketime)}",
                       FAKETIME_DONT_FAKE_MONOTONIC="0", FAKETIME_DONT_RESET="1")
        env.update(extra_env or {})
        return env

    def launch(self, binary, cwd, faketime=None, extra_env=None):
        """Starts the program in cwd and waits for its main window.

        faketime: a libfaketime rate such as 60 to run the program's clocks
        that much faster, or None for real time.
        """
        if faketime:
            clean_faketime_leftovers()
        proc = self.spawn([os.path.abspath(binary)], f"app-{len(self._apps) + 1}",
                          env=self.program_env(faketime, extra_env), cwd=cwd)
        from driver import App  # the AT-SPI side is only loaded once the buses exist
        app = App(self, proc, faketime=bool(faketime))
        self._apps.append(app)
        try:
            app.attach()
        except BaseException:
            app.stop()
            raise
        return app

    def screenshot(self, path):
        self.backend.screenshot(path)

    def _measure(self, boxes, operations):
        """What convert prints for each box (x, y, width, height) of one
        screenshot, cropped out and put through operations."""
        shot = os.path.join(self.dir, "measure.png")
        self.screenshot(shot)
        try:
            results = []
            for box in boxes:
                x, y, width, height = self.backend.pixels(box)
                result = subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{x}+{y}",
                                         "+repage", *operations, "info:"],
                                        capture_output=True, text=True, timeout=30)
                if result.returncode != 0:
                    raise Failure("convert could not measure the screenshot: "
                                  + result.stderr.strip())
                results.append(result.stdout.strip())
            return results
        finally:
            os.unlink(shot)

    def mean_intensity(self, box):
        """The mean intensity, 0 (black) to 1 (white), of a box of the screen
        given as (x, y, width, height)."""
        return float(self._measure([box], ["-colorspace", "Gray", "-format", "%[fx:mean]"])[0])

    def mean_color(self, box):
        """The mean (red, green, blue), each 0 to 1, of a box of the screen."""
        out = self._measure([box], ["-format", "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]"])[0]
        return tuple(float(v) for v in out.split())

    def ink_boxes(self, *boxes):
        """For each box of the screen, the (width, height) of what is drawn
        darker than mid-grey inside it; (0, 0) for none. One screenshot
        serves them all, so they show the same moment."""
        # A white border first: trimming takes the corner's colour for the
        # background, and ink may touch a corner.
        out = self._measure(boxes, ["-colorspace", "Gray", "-threshold", "50%",
                                    "-bordercolor", "white", "-border", "1", "-format", "%@"])
        sizes = []
        for text in out:
            width, height = text.split("+", 1)[0].split("x")
            sizes.append((int(width), int(height)))
        return sizes

    def close(self):
        for app in reversed(self._apps):
            app.stop()
        if self._orca:
            self._orca.stop()
        for proc in reversed(self._procs):
            stop_process(proc)
        self._procs.clear()
        shutil.rmtree(self.dir, ignore_errors=True)


def log_tail(path, lines=30):
    try:
        with open(path, "rb") as log:
            text = log.read().decode(errors="replace")
    except OSError:
        return ""
    return "\n".join(text.splitlines()[-lines:])


# --- as a command ----------------------------------------------------------------

def run_command(argv, stdout=None, stderr=None, **options):
    """Runs argv in a session of those options (Session's) and returns its
    exit status; 77 when a piece's tools are missing. The command keeps this
    process's standard streams unless given others."""
    session = Session(**options)
    missing = session.missing_tools()
    if missing:
        session.close()
        print(f"session.py: not installed: {', '.join(missing)}", file=sys.stderr)
        return 77
    command = None
    try:
        try:
            session.start()
        except Failure as error:
            print(f"session.py: the session did not start: {error}", file=sys.stderr)
            return 1
        command = subprocess.Popen(argv, env=session.command_env(), stdout=stdout, stderr=stderr)
        return command.wait()
    finally:
        stop_process(command)
        session.close()


def main():
    import argparse
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    run = commands.add_parser("run", help="run a command in a session of its own")
    run.add_argument("--display", choices=list(BACKENDS), default="none")
    run.add_argument("--window-manager", action="store_true", help="openbox on the X display")
    run.add_argument("--sound", choices=[*SOUND_SERVERS, "none"], default="none")
    run.add_argument("--a11y", action="store_true",
                     help="a session bus and the accessibility bus")
    run.add_argument("--screen", default="1280x1024x24", help="the display's WxH[xDEPTH]")
    run.add_argument("argv", nargs=argparse.REMAINDER, metavar="-- CMD [ARG...]")
    args = parser.parse_args()
    argv = args.argv[1:] if args.argv[:1] == ["--"] else args.argv
    if not argv:
        parser.error("give the command to run")
    # A test driver's timeout sends SIGTERM: unwind, so that everything
    # started here is stopped in order.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(130))
    return run_command(argv, platform=args.display, sound=args.sound,
                       window_manager=args.window_manager, screen=args.screen,
                       bus="a11y" if args.a11y else None)


if __name__ == "__main__":
    sys.exit(main())
