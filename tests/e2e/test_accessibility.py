#!/usr/bin/python3
"""What a screen reader finds in every window of the built program.

    test_accessibility.py BINARY

Starts the program once under a private desktop and reads each window through
the accessibility bus (AT-SPI), as Orca does: roles, names, descriptions,
states, texts and values, and the actions that a screen reader presses. Run
with the system interpreter: python3-pyatspi is a Debian package.
"""

import argparse
import ctypes
import os
import re
import shutil
import signal
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# libatspi connects at its first call, which comes after the Desktop is up.
import driver  # noqa: E402
import pyatspi  # noqa: E402
from session import Desktop, Failure  # noqa: E402

BUTTONS = ("Начало урока", "Пауза", "Продолжить", "Замер ПУСК", "Замер СТОП")
TOP_MENUS = ["Этапы...", "Шрифт...", "Замеры", "Памятка", "Справка"]
FINGER_TITLE = "Расположение пальцев на клавиатуре"
ABOUT_TITLE = "Об утилите ВЕРГАС"
FONT_TITLE = "Шрифт"
ABOUT_TEXTS = ["ВЕРГАС-Е - первичное обучение машинописи (латиница) слепым "
               "десятипальцевым методом", "Version 1.0 "]
FIRST_LINES = ["jfjf fjfj jfjf fjfj jffj fjjf jffj fjjf jffj fjjf",
               "ffjj jffj ffjj fjjf jjff fjfj jjff jfjf fjjf fjff "]

# Per stage: the chart's heading, the keys it adds, and how the fingers of
# the new keys read, as the course and the finger zones give them.
CHARTS = {
    1: ("Исходное положение рук", "ASDFJKL",
        ["Левый мизинец: A", "левый указательный палец: F", "правый безымянный палец: L"]),
    2: ("Новые буквы R U", "RU",
        ["левый указательный палец: R, F", "правый указательный палец: U, J"]),
    3: ("Новые буквы X", "X", ["левый безымянный палец: S, X"]),
    4: ("Новые буквы I E", "EI", ["левый средний палец: E, D", "правый средний палец: I, K"]),
    5: ("Новые буквы H G", "GH",
        ["левый указательный палец: R, F, G", "правый указательный палец: U, H, J"]),
    6: ("Новые буквы C B M V", "CVBM",
        ["левый средний палец: E, D, C", "левый указательный палец: R, F, G, V, B",
         "правый указательный палец: U, H, J, M"]),
    7: ("Новые буквы Y T", "TY",
        ["левый указательный палец: R, T, F, G, V, B", "правый указательный палец: Y, U, H, J, M"]),
    8: ("Новые буквы N", "N", ["правый указательный палец: Y, U, H, J, N, M"]),
    9: ("Новые буквы O W", "WO",
        ["левый безымянный палец: W, S, X", "правый безымянный палец: O, L"]),
    10: ("Новые буквы Q Z P", "QZP",
         ["Левый мизинец: Q, A, Z", "правый средний палец: I, K, запятая",
          "правый безымянный палец: O, L, точка", "правый мизинец: P"]),
}

_PR_SET_CHILD_SUBREAPER = 36

# Stands in for the desktop's browser and mail program: notes its own PID
# and what it was asked to open.
FAKE_OPENER = """#!/bin/sh
echo "$$ $*" >> "$VERGAS_OPENED"
"""


# --- checks ------------------------------------------------------------------

class Checks:
    """Collects what did not hold, so that one run names every difference."""

    def __init__(self):
        self.problems = []

    def equal(self, read, expected, what):
        if read != expected:
            self.problems.append(f"{what}: expected {expected!r}, read {read!r}")
        return read == expected

    def that(self, ok, what):
        if not ok:
            self.problems.append(what)
        return ok


# --- reading nodes -------------------------------------------------------------

def has_state(node, state):
    return driver.states(node).contains(state)


def sweep(checks, window, where):
    """Nothing inside a window reads as a window of its own, and every control
    on screen that takes the focus has a name or a label."""
    for node in driver.walk(window, skip=("menu bar",)):
        if node is window:
            continue
        role = driver.role(node)
        checks.that(role not in ("frame", "dialog", "window", "alert"),
                    f"{where}: {driver.describe(node)} reads as a window inside the window")
        if (role != "list item" and driver.is_showing(node)
                and has_state(node, pyatspi.STATE_FOCUSABLE)):
            checks.that(bool(node.name) or any(driver.labelled_by(node)),
                        f"{where}: {role} has neither a name nor a label")


def find_in(window, role, name=None):
    found = driver.find_all(window, role, name)
    if len(found) != 1:
        raise Failure(f"expected one {role!r}{'' if name is None else f' named {name!r}'} "
                      f"in {driver.describe(window)}, found {len(found)}")
    return found[0]


def press(node):
    actions = driver.action_names(node)
    if "Press" not in actions:
        raise Failure(f"{driver.describe(node)} offers no Press action (actions: {actions})")
    node.queryAction().doAction(actions.index("Press"))


def shown_charts(window):
    return [n for n in driver.walk(window)
            if driver.role(n) in ("image", "label") and driver.is_showing(n)]


