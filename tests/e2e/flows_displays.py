"""The program on the displays it meets: small and large screens at scale
factors 1 to 2 under a real window manager with a task bar (their frames
read from the X server), a high-density X11 desktop and a scaled Wayland
output, and no display at all.
"""

import math
import os
import re
import subprocess
import time

import driver
from harness import Checks, flow
from session import Failure, start_weston, start_xvfb, wait_until, wayland_log
from texts import (BUTTONS, CLIENT_SIZE, FINGER, FINGER_PLACE, FINGER_SIZE, KEYBOARD_ITEM,
                   STAGES_MENU, START, TOP_MENUS, WINDOW_ICON_SIZES, exercise_item, stage_item)
from windowmanager import Rect, Screen

SCREENS = ["1024x600", "1024x768", "1280x1024", "1366x768", "1920x1080"]
SCALES = ["1", "1.25", "1.5", "2"]
TASK_BAR = 40            # pixels of the X server, at the bottom
CLIENT_WIDTH, CLIENT_HEIGHT = CLIENT_SIZE  # below the menu bar, device-independent


# --- every window on every screen --------------------------------------------

def scaled_box(box, scale):
    """An AT-SPI box (device-independent under Qt 6.4) in the X server's pixels."""
    x, y, width, height = box
    left, top = math.floor(x * scale), math.floor(y * scale)
    return Rect(left, top, math.ceil((x + width) * scale) - left,
                math.ceil((y + height) * scale) - top)


def min_size(app):
    """The minimum size of the main window's client from its WM_NORMAL_HINTS."""
    for line in app.size_hints().splitlines():
        if "minimum size" in line:
            width, height = line.split(":", 1)[1].split("by")
            return int(width), int(height)
    raise Failure("the main window tells the window manager no minimum size")


def where(fingers, main, first_line, own_place):
    """Which of the placement rules the finger window's frame follows."""
    if (fingers.left, fingers.top) == own_place[:2]:
        return "its own place"
    if fingers.left == main.right:
        return "right of the main window"
    if fingers.right == main.left:
        return "left of the main window"
    if fingers.top == main.bottom:
        return "below the main window"
    if fingers.top >= first_line.bottom:
        return "below the typing area's first line"
    if fingers.bottom <= first_line.top:
        return "above the typing area's first line"
    return "moved up into the area"


