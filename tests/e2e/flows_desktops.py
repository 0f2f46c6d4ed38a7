"""The program on the desktops users have, installed and started as the
desktop starts it (session.py: _Desktop): GNOME Shell, KWin and sway.

What is read is the compositor's own view of the windows: the application
it files the window under (the desktop entry, for the dock's icon and
name), whose frame the window wears, where the finger window stands and
what it may do. Given a pictures folder (run_flow.py --shots), each run
leaves the desktop's picture of its screen there, named after the desktop
and the scale.
"""

import os

import driver
from flows_main import load
from flows_wayland import WAYLAND_LIBRARY, XCB_PLUGIN, platform_libraries
from harness import Checks, flow
from session import COMPOSITOR_WAIT, Unsupported, wait_until
from texts import FINGER, KEYBOARD_ITEM, STAGES_MENU, TITLE

FINGER_TITLE = FINGER["title"]
APP_ID = "org.example.vergas"  # the installed entry's name, the Wayland app_id
ENTRY_NAME = "VERGAS-E"
ENTRY_ICON = "vergas"
# The platform the program chooses on each desktop: XWayland on GNOME,
# where Qt would draw its own frame; native Wayland where the compositor
# draws it.
PLATFORM = {"gnome": XCB_PLUGIN, "kwin": WAYLAND_LIBRARY, "sway": WAYLAND_LIBRARY}
# What each desktop files the window under: GNOME's window tracker names the
# entry's file, KWin the entry, sway the Wayland app_id.
APP = {"gnome": APP_ID + ".desktop", "kwin": APP_ID, "sway": APP_ID}
# The output scales each desktop offers: GNOME 43 whole ones only.
SCALES = {"gnome": (1, 2), "kwin": (1, 1.5, 2), "sway": (1, 1.5, 2)}


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def contains(outer, inner):
    return (outer[0] <= inner[0] and outer[1] <= inner[1]
            and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def one_window(desktop, pid, title):
    shown = [w for w in desktop.windows(pid) if w.title == title]
    return shown[0] if len(shown) == 1 else None


def scale_name(scale):
    return f"scale{scale:g}".replace(".", "_")


def installed(run):
    """Installed and started as the desktop starts it: its entry, the desktop's frame, the finger window."""
    session = run.session
    desktop = session.backend
    app = session.launch(desktop.launcher, session.home, extra_env=desktop.inspect_env())
    run.apps.append(app)
    checks = Checks()
    checks.that(PLATFORM[desktop.name] in platform_libraries(app),
                f"the program chose {PLATFORM[desktop.name]}; it loaded "
                f"{platform_libraries(app)}")

    main = desktop.managed(app.pid, TITLE)
    checks.equal(main.app, APP[desktop.name], "the application the desktop files the window under")
    entry = os.path.join(desktop.prefix, "share", "applications", APP_ID + ".desktop")
    checks.that(os.path.exists(entry), f"the installed entry {entry}")
    if desktop.name == "gnome":
        checks.equal(desktop.app_info(APP[desktop.name]), (ENTRY_NAME, ENTRY_ICON),
                     "name and icon the shell shows for the window")
    checks.equal(main.frame, "desktop", "the main window's frame: the desktop's own")

    # The keys go where the keyboard is: the typing area once the main
    # window holds it (attach waits for the compositor to give it).
    app.await_quietly(lambda: driver.is_focused(app.typing_area()))
    checks.that(driver.is_focused(app.typing_area()),
                f"the typing area has the focus (focused: {app.focused()})")
    app.type_text("fjfj jfjf")
    app.await_quietly(lambda: app.typing_text() == "fjfj jfjf")
    checks.equal(app.typing_text(), "fjfj jfjf", "typed into the typing area")

    load(app, 6, 1)  # a chart for the finger window, drill lines for the picture
    app.press_menu(STAGES_MENU, KEYBOARD_ITEM)
    def finger_focused():
        window = one_window(desktop, app.pid, FINGER_TITLE)
        return window is not None and window.focused
    wait_until(finger_focused, "the finger window to be managed and take the focus",
               timeout=COMPOSITOR_WAIT)
    finger = desktop.managed(app.pid, FINGER_TITLE)
    main = desktop.managed(app.pid, TITLE)
    area = desktop.work_area()
    # A panel may take a strip at the top or bottom, never the output's width.
    checks.equal(area[2], session.screen_size[0] * desktop.units(),
                 f"the work area's width, the output at scale {desktop.scale:g}")
    checks.equal(finger.frame, "desktop", "the finger window's frame: the desktop's own")
    checks.equal(finger.transient_for, TITLE, "the window the finger window is transient for")
    checks.that(not finger.maximizable, "the finger window cannot be maximised")
    checks.that(contains(area, finger.rect),
                f"the finger window {finger.rect} lies within the work area {area}")
    # Where the compositor places every window (a native Wayland client's),
    # the program has no say: KWin centres the finger window over the main
    # window, sway floats it over the main window's tile. Recorded, not
    # checked.
    if not desktop.places_windows:
        checks.that(not overlaps(finger.rect, main.rect),
                    f"the finger window {finger.rect} covers nothing of the main window "
                    f"{main.rect}")
    print(f"{desktop.name} at scale {desktop.scale:g}: platform {platform_libraries(app)}; "
          f"work area {area};\n  main window {main};\n  finger window {finger}", flush=True)

    if run.shots:
        app.settle(1.0)  # the last frame drawn
        try:
            desktop.screenshot(os.path.join(
                run.shots, f"desktop-{desktop.name}-{scale_name(desktop.scale)}.png"))
        except Unsupported as reason:
            print(f"no picture of the screen: {reason}", flush=True)
    checks.done()


def register(desktop, scales):
    def on_desktop(run):
        installed(run)
    on_desktop.__doc__ = installed.__doc__
    flow(on_desktop, name="desktop", platforms=(desktop,), timeout=120,
         cases={scale_name(scale): {"output_scale": scale} for scale in scales})


for _desktop, _scales in SCALES.items():
    register(_desktop, _scales)


@flow(platforms=("gnome",), timeout=60, desktop={"xwayland": False})
def wayland_only(run):
    """A GNOME session without XWayland: the program stays a native client, in Qt's own frame."""
    session = run.session
    desktop = session.backend
    app = session.launch(desktop.launcher, session.home)
    run.apps.append(app)
    checks = Checks()
    checks.equal(platform_libraries(app), [WAYLAND_LIBRARY], "Qt platform libraries loaded")
    main = desktop.managed(app.pid, TITLE)
    checks.equal(main.app, APP["gnome"], "the application the desktop files the window under")
    # What the choice of XWayland avoids where it can.
    checks.equal(main.frame, "client", "the main window's frame: Qt's own")
    print(f"gnome without XWayland: main window {main}", flush=True)
    checks.done()
