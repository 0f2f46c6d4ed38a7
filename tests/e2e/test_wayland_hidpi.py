#!/usr/bin/python3
"""The program as a native Wayland client on an output of scale 2 (weston's
headless back end): it draws at twice its size in device-independent
pixels, which stays 654 pixels wide, read from the requests it sends.

    test_wayland_hidpi.py BINARY
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from session import Failure, stop_process, wait_until  # noqa: E402

CLIENT_WIDTH, CLIENT_HEIGHT = 654, 414  # below the menu bar
SCALE = 2


def requests(log_path):
    with open(log_path, errors="replace") as log:
        return log.read()


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    binary = os.path.abspath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="vergas-wayland-hidpi.")
    runtime = os.path.join(top, "run")
    os.mkdir(runtime, 0o700)
    base = {"PATH": "/usr/bin:/bin", "HOME": top, "XDG_RUNTIME_DIR": runtime}
    weston = program = None
    problems = []
    try:
        with open(os.path.join(top, "weston.log"), "wb") as log:
            weston = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--width=1280", "--height=1024",
                 f"--scale={SCALE}", "--use-pixman", "--socket=wayland-1", "--idle-time=0"],
                env=base, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        wait_until(lambda: os.path.exists(os.path.join(runtime, "wayland-1")), "weston's socket")
        program_log = os.path.join(top, "program.log")
        with open(program_log, "wb") as log:
            program = subprocess.Popen(
                [binary], cwd=top, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                env={**base, "WAYLAND_DISPLAY": "wayland-1", "QT_QPA_PLATFORM": "wayland",
                     "WAYLAND_DEBUG": "1"})
        # The first frame: a buffer attached to the window's surface.
        wait_until(lambda: program.poll() is None and
                   re.search(r"wl_surface@\d+\.attach\(wl_buffer", requests(program_log)),
                   "the program's first frame", timeout=20)
        time.sleep(0.3)
        text = requests(program_log)

        scales = re.findall(r"set_buffer_scale\((\d+)\)", text)
        if str(SCALE) not in scales:
            problems.append(f"buffer scales {scales}, expected {SCALE}")
        geometry = re.findall(r"set_window_geometry\(0, 0, (\d+), (\d+)\)", text)
        buffers = re.findall(r"create_buffer\(new id wl_buffer@\d+, \d+, (\d+), (\d+),", text)
        content = re.findall(r"wl_region@\d+\.add\((\d+), (\d+), (\d+), (\d+)\)", text)
        if not geometry or not buffers or not content:
            raise Failure("no window geometry, buffer or content region in the requests:\n"
                          + text[-3000:])
        width, height = (int(v) for v in geometry[-1])
        if (width * SCALE, height * SCALE) not in {(int(w), int(h)) for w, h in buffers}:
            problems.append(f"no buffer of {width * SCALE} x {height * SCALE} for a "
                            f"{width} x {height} window: buffers {buffers}")
        _, _, content_width, content_height = (int(v) for v in content[-1])
        if content_width != CLIENT_WIDTH or not CLIENT_HEIGHT + 16 <= content_height <= CLIENT_HEIGHT + 40:
            problems.append(f"window content {content_width} x {content_height}, expected "
                            f"{CLIENT_WIDTH} wide and {CLIENT_HEIGHT} below a menu bar")
        print(f"scale {scales[-1] if scales else '?'}: window {width} x {height} "
              f"(content {content_width} x {content_height}), buffer {buffers[-1][0]} x "
              f"{buffers[-1][1]}")
    except Failure as error:
        problems.append(str(error))
    finally:
        stop_process(program)
        stop_process(weston)
        shutil.rmtree(top, ignore_errors=True)
    for problem in problems:
        print("FAIL", problem)
    print(f"{0 if problems else 1} passed, {1 if problems else 0} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