def clauses(description):
    return [c for c in re.split(r"[.;] ?", description) if c]


def all_menu_items(node):
    for item in driver.menu_items(node):
        yield item
        yield from all_menu_items(item)


# --- the windows -----------------------------------------------------------------

def main_window(checks, app):
    checks.equal(driver.role(app.window), "frame", "main window: role")
    sweep(checks, app.window, "main window")
    checks.equal(app.drill_pane().name, "Упражнение", "drill pane: name")
    checks.equal(app.typing_area().name, "Поле для печати", "typing area: name")
    checks.equal(app.progress_bar().name, "Ход занятия", "progress bar: name")
    checks.equal(driver.progress(app.progress_bar()), (0.0, 0.0, 30.0),
                 "progress bar: value, minimum, maximum")
    checks.equal(app.status_text(), "", "status line at start")
    for caption in BUTTONS:
        button = app.button(caption)
        checks.that(not driver.is_enabled(button) and "Press" not in driver.action_names(button),
                    f"button {caption!r} at start: unavailable and unpressable "
                    f"({driver.enabled_detail(button)}, actions {driver.action_names(button)})")


def menus(checks, app):
    bar = app.menu_bar()
    checks.equal([item.name for item in driver.menu_items(bar)], TOP_MENUS, "menu bar")
    for item in all_menu_items(bar):
        actions = driver.action_names(item)
        checks.that(item.name and ("Press" in actions or "ShowMenu" in actions),
                    f"menu item {item.name!r}: needs a name and an action ({actions})")


def empty_finger_window(checks, app):
    app.press_menu("Этапы...", "Клавиатура")
    window = app.top_level("frame", FINGER_TITLE)
    sweep(checks, window, "finger window before any exercise")
    checks.equal([n.name for n in shown_charts(window)], [],
                 "finger window before any exercise: charts on screen")
    close(app, FINGER_TITLE)


def lesson_controls(checks, app):
    app.press_menu("Этапы...", "Этап 1", "Упр 1")
    checks.equal(app.drill_lines()[:2], FIRST_LINES, "drill pane: lines read verbatim")
    checks.equal(app.status_text(), "Step 1         Lesson 1", "status line after the load")
    start = app.button("Начало урока")
    checks.that(driver.is_enabled(start), "'Начало урока' after the load: available")
    press(start)
    pause = app.button("Пауза")
    app.await_quietly(lambda: driver.is_enabled(pause))
    checks.that(driver.is_enabled(pause) and not driver.is_enabled(start),
                "pressed 'Начало урока': 'Пауза' available instead")
    # No window manager hands the focus back once the finger window has gone.
    app.focus()
    app.await_quietly(lambda: driver.is_focused(app.typing_area()))
    checks.that(driver.is_focused(app.typing_area()), "pressed 'Начало урока': typing area focused")
    app.type_text("jfjf fjfj")
    app.await_quietly(lambda: app.typing_text() == "jfjf fjfj")
    checks.equal(app.typing_text(), "jfjf fjfj", "typing area: the typed text")


def finger_charts(checks, app):
    app.press_menu("Этапы...", "Клавиатура")
    window = app.top_level("frame", FINGER_TITLE)
    taught = ""
    for stage, (heading, added, expected) in CHARTS.items():
        taught += added
        # Chosen while the window is open: the chart on screen follows at once.
        app.press_menu("Этапы...", f"Этап {stage}", "Упр 1")
        app.await_quietly(lambda: [n.name for n in shown_charts(window)] == [heading])
        shown = shown_charts(window)
        if not checks.equal([n.name for n in shown], [heading], f"stage {stage}: charts on screen"):
            continue
        chart = shown[0]
        checks.equal(driver.role(chart), "image", f"stage {stage}: role of the chart")
        description = chart.description
        missing = [c for c in expected if c not in clauses(description)]
        checks.that(not missing, f"stage {stage}: description lacks {missing}: {description!r}")
        keys = sorted(set(re.findall(r"\b[A-Z]\b", description)))
        checks.equal(keys, sorted(set(taught)), f"stage {stage}: keys the description names")
    close(app, FINGER_TITLE)
    # Opened again, the reader lands on the chart and reads it out.
    app.press_menu("Этапы...", "Клавиатура")
    window = app.top_level("frame", FINGER_TITLE)
    app.await_quietly(lambda: shown_charts(window))
    if not checks.that(shown_charts(window), "finger window opened again: no chart on screen"):
        return
    chart = shown_charts(window)[0]
    app.await_quietly(lambda: driver.is_focused(chart))
    checks.that(driver.is_focused(chart), f"finger window opened: the chart has the focus "
                                          f"({driver.describe(chart)})")
    close(app, FINGER_TITLE)