def check_stacking(checks, session, x, app, fingers_wid, first_line):
    """The finger window opens active, as a transient window of the main
    window, and stays over it while the learner clicks into the typing area."""
    fingers_wid, main_wid = int(fingers_wid), int(app.wid)
    checks.that(x.transient_for(fingers_wid) == main_wid,
                f"finger window transient for the main window {main_wid:#x} "
                f"(WM_TRANSIENT_FOR {x.transient_for(fingers_wid)})")
    checks.that(_waited(lambda: x.active_window() == fingers_wid),
                f"finger window active once opened (active: {x.active_window()})")
    # The left end of the first line is never under the finger window. A
    # click there that openbox, under xdotool, leaves to the program is
    # followed by what a click into a window does on a desktop: it is
    # activated and raised.
    session.backend.xdotool("mousemove", "--sync", str(first_line.left + 8),
                            str(first_line.top + first_line.height // 2))
    session.backend.xdotool("click", "1")
    session.backend.xdotool("windowactivate", "--sync", str(main_wid))
    checks.that(_waited(lambda: x.active_window() == main_wid),
                f"the main window active after a click into the typing area "
                f"(active: {x.active_window()})")
    stack = x.stacking()
    checks.that(fingers_wid in stack and main_wid in stack
                and stack.index(fingers_wid) > stack.index(main_wid),
                f"finger window over the main window after a click into the typing area "
                f"(stacking, bottom first: {[hex(w) for w in stack]})")


def _waited(probe):
    try:
        return wait_until(probe, "", timeout=3)
    except Failure:
        return False


def _managed_frame(x, wid):
    try:
        return x.frame(wid)
    except Failure:
        return None


@flow(platforms=("x11",), sounds=False, desktop={"window_manager": True, "sound": "none"},
      cases={f"{screen}_at_{scale.replace('.', '_')}": {"screen": screen, "scale": float(scale)}
             for screen in SCREENS for scale in SCALES})
def screens(run):
    """The main window and the finger window on a screen of that size and scale."""
    session = run.session
    s = session.scale
    tolerance = math.ceil(s)  # device-independent places round to pixels
    checks = Checks()
    x = Screen(session)
    try:
        x.add_task_bar(TASK_BAR)
        area = x.work_area()
        app = run.start()
        main = x.frame(app.wid)
        client = x.client(app.wid)
        menu = scaled_box(driver.extents(app.menu_bar()), s)
        design = (round(CLIENT_WIDTH * s),
                  round((CLIENT_HEIGHT + driver.extents(app.menu_bar())[3]) * s))
        minimum = min_size(app)
        margins = (main.width - client.width, main.height - client.height)
        fits = design[0] + margins[0] <= area.width and design[1] + margins[1] <= area.height
        min_fits = (minimum[0] + margins[0] <= area.width
                    and minimum[1] + margins[1] <= area.height)

        # Along an axis that not even the minimum size fits, the frame starts
        # where the area starts: the title bar stays in reach.
        for axis, name in ((0, "left"), (1, "top")):
            start, length = main[axis], main[axis + 2]
            area_start, area_length = area[axis], area[axis + 2]
            if minimum[axis] + margins[axis] <= area_length:
                checks.that(area_start <= start and start + length <= area_start + area_length,
                            f"main window's frame {main} inside the work area {area} "
                            f"({name} to {'right' if axis == 0 else 'bottom'})")
            else:
                checks.that(abs(start - area_start) <= tolerance,
                            f"main window's frame {main}, larger than the work area {area} "
                            f"even at its minimum size, starts at its {name}")
        checks.that(client.width >= minimum[0] and client.height >= minimum[1],
                    f"main window {client.width} x {client.height} not below its "
                    f"minimum {minimum[0]} x {minimum[1]}")
        if fits:
            checks.that(abs(client.width - design[0]) <= 1 and abs(client.height - design[1]) <= 1,
                        f"main window at its size: {client.width} x {client.height}, "
                        f"expected {design[0]} x {design[1]}")
            centre_x = area.left + (area.width - main.width) / 2
            centre_y = area.top + (area.height - main.height) / 2
            checks.that(abs(main.left - centre_x) <= tolerance
                        and abs(main.top - centre_y) <= tolerance,
                        f"main window's frame {main} centred in the work area {area} "
                        f"(frame's top left expected at {centre_x:g}, {centre_y:g})")

        # The start hint gives the typing area a first line to keep clear.
        app.press_menu(STAGES_MENU, stage_item(1), exercise_item(1))
        app.wait_for(lambda: app.typing_text(), "the start hint in the typing area")
        text = app.typing_area().queryText()
        end = text.getTextAtOffset(0, 4)[2]  # the first display line
        line = scaled_box(tuple(text.getRangeExtents(0, end, 0)), s)
        typing = scaled_box(driver.extents(app.typing_area()), s)
        # The line as the accessibility bus gives it and as it is drawn,
        # across the whole width of the typing area.
        inset = math.ceil(3 * s)
        strip = Rect(typing.left + inset, typing.top + inset, typing.width // 2, 3 * line.height)
        ink_rows = app.wait_for(lambda: x.dark_rows(strip), "the start hint on the screen")
        top, bottom = min(line.top, ink_rows[0]), max(line.bottom, ink_rows[1])
        first_line = Rect(typing.left, top, typing.width, bottom - top)

        app.press_menu(STAGES_MENU, KEYBOARD_ITEM)
        fingers_wid = app.window_handle(FINGER["title"])
        fingers = app.wait_for(lambda: _managed_frame(x, fingers_wid), "the finger window's frame")
        fingers_client = x.client(fingers_wid)
        expected_client = tuple(round(v * s) for v in FINGER_SIZE)
        checks.that(all(abs(a - b) <= 1 for a, b in
                        zip((fingers_client.width, fingers_client.height), expected_client)),
                    f"finger window at its size: {fingers_client.width} x "
                    f"{fingers_client.height}, expected {expected_client}")
        checks.that(area.contains(fingers),
                    f"finger window's frame {fingers} inside the work area {area}")
        own_place = Rect(round(FINGER_PLACE[0] * s), round(FINGER_PLACE[1] * s),
                         fingers.width, fingers.height)
        at_own_place = area.contains(own_place) and not own_place.overlaps(main)
        room = (area.right - main.right >= fingers.width
                or main.left - area.left >= fingers.width
                or area.bottom - main.bottom >= fingers.height
                or area.bottom - first_line.bottom >= fingers.height)
        room_above_line = first_line.top - area.top >= fingers.height
        if at_own_place:
            checks.that(abs(fingers.left - own_place.left) <= tolerance
                        and abs(fingers.top - own_place.top) <= tolerance,
                        f"finger window's frame {fingers} at its own place {own_place[:2]}, "
                        f"which is on the screen and off the main window {main}")
        elif room:
            checks.that(not fingers.overlaps(menu),
                        f"finger window's frame {fingers} clear of the menu bar {menu}")
        if at_own_place or room or room_above_line:
            checks.that(not fingers.overlaps(first_line),
                        f"finger window's frame {fingers} clear of the typing "
                        f"area's first line {first_line}")
        check_stacking(checks, session, x, app, fingers_wid, first_line)
        print(f"| {'x'.join(map(str, session.screen_size))} | {s:g} | {area.width}x{area.height} | "
              f"{'fits' if fits else 'too large' if not min_fits else 'shrunk'} | "
              f"{main.left},{main.top} {main.width}x{main.height} | "
              f"{fingers.left},{fingers.top} | {where(fingers, main, first_line, own_place)} | "
              f"{'room' if room else 'room above the line' if room_above_line else 'no room'} |",
              flush=True)
    finally:
        x.close()
    checks.done()


# --- a high-density desktop ----------------------------------------------------

HIDPI_SCALES = ["1.5", "2"]


def inner_box(box, window, client, scale, trim_right=0):
    """An AT-SPI box (device-independent under Qt 6.4, on the screen) as
    pixels of the X server, from the window's own corner, rounded inwards so
    that no neighbour's pixel comes in."""
    x, y, width, height = box
    wx, wy = window[0], window[1]
    left = client.left + math.ceil((x - wx) * scale)
    top = client.top + math.ceil((y - wy) * scale)
    right = client.left + math.floor((x - wx + width) * scale) - trim_right
    bottom = client.top + math.floor((y - wy + height) * scale)
    return Rect(left, top, right - left, bottom - top)


def ink(session, boxes, threshold):
    """For each box, (left, top, width, height) of what is darker than the
    threshold inside it, relative to the box; None where nothing is."""
    out = session._measure(boxes, ["-colorspace", "Gray", "-threshold", threshold,
                                   "-bordercolor", "white", "-border", "1", "-format", "%@"])
    found = []
    for text in out:
        size, x, y = text.split("+")
        width, height = (int(v) for v in size.split("x"))
        found.append(None if width <= 1 and height <= 1 else (int(x) - 1, int(y) - 1, width, height))
    return found


def icon_sizes(session, wid):
    """The square sizes in the window's _NET_WM_ICON."""
    from Xlib import display as xdisplay
    x = xdisplay.Display(session.backend.display)
    try:
        window = x.create_resource_object("window", int(wid))
        prop = window.get_full_property(x.intern_atom("_NET_WM_ICON"), 0)
        values = list(prop.value) if prop else []
    finally:
        x.close()
    sizes = []
    while len(values) >= 2:
        width, height = values[0], values[1]
        sizes.append((width, height))
        values = values[2 + width * height:]
    return sizes


def shoot(session, frame, path):
    shot = os.path.join(session.dir, "shot.png")
    session.screenshot(shot)
    subprocess.run(["convert", shot, "-crop", f"{frame.width}x{frame.height}+{frame.left}+{frame.top}",
                    "+repage", "-strip", path], check=True, timeout=30)
    print("    wrote", path)


def hidpi_at(run, x, scale, checks):
    s = float(scale)
    app = run.start(extra_env={"QT_SCALE_FACTOR": scale})
    client = x.client(app.wid)
    menu_height = driver.extents(app.menu_bar())[3]
    expected = (round(CLIENT_WIDTH * s), round((CLIENT_HEIGHT + menu_height) * s))
    checks.that(abs(client.width - expected[0]) <= 1 and abs(client.height - expected[1]) <= 1,
                f"scale {scale}: window {client.width} x {client.height} pixels, expected "
                f"{expected[0]} x {expected[1]} ({CLIENT_WIDTH} x {CLIENT_HEIGHT} below a "
                f"{menu_height}-pixel menu bar, x {s:g})")

    app.press_menu(STAGES_MENU, stage_item(6), exercise_item(1))
    app.wait_for(lambda: driver.is_enabled(app.button(START)), "an exercise loaded")
    # A flat button under the pointer shows its border.
    run.session.backend.xdotool("mousemove", "0", "0")
    app.settle(0.5)
    # Disabled captions are drawn light grey: look for anything clearly
    # darker than the button face. The groove of the bevel behind each
    # button runs down its last two columns.
    window = driver.extents(app.window)
    boxes = [inner_box(driver.extents(app.button(c)), window, client, s, math.ceil(2 * s))
             for c in BUTTONS]
    for name, box, found in zip(BUTTONS, boxes, ink(run.session, boxes, "85%")):
        if found is None:
            checks.that(False, f"scale {scale}: {name!r}: no caption drawn in {box}")
            continue
        left, top, width, height = found
        checks.that(left >= 1 and top >= 1 and left + width <= box.width - 1
                    and top + height <= box.height - 1,
                    f"scale {scale}: {name!r}: caption {width} x {height} at {left},{top} "
                    f"touches the edge of its {box.width} x {box.height} box: cut off")
    # A menu bar too narrow for its items moves the last ones into a
    # drop-down of its own.
    items = driver.menu_items(app.menu_bar())
    checks.equal([item.name for item in items], list(TOP_MENUS), f"scale {scale}: menu bar items")
    bx, by, bw, bh = driver.extents(app.menu_bar())
    for item in items:
        x0, y0, w0, h0 = driver.extents(item)
        checks.that(driver.is_showing(item) and bx <= x0 and x0 + w0 <= bx + bw
                    and by <= y0 and y0 + h0 <= by + bh,
                    f"scale {scale}: menu {item.name!r} at {(x0, y0, w0, h0)} not shown "
                    f"whole on the menu bar {(bx, by, bw, bh)}")

    if run.shots:
        shoot(run.session, x.frame(app.wid), os.path.join(run.shots, f"hidpi-main-{scale}.png"))
        app.press_menu(STAGES_MENU, KEYBOARD_ITEM)
        fingers = app.window_handle(FINGER["title"])
        app.wait_for(lambda: x.frame_extents(fingers), "the finger window's frame")
        app.settle(0.5)
        shoot(run.session, x.frame(fingers),
              os.path.join(run.shots, f"hidpi-fingers-{scale}.png"))
    print(f"scale {scale}: window {client.width} x {client.height}, captions of "
          f"{len(BUTTONS)} buttons and {len(items)} menus checked", flush=True)
    app.stop()


@flow(name="hidpi", platforms=("x11",), sounds=False, timeout=180,
      desktop={"window_manager": True, "sound": "none", "screen": "1920x1080"})
def hidpi_x11(run):
    """At QT_SCALE_FACTOR 1.5 and 2 under openbox: the window at its size,
    every caption and menu whole."""
    checks = Checks()
    x = Screen(run.session)
    try:
        for scale in HIDPI_SCALES:
            hidpi_at(run, x, scale, checks)
    finally:
        x.close()
    checks.done()


ICON_SCALES = ["1", "1.5", "2"]


@flow(name="window_icon", platforms=("x11",), sounds=False, timeout=90,
      desktop={"window_manager": True, "sound": "none", "screen": "1920x1080"})
def window_icon_x11(run):
    """At QT_SCALE_FACTOR 1, 1.5 and 2 under openbox: the window's
    _NET_WM_ICON holds, for each of the program's pictures, that picture
    whole or scaled to the factor (no larger than the largest), so that a
    task bar of any scale finds one at least as large as it draws instead
    of blowing up a small one."""
    checks = Checks()
    largest = max(WINDOW_ICON_SIZES)
    for scale in ICON_SCALES:
        s = float(scale)
        app = run.start(extra_env={"QT_SCALE_FACTOR": scale})
        # The icon is set once the first frame is on the screen.
        sizes = app.wait_for(lambda: icon_sizes(run.session, app.wid), "the window icon", 20)
        checks.that(all(w == h for w, h in sizes), f"scale {scale}: window icon pictures {sizes} "
                    f"not all square")
        widths = {w for w, _ in sizes}
        for size in WINDOW_ICON_SIZES:
            scaled = min(round(size * s), largest)
            checks.that(size in widths or scaled in widths,
                        f"scale {scale}: window icon sizes {sorted(widths)}: neither the "
                        f"{size}-pixel picture nor it scaled to {scaled} pixels")
        print(f"scale {scale}: window icon sizes {sorted(w for w, _ in sizes)}", flush=True)
        app.stop()
    checks.done()


WAYLAND_SCALE = 2


@flow(name="hidpi", platforms=("wayland",), sounds=False, timeout=60,
      desktop={"output_scale": WAYLAND_SCALE, "sound": "none"})
def hidpi_wayland(run):
    """On a weston output of scale 2: drawn at twice its size, read from the
    requests the program sends."""
    app = run.start(extra_env={"QT_QPA_PLATFORM": "wayland", "WAYLAND_DEBUG": "1"})

    def requests():
        return "".join(wayland_log(app.proc.log_path))
    # The first frame: a buffer attached to the window's surface.
    wait_until(lambda: re.search(r"wl_surface@\d+\.attach\(wl_buffer", requests()),
               "the program's first frame", timeout=20)
    time.sleep(0.3)
    text = requests()
    checks = Checks()
    scales = re.findall(r"set_buffer_scale\((\d+)\)", text)
    checks.that(str(WAYLAND_SCALE) in scales, f"buffer scales {scales}, expected {WAYLAND_SCALE}")
    geometry = re.findall(r"set_window_geometry\(0, 0, (\d+), (\d+)\)", text)
    buffers = re.findall(r"create_buffer\(new id wl_buffer@\d+, \d+, (\d+), (\d+),", text)
    content = re.findall(r"wl_region@\d+\.add\((\d+), (\d+), (\d+), (\d+)\)", text)
    if not geometry or not buffers or not content:
        raise Failure("no window geometry, buffer or content region in the requests:\n"
                      + text[-3000:])
    width, height = (int(v) for v in geometry[-1])
    checks.that((width * WAYLAND_SCALE, height * WAYLAND_SCALE)
                in {(int(w), int(h)) for w, h in buffers},
                f"no buffer of {width * WAYLAND_SCALE} x {height * WAYLAND_SCALE} for a "
                f"{width} x {height} window: buffers {buffers}")
    _, _, content_width, content_height = (int(v) for v in content[-1])
    checks.that(content_width == CLIENT_WIDTH
                and CLIENT_HEIGHT + 16 <= content_height <= CLIENT_HEIGHT + 40,
                f"window content {content_width} x {content_height}, expected "
                f"{CLIENT_WIDTH} wide and {CLIENT_HEIGHT} below a menu bar")
    print(f"scale {scales[-1] if scales else '?'}: window {width} x {height} "
          f"(content {content_width} x {content_height}), buffer {buffers[-1][0]} x "
          f"{buffers[-1][1]}")
    checks.done()


# --- no display ----------------------------------------------------------------

NO_DISPLAY_RUSSIAN = "не найден графический дисплей"
NO_DISPLAY_ENGLISH = "no graphical display (X11 or Wayland) found"


@flow(platforms=("none",), sounds=False, desktop={"sound": "none", "bus": None})
def no_display(run):
    """With no graphical display the program says so in one line and exits
    with 1; a platform that cannot start for another reason keeps Qt's own
    message, and a display-less platform asked for by name still runs."""
    session = run.session
    cwd, runtime = run.workdir, session.runtime_dir
    checks = Checks()

    def start(env, timeout=10):
        """The program's exit status and standard error, with only env set."""
        base = {"PATH": "/usr/bin:/bin", "HOME": cwd, "LANG": "ru_RU.UTF-8"}
        result = subprocess.run([run.binary], env={**base, **env}, cwd=cwd, timeout=timeout,
                                stdin=subprocess.DEVNULL, capture_output=True)
        return result.returncode, result.stderr.decode(errors="replace")

    cases = {
        "neither X nor Wayland": {},
        "a runtime folder but no compositor in it": {"XDG_RUNTIME_DIR": runtime},
        "an X display that is not there": {"DISPLAY": ":4711"},
        "a Wayland display that is not there": {"XDG_RUNTIME_DIR": runtime,
                                                "WAYLAND_DISPLAY": "wayland-4711"},
    }
    for name, env in cases.items():
        status, stderr = start(env)
        lines = stderr.splitlines()
        checks.that(status == 1, f"{name}: exit status {status}, expected 1; stderr:\n{stderr}")
        checks.that(len(lines) == 1 and NO_DISPLAY_RUSSIAN in lines[0]
                    and NO_DISPLAY_ENGLISH in lines[0],
                    f"{name}: expected one line in Russian and English, got:\n{stderr}")
        print(f"{name}: exit {status}, {len(lines)} line(s)")

    # A compositor that runs for another session (the user's desktop, seen
    # from an ssh login that shares its runtime folder) is not this
    # session's display: Qt does not try it, and the line is the same.
    weston = start_weston(session, socket="wayland-0")
    try:
        status, stderr = start({"XDG_RUNTIME_DIR": runtime})
        checks.that(status == 1 and len(stderr.splitlines()) == 1
                    and NO_DISPLAY_ENGLISH in stderr,
                    f"another session's compositor: exit {status}, expected 1 and the one "
                    f"line; stderr:\n{stderr}")
        print(f"another session's compositor: exit {status}")
    finally:
        session.stop(weston)

    # A platform plugin missing where a display is there: a broken
    # installation, for which Qt's hint about reinstalling is the right one.
    display = start_xvfb(session, session.screen, keyboard=None)
    status, stderr = start({"DISPLAY": display, "XDG_RUNTIME_DIR": runtime,
                            "QT_QPA_PLATFORM": "no-such-platform"})
    # A shell reports the abort as 134; Python as -6, the signal.
    checks.that(status in (134, -6) and "no Qt platform plugin could be initialized" in stderr
                and NO_DISPLAY_RUSSIAN not in stderr,
                f"a missing platform beside a display: exit {status}, expected Qt's abort "
                f"(134) and message; stderr:\n{stderr}")
    print(f"a missing platform beside a display: exit {status}")

    # The offscreen platform needs no display: the program starts and runs.
    proc = subprocess.Popen([run.binary], env={"PATH": "/usr/bin:/bin", "HOME": cwd,
                                               "XDG_RUNTIME_DIR": runtime,
                                               "QT_QPA_PLATFORM": "offscreen"},
                            cwd=cwd, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        proc.wait(timeout=3)
        checks.that(False, f"offscreen: ended with {proc.returncode}: "
                    + proc.stderr.read().decode(errors="replace"))
    except subprocess.TimeoutExpired:
        print("offscreen: running after 3 s")
    finally:
        proc.terminate()
        proc.wait(timeout=10)
        proc.stderr.close()
    checks.done()
