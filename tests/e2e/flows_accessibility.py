"""What a screen reader finds in every window of the built program.

The program is started once and each window is read through the
accessibility bus (AT-SPI), as Orca does: roles, names, descriptions, states,
texts and values, and the actions that a screen reader presses.
"""

import os
import re

# libatspi connects at its first call, which comes after the session is up.
import driver
import pyatspi
from harness import Checks, flow
from session import Failure
from texts import (ABOUT, ABOUT_ITEM, ABOUT_TITLE, ACCESSIBLE_NAMES, BUTTONS, FINGER,
                   FINGER_TITLE, FONT, FONT_MENU, FONT_TITLE,
                   HELP_MENU, KEYBOARD_ITEM, ONE_MINUTE_ITEM, START, PAUSE, STAGES_MENU,
                   TEST_START, TEST_STOP, TESTS_MENU, TOP_MENUS, VERBATIM, exercise_item,
                   stage_item, status_line)

ABOUT_TEXTS = [ABOUT["product"], ABOUT["version"]]
FIRST_LINES = VERBATIM[(1, 1)][:2]

# Per stage: the chart's heading, the keys it adds, and how the fingers of
# the new keys read, as the course and the finger zones give them.
CHARTS = {stage: (chart["heading"], chart["new_keys"], chart["fingers"])
          for stage, chart in enumerate(FINGER["charts"], start=1)}

# Stands in for the desktop's browser and mail program: notes its own PID
# and what it was asked to open.
FAKE_OPENER = """#!/bin/sh
echo "$$ $*" >> "$VERGAS_OPENED"
"""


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
    checks.equal(app.drill_pane().name, ACCESSIBLE_NAMES["drill pane"], "drill pane: name")
    checks.equal(app.typing_area().name, ACCESSIBLE_NAMES["typing area"], "typing area: name")
    checks.equal(app.progress_bar().name, ACCESSIBLE_NAMES["progress bar"], "progress bar: name")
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
    checks.equal([item.name for item in driver.menu_items(bar)], list(TOP_MENUS), "menu bar")
    for item in all_menu_items(bar):
        actions = driver.action_names(item)
        checks.that(item.name and ("Press" in actions or "ShowMenu" in actions),
                    f"menu item {item.name!r}: needs a name and an action ({actions})")


def empty_finger_window(checks, app):
    app.press_menu(STAGES_MENU, KEYBOARD_ITEM)
    window = app.top_level("frame", FINGER_TITLE)
    sweep(checks, window, "finger window before any exercise")
    checks.equal([n.name for n in shown_charts(window)], [],
                 "finger window before any exercise: charts on screen")
    frame = next((n for n in driver.walk(window) if n.name == FINGER["empty_name"]), None)
    checks.that(frame is not None and frame.description == FINGER["empty_description"],
                "finger window before any exercise: the frame says to choose an exercise")
    close(app, FINGER_TITLE)


def lesson_controls(checks, app):
    app.press_menu(STAGES_MENU, stage_item(1), exercise_item(1))
    checks.equal(app.drill_lines()[:2], FIRST_LINES, "drill pane: lines read verbatim")
    checks.equal(app.status_text(), status_line(1, 1), "status line after the load")
    start = app.button(START)
    checks.that(driver.is_enabled(start), "'Начало урока' after the load: available")
    press(start)
    pause = app.button(PAUSE)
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
    app.press_menu(STAGES_MENU, KEYBOARD_ITEM)
    window = app.top_level("frame", FINGER_TITLE)
    taught = ""
    for stage, (heading, added, expected) in CHARTS.items():
        taught += added
        # Chosen while the window is open: the chart on screen follows at once.
        app.press_menu(STAGES_MENU, stage_item(stage), exercise_item(1))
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
    app.press_menu(STAGES_MENU, KEYBOARD_ITEM)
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
    app.press_menu(HELP_MENU, ABOUT_ITEM, wait_reply=False)
    box = app.top_level("dialog", ABOUT_TITLE)
    sweep(checks, box, "About box")
    labels = [n.name for n in driver.walk(box) if driver.role(n) == "label"]
    checks.equal(labels[:2], ABOUT_TEXTS, "About box: product and version")
    checks.that(len(labels) == 3 and labels[2], f"About box: the maker's notice ({labels})")
    ok = find_in(box, "push button", ABOUT["button"])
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
    app.press_menu(FONT_MENU, wait_reply=False)
    dialog = app.top_level("dialog", FONT_TITLE)
    sweep(checks, dialog, "font dialog")
    for label, edit_line in ((FONT["face_label"], FONT["face_edit"]),
                             (FONT["size_label"], FONT["size_edit"])):
        lists = [n for n in driver.find_all(dialog, "combo box") if label in driver.labelled_by(n)]
        if not checks.equal(len(lists), 1, f"font dialog: lists labelled {label!r}"):
            continue
        edits = [n.name for n in driver.children(lists[0]) if driver.role(n) == "text"]
        checks.equal(edits, [edit_line], f"font dialog: edit line of the list {label!r}")
    buttons = [n.name for n in driver.find_all(dialog, "push button")]
    checks.equal(buttons, FONT["buttons"], "font dialog: buttons")
    press(find_in(dialog, "push button", FONT["buttons"][1]))
    app.wait_for(lambda: not app.top_level_shown(FONT_TITLE), "the font dialog to close")


def locked_menus(checks, app):
    app.press_menu(TESTS_MENU, ONE_MINUTE_ITEM)
    press(app.button(TEST_START))
    bar = app.menu_bar()
    expected = [name == HELP_MENU for name in TOP_MENUS]
    app.await_quietly(lambda: [driver.is_enabled(i) for i in driver.menu_items(bar)] == expected)
    checks.equal([driver.is_enabled(i) for i in driver.menu_items(bar)], expected,
                 "menus available during a speed test")
    press(app.button(TEST_STOP))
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


def fake_opener(directory):
    for name in ("xdg-open", "xdg-email"):
        path = os.path.join(directory, name)
        with open(path, "w") as script:
            script.write(FAKE_OPENER)
        os.chmod(path, 0o755)


SECTIONS = [main_window, menus, empty_finger_window, lesson_controls, finger_charts,
            about_box, font_dialog, locked_menus]


@flow(platforms=("x11",))
def accessibility(run):
    """Roles, names, states and actions of every window, as a screen reader finds them."""
    bin_dir = os.path.join(run.workdir, "bin")
    os.mkdir(bin_dir)
    fake_opener(bin_dir)
    opened = os.path.join(run.workdir, "opened.txt")
    app = run.start(extra_env={
        "PATH": bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
        "VERGAS_OPENED": opened})
    checks = Checks()
    for section in SECTIONS:
        arguments = (checks, app, opened) if section is about_box else (checks, app)
        try:
            section(*arguments)
        except Failure as error:
            checks.problems.append(f"{section.__name__}: {error}")
        app.check_alive()
    checks.done()
