"""What a flow is given and how it is registered.

A flow is a function of one argument, a Run, registered with @flow in a module
tests/e2e/flows_*.py. It starts the program with run.start(), drives and reads
it through the App that returns, and collects what did not hold in a Checks.
run_flow.py runs one flow in a session of its own; CMake makes each flow a
CTest entry per platform it supports, e2e_<platform>_<flow> (and a flow of
cases one per case, e2e_<platform>_<flow>_<case>; a flow of platform "none",
which has no display, e2e_<flow>).
"""

import os
import shutil
import tempfile

from session import Failure

PLATFORMS = ("x11", "wayland")
# The desktops as users run them, the program installed (session.py:
# _Desktop); a flow names them to run there.
DESKTOPS = ("gnome", "kwin", "sway")
# Every platform a flow may name: "none" starts no display at all.
ALL_PLATFORMS = (*PLATFORMS, *DESKTOPS, "none")
# The sound server each platform's desktops mostly have.
DESKTOP_SOUND = {"x11": "pulse", "wayland": "pipewire", "gnome": "pipewire",
                 "kwin": "pipewire", "sway": "pipewire", "none": "none"}
FLOWS = []


def flow(function=None, *, name=None, sounds=True, platforms=PLATFORMS, timeout=120, lock=None,
         real_keys=False, seat=False, desktop=None, cases=None):
    """Registers a flow.

    name is its name if not the function's (two functions of one name for
    different platforms check one thing in each platform's own way);
    sounds=False starts it in a working directory without the sound files;
    platforms names the display backends it can run on (a flow that needs
    what only one of them has, an X window manager's hints say, names that
    one; "none" for one that starts no display); timeout is CTest's limit in
    seconds; lock names something only one flow at a time may use (Orca, one
    per user), which CTest then keeps apart; real_keys asks for a display
    that takes real keys even on Wayland (weston inside Xvfb rather than
    headless), for a flow that types keys that text put in directly would
    bypass (Tab) or that tries the keyboard layouts; seat=True runs it a
    second time from a user's seat (an ordinary user, a Russian locale,
    scale 2 on a small screen: see flows.cmake), where it must hold as well.
    desktop gives the session's options (session.Session's: screen,
    window_manager, sound, output_scale...) where the flow needs others than
    the platform's own; cases maps a case's name to more such options, one
    CTest entry a case.
    """
    def register(function):
        function.flow_name = name or function.__name__
        function.sounds = sounds
        function.seat = seat
        function.platforms = tuple(platforms)
        function.timeout = timeout
        function.lock = lock
        function.real_keys = real_keys
        function.desktop = dict(desktop or {})
        function.cases = dict(cases or {"": {}})
        for platform in function.platforms:
            if entries(platform).keys() & entry_names(function):
                raise ValueError(f"two flows named {function.flow_name} on {platform}")
        FLOWS.append(function)
        return function
    return register(function) if function else register


def entry_names(function):
    return {"_".join(filter(None, (function.flow_name, case))) for case in function.cases}


def entries(platform):
    """{entry name: (flow, its session's options)} of the flows registered
    for that platform."""
    found = {}
    for function in FLOWS:
        if platform in function.platforms:
            for case, options in function.cases.items():
                found["_".join(filter(None, (function.flow_name, case)))] = (
                    function, {"sound": DESKTOP_SOUND[platform], "real_keys": function.real_keys,
                               **function.desktop, **options})
    return found


class Skip(Exception):
    """Raised by a flow that cannot run here, with the reason; CTest counts
    the entry as skipped (exit status 77)."""


class Checks:
    """Collects what did not hold, so one run names every difference."""

    LIMIT = 60

    def __init__(self):
        self.problems = []

    def equal(self, read, expected, what):
        if read != expected:
            self.problems.append(f"{what}: expected {expected!r}, read {read!r}")
            return False
        return True

    def that(self, ok, what):
        if not ok:
            self.problems.append(what)
        return ok

    def done(self):
        if not self.problems:
            return
        shown = self.problems[:self.LIMIT]
        more = len(self.problems) - len(shown)
        text = "\n  ".join(shown)
        if more:
            text += f"\n  ... and {more} more"
        raise Failure(f"{len(self.problems)} check(s) failed:\n  {text}")


class Run:
    """What a flow gets: the session, a way to start the program, and the
    program's working directory, which holds the sound files unless the flow
    was registered with sounds=False."""

    def __init__(self, session, binary, sounds, name, shots=None):
        self.session = session
        self.platform = session.backend.name
        self.binary = binary
        self.shots = shots  # a folder to put pictures of the windows in, or None
        self.workdir = tempfile.mkdtemp(prefix=f"vergas-e2e-{name}.")
        for sound in sounds:
            shutil.copy(sound, self.workdir)
        self.apps = []

    def start(self, faketime=None, extra_env=None):
        app = self.session.launch(self.binary, self.workdir, faketime=faketime,
                                  extra_env=extra_env)
        self.apps.append(app)
        return app

    def finish(self):
        for app in self.apps:
            app.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)


def load_flows():
    """Imports every flows_*.py beside this file."""
    import importlib
    here = os.path.dirname(os.path.abspath(__file__))
    for name in sorted(os.listdir(here)):
        if name.startswith("flows_") and name.endswith(".py"):
            importlib.import_module(name[:-3])
    return FLOWS
