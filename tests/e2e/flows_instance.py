"""One window per note: a start in a folder where the program already runs
raises the window open there and ends; what a killed run left (its hold on
the folder, a save's temporary file) never stands in the next start's way.
"""

import fcntl
import os
import signal
import subprocess
import tempfile
import time

import driver
import pyatspi
from harness import Checks, flow
from session import Failure, wait_until
from texts import MESSAGES, NOTE_FILE, TITLE

ALREADY_RUNNING = MESSAGES["already_running"]
# What a save killed midway leaves: the save's own name pattern.
KILLED_SAVE = f".{NOTE_FILE}.vergas-save-Ab12Cd"


def start_again(run, cwd, extra_env=None):
    """A later start in cwd, to its end: (exit status, standard error lines,
    seconds it took)."""
    began = time.monotonic()
    result = subprocess.run([os.path.abspath(run.binary)], cwd=cwd,
                            env=run.session.program_env(extra_env=extra_env),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    return (result.returncode, result.stderr.decode(errors="replace").splitlines(),
            time.monotonic() - began)


class ActiveWindow:
    """Which of the program's main windows the desktop has made active: the X
    server's _NET_ACTIVE_WINDOW under openbox; under weston the frame that
    AT-SPI says is active (weston tells only the client)."""

    def __init__(self, run):
        self.screen = None
        if run.platform == "x11":
            from windowmanager import Screen
            self.screen = Screen(run.session)

    def of(self, app):
        if self.screen:
            prop = self.screen.root.get_full_property(self.screen.atom("_NET_ACTIVE_WINDOW"), 0)
            return bool(prop) and prop.value[0] == int(app.wid)
        return any(driver.role(node) == "frame" and node.name == TITLE
                   and node.get_state_set().contains(pyatspi.STATE_ACTIVE)
                   for node in driver.children(app.node))

    def close(self):
        if self.screen:
            self.screen.close()


class LaunchSequences:
    """A desktop's launcher under X11: it hands a start the id of a launch
    sequence with the X server's time in it, and reads the startup-
    notification messages sent to the root window."""

    def __init__(self, session):
        from Xlib import X, display as xdisplay
        self.X = X
        self.x = xdisplay.Display(session.backend.display)
        self.root = self.x.screen().root
        self.root.change_attributes(event_mask=X.PropertyChangeMask)
        self.begin = self.x.intern_atom("_NET_STARTUP_INFO_BEGIN")
        self.more = self.x.intern_atom("_NET_STARTUP_INFO")
        self.pending = b""
        self.messages = []

    def new_id(self):
        """An id as a launcher makes one: with the X server's time now, which
        a property change on a window of the launcher's tells."""
        X = self.X
        window = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly,
                                          X.CopyFromParent, event_mask=X.PropertyChangeMask)
        atom = self.x.intern_atom("VERGAS_TEST_TIME")
        window.change_property(atom, self.x.intern_atom("STRING"), 8, b"now")
        self.x.flush()
        while True:
            event = self.x.next_event()
            if event.type == X.PropertyNotify and event.window.id == window.id:
                window.destroy()
                return f"vergas-test-{os.getpid()}_TIME{event.time}"
            self.take(event)

    def take(self, event):
        if event.type != self.X.ClientMessage or event.client_type not in (self.begin, self.more):
            return
        if event.client_type == self.begin:
            self.pending = b""
        self.pending += bytes(event.data[1])  # twenty bytes an event
        if b"\0" in self.pending:
            self.messages.append(self.pending.split(b"\0", 1)[0].decode())
            self.pending = b""

    def read(self, seconds):
        """The messages whole so far, waiting up to seconds for one."""
        deadline = time.monotonic() + seconds
        while not self.messages and time.monotonic() < deadline:
            while self.x.pending_events():
                self.take(self.x.next_event())
            time.sleep(0.05)
        return self.messages

    def close(self):
        self.x.close()


def read_only_folder():
    """A folder that the program cannot write: as an ordinary user a folder
    of mode 0555 (root writes into any folder, so a root run checks less)."""
    folder = tempfile.mkdtemp(prefix="vergas-e2e-readonly.")
    os.chmod(folder, 0o555)
    return folder


