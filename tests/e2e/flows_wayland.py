"""What only a Wayland session shows: the program as a native client, and its
way back onto X11 where Wayland fails it.

On Wayland the compositor places every window, and a client is not told
where: the program asks for the centre of the screen as on X11, and the
compositor is free to ignore it (weston puts a new window where its shell
likes). So what is checked is what the program still decides: its window's
size, its title, and its app_id, by which the desktop finds the program's
entry (name, icon) for the window.
"""

import glob
import os
import shutil
import subprocess
import tempfile

import driver
from harness import Checks, flow
from session import Failure, wayland_log
from texts import CLIENT_SIZE, TITLE

WAYLAND_LIBRARY = "libQt6WaylandClient.so"
XCB_PLUGIN = "libqxcb.so"


def platform_libraries(app):
    """Which of Qt's Wayland and X11 platform libraries the program has loaded."""
    with open(f"/proc/{app.pid}/maps") as maps:
        text = maps.read()
    return sorted(name for name in (WAYLAND_LIBRARY, XCB_PLUGIN) if name in text)


def requests(app, name):
    """The arguments of each request of that name (set_app_id, set_title...)
    that the program sent, as WAYLAND_DEBUG logs them, in order."""
    return [line.split(f".{name}(", 1)[1].rstrip().rstrip(")")
            for line in wayland_log(app.proc.log_path) if " -> " in line and f".{name}(" in line]


def installed_desktop_entries(build_dir):
    """The names of the desktop entries that the build installs, each
    without its ".desktop"."""
    cmake = shutil.which("cmake")
    if cmake is None:
        raise Failure("cmake is needed to stage the install tree")
    with tempfile.TemporaryDirectory(prefix="vergas-stage.") as stage:
        result = subprocess.run([cmake, "--install", build_dir, "--prefix", "/usr"],
                                env=dict(os.environ, DESTDIR=stage),
                                capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            raise Failure("the install into a staging folder failed: " + result.stderr.strip())
        entries = glob.glob(os.path.join(stage, "usr", "share", "applications", "*.desktop"))
        return sorted(os.path.basename(entry)[:-len(".desktop")] for entry in entries)


@flow(platforms=("wayland",), timeout=60)
def native_window(run):
    """A native Wayland client: its window's size, title and app_id."""
    app = run.start(extra_env={"WAYLAND_DEBUG": "client"})
    checks = Checks()
    checks.equal(platform_libraries(app), [WAYLAND_LIBRARY],
                 "Qt platform libraries loaded (Wayland, and not X11)")
    checks.equal(app.window.name, TITLE, "window title as a screen reader reads it")
    checks.equal(requests(app, "set_title"), [f'"{TITLE}"'], "titles the program sent")
    # The main window at its first size: the client area and the menu bar above it.
    window_size = (CLIENT_SIZE[0], CLIENT_SIZE[1] + driver.extents(app.menu_bar())[3])
    checks.equal(driver.extents(app.window)[2:], window_size, "window size (width, height)")
    # The frame Qt draws around the content lies outside it; the content
    # must be the first size, not a size the compositor made up.
    geometries = requests(app, "set_window_geometry")
    checks.that(geometries and all(int(g.split(",")[2]) >= window_size[0]
                                   and int(g.split(",")[3]) >= window_size[1]
                                   for g in geometries),
                f"the window's geometry holds its first size {window_size}; sent {geometries}")

    entries = installed_desktop_entries(os.path.dirname(os.path.abspath(run.binary)))
    app_ids = requests(app, "set_app_id")
    checks.that(len(entries) == 1, f"the build installs one desktop entry; it installs {entries}")
    checks.that(app_ids and all(app_id == f'"{entries[0] if entries else ""}"'
                                for app_id in app_ids),
                f"app_id names the installed desktop entry {entries}; the program sent "
                f"{app_ids}")
    checks.done()


@flow(platforms=("wayland",), real_keys=True, timeout=60)
def x11_fallback(run):
    """Where the Wayland display is named but answers not, the program comes up on X11."""
    app = run.start(extra_env={"WAYLAND_DISPLAY": "wayland-gone"})
    checks = Checks()
    checks.that(XCB_PLUGIN in platform_libraries(app),
                f"Qt's X11 plugin loaded; loaded are {platform_libraries(app)}")
    shown = app.session.backend.x11.window(app.pid, TITLE)
    checks.that(shown is not None, "the main window is on the X server")
    checks.equal(app.window.name, TITLE, "window title")
    checks.done()
