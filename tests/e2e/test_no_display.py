#!/usr/bin/python3
"""Started with no graphical display, the program says so in one line and
exits with status 1; a platform that cannot start for another reason keeps
Qt's own message, and a display-less platform asked for by name still runs.

    test_no_display.py BINARY
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from session import Session, stop_process, wait_until  # noqa: E402

RUSSIAN = "не найден графический дисплей"
ENGLISH = "no graphical display (X11 or Wayland) found"


def run(binary, env, cwd, timeout=10):
    """The program's exit status and standard error, with only env set."""
    base = {"PATH": "/usr/bin:/bin", "HOME": cwd, "LANG": "ru_RU.UTF-8"}
    result = subprocess.run([binary], env={**base, **env}, cwd=cwd, timeout=timeout,
                            stdin=subprocess.DEVNULL, capture_output=True)
    return result.returncode, result.stderr.decode(errors="replace")


def main():
    binary = os.path.abspath(sys.argv[1])
    problems = []
    cwd = tempfile.mkdtemp(prefix="vergas-nodisplay.")
    runtime = os.path.join(cwd, "run")
    os.mkdir(runtime, 0o700)

    cases = {
        "neither X nor Wayland": {},
        "a runtime folder but no compositor in it": {"XDG_RUNTIME_DIR": runtime},
        "an X display that is not there": {"DISPLAY": ":4711"},
        "a Wayland display that is not there": {"XDG_RUNTIME_DIR": runtime,
                                                "WAYLAND_DISPLAY": "wayland-4711"},
    }
    for name, env in cases.items():
        status, stderr = run(binary, env, cwd)
        lines = stderr.splitlines()
        if status != 1:
            problems.append(f"{name}: exit status {status}, expected 1; stderr:\n{stderr}")
        if len(lines) != 1 or RUSSIAN not in lines[0] or ENGLISH not in lines[0]:
            problems.append(f"{name}: expected one line in Russian and English, got:\n{stderr}")
        print(f"{name}: exit {status}, {len(lines)} line(s)")

    # A compositor that runs for another session (the user's desktop, seen
    # from an ssh login that shares its runtime folder) is not this
    # session's display: Qt does not try it, and the line is the same.
    with open(os.path.join(cwd, "weston.log"), "wb") as log:
        weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=wayland-0", "--idle-time=0"],
            env={"PATH": "/usr/bin:/bin", "HOME": cwd, "XDG_RUNTIME_DIR": runtime},
            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    try:
        wait_until(lambda: os.path.exists(os.path.join(runtime, "wayland-0")), "weston's socket")
        status, stderr = run(binary, {"XDG_RUNTIME_DIR": runtime}, cwd)
        if status != 1 or len(stderr.splitlines()) != 1 or ENGLISH not in stderr:
            problems.append(f"another session's compositor: exit {status}, expected 1 and "
                            f"the one line; stderr:\n{stderr}")
        print(f"another session's compositor: exit {status}")
    finally:
        stop_process(weston)

    # A platform plugin missing where a display is there: a broken
    # installation, for which Qt's hint about reinstalling is the right one.
    with Session("x11", "none") as desktop:
        status, stderr = run(binary, {"DISPLAY": desktop.backend.display, "XDG_RUNTIME_DIR": runtime,
                                      "QT_QPA_PLATFORM": "no-such-platform"}, cwd)
        # A shell reports the abort as 134; Python as -6, the signal.
        if status not in (134, -6) or "no Qt platform plugin could be initialized" not in stderr \
                or RUSSIAN in stderr:
            problems.append(f"a missing platform beside a display: exit {status}, expected "
                            f"Qt's abort (134) and message; stderr:\n{stderr}")
        print(f"a missing platform beside a display: exit {status}")

    # The offscreen platform needs no display: the program starts and runs.
    proc = subprocess.Popen([binary], env={"PATH": "/usr/bin:/bin", "HOME": cwd,
                                           "XDG_RUNTIME_DIR": runtime,
                                           "QT_QPA_PLATFORM": "offscreen"},
                            cwd=cwd, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        proc.wait(timeout=3)
        problems.append(f"offscreen: ended with {proc.returncode}: "
                        + proc.stderr.read().decode(errors="replace"))
    except subprocess.TimeoutExpired:
        print("offscreen: running after 3 s")
    finally:
        proc.terminate()
        proc.wait(timeout=10)
        proc.stderr.close()

    subprocess.run(["rm", "-rf", cwd], check=False)
    for problem in problems:
        print("FAIL", problem)
    passed = len(cases) + 3 - len({p.split(":")[0] for p in problems})
    print(f"{passed} passed, {len(cases) + 3 - passed} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