@flow(name="one_window_per_folder", platforms=("x11",), sounds=False, seat=True, timeout=120,
      desktop={"window_manager": True, "sound": "none"})
def one_window_per_folder_x11(run):
    """A second start in a folder raises the first window and ends with one
    line; other folders stay apart; a killed first run blocks nothing; a
    folder that cannot be written works as well"""
    one_window_per_folder(run)


# weston inside Xvfb, for a seat that a window can be activated for.
@flow(name="one_window_per_folder", platforms=("wayland",), sounds=False, real_keys=True,
      timeout=120, desktop={"sound": "none"})
def one_window_per_folder_wayland(run):
    """The same under weston, which has no activation protocol"""
    one_window_per_folder(run)


def one_window_per_folder(run):
    checks = Checks()
    active = ActiveWindow(run)
    here = read_only_folder()
    elsewhere = tempfile.mkdtemp(prefix="vergas-e2e-elsewhere.")
    try:
        if os.geteuid() != 0:
            checks.that(not os.access(here, os.W_OK), "the read-only folder is writable")
        first = run.session.launch(run.binary, here)
        run.apps.append(first)
        other = run.session.launch(run.binary, elsewhere)
        run.apps.append(other)
        # The other folder's window came last: it is the active one now.
        wait_until(lambda: active.of(other), "the window of the other folder to be active")
        checks.that(not active.of(first), "the first window is active before the second start")
        if run.platform == "x11":  # and the first is out of sight, as a learner may have left it
            run.session.backend.xdotool("windowminimize", "--sync", first.wid)

        # Launched from a desktop's menu under X11, with a launch sequence.
        launcher = LaunchSequences(run.session) if run.platform == "x11" else None
        startup_id = launcher.new_id() if launcher else None
        status, lines, took = start_again(
            run, here, {"DESKTOP_STARTUP_ID": startup_id} if startup_id else None)
        print(f"a second start in the folder took {took * 1000:.0f} ms", flush=True)
        checks.equal(status, 0, "the second start's exit status")
        checks.equal(lines, [ALREADY_RUNNING], "the second start's standard error")
        if launcher:
            checks.equal(launcher.read(5), [f'remove: ID="{startup_id}"'],
                         "the launch sequence's end sent to the root window")
            launcher.close()
        try:
            wait_until(lambda: active.of(first), "the first window to be active", timeout=5)
        except Failure as error:
            checks.that(False, str(error))
        first.check_alive()
        other.check_alive()

        # Killed, the first run leaves nothing that keeps the next one out.
        os.kill(first.pid, signal.SIGKILL)
        first.proc.wait(timeout=10)
        first.stopped = True
        again = run.session.launch(run.binary, here)
        run.apps.append(again)
        status, lines, _ = start_again(run, here)
        checks.equal((status, lines), (0, [ALREADY_RUNNING]),
                     "a start beside the one that followed the killed run")
        again.check_alive()
        other.check_alive()
    finally:
        active.close()
        os.chmod(here, 0o755)
    checks.done()


@flow(platforms=("x11",), sounds=False, timeout=60, desktop={"sound": "none"})
def start_clears_killed_save(run):
    """A start in the folder removes the file a killed save left beside the
    note, and none of the learner's files"""
    checks = Checks()
    kept = {NOTE_FILE: b"the note\r\n", f"{NOTE_FILE}~": b"a backup",
            f".{NOTE_FILE}.vergas-save-Ab12C": b"one letter short of the pattern",
            f".{NOTE_FILE}.vergas-save-HeldOn": b"a save under way"}
    for name, content in {**kept, KILLED_SAVE: b"half a no"}.items():
        with open(os.path.join(run.workdir, name), "wb") as out:
            out.write(content)
    # A save under way, another window's, holds its file locked.
    with open(os.path.join(run.workdir, f".{NOTE_FILE}.vergas-save-HeldOn"), "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        run.start()
    checks.that(not os.path.exists(os.path.join(run.workdir, KILLED_SAVE)),
                "the killed save's file is still there")
    for name, content in kept.items():
        path = os.path.join(run.workdir, name)
        checks.that(os.path.exists(path) and open(path, "rb").read() == content,
                    f"{name} was removed or changed")
    checks.done()