def about_box(checks, app, opened):
    app.press_menu("Справка", "О программе...", wait_reply=False)
    box = app.top_level("dialog", ABOUT_TITLE)
    sweep(checks, box, "About box")
    labels = [n.name for n in driver.walk(box) if driver.role(n) == "label"]
    checks.equal(labels[:2], ABOUT_TEXTS, "About box: product and version")
    checks.that(len(labels) == 3 and labels[2], f"About box: the maker's notice ({labels})")
    ok = find_in(box, "push button", "OK")
    checks.that(driver.is_focused(ok), "About box: OK has the focus")
    links = driver.find_all(box, "link")
    checks.equal([link.name.split(":")[0] for link in links], ["http", "mailto"],
                 "About box: the links")
    for link in links:
        checks.equal(driver.action_names(link), ["Press"], f"link {link.name}: actions")
        press(link)
        app.await_quietly(lambda: link.name in opened_urls(opened))
        checks.that(link.name in opened_urls(opened),
                    f"pressed link {link.name}: handed to the desktop (it got {opened_urls(opened)})")
        checks.that(app.top_level_shown(ABOUT_TITLE), f"pressed link {link.name}: the box stays open")
    press(ok)
    app.wait_for(lambda: not app.top_level_shown(ABOUT_TITLE), "the About box to close")


def font_dialog(checks, app):
    app.press_menu("Шрифт...", wait_reply=False)
    dialog = app.top_level("dialog", FONT_TITLE)
    sweep(checks, dialog, "font dialog")
    for label, edit_line in (("Шрифт:", "Шрифт"), ("Размер:", "Размер")):
        lists = [n for n in driver.find_all(dialog, "combo box") if label in driver.labelled_by(n)]
        if not checks.equal(len(lists), 1, f"font dialog: lists labelled {label!r}"):
            continue
        edits = [n.name for n in driver.children(lists[0]) if driver.role(n) == "text"]
        checks.equal(edits, [edit_line], f"font dialog: edit line of the list {label!r}")
    buttons = [n.name for n in driver.find_all(dialog, "push button")]
    checks.equal(buttons, ["OK", "Отмена"], "font dialog: buttons")
    press(find_in(dialog, "push button", "Отмена"))
    app.wait_for(lambda: not app.top_level_shown(FONT_TITLE), "the font dialog to close")


def locked_menus(checks, app):
    app.press_menu("Замеры", "1 минута")
    press(app.button("Замер ПУСК"))
    bar = app.menu_bar()
    expected = [name == "Справка" for name in TOP_MENUS]
    app.await_quietly(lambda: [driver.is_enabled(i) for i in driver.menu_items(bar)] == expected)
    checks.equal([driver.is_enabled(i) for i in driver.menu_items(bar)], expected,
                 "menus available during a speed test")
    press(app.button("Замер СТОП"))
    app.await_quietly(lambda: all(driver.is_enabled(i) for i in driver.menu_items(bar)))
    checks.that(all(driver.is_enabled(i) for i in driver.menu_items(bar)),
                "menus available again once the test is stopped")


# --- the run -----------------------------------------------------------------------

def close(app, title):
    app.close_window(title)
    app.wait_for(lambda: not app.top_level_shown(title), f"the window {title!r} to close")


def opened_urls(record):
    """What the stand-in opener was asked to open; each of its processes,
    ours as their subreaper, is reaped here once it has ended."""
    try:
        with open(record) as lines:
            entries = [line.split(" ", 1) for line in lines.read().splitlines()]
    except FileNotFoundError:
        return []
    for pid, _ in entries:
        try:
            os.waitpid(int(pid), os.WNOHANG)
        except ChildProcessError:
            pass
    return [url for _, url in entries]


def reap_orphans():
    """Reaps what was left to this process as subreaper, once the desktop has
    gone: nothing of it is then waited for elsewhere."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def fake_opener(directory):
    for name in ("xdg-open", "xdg-email"):
        path = os.path.join(directory, name)
        with open(path, "w") as script:
            script.write(FAKE_OPENER)
        os.chmod(path, 0o755)


SECTIONS = [main_window, menus, empty_finger_window, lesson_controls, finger_charts,
            about_box, font_dialog, locked_menus]


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary", help="the built program")
    args = parser.parse_args()
    if not os.access(args.binary, os.X_OK):
        parser.error(f"{args.binary}: no program to run")
    # The opener the program starts detaches itself; as its subreaper this
    # process can reap it, where PID 1 here would not.
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_CHILD_SUBREAPER, 1)

    workdir = tempfile.mkdtemp(prefix="vergas-e2e-a11y.")
    bin_dir = os.path.join(workdir, "bin")
    os.mkdir(bin_dir)
    fake_opener(bin_dir)
    opened = os.path.join(workdir, "opened.txt")
    checks = Checks()
    try:
        with Desktop() as desktop:
            app = desktop.launch(args.binary, workdir, extra_env={
                "PATH": bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
                "VERGAS_OPENED": opened})
            for section in SECTIONS:
                print(f"{section.__name__}", flush=True)
                arguments = (checks, app, opened) if section is about_box else (checks, app)
                try:
                    section(*arguments)
                except Failure as error:
                    checks.problems.append(f"{section.__name__}: {error}")
                app.check_alive()
            app.stop()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
        reap_orphans()
    for problem in checks.problems:
        print("FAIL " + problem)
    print(f"{len(checks.problems)} problem(s) found" if checks.problems else "PASS")
    return 1 if checks.problems else 0


if __name__ == "__main__":
    sys.exit(main())
