"""One window per note: a start in a folder where the program already runs
raises the window open there and ends; what a killed run left (its hold on
the folder, a save's temporary file) never stands in the next start's way;
a start that comes at the worst moment, from another network namespace or
beside another user's squatter still ends with one window, and one that
cannot reach the holder says so.
"""

import fcntl
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time

import driver
import pyatspi
from harness import Checks, Skip, flow
from session import Failure, wait_until
from texts import MESSAGES, NOTE_FILE, NOTE_LOCK_FILE, TITLE

ALREADY_RUNNING = MESSAGES["already_running"]
UNANSWERED = MESSAGES["already_running_unanswered"]
ELSEWHERE = MESSAGES["already_running_elsewhere"]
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


@flow(name="one_window_per_folder", platforms=("sway",), sounds=False, real_keys=True, timeout=120,
      desktop={"sound": "none"})
def one_window_per_folder_sway(run):
    """The same under sway, whose activation protocol does not bring an
    unfocused window to the front"""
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


# --- the races, the neighbours and the holders that cannot be asked ----------

def windows_on(folder):
    """The program's processes whose working folder is folder, each of which
    shows a window of its note or is about to."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.readlink(f"/proc/{entry}/cwd") == folder \
                    and os.path.basename(os.readlink(f"/proc/{entry}/exe")) == "vergas":
                found.append(int(entry))
        except OSError:
            pass
    return sorted(found)


def program_under(ancestor):
    """The program's process started under process ancestor (a sandbox's),
    found by its parents: inside a chroot, bwrap's sandbox shows its
    working folder and executable by the machine's paths, not the root's."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.basename(os.readlink(f"/proc/{entry}/exe")) != "vergas":
                continue
            pid = int(entry)
            while pid > 1:
                with open(f"/proc/{pid}/stat") as stat:
                    pid = int(stat.read().rsplit(")", 1)[1].split()[1])
                if pid == ancestor:
                    return int(entry)
        except (OSError, ValueError, IndexError):
            pass
    return None


def traced(run, folder, name, options):
    """An executable in folder's parent that starts the program under strace:
    -D keeps the program the process started (its pid is the program's), and
    the log tells what the program did so far."""
    log = os.path.join(os.path.dirname(folder), f"{name}.strace")
    script = os.path.join(os.path.dirname(folder), name)
    with open(script, "w") as out:
        out.write(f"#!/bin/sh\nexec strace -D -o {log} {options} {os.path.abspath(run.binary)}\n")
    os.chmod(script, 0o755)
    return script, log


# strace holds a start for two minutes just after its first, failed, hold.
HELD_AFTER_FAILED_HOLD = "-e trace=flock -e inject=flock:delay_exit=120000000:when=1"


