#!/usr/bin/python3
"""Every window on every screen: the main window and the finger window on
small and large screens at scale factors 1 to 2, under a real window manager
with a task bar, their frames read from the X server.

    test_screens.py BINARY [--row WIDTHxHEIGHT@SCALE]... [--keep DIR]

Each row of the table runs on an X server of its own size, in a process of
its own (libatspi binds to the first accessibility bus it meets).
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

SCREENS = ["1024x768", "1280x1024", "1366x768", "1920x1080"]
SCALES = ["1", "1.25", "1.5", "2"]
TASK_BAR = 40            # pixels of the X server, at the bottom
FINGERS = "Расположение пальцев на клавиатуре"
CLIENT_WIDTH = 654       # the main window's client area at its design size,
CLIENT_HEIGHT = 414      # below the menu bar, in device-independent pixels
FINGERS_CLIENT = (370, 150)


class Checks:
    def __init__(self):
        self.problems = []

    def that(self, condition, what):
        if not condition:
            self.problems.append(what)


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


def where(fingers, main, first_line):
    """Which of the placement rules the finger window's frame follows."""
    if fingers.left == main.right:
        return "right of the main window"
    if fingers.right == main.left:
        return "left of the main window"
    if fingers.top == main.bottom:
        return "below the main window"
    if fingers.top >= first_line.bottom:
        return "below the typing area's first line"
    return "moved up into the area"


