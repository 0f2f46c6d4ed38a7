"""A private desktop for driving the built program from outside.

One Desktop per Python process: an X server (Xvfb), a session bus, the
accessibility bus and its registry, all started here and stopped here by PID.
libatspi binds to the first accessibility bus it meets, so the program is
started and closed several times inside the one desktop instead of starting a
second desktop.

The program is read only as a screen reader reads it (AT-SPI) and driven only
with real key and mouse events (xdotool).
"""

import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time

TITLE = "Vodiz azerided udidivi"

FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"

# Environment that must not leak from the caller into the private desktop.
_FOREIGN_ENV = ("AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY",
                "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
                "QT_QPA_PLATFORM", "QT_ACCESSIBILITY",
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "LD_PRELOAD",
                "FAKETIME", "FAKETIME_DONT_FAKE_MONOTONIC", "FAKETIME_DONT_RESET",
                "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP")

_PR_SET_PDEATHSIG = 1


class Failure(AssertionError):
    """A check on the program's behaviour did not hold."""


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


# --- the desktop -----------------------------------------------------------

class Desktop:
    """Xvfb, a session bus and the accessibility bus, private to this process."""

    def __init__(self, screen="1280x1024x24"):
        self.screen = screen
        self.screen_size = tuple(int(v) for v in screen.split("x")[:2])
        self.dir = tempfile.mkdtemp(prefix="vergas-e2e.")
        self.runtime_dir = os.path.join(self.dir, "run")
        os.mkdir(self.runtime_dir, 0o700)
        self.display = None
        self.session_bus = None
        self.a11y_bus = None
        self._procs = []  # in start order; stopped in reverse
        self._apps = []
        self._base_env = {k: v for k, v in os.environ.items() if k not in _FOREIGN_ENV}
        self._base_env["XDG_RUNTIME_DIR"] = self.runtime_dir
        # A sound server that the caller runs for us lives in the caller's
        # runtime dir: keep it reachable once ours replaces that dir.
        caller_pulse = os.path.join(os.environ.get("XDG_RUNTIME_DIR", "/nonexistent"),
                                    "pulse", "native")
        if "PULSE_SERVER" not in self._base_env and os.path.exists(caller_pulse):
            self._base_env["PULSE_SERVER"] = "unix:" + caller_pulse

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
        if self.display:
            env["DISPLAY"] = self.display
        if self.session_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus
        env.update(extra)
        return env

    def _spawn(self, argv, name, env=None, cwd=None, **kwargs):
        log = open(os.path.join(self.dir, name + ".log"), "wb")
        kwargs.setdefault("stdout", log)
        kwargs.setdefault("stderr", log)
        proc = subprocess.Popen(argv, env=env or self.env(), cwd=cwd or self.dir,
                                stdin=subprocess.DEVNULL, preexec_fn=_die_with_parent,
                                **kwargs)
        log.close()
        proc.log_path = log.name
        self._procs.append(proc)
        return proc

    def start(self):
        self._start_x()
        self._set_keyboard()
        self._start_session_bus()
        self._start_a11y_bus()
        # libatspi of this process reads these when it first connects.
        os.environ["DISPLAY"] = self.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus
        os.environ["AT_SPI_BUS_ADDRESS"] = self.a11y_bus
        os.environ["XDG_RUNTIME_DIR"] = self.runtime_dir

    def _start_x(self):
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                     "-nolisten", "tcp", "-noreset"], "xvfb", pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            number = pipe.readline().strip()
        if not number:
            raise Failure("Xvfb did not report a display; see " + self._procs[-1].log_path)
        self.display = ":" + number.decode()

    def _set_keyboard(self):
        # The keyboard of a Russian desktop. With the Cyrillic letters in the
        # keymap xdotool types them as they are; without, it rebinds a spare
        # key for each letter and the program may read the key before its
        # new meaning, dropping or mistaking letters.
        result = subprocess.run(["setxkbmap", "-display", self.display, "-layout", "us,ru"],
                                env=self.env(), capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise Failure("setxkbmap could not set the us,ru keyboard: " + result.stderr.strip())

    def _start_session_bus(self):
        proc = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           "dbus-session", stdout=subprocess.PIPE)
        line = proc.stdout.readline().decode().strip()
        proc.stdout.close()
        if not line:
            raise Failure("the session bus did not start; see " + proc.log_path)
        self.session_bus = line

    def _start_a11y_bus(self):
        from gi.repository import GLib
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    "at-spi-bus-launcher")
        session = _bus(self.session_bus)
        try:
            # Asking for the address before the launcher owns its name would
            # start a second launcher through bus activation.
            wait_until(lambda: _has_owner(session, "org.a11y.Bus"),
                       "the accessibility bus launcher")
            self.a11y_bus = _call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                  "GetAddress", None, "(s)")[0]
            _call(session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                  "Set", GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                                GLib.Variant("b", True))))
        finally:
            session.close_sync(None)
        self._spawn(["/usr/libexec/at-spi2-registryd"], "at-spi2-registryd",
                    env=self.env(AT_SPI_BUS_ADDRESS=self.a11y_bus))
        a11y = _bus(self.a11y_bus)
        try:
            wait_until(lambda: _has_owner(a11y, "org.a11y.atspi.Registry"),
                       "the accessibility registry")
        finally:
            a11y.close_sync(None)

    def launch(self, binary, cwd, faketime=None, extra_env=None):
        """Starts the program in cwd and waits for its main window.

        faketime: a libfaketime rate such as 60 to run the program's clocks
        that much faster, or None for real time.
        """
        env = self.env(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if faketime:
            clean_faketime_leftovers()
            env.update(LD_PRELOAD=FAKETIME_LIB, FAKETIME=f"+0 x{int(faketime)}",
                       FAKETIME_DONT_FAKE_MONOTONIC="0", FAKETIME_DONT_RESET="1")
        env.update(extra_env or {})
        proc = self._spawn([os.path.abspath(binary)], f"app-{len(self._apps) + 1}",
                           env=env, cwd=cwd)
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
        subprocess.run(["import", "-display", self.display, "-window", "root", path],
                       env=self.env(), check=False, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _measure(self, boxes, operations):
        """What convert prints for each box (x, y, width, height) of one
        screenshot, cropped out and put through operations."""
        shot = os.path.join(self.dir, "measure.png")
        self.screenshot(shot)
        try:
            results = []
            for x, y, width, height in boxes:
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
