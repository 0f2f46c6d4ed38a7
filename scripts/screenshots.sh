#!/bin/sh
# Takes the screenshots in docs/screenshots/ from the running program, on a
# private X server with no window manager (each window is cut out of it), and
# the scaled ones under openbox.
#   scripts/screenshots.sh [BINARY]
# Without BINARY the program is built in build-screenshots/ first. A lesson
# runs at sixty times real speed under libfaketime, about half a minute.
set -eu
top=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd -P)
if [ $# -ge 1 ]; then
    binary=$1
else
    cmake -S "$top" -B "$top/build-screenshots" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$top/build-screenshots" --target vergas
    binary=$top/build-screenshots/vergas
fi
mkdir -p "$top/docs/screenshots"
# The main window and the finger window at scale factors 1.5 and 2, framed
# by a window manager.
/usr/bin/python3 "$top/tests/e2e/run_flow.py" --shots "$top/docs/screenshots" "$binary" hidpi
exec /usr/bin/python3 - "$top" "$binary" <<'EOF'
import os
import shutil
import subprocess
import sys
import tempfile
import time

top, binary = sys.argv[1], os.path.abspath(sys.argv[2])
out_dir = os.path.join(top, "docs", "screenshots")
sys.path.insert(0, os.path.join(top, "tests", "e2e"))

import driver  # noqa: E402
from session import Session  # noqa: E402
from texts import (ABOUT_ITEM, ABOUT_TITLE, FINGER_TITLE, HELP_MENU, KEYBOARD_ITEM, PAUSE,  # noqa: E402
                   STAGES_MENU, START, VERBATIM, exercise_item, stage_item)

# The drill of stage 1, exercise 1, typed over and over: about 60 characters
# a minute over the lesson, the "Нормально" band.
DRILL = [line.rstrip() for line in VERBATIM[(1, 1)]]
TYPED_LINES = 37


def shoot(desktop, wid, name):
    app_settle()
    path = os.path.join(out_dir, name)
    subprocess.run(["import", "-display", desktop.backend.display, "-window", wid, path],
                   env=desktop.env(), check=True, timeout=30)
    print("wrote", os.path.relpath(path, top))


def app_settle():
    # Lets the last repaint reach the X server before it is read back.
    time.sleep(0.5)


def session(desktop, faketime=None, scale=None):
    workdir = tempfile.mkdtemp(prefix="vergas-shots.")
    for name in ("fl.wav", "fs.wav"):
        shutil.copy(os.path.join(top, "sounds", name), workdir)
    extra_env = {"QT_SCALE_FACTOR": str(scale)} if scale else None
    return desktop.launch(binary, workdir, faketime=faketime, extra_env=extra_env), workdir


def main_and_result(desktop):
    app, workdir = session(desktop, faketime=60)
    try:
        app.click_menu(STAGES_MENU, stage_item(1), exercise_item(1))
        app.wait_for(lambda: driver.is_enabled(app.button(START)), "an exercise loaded")
        shoot(desktop, app.wid, "main.png")

        app.click(app.button(START))
        app.focus()
        for n in range(TYPED_LINES):
            app.type_text(DRILL[n % len(DRILL)], delay_ms=4)
            app.key("Return")
        app.wait_for(lambda: driver.progress(app.progress_bar())[0] >= 30,
                     "the end of the lesson", timeout=90)
        app.wait_for(lambda: not driver.is_enabled(app.button(PAUSE)), "the result")
        shoot(desktop, app.wid, "lesson-result.png")
    finally:
        app.stop()
        shutil.rmtree(workdir, ignore_errors=True)


def fingers_and_about(desktop):
    app, workdir = session(desktop)
    try:
        app.click_menu(STAGES_MENU, stage_item(6), exercise_item(1))
        app.click_menu(STAGES_MENU, KEYBOARD_ITEM)
        shoot(desktop, app.window_handle(FINGER_TITLE), "fingers-stage6.png")

        app.click_menu(HELP_MENU, ABOUT_ITEM)
        shoot(desktop, app.window_handle(ABOUT_TITLE), "about.png")
    finally:
        app.stop()
        shutil.rmtree(workdir, ignore_errors=True)


def scaled(desktop, scale):
    """The drill pane and the last finger chart at a scale factor. The
    menus are worked through their accessible actions, which need no
    screen coordinates."""
    app, workdir = session(desktop, scale=scale)
    name = str(scale).replace(".", "_")
    try:
        app.press_menu(STAGES_MENU, stage_item(10), exercise_item(3))
        app.wait_for(lambda: driver.is_enabled(app.button(START)), "an exercise loaded")
        shoot(desktop, app.wid, f"main-scale{name}.png")

        app.press_menu(STAGES_MENU, KEYBOARD_ITEM)
        shoot(desktop, app.window_handle(FINGER_TITLE), f"fingers-stage10-scale{name}.png")
    finally:
        app.stop()
        shutil.rmtree(workdir, ignore_errors=True)


# Room for the main window at scale 2.
with Session(sound="none", screen="2800x2200x24") as desktop:
    main_and_result(desktop)
    fingers_and_about(desktop)
    for scale in (1, 1.5, 2):
        scaled(desktop, scale)
EOF