def start_traced(run, folder, name, options):
    """A later start under strace (traced), its standard error kept for the
    line it ends with; with the log strace writes."""
    executable, log = traced(run, folder, name, options)
    proc = subprocess.Popen([executable], cwd=folder, env=run.session.program_env(),
                            stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return proc, log


def read(path):
    try:
        with open(path, errors="replace") as log:
            return log.read()
    except FileNotFoundError:
        return ""


def release(pid):
    """Lets a program held in strace's injected delay go on: the tracer,
    which ignores the signals that would end it gently, is killed, and the
    kernel detaches the program, which makes the call."""
    with open(f"/proc/{pid}/status") as status:
        tracer = next(int(line.split()[1]) for line in status if line.startswith("TracerPid:"))
    # No tracer reads as 0, and kill(0) would end this whole process group:
    # the flow, CTest and whatever started it.
    if tracer <= 0:
        raise Failure(f"process {pid} is not held by strace")
    os.kill(tracer, signal.SIGKILL)


def spawn(run, argv, cwd, name, extra_env=None):
    proc = run.session.spawn(argv, name, env=run.session.program_env(extra_env=extra_env), cwd=cwd)
    return proc, driver.App(run.session, proc)


def error_box(run, proc, pid, what):
    """The message box the program (process pid, proc or its child) shows
    with no window of its own: the box as AT-SPI has it (a child of the
    program's application, role alert)."""
    def shown():
        if proc.poll() is not None:
            raise Failure(f"the start ended (status {proc.returncode}) without a box")
        for app in driver.children(pyatspi.Registry.getDesktop(0)):
            if app is not None and app.get_process_id() == pid:
                return next((n for n in driver.children(app) if n is not None
                             and driver.role(n) == "alert" and driver.is_showing(n)), None)
        return None
    # The start waits for the holder's answer first, and a loaded machine
    # is slow to bring up a program on the accessibility bus.
    return wait_until(shown, f"the message box of {what}", timeout=90)


def check_unreachable(checks, run, proc, line, report, what, pid=None):
    """A start that cannot reach the holder: its line on standard error, the
    error box that tells a start from a desktop's menu the same, and, once
    the box is closed, exit status 1."""
    box = error_box(run, proc, pid or proc.pid, what)
    texts = [n.name for n in driver.walk(box) if driver.role(n) == "label" and n.name]
    checks.equal(texts, [report], f"{what}: the box's text")
    button = next(n for n in driver.find_all(box, "push button") if n.name == MESSAGES["report_button"])
    button.queryAction().doAction(0)
    checks.equal(proc.wait(timeout=20), 1, f"{what}: the start's exit status")
    lines = read(proc.log_path).splitlines()
    checks.that(line in lines, f"{what}: {line!r} not on standard error; it reads {lines}")


def fresh_folder(name):
    return tempfile.mkdtemp(prefix=f"vergas-e2e-{name}.", dir=tempfile.mkdtemp(prefix="vergas-e2e-"))


def end_all(run, folder):
    for app in list(run.apps):
        if app.proc.poll() is None and app.pid in windows_on(folder):
            app.stop()


@flow(platforms=("x11",), sounds=False, timeout=300, desktop={"window_manager": True, "sound": "none"})
def one_window_races(run):
    """A start that comes while the holder holds the folder but does not yet
    listen, and one whose holder dies between its failed hold and its
    request while a third start takes the folder over, end with one window;
    a start beside a stopped holder, or from another session's runtime
    folder, says so in a line and a box and ends with status 1"""
    checks = Checks()

    # The holder stopped (strace's delay) as it is about to publish its socket.
    folder = fresh_folder("publish")
    holder_exe, holder_log = traced(run, folder, "holder",
                                    "-e trace=rename,renameat,renameat2 "
                                    "-e inject=rename,renameat,renameat2:delay_enter=120000000:when=1")
    holder_proc, holder = spawn(run, [holder_exe], folder, "holder")
    run.apps.append(holder)
    wait_until(lambda: "rename" in read(holder_log), "the holder to reach its socket's rename", timeout=60)
    later, later_log = start_traced(run, folder, "later", "-e trace=connect")
    wait_until(lambda: "ENOENT" in read(later_log), "the later start to find no socket", timeout=60)
    release(holder_proc.pid)
    _, err = later.communicate(timeout=60)
    checks.equal((later.returncode, err.decode(errors="replace").splitlines()), (0, [ALREADY_RUNNING]),
                 "a start while the holder had not published its socket")
    holder.attach()
    checks.equal(windows_on(folder), [holder.pid], "windows on the note after the publish race")
    end_all(run, folder)

    # The later start held (strace's delay) just after its failed hold; the
    # holder killed then, and a third start takes the folder over.
    folder = fresh_folder("takeover")
    first = run.session.launch(run.binary, folder)
    run.apps.append(first)
    later, later_log = start_traced(run, folder, "later2", HELD_AFTER_FAILED_HOLD)
    wait_until(lambda: "EAGAIN" in read(later_log), "the later start's failed hold", timeout=60)
    os.kill(first.pid, signal.SIGKILL)
    first.proc.wait(timeout=10)
    first.stopped = True
    third = run.session.launch(run.binary, folder)
    run.apps.append(third)
    release(later.pid)
    _, err = later.communicate(timeout=60)
    checks.equal((later.returncode, err.decode(errors="replace").splitlines()), (0, [ALREADY_RUNNING]),
                 "a start whose holder died before it asked, with a new holder up")
    checks.equal(windows_on(folder), [third.pid], "windows on the note after the take-over")

    # The same without a third start: the later start holds the folder itself.
    # A log of its own: the last one already holds the failed hold above.
    later_exe, later_log = traced(run, folder, "later3", HELD_AFTER_FAILED_HOLD)
    later_proc, later_app = spawn(run, [later_exe], folder, "later3")
    run.apps.append(later_app)
    wait_until(lambda: "EAGAIN" in read(later_log) and "DELAYED" in read(later_log),
               "the later start's failed hold", timeout=60)
    third.stop()
    release(later_proc.pid)
    later_app.attach()
    checks.equal(windows_on(folder), [later_app.pid], "windows on the note after the holder died")
    end_all(run, folder)

    # A holder that does not answer: stopped.
    folder = fresh_folder("stopped")
    holder = run.session.launch(run.binary, folder)
    run.apps.append(holder)
    os.kill(holder.pid, signal.SIGSTOP)
    try:
        proc, _ = spawn(run, [os.path.abspath(run.binary)], folder, "beside-stopped")
        check_unreachable(checks, run, proc, UNANSWERED, MESSAGES["unanswered_report"],
                          "a start beside a stopped holder")
    finally:
        os.kill(holder.pid, signal.SIGCONT)
    checks.equal(windows_on(folder), [holder.pid], "windows on the note beside the stopped holder")

    # A start of another session: a runtime folder of its own.
    elsewhere = tempfile.mkdtemp(prefix="vergas-e2e-runtime.")
    try:
        proc, _ = spawn(run, [os.path.abspath(run.binary)], folder, "other-session",
                        {"XDG_RUNTIME_DIR": elsewhere})
        check_unreachable(checks, run, proc, ELSEWHERE, MESSAGES["elsewhere_report"],
                          "a start from another session's runtime folder")
    finally:
        shutil.rmtree(elsewhere, ignore_errors=True)
    checks.equal(windows_on(folder), [holder.pid], "windows on the note beside another session")
    holder.check_alive()
    checks.done()


NOBODY = 65534


def as_nobody(argv):
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *argv]