def run_row(binary, screen, scale, keep):
    """One row: prints its result line, returns the problems found."""
    s = float(scale)
    tolerance = math.ceil(s)  # device-independent places round to pixels
    checks = Checks()
    with Session("x11", "none", screen=screen + "x24") as desktop:
        x = Screen(desktop)
        try:
            x.start_window_manager()
            x.add_task_bar(TASK_BAR)
            area = x.work_area()
            workdir = tempfile.mkdtemp(prefix="vergas-screens.")
            try:
                app = desktop.launch(binary, workdir, extra_env={"QT_SCALE_FACTOR": scale})
                main = x.frame(app.wid)
                client = x.client(app.wid)
                menu = scaled_box(_extents(app.menu_bar()), s)
                design = (round(CLIENT_WIDTH * s),
                          round((CLIENT_HEIGHT + _extents(app.menu_bar())[3]) * s))
                minimum = min_size(app)
                margins = (main.width - client.width, main.height - client.height)
                fits = (design[0] + margins[0] <= area.width
                        and design[1] + margins[1] <= area.height)
                min_fits = (minimum[0] + margins[0] <= area.width
                            and minimum[1] + margins[1] <= area.height)

                # Along an axis that not even the minimum size fits, the frame
                # starts where the area starts: the title bar stays in reach.
                for axis, name in ((0, "left"), (1, "top")):
                    start, length = main[axis], main[axis + 2]
                    area_start, area_length = area[axis], area[axis + 2]
                    if minimum[axis] + margins[axis] <= area_length:
                        checks.that(area_start <= start
                                    and start + length <= area_start + area_length,
                                    f"main window's frame {main} inside the work area {area} "
                                    f"({name} to {'right' if axis == 0 else 'bottom'})")
                    else:
                        checks.that(abs(start - area_start) <= tolerance,
                                    f"main window's frame {main}, larger than the work area "
                                    f"{area} even at its minimum size, starts at its {name}")
                checks.that(client.width >= minimum[0] and client.height >= minimum[1],
                            f"main window {client.width} x {client.height} not below its "
                            f"minimum {minimum[0]} x {minimum[1]}")
                if fits:
                    checks.that(abs(client.width - design[0]) <= 1
                                and abs(client.height - design[1]) <= 1,
                                f"main window at its size: {client.width} x {client.height}, "
                                f"expected {design[0]} x {design[1]}")
                    centre_x = area.left + (area.width - main.width) / 2
                    centre_y = area.top + (area.height - main.height) / 2
                    checks.that(abs(main.left - centre_x) <= tolerance
                                and abs(main.top - centre_y) <= tolerance,
                                f"main window's frame {main} centred in the work area {area} "
                                f"(frame's top left expected at {centre_x:g}, {centre_y:g})")

                # The start hint gives the typing area a first line to keep clear.
                app.press_menu("Этапы...", "Этап 1", "Упр 1")
                app.wait_for(lambda: app.typing_text(), "the start hint in the typing area")
                text = app.typing_area().queryText()
                end = text.getTextAtOffset(0, 4)[2]  # the first display line
                line = text.getRangeExtents(0, end, 0)
                first_line = scaled_box(tuple(line), s)

                app.press_menu("Этапы...", "Клавиатура")
                fingers_wid = app.window_handle(FINGERS)
                fingers = app.wait_for(lambda: _managed_frame(x, fingers_wid),
                                       "the finger window's frame")
                fingers_client = x.client(fingers_wid)
                expected_client = tuple(round(v * s) for v in FINGERS_CLIENT)
                checks.that(all(abs(a - b) <= 1 for a, b in
                                zip((fingers_client.width, fingers_client.height),
                                    expected_client)),
                            f"finger window at its size: {fingers_client.width} x "
                            f"{fingers_client.height}, expected {expected_client}")
                checks.that(area.contains(fingers),
                            f"finger window's frame {fingers} inside the work area {area}")
                room = (area.right - main.right >= fingers.width
                        or main.left - area.left >= fingers.width
                        or area.bottom - main.bottom >= fingers.height
                        or area.bottom - first_line.bottom >= fingers.height)
                if room:
                    checks.that(not fingers.overlaps(menu),
                                f"finger window's frame {fingers} clear of the menu bar {menu}")
                    checks.that(not fingers.overlaps(first_line),
                                f"finger window's frame {fingers} clear of the typing "
                                f"area's first line {first_line}")
                print(f"| {screen} | {scale} | {area.width}x{area.height} | "
                      f"{'fits' if fits else 'too large' if not min_fits else 'shrunk'} | "
                      f"{main.left},{main.top} {main.width}x{main.height} | "
                      f"{fingers.left},{fingers.top} | {where(fingers, main, first_line)} | "
                      f"{'room' if room else 'no room'} | "
                      f"{'ok' if not checks.problems else 'FAIL'} |", flush=True)
                if checks.problems and keep:
                    os.makedirs(keep, exist_ok=True)
                    desktop.screenshot(os.path.join(keep, f"screens-{screen}@{scale}.png"))
                app.stop()
            finally:
                shutil.rmtree(workdir, ignore_errors=True)
        finally:
            x.close()
    return checks.problems


def _extents(node):
    import driver
    return driver.extents(node)


def _managed_frame(x, wid):
    try:
        return x.frame(wid)
    except Failure:
        return None


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary", help="the built program")
    parser.add_argument("--row", action="append", default=[], metavar="WIDTHxHEIGHT@SCALE",
                        help="run only this row (repeatable)")
    parser.add_argument("--keep", metavar="DIR", help="save a screenshot of each failed row here")
    parser.add_argument("--one", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)

    if args.one:
        screen, scale = args.row[0].split("@")
        problems = run_row(binary, screen, scale, args.keep)
        for problem in problems:
            print("   ", problem)
        return 1 if problems else 0

    rows = args.row or [f"{screen}@{scale}" for screen in SCREENS for scale in SCALES]
    print("| screen | scale | work area | main window | main frame | finger frame "
          "| finger window placed | room for it | result |")
    print("|---|---|---|---|---|---|---|---|---|", flush=True)
    failed = []
    for row in rows:
        command = [sys.executable, os.path.abspath(__file__), binary, "--one", "--row", row]
        if args.keep:
            command += ["--keep", args.keep]
        result = subprocess.run(command, timeout=120)
        if result.returncode != 0:
            failed.append(row)
    print(f"{len(rows) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
