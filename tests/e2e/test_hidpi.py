#!/usr/bin/python3
"""The program on a high-density X11 desktop (QT_SCALE_FACTOR 1.5 and 2,
under openbox on a 1920 x 1080 screen): the window opens at its size in
device-independent pixels, every button caption and every menu is whole, and the
window icon offers the sizes a scaled task bar asks for.

    test_hidpi.py BINARY [--scale S]... [--shots DIR]

--shots writes screenshots of the main window and the finger window at each
scale into DIR (for the README). Each scale runs in a process of its own.
"""

import argparse
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from session import Failure, Session  # noqa: E402
from windowmanager import Rect, Screen  # noqa: E402

SCALES = ["1.5", "2"]
SCREEN = "1920x1080"
CLIENT_WIDTH, CLIENT_HEIGHT = 654, 414   # below the menu bar, device-independent
BUTTONS = ["Начало урока", "Пауза", "Продолжить", "Замер ПУСК", "Замер СТОП"]
MENUS = ["Этапы...", "Шрифт...", "Замеры", "Памятка", "Справка"]
FINGERS = "Расположение пальцев на клавиатуре"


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


def ink(desktop, boxes, threshold):
    """For each box, (left, top, width, height) of what is darker than the
    threshold inside it, relative to the box; None where nothing is."""
    out = desktop._measure(boxes, ["-colorspace", "Gray", "-threshold", threshold,
                                   "-bordercolor", "white", "-border", "1", "-format", "%@"])
    found = []
    for text in out:
        size, x, y = text.split("+")
        width, height = (int(v) for v in size.split("x"))
        found.append(None if width <= 1 and height <= 1 else (int(x) - 1, int(y) - 1, width, height))
    return found


def icon_sizes(desktop, wid):
    """The square sizes in the window's _NET_WM_ICON."""
    from Xlib import display as xdisplay
    x = xdisplay.Display(desktop.backend.display)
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


def shoot(desktop, frame, path):
    shot = os.path.join(desktop.dir, "shot.png")
    desktop.screenshot(shot)
    subprocess.run(["convert", shot, "-crop", f"{frame.width}x{frame.height}+{frame.left}+{frame.top}",
                    "+repage", "-strip", path], check=True, timeout=30)
    print("    wrote", path)


def run_scale(binary, scale, shots):
    import driver
    s = float(scale)
    problems = []
    with Session("x11", "none", screen=SCREEN + "x24") as desktop:
        x = Screen(desktop)
        workdir = tempfile.mkdtemp(prefix="vergas-hidpi.")
        try:
            x.start_window_manager()
            app = desktop.launch(binary, workdir, extra_env={"QT_SCALE_FACTOR": scale})
            client = x.client(app.wid)
            menu_height = driver.extents(app.menu_bar())[3]
            expected = (round(CLIENT_WIDTH * s), round((CLIENT_HEIGHT + menu_height) * s))
            if abs(client.width - expected[0]) > 1 or abs(client.height - expected[1]) > 1:
                problems.append(f"window {client.width} x {client.height} pixels, expected "
                                f"{expected[0]} x {expected[1]} ({CLIENT_WIDTH} x "
                                f"{CLIENT_HEIGHT} below a {menu_height}-pixel menu bar, x {s:g})")

            app.press_menu("Этапы...", "Этап 6", "Упр 1")
            app.wait_for(lambda: driver.is_enabled(app.button("Начало урока")), "an exercise loaded")
            desktop.backend.xdotool("mousemove", "0", "0")  # a flat button under the pointer shows its border
            app.settle(0.5)
            # Disabled captions are drawn light grey: look for anything
            # clearly darker than the button face.
            # The groove of the bevel behind each button runs down its last
            # two columns.
            window = driver.extents(app.window)
            boxes = [inner_box(driver.extents(app.button(c)), window, client, s, math.ceil(2 * s))
                     for c in BUTTONS]
            for name, box, found in zip(BUTTONS, boxes, ink(desktop, boxes, "85%")):
                if found is None:
                    problems.append(f"{name!r}: no caption drawn in {box}")
                    continue
                left, top, width, height = found
                if left < 1 or top < 1 or left + width > box.width - 1 or top + height > box.height - 1:
                    problems.append(f"{name!r}: caption {width} x {height} at {left},{top} "
                                    f"touches the edge of its {box.width} x {box.height} box: cut off")
            # A menu bar too narrow for its items moves the last ones into a
            # drop-down of its own.
            items = driver.menu_items(app.menu_bar())
            if [item.name for item in items] != MENUS:
                problems.append(f"menu bar items {[item.name for item in items]}")
            bx, by, bw, bh = driver.extents(app.menu_bar())
            for item in items:
                x0, y0, w0, h0 = driver.extents(item)
                if not (driver.is_showing(item) and bx <= x0 and x0 + w0 <= bx + bw
                        and by <= y0 and y0 + h0 <= by + bh):
                    problems.append(f"menu {item.name!r} at {(x0, y0, w0, h0)} not shown "
                                    f"whole on the menu bar {(bx, by, bw, bh)}")

            sizes = icon_sizes(desktop, app.wid)
            wanted = math.ceil(32 * s)
            if not any(w >= wanted and w == h for w, h in sizes):
                problems.append(f"window icon sizes {sizes}: none of {wanted} pixels or more "
                                f"for a 32-pixel task bar icon at scale {s:g}")

            if shots:
                shoot(desktop, x.frame(app.wid), os.path.join(shots, f"hidpi-main-{scale}.png"))
                app.press_menu("Этапы...", "Клавиатура")
                fingers = app.window_handle(FINGERS)
                app.wait_for(lambda: x.frame_extents(fingers), "the finger window's frame")
                app.settle(0.5)
                shoot(desktop, x.frame(fingers), os.path.join(shots, f"hidpi-fingers-{scale}.png"))
            print(f"scale {scale}: window {client.width} x {client.height}, icon sizes "
                  f"{sorted({w for w, _ in sizes})}, captions of {len(BUTTONS)} buttons and "
                  f"{len(items)} menus checked: "
                  f"{'ok' if not problems else 'FAIL'}", flush=True)
            app.stop()
        finally:
            x.close()
            shutil.rmtree(workdir, ignore_errors=True)
    return problems


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary", help="the built program")
    parser.add_argument("--scale", action="append", default=[], help="run only this scale")
    parser.add_argument("--shots", metavar="DIR", help="write screenshots here")
    parser.add_argument("--one", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    shots = os.path.abspath(args.shots) if args.shots else None
    if shots:
        os.makedirs(shots, exist_ok=True)

    if args.one:
        try:
            problems = run_scale(binary, args.scale[0], shots)
        except Failure as error:
            problems = [str(error)]
        for problem in problems:
            print("   ", problem)
        return 1 if problems else 0

    scales = args.scale or SCALES
    failed = []
    for scale in scales:
        command = [sys.executable, os.path.abspath(__file__), binary, "--one", "--scale", scale]
        if shots:
            command += ["--shots", shots]
        if subprocess.run(command, timeout=120).returncode != 0:
            failed.append(scale)
    print(f"{len(scales) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