# What another user does in a folder both may write: makes the hold's file
# first and locks it, and binds the abstract socket name by which the
# program held the folder before, its queue filled.
SQUATTER = r"""
import fcntl, os, socket, sys
folder = sys.argv[1]
st = os.stat(folder)
held = os.open(os.path.join(folder, sys.argv[2]), os.O_RDWR | os.O_CREAT, 0o666)
os.fchmod(held, 0o666)
fcntl.flock(held, fcntl.LOCK_EX)
old = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
old.bind(b"\0vergas/%d/%x/%x" % (int(sys.argv[3]), st.st_dev, st.st_ino))
old.listen(0)
queue = []
while True:  # filled: a start that asks is kept waiting
    asking = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    asking.setblocking(False)
    try:
        asking.connect(old.getsockname())
    except BlockingIOError:
        break
    queue.append(asking)
print("squatting", flush=True)
sys.stdin.read()
"""


@flow(platforms=("x11",), sounds=False, timeout=120, desktop={"window_manager": True, "sound": "none"})
def one_window_neighbours(run):
    """Another user's squatting in a shared folder keeps no window from
    opening there; a start in another network namespace (unshare -n,
    bwrap --unshare-net) raises the holder's window; one in a sandbox with a
    read-only view of the folder and a private folder of its own is told it
    cannot"""
    if os.geteuid() != 0:
        raise Skip("another user and another network namespace need root")
    checks = Checks()
    shared = fresh_folder("shared")
    os.chmod(os.path.dirname(shared), 0o755)
    os.chmod(shared, 0o1777)
    squatter = subprocess.Popen(as_nobody(["/usr/bin/python3", "-c", SQUATTER, shared, NOTE_LOCK_FILE,
                                           str(os.geteuid())]),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        checks.equal(squatter.stdout.readline(), b"squatting\n", "the squatter's start")
        owner = os.stat(os.path.join(shared, NOTE_LOCK_FILE)).st_uid
        checks.equal(owner, NOBODY, "the owner of the squatted hold's file")
        holder = run.session.launch(run.binary, shared)
        run.apps.append(holder)
        status, lines, _ = start_again(run, shared)
        checks.equal((status, lines), (0, [ALREADY_RUNNING]), "a start beside the squatter")
        checks.equal(windows_on(shared), [holder.pid], "windows on the note beside the squatter")
    finally:
        squatter.stdin.close()
        squatter.wait(timeout=10)

    sandboxes = {"unshare -n": ["unshare", "-n"],
                 "bwrap --unshare-net": ["bwrap", "--dev-bind", "/", "/", "--unshare-net"]}
    for name, prefix in sandboxes.items():
        if not shutil.which(prefix[0]):
            checks.that(False, f"{prefix[0]} is missing")
            continue
        result = subprocess.run([*prefix, os.path.abspath(run.binary)], cwd=shared,
                                env=run.session.program_env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        checks.equal((result.returncode, result.stderr.decode(errors="replace").splitlines()),
                     (0, [ALREADY_RUNNING]), f"a start under {name}")
        checks.equal(windows_on(shared), [holder.pid], f"windows on the note after {name}")

    # A sandbox that shows the folder read-only and gives the program a
    # private folder of its own in the runtime folder (the buses stay in
    # reach, for the box to be read): the hold's file is locked through the
    # read-only view.
    folder = fresh_folder("sandboxed")
    holder = run.session.launch(run.binary, folder)
    run.apps.append(holder)
    private = os.path.join(run.session.program_env()["XDG_RUNTIME_DIR"], "vergas")
    proc, _ = spawn(run, ["bwrap", "--dev-bind", "/", "/", "--ro-bind", folder, folder,
                          "--perms", "0700", "--tmpfs", private, "--chdir", folder,
                          os.path.abspath(run.binary)], folder, "sandboxed")
    sandboxed = wait_until(lambda: program_under(proc.pid), "the program in the sandbox")
    check_unreachable(checks, run, proc, ELSEWHERE, MESSAGES["elsewhere_report"],
                      "a start in a sandbox with a private folder of its own", sandboxed)
    checks.equal(windows_on(folder), [holder.pid], "windows on the note after the sandbox")
    checks.done()
