"""The main window's picture on the desktops users have, before and after
the program's other windows have been open: the finger window and the About
box. Each asks the desktop for its frame before it is first shown; that must
leave the main window drawn as it was (no part of it turned into a surface
of its own, which a compositor draws apart from the window).

The pictures are the desktop's own screenshots (GNOME Shell's Screenshot
interface, grim on sway), cropped to the main window's frame as the
compositor places it. Given a pictures folder (run_flow.py --shots), both
pictures of each run are left there.
"""

import os
import subprocess

from flows_desktops import one_window, scale_name
from flows_main import load
from harness import Checks, Skip, flow
from session import COMPOSITOR_WAIT, Failure, Unsupported, gnome_features, wait_until
from texts import ABOUT_ITEM, ABOUT_TITLE, FINGER, HELP_MENU, KEYBOARD_ITEM, STAGES_MENU, TITLE

FINGER_TITLE = FINGER["title"]
SCALES = (1, 1.25, 1.5, 2)
# GNOME 43 (Debian 12) scales its monitors by whole factors only.
DESKTOP_SCALES = {
    "gnome": SCALES if "scale-monitor-framebuffer" in gnome_features() else (1, 2),
    "kwin": SCALES, "sway": SCALES}
# The pixels two pictures of a whole window may differ in: the typing
# area's cursor blinks. A window drawn wrongly differs in a good part of it.
CHANGED_SHARE = 0.002
# What a pixel may change by and still count as the same: the compositor's
# scaling and Qt's text antialiasing round alike from one frame to the next.
FUZZ = "8%"


def changed_pixels(first, second):
    """How many pixels of two pictures of one size differ (ImageMagick's
    absolute error count); None where their sizes differ."""
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", FUZZ, first, second, "null:"],
                            capture_output=True, text=True, timeout=60)
    if result.returncode == 2:
        if "differ" in result.stderr:
            return None
        raise Failure(f"compare failed: {result.stderr.strip()}")
    return int(float(result.stderr.split()[0]))


def window_picture(desktop, pid, path):
    """The main window as the desktop shows it, cropped out of its screenshot
    into path; (its frame in the compositor's units, its size in pixels)."""
    frame = desktop.managed(pid, TITLE).rect
    screen = path + ".screen.png"
    desktop.screenshot(screen)
    x, y, width, height = (round(v * desktop.scale) for v in frame)
    subprocess.run(["convert", screen, "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                   check=True, timeout=60)
    os.unlink(screen)
    return frame, width * height


def settled_picture(desktop, pid, path):
    """A picture of the main window once the program has drawn it: the same
    twice running, and the window focused (its frame drawn as active);
    (its frame in the compositor's units, its size in pixels)."""
    previous = path + ".previous.png"
    state = {}

    def steady():
        focused = one_window(desktop, pid, TITLE)
        if focused is None or not focused.focused:
            return None
        if os.path.exists(path):
            os.replace(path, previous)
        state["frame"], state["area"] = window_picture(desktop, pid, path)
        if not os.path.exists(previous):
            return None
        changed = changed_pixels(previous, path)
        return changed is not None and changed <= CHANGED_SHARE * state["area"]
    wait_until(steady, "the main window focused and drawn the same twice running",
               timeout=COMPOSITOR_WAIT)
    os.unlink(previous)
    return state["frame"], state["area"]


def open_and_close(app, desktop, title, open_window):
    open_window()
    desktop.managed(app.pid, title)
    app.close_window(title)
    app.wait_for(lambda: not app.top_level_shown(title), f"the window {title!r} to close",
                 timeout=COMPOSITOR_WAIT)
    wait_until(lambda: one_window(desktop, app.pid, title) is None,
               f"the desktop to let go of the window {title!r}", timeout=COMPOSITOR_WAIT)


def picture_whole(run, extra_env=None, variant=""):
    session = run.session
    desktop = session.backend
    try:
        desktop.screenshot(os.path.join(session.dir, "first.png"))
    except Unsupported as reason:  # KWin 6 without a GPU
        raise Skip(f"no picture of the screen to compare: {reason}") from None
    app = session.launch(desktop.launcher, session.home,
                         extra_env={**desktop.inspect_env(), **(extra_env or {})})
    run.apps.append(app)
    checks = Checks()
    load(app, 6, 1)  # drill lines and a chart: something in every part of the window
    name = f"picture-{desktop.name}{variant}-{scale_name(desktop.scale)}"
    folder = run.shots or session.dir
    before, after = (os.path.join(folder, f"{name}-{when}.png") for when in ("before", "after"))
    frame_before, _ = settled_picture(desktop, app.pid, before)

    open_and_close(app, desktop, FINGER_TITLE,
                   lambda: app.press_menu(STAGES_MENU, KEYBOARD_ITEM))
    # Its action returns only once the modal box has closed.
    open_and_close(app, desktop, ABOUT_TITLE,
                   lambda: app.press_menu(HELP_MENU, ABOUT_ITEM, wait_reply=False))

    frame_after, area = settled_picture(desktop, app.pid, after)
    checks.equal(frame_after, frame_before, "the main window's frame, after the other windows")
    changed = changed_pixels(before, after)
    checks.that(changed is not None and changed <= CHANGED_SHARE * area,
                f"the main window drawn as before the other windows opened: {changed} of "
                f"{area} pixels changed (at most {CHANGED_SHARE * area:.0f}); pictures "
                f"{before}, {after}")
    print(f"{desktop.name}{variant} at scale {desktop.scale:g}: frame {frame_before}, "
          f"{changed} of {area} pixels changed", flush=True)
    checks.done()


def register(platform, name, doc, **options):
    def on_desktop(run):
        picture_whole(run, **options)
    on_desktop.__doc__ = doc
    flow(on_desktop, name=name, platforms=(platform,), timeout=120,
         cases={scale_name(scale): {"output_scale": scale} for scale in DESKTOP_SCALES[platform]})


for _desktop in DESKTOP_SCALES:
    register(_desktop, "picture", "The main window drawn whole after the finger window and "
             "the About box, the program on the platform it chooses.")
register("gnome", "picture_native", "The main window drawn whole after the finger window and "
         "the About box, the program a native Wayland client of GNOME Shell.",
         extra_env={"QT_QPA_PLATFORM": "wayland"}, variant="-native")
