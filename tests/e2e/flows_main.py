"""End-to-end flows of the typing tutor, against the built program.

Each flow starts the program afresh in a new temporary working directory that
holds the sound files (one flow leaves them out), drives it with real key and
mouse events and reads it back through the accessibility bus, as a screen
reader would. run_flow.py runs one of them.
"""

import os
import time

# libatspi connects at its first call, which comes after the session is up.
import driver
import pyatspi
from harness import DESKTOPS, PLATFORMS, Checks, flow
from session import Failure, wait_until
from texts import (ABOUT, ABOUT_ITEM, ABOUT_SIZE, ABOUT_TITLE, BUTTONS, CHART_BOX, CLIENT_SIZE,
                   COURSE_LINES, COURSE_TOTAL_CHARS, COURSE_TOTAL_LINES, FINGER, FINGER_SIZE,
                   FINGER_TITLE, FIVE_MINUTE_ITEM, FONT, FONT_MENU, FONT_TITLE, HELP_MENU,
                   KEYBOARD_ITEM, LESSON_RESULT, MESSAGES, MIN_CLIENT_SIZE, NEW_NOTE, NOTE_ENCODING,
                   NOTE_FILE, NOTE_HINT, NOTE_LOCK_FILE, NOTE_MENU, ONE_MINUTE_ITEM, OPEN_NOTE, PAUSE,
                   RESUME, SAVE_NOTE, STAGES_MENU, START, START_HINT, TEST_HINT, TEST_RESULT, TEST_START,
                   TEST_STOP, TESTS_MENU, TITLE, TOP_MENUS, VERBATIM, VERDICTS, exercise_item, fill,
                   mode_buttons, place, stage_item, status_line)

# The controls the flows read, by their names in the layout.
CONTROLS = {"ListBox1": "drill pane", "Memo1": "typing area", "ProgressBar1": "progress bar",
            "StatusBar1": "status bar", "SpeedButton2": f"button {START!r}",
            "SpeedButton4": f"button {PAUSE!r}", "SpeedButton5": f"button {RESUME!r}",
            "SpeedButton1": f"button {TEST_START!r}", "SpeedButton3": f"button {TEST_STOP!r}"}
SUBMENUS = {TESTS_MENU: [ONE_MINUTE_ITEM, FIVE_MINUTE_ITEM],
            NOTE_MENU: [NEW_NOTE, OPEN_NOTE, SAVE_NOTE],
            HELP_MENU: [ABOUT_ITEM]}
ABOUT_PRODUCT = ABOUT["product"]
ABOUT_VERSION = ABOUT["version"]

# The lesson's clock runs this much faster under libfaketime: a minute a second.
LESSON_RATE = 60
LESSON_MINUTES = 30

# The lesson's result: the two first letters "C" are Latin.
LESSON_RESULT_HEAD = LESSON_RESULT["head"]

# The heading of each stage's finger chart.
CHART_HEADINGS = {stage: chart["heading"] for stage, chart in enumerate(FINGER["charts"], start=1)}

# --- reading the window --------------------------------------------------------

def client_origin(app):
    """The top left corner of the client area: below the menu bar."""
    bx, by, bw, bh = driver.extents(app.menu_bar())
    return bx, by + bh


def client_box(app, node):
    ox, oy = client_origin(app)
    x, y, w, h = driver.extents(node)
    return (x - ox, y - oy, w, h)


def client_size(app):
    _, _, width, height = app.window_geometry()
    return width, height - driver.extents(app.menu_bar())[3]


def expected_layout(width, height):
    """Where the controls belong for a client area of that size."""
    width = max(width, MIN_CLIENT_SIZE[0])
    height = max(height, MIN_CLIENT_SIZE[1])
    return {what: place(control, width, height) for control, what in CONTROLS.items()}


def read_layout(app):
    layout = {
        "drill pane": client_box(app, app.drill_pane()),
        "typing area": client_box(app, app.typing_area()),
        "progress bar": client_box(app, app.progress_bar()),
        "status bar": client_box(app, app.status_bar()),
    }
    for caption in BUTTONS:
        layout[f"button {caption!r}"] = client_box(app, app.button(caption))
    return layout


def check_layout(checks, app, width, height, when, leave_out=()):
    expected = expected_layout(width, height)
    read = read_layout(app)
    for control, box in expected.items():
        if control in leave_out:
            continue
        checks.equal(read[control], box,
                     f"{when}: {control} (left, top, width, height in the client area)")


def counted(text):
    """The characters that count: a line break belongs to no line, and a
    wrap neither adds nor removes one."""
    return len(text) - text.count("\n")


def lesson_result(count):
    """The drill pane at a lesson's end for that count."""
    # Python's round() sends a half to the even neighbour, as the lesson does.
    average = round(count / LESSON_MINUTES)
    band = [lines for lower, lines in VERDICTS if average >= lower][-1]
    return LESSON_RESULT_HEAD + [fill(LESSON_RESULT["speed"], average), ""] + band


def opening_window(run, menu_height):
    """(x, y, client width, client height) of the main window as it opens on
    the session's screen: at its own size and centred where it fits, else
    shrunk to the screen but never below its minimum, its top left corner
    kept on the screen."""
    natural = (CLIENT_SIZE[0], CLIENT_SIZE[1] + menu_height)
    least = (MIN_CLIENT_SIZE[0], MIN_CLIENT_SIZE[1] + menu_height)
    area = run.session.screen_area
    width, height = (max(low, min(size, room)) for size, low, room in zip(natural, least, area))
    x, y = (max(0, (room - size) // 2) for size, room in zip((width, height), area))
    return x, y, width, height - menu_height


def top_menu_states(app):
    return {item.name: driver.is_enabled(item) for item in driver.menu_items(app.menu_bar())}


def window_box(window, node):
    """(left, top, width, height) of node inside window."""
    wx, wy, _, _ = driver.extents(window)
    x, y, w, h = driver.extents(node)
    return (x - wx, y - wy, w, h)


def button_states(app):
    return {caption: driver.is_enabled(app.button(caption)) for caption in BUTTONS}




# --- flows -------------------------------------------------------------------

@flow(seat=True)
def start_state(run):
    """Title, size, controls and menus as the program first shows them."""
    app = run.start()
    checks = Checks()
    checks.equal(app.window.name, TITLE, "window title")

    x, y, width, height = app.window_geometry()
    menu_bar = driver.extents(app.menu_bar())
    checks.equal((menu_bar[0], menu_bar[1], menu_bar[2]), (x, y, width),
                 "menu bar at the top of the window, full width (x, y, width)")
    opening = opening_window(run, menu_bar[3])
    checks.equal(client_size(app), opening[2:], "client area below the menu bar (width, height)")
    # On Wayland the compositor places the window, and AT-SPI gives places
    # relative to the window itself.
    if app.backend.knows_places:
        checks.equal(driver.extents(app.window), (x, y, width, height),
                     "main window extents over AT-SPI against the X server's geometry")
        screen_w, screen_h = run.session.screen_area
        checks.equal((x, y), opening[:2],
                     f"window placed on the {screen_w} x {screen_h} screen (x, y)")
    check_layout(checks, app, *opening[2:], "at start")

    checks.equal(button_states(app), mode_buttons("start"), "buttons available at start")
    checks.equal(driver.progress(app.progress_bar()), (0.0, 0.0, 30.0),
                 "progress bar (value, minimum, maximum)")
    checks.equal(app.drill_lines(), [], "drill pane lines")
    checks.equal(app.typing_text(), "", "typing area text")
    checks.equal(app.status_text(), "", "status line")

    top = driver.menu_items(app.menu_bar())
    checks.equal([item.name for item in top], list(TOP_MENUS), "menu bar items")
    expected_items = dict(SUBMENUS)
    expected_items[STAGES_MENU] = [KEYBOARD_ITEM] + [stage_item(stage) for stage in COURSE_LINES]
    for menu in top:
        checks.that(driver.is_enabled(menu),
                    f"menu {menu.name!r} available ({driver.enabled_detail(menu)})")
        items = driver.menu_items(menu)
        if menu.name in expected_items:
            checks.equal([item.name for item in items], expected_items[menu.name],
                         f"items of {menu.name!r}")
        for item in items:
            checks.that(driver.is_enabled(item), f"item {menu.name!r} → {item.name!r} "
                                                 f"available ({driver.enabled_detail(item)})")
    check_focused(checks, app, app.typing_area(),
                  f"typing area has the keyboard focus (focused: {app.focused()})")
    checks.done()


def check_focused(checks, app, node, what):
    """That node has the keyboard focus, where the display tells it."""
    if app.focus_known:
        checks.that(driver.is_focused(node), what)


def load(app, stage, exercise, mouse=False):
    """Chooses an exercise from the menu and waits until the status line shows a change."""
    path = (STAGES_MENU, stage_item(stage), exercise_item(exercise))
    before = app.status_text()
    (app.click_menu if mouse else app.press_menu)(*path)
    expected = status_line(stage, exercise)
    if before != expected:
        app.await_quietly(lambda: app.status_text() != before, timeout=3)


def check_loaded(checks, app, stage, exercise, where):
    """The state after loading an exercise; returns the drill lines read."""
    checks.equal(app.status_text(), status_line(stage, exercise), f"{where}: status line")
    checks.equal(app.typing_text(), START_HINT, f"{where}: typing area")
    checks.equal(button_states(app), mode_buttons("exercise loaded"), f"{where}: buttons available")
    checks.equal(driver.progress(app.progress_bar())[0], 0.0, f"{where}: progress")
    return app.drill_lines()


@flow
def all_exercises(run):
    """Every exercise of the course through its menu item, and what the pane then shows."""
    app = run.start()
    checks = Checks()
    total_lines = total_chars = 0
    for stage, counts in COURSE_LINES.items():
        try:
            stage_menu = app.menu_path(STAGES_MENU, stage_item(stage))[-1]
        except Failure as error:
            checks.that(False, str(error))
            continue
        checks.equal([item.name for item in driver.menu_items(stage_menu)],
                     [exercise_item(n) for n in range(1, len(counts) + 1)],
                     f"items of 'Этап {stage}'")
        for exercise, count in enumerate(counts, start=1):
            where = f"stage {stage} exercise {exercise}"
            # The first and the last through the mouse, as a user picks them.
            mouse = (stage, exercise) in ((1, 1), (10, len(COURSE_LINES[10])))
            try:
                load(app, stage, exercise, mouse)
            except Failure as error:
                checks.that(False, f"{where}: {error}")
                continue
            lines = check_loaded(checks, app, stage, exercise, where)
            total_lines += len(lines)
            total_chars += sum(len(line) for line in lines)
            if not checks.equal(len(lines), count, f"{where}: number of drill lines"):
                checks.that(False, f"{where}: the drill pane reads {lines}")
                continue  # its lines would only repeat the difference
            if (stage, exercise) in VERBATIM:
                checks.equal(lines, VERBATIM[(stage, exercise)], f"{where}: drill lines")
    checks.equal(total_lines, COURSE_TOTAL_LINES, "drill lines over the whole course")
    checks.equal(total_chars, COURSE_TOTAL_CHARS, "characters over the whole course")

    # Choosing the same exercise again shows it once, not twice.
    load(app, 8, 4)
    first = check_loaded(checks, app, 8, 4, "stage 8 exercise 4")
    load(app, 8, 4)
    again = app.drill_lines()
    checks.equal(again, first, "stage 8 exercise 4 chosen twice: drill lines")
    check_focused(checks, app, app.typing_area(),
                  f"typing area keeps the focus through the loads (focused: {app.focused()})")
    checks.done()


@flow(real_keys=True, platforms=(*PLATFORMS, *DESKTOPS))
def typing(run):
    """What is typed reads back; Tab types nothing; a load drops typed text and notes."""
    app = run.start()
    checks = Checks()
    area = app.typing_area()
    app.type_text("fjfj jfjf")
    app.key("Return")
    app.type_text("dkdk kdkd")
    expected = "fjfj jfjf\ndkdk kdkd"
    app.await_quietly(lambda: len(app.typing_text()) >= len(expected))
    checks.equal(app.typing_text(), expected, "typing area after typing two lines")
    checks.equal(driver.display_lines(area), ["fjfj jfjf", "dkdk kdkd"],
                 "displayed lines of the typing area")

    app.key("Tab")
    app.settle()
    checks.equal(app.typing_text(), expected, "typing area after Tab")
    check_focused(checks, app, area, f"focus stays in the typing area after Tab "
                  f"(focused: {app.focused()})")

    load(app, 2, 3)
    check_loaded(checks, app, 2, 3, "loaded over typed text")

    app.press_menu(NOTE_MENU, NEW_NOTE)
    app.await_quietly(lambda: app.typing_text() == "")
    checks.equal(app.typing_text(), "", "typing area for a new note")
    checks.equal(app.drill_lines(), NOTE_HINT, "drill pane for a new note")
    check_focused(checks, app, area, f"typing area focused for a new note "
                  f"(focused: {app.focused()})")
    note = "lara stage 2\nexercise 3"
    app.type_text("lara stage 2")
    app.key("Return")
    app.type_text("exercise 3")
    app.await_quietly(lambda: len(app.typing_text()) >= len(note))
    checks.equal(app.typing_text(), note, "typing area with the note")

    load(app, 1, 1)
    lines = check_loaded(checks, app, 1, 1, "loaded over a note")
    checks.equal(lines, VERBATIM[(1, 1)], "drill pane after loading over a note")
    checks.equal(driver.display_lines(area), [START_HINT], "displayed lines after the load")
    checks.equal(sorted(set(os.listdir(run.workdir)) - {NOTE_LOCK_FILE}), ["fl.wav", "fs.wav"],
                 "files in the working directory (the note is never saved by a load)")
    checks.done()


# Sized from outside as a window manager does, and read back through the
# X server's size hints: neither exists for a Wayland client.
@flow(platforms=("x11",))
def resize(run):
    """The bottom row follows the height, the typing area both; the minimum holds."""
    app = run.start()
    checks = Checks()
    area = app.typing_area()
    menu_height = driver.extents(app.menu_bar())[3]
    # Long enough to wrap at every width tried, onto fewer lines when wider.
    long_text = " ".join(["fjfj jfjf dkdk kdkd"] * 9)
    app.type_text(long_text)
    app.await_quietly(lambda: len(app.typing_text()) >= len(long_text), timeout=10)
    checks.equal(app.typing_text(), long_text, "typed text")

    def resize_to(width, height):
        app.resize(width, height + menu_height)
        wait_until(lambda: client_size(app) == (width, height),
                   f"the window at a client size of {width} x {height}", timeout=5)
        expected = expected_layout(width, height)["typing area"]
        app.await_quietly(lambda: client_box(app, area) == expected, timeout=3)

    wide = len(driver.display_lines(area))
    bigger = (CLIENT_SIZE[0] + 250, CLIENT_SIZE[1] + 180)
    resize_to(*bigger)
    check_layout(checks, app, *bigger, "at a client size of %d x %d" % bigger)
    wider = len(driver.display_lines(area))
    checks.that(1 < wider < wide, f"the wider typing area shows {wider} lines against "
                                  f"the {wide} it showed at the start")

    # Without a window manager the X server grants any size: the program can
    # only ask a manager for its minimum and hold the controls of its client
    # area at their minimum places. The status bar follows the window itself.
    hints = app.size_hints()
    min_hint = "program specified minimum size: %d by %d" % (
        MIN_CLIENT_SIZE[0], MIN_CLIENT_SIZE[1] + menu_height)
    checks.that(min_hint in hints,
                f"window asks for its minimum size ({min_hint!r}); its hints:\n{hints}")
    small = (400, 300)
    resize_to(*small)
    check_layout(checks, app, *small, "after shrinking to a client size of %d x %d" % small,
                 leave_out=("status bar",))
    narrow = len(driver.display_lines(area))
    checks.that(narrow > wide, f"the narrowest typing area shows {narrow} lines against "
                               f"the {wide} it showed at the start")

    resize_to(*CLIENT_SIZE)
    check_layout(checks, app, *CLIENT_SIZE, "back at the first size")
    checks.equal(len(driver.display_lines(area)), wide, "displayed lines back at the first size")
    checks.equal(app.typing_text(), long_text, "typed text after the resizes")
    checks.done()


# --- typing, buttons and windows ---------------------------------------------------

def layout_runs(line):
    """The line in pieces, each with the layout it is typed under: Latin
    letters under us, Cyrillic under ru, the rest under the one before."""
    runs = []
    for char in line:
        layout = ("ru" if "\u0400" <= char <= "\u04ff" else
                  "us" if char.isascii() and char.isalpha() else None)
        if runs and layout in (None, runs[-1][0]):
            runs[-1][1] += char
        elif runs and runs[-1][0] is None:
            runs[-1] = [layout, runs[-1][1] + char]
        else:
            runs.append([layout, char])
    return runs


def type_lines(app, text, delay_ms=6):
    """Types text as a user does: Enter at each line break; where the keys
    type by the layout, switched to the layout of each word's letters."""
    switch = app.backend.has_keyboard and getattr(app.backend, "switch_layout", None)
    for number, line in enumerate(text.split("\n")):
        if number:
            app.key("Return")
        for layout, piece in layout_runs(line) if switch else [(None, line)]:
            if layout:
                switch(layout)
            if piece:
                app.type_text(piece, delay_ms)


def typed_into(app, text, what, checks):
    """Waits until the typing area holds text; a difference is a failed check."""
    app.await_quietly(lambda: app.typing_text() == text, timeout=5 + len(text) / 50)
    return checks.equal(app.typing_text(), text, what)


def press(app, caption):
    """Clicks a button of the main window with the mouse."""
    app.click(app.button(caption))


def await_mode(app, mode):
    """Waits a little for the buttons of that mode ("lesson running")."""
    app.await_quietly(lambda: button_states(app) == mode_buttons(mode), timeout=3)


def bar_value(app):
    return driver.progress(app.progress_bar())[0]


def open_about(app):
    """Opens the About box with the mouse, as its menu item's action only
    returns once the box has closed."""
    app.click_menu(HELP_MENU, ABOUT_ITEM)
    return app.top_level("dialog", ABOUT_TITLE)


def close_about(app, box):
    app.click(app.find("push button", ABOUT["button"], within=box))
    app.wait_for(lambda: not app.top_level_shown(ABOUT_TITLE), "the About box to close")


# The frames around the charts: a bevel reads as one of these.
CONTAINER_ROLES = ("frame", "panel", "filler")


def charts(window):
    """The ten chart nodes of the finger window, stage 1 first."""
    return [node for node in driver.walk(window)
            if node is not window and driver.role(node) not in CONTAINER_ROLES]


def shown_charts(window):
    """(stage, name, place in the window) of each chart that shows."""
    return [(stage, node.name, window_box(window, node))
            for stage, node in enumerate(charts(window), start=1)
            if driver.is_showing(node) and driver.extents(node)[2] > 0]


def close_finger_window(app):
    """Closes the finger window as its close button would, where a test can:
    on Wayland that button is the compositor's, at a place only the
    compositor knows, and the window stays open."""
    if app.backend.knows_places:
        app.close_window(FINGER_TITLE)
        app.wait_for(lambda: not app.top_level_shown(FINGER_TITLE),
                     "the finger window to close")


def check_chart(checks, run, app, stage, when):
    """The finger window is open and shows the chart of stage (None: no
    chart), drawn, and named by its heading."""
    window = app.top_level(None, FINGER_TITLE)
    checks.equal(driver.extents(window)[2:], FINGER_SIZE, f"{when}: finger window size")
    found = len(charts(window))
    if not checks.equal(found, len(CHART_HEADINGS), f"{when}: charts in the finger window"):
        return
    # A chart that has only just been switched to may still be on its way.
    app.await_quietly(lambda: [(s, box) for s, _, box in shown_charts(window)]
                      == ([(stage, CHART_BOX)] if stage else []), timeout=2)
    shown = shown_charts(window)
    if not stage:
        checks.equal(shown, [], f"{when}: charts shown (stage, name, place)")
        return
    if not checks.equal([(s, box) for s, _, box in shown], [(stage, CHART_BOX)],
                        f"{when}: charts shown (stage, place); they read {shown}"):
        return
    checks.that(CHART_HEADINGS[stage] in shown[0][1],
                f"{when}: a screen reader hears the chart's heading "
                f"{CHART_HEADINGS[stage]!r}; its name is {shown[0][1]!r}")
    if not app.backend.knows_places:
        return  # a picture of the screen cannot show where the window is
    x, y, _, _ = driver.extents(window)
    left, top, width, height = CHART_BOX
    mean = run.session.mean_intensity((x + left, y + top, width, height))
    # Black keys and letters on white: neither blank white nor blank black.
    checks.that(0.5 < mean < 0.99, f"{when}: the chart is drawn, black on white "
                                   f"(mean intensity {mean:.3f} of its box on screen)")


# --- lesson, speed test, notes, windows ----------------------------------------

# A count whose average lies halfway: 32.5 goes to the even 32, not 33.
LESSON_COUNT = 975


def lines_to_fill(drill, typed, count):
    """Drill lines to type after typed, one after another, the last cut
    short, so that everything typed counts exactly count characters."""
    rest, number = "", 0
    while counted(typed + rest) < count:
        missing = count - counted(typed + rest)
        rest += "\n" + drill[number % len(drill)][:missing]
        number += 1
    return rest


@flow(timeout=180, seat=True, platforms=(*PLATFORMS, *DESKTOPS))
def lesson(run):
    """A whole lesson at sixty times the speed: typing, a pause typed through, the result."""
    app = run.start(faketime=LESSON_RATE)
    checks = Checks()
    load(app, 2, 2)
    drill = check_loaded(checks, app, 2, 2, "before the lesson")
    if len(drill) < 2:
        raise Failure(f"the exercise shows too few drill lines to type: {drill}")
    area = app.typing_area()

    started = time.monotonic()
    press(app, START)
    await_mode(app, "lesson running")
    checks.equal(button_states(app), mode_buttons("lesson running"), "lesson started: buttons available")
    checks.equal(app.typing_text(), "", "lesson started: typing area (the hint is gone)")
    checks.equal(app.drill_lines(), drill, "lesson started: drill pane")
    check_focused(checks, app, area, f"lesson started: typing area focused "
                  f"(focused: {app.focused()})")

    # The whole drill as one paragraph, which the typing area wraps.
    typed = " ".join(drill)
    type_lines(app, typed)
    typed_into(app, typed, "typing area after the first paragraph", checks)

    # Some minutes in, so that the pause has minutes to keep.
    checks.that(app.await_quietly(lambda: bar_value(app) >= 2, timeout=4 * 60 / LESSON_RATE),
                f"the bar counts the lesson's minutes; it reads {bar_value(app)} "
                f"{time.monotonic() - started:.1f} s after the start")
    press(app, PAUSE)
    await_mode(app, "lesson paused")
    paused = time.monotonic()
    checks.equal(button_states(app), mode_buttons("lesson paused"), "paused: buttons available")
    at_pause = bar_value(app)
    in_pause = "\n" + drill[0] + "\n" + drill[1]
    type_lines(app, in_pause)
    typed += in_pause
    typed_into(app, typed, "typing area after typing in the pause", checks)
    # Two and a half lesson minutes of pause must not move the bar.
    time.sleep(max(0.0, paused + 150 / LESSON_RATE - time.monotonic()))
    checks.equal(bar_value(app), at_pause, "bar after 150 lesson seconds of pause")

    press(app, RESUME)
    await_mode(app, "lesson running")
    resumed = time.monotonic()
    checks.equal(button_states(app), mode_buttons("lesson running"), "continued: buttons available")
    check_focused(checks, app, area, f"continued: typing area focused "
                  f"(focused: {app.focused()})")
    rest = lines_to_fill(drill, typed, LESSON_COUNT)
    type_lines(app, rest)
    typed += rest
    typed_into(app, typed, "typing area before the end", checks)
    paragraphs = typed.count("\n") + 1
    shown_lines = len(driver.display_lines(area))
    checks.that(paragraphs < shown_lines < 501,
                f"the typed text shows on more lines ({shown_lines}) than it has "
                f"paragraphs ({paragraphs}): the first one wraps")

    bars = []

    def over():
        bars.append(bar_value(app))
        return app.drill_lines()[:1] == LESSON_RESULT_HEAD[:1]

    app.wait_for(over, "the lesson's end", timeout=LESSON_MINUTES * 60 / LESSON_RATE + 15)
    ended = time.monotonic()
    running = (paused - started) + (ended - resumed)
    # Thirty minutes of running clock, and the minute the pause cut short is lost.
    full = LESSON_MINUTES * 60 / LESSON_RATE
    checks.that(full * 0.95 <= running <= full * 1.05 + 60 / LESSON_RATE + 1,
                f"the lesson took {running:.1f} s of running clock; expected "
                f"{full:g} s and at most one lost minute ({60 / LESSON_RATE:g} s)")
    before_end = [value for number, value in enumerate(bars[:-1])
                  if number == 0 or value != bars[number - 1]]
    checks.that(before_end == sorted(before_end) and max(before_end, default=0) < LESSON_MINUTES,
                f"the bar climbs and stays below {LESSON_MINUTES} while the lesson runs; "
                f"read in turn {before_end}")

    # Everything typed counts, what was typed in the pause too.
    result = lesson_result(counted(typed))
    checks.equal(app.drill_lines(), result, "drill pane at the end")
    checks.equal(button_states(app), mode_buttons("lesson over"), "buttons available at the end")
    checks.equal(bar_value(app), float(LESSON_MINUTES), "progress bar at the end")
    checks.equal(app.typing_text(), typed, "typing area at the end")
    checks.equal(app.status_text(), status_line(2, 2), "status line at the end")
    checks.equal(top_menu_states(app), {name: True for name in TOP_MENUS}, "menus at the end")
    # The clock is stopped: a further lesson minute changes nothing.
    app.settle(1.5 * 60 / LESSON_RATE)
    checks.equal((bar_value(app), app.drill_lines()), (float(LESSON_MINUTES), result),
                 "bar and drill pane a lesson minute and a half after the end")
    checks.done()


TEST_SECONDS = 60
TEST_TICK = 2.0
# Cyrillic letters count one each, as Latin ones do; the first paragraph wraps.
TEST_TEXT = ("Съешь же ещё этих мягких французских булок, да выпей чаю. "
             "The quick brown fox jumps over the lazy dog. Съешь же ещё этих булок.\n"
             "fjfj dkdk\n"
             "Проверка 1, 2, 3.")


@flow(timeout=180, platforms=("x11",), seat=True)
def speed_test(run):
    """A real one-minute speed test with typed text; the About box leaves it running."""
    app = run.start()
    checks = Checks()
    area = app.typing_area()
    app.click_menu(TESTS_MENU, ONE_MINUTE_ITEM)
    app.await_quietly(lambda: app.typing_text() == TEST_HINT)
    checks.equal(app.typing_text(), TEST_HINT, "test armed: typing area")
    checks.equal(app.drill_lines(), [], "test armed: drill pane")
    checks.equal(button_states(app), mode_buttons("test armed"), "test armed: buttons available")

    press(app, TEST_START)
    started = time.monotonic()
    await_mode(app, "test running")
    checks.equal(button_states(app), mode_buttons("test running"),
                 "test running: buttons available")
    checks.equal(app.typing_text(), "", "test running: typing area (the hint is gone)")
    checks.equal(bar_value(app), 0.0, "test running: progress bar")
    checks.equal(top_menu_states(app), {name: name == HELP_MENU for name in TOP_MENUS},
                 "test running: menus available")
    check_focused(checks, app, area, f"test running: typing area focused "
                  f"(focused: {app.focused()})")
    type_lines(app, TEST_TEXT)
    typed_into(app, TEST_TEXT, "typing area during the test", checks)
    shown_lines = len(driver.display_lines(area))
    checks.that(shown_lines > TEST_TEXT.count("\n") + 1,
                f"the first paragraph wraps: {shown_lines} lines shown")

    box = open_about(app)
    before = bar_value(app)
    checks.that(app.await_quietly(lambda: bar_value(app) > before, timeout=2 * TEST_TICK + 1),
                f"the test ticks on behind the About box (the bar stays at {before})")
    close_about(app, box)
    checks.equal(button_states(app), mode_buttons("test running"),
                 "test running after the About box: buttons available")

    samples = []

    def over():
        samples.append((time.monotonic() - started, bar_value(app)))
        return app.drill_lines() != []

    app.wait_for(over, "the test's result", timeout=started + TEST_SECONDS + 10 - time.monotonic())
    took = time.monotonic() - started
    # The end sound plays before the result shows.
    checks.that(TEST_SECONDS - 0.5 <= took <= TEST_SECONDS + 3,
                f"the result came {took:.1f} s after the start; expected {TEST_SECONDS} s "
                f"and the end sound")
    off_beat = [(round(t, 1), v) for t, v in samples[:-1] if abs(v - t / TEST_TICK) > 1.5]
    checks.that(not off_beat, f"the bar counts a tick every {TEST_TICK:g} s; "
                              f"(seconds, bar) off the beat: {off_beat[:5]}")

    checks.equal(app.drill_lines(), ["", "", fill(TEST_RESULT, counted(TEST_TEXT))],
                 "drill pane at the end of the test")
    checks.equal(button_states(app), mode_buttons("test over"), "buttons available after the test")
    checks.equal(bar_value(app), 0.0, "progress bar after the test")
    checks.equal(top_menu_states(app), {name: True for name in TOP_MENUS},
                 "menus available after the test")
    checks.equal(app.typing_text(), TEST_TEXT, "typing area after the test")
    checks.done()


def note_bytes(text):
    return text.replace("\n", "\r\n").encode(NOTE_ENCODING)


def read_note(run):
    try:
        with open(os.path.join(run.workdir, NOTE_FILE), "rb") as note:
            return note.read()
    except OSError:
        return None


def current_umask():
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


def note_owner_and_mode(run):
    try:
        info = os.stat(os.path.join(run.workdir, NOTE_FILE))
    except OSError as error:
        return str(error)
    return info.st_uid, info.st_mode & 0o7777


@flow(real_keys=True, seat=True)
def notes(run):
    """A note typed in Cyrillic, saved in Windows-1251, changed on disk and opened again."""
    app = run.start()
    checks = Checks()
    area = app.typing_area()
    app.click_menu(NOTE_MENU, NEW_NOTE)
    app.await_quietly(lambda: app.drill_lines() == NOTE_HINT)
    checks.equal(app.drill_lines(), NOTE_HINT, "new note: drill pane")
    checks.equal(app.typing_text(), "", "new note: typing area")
    check_focused(checks, app, area, f"new note: typing area focused "
                  f"(focused: {app.focused()})")
    note = "Лариса Ёлкина, этап 2\nУпр 3: 45 знаков, ещё раз"
    type_lines(app, note)
    typed_into(app, note, "typing area with the note", checks)

    app.click_menu(NOTE_MENU, SAVE_NOTE)
    expected = note_bytes(note)
    app.await_quietly(lambda: read_note(run) == expected)
    checks.equal(read_note(run), expected, f"{NOTE_FILE} after saving (CR LF between lines, "
                                           f"{NOTE_ENCODING}, no line break at the end)")
    checks.equal(note_owner_and_mode(run), (os.geteuid(), 0o666 & ~current_umask()),
                 f"{NOTE_FILE} made by the save: the user's own, mode as the umask leaves it")

    # Changed behind the program's back, with a lone LF and a lone CR.
    changed = "Ученица Лара\nэтап 3\rупр 1, Ё"
    with open(os.path.join(run.workdir, NOTE_FILE), "wb") as file:
        file.write(changed.encode(NOTE_ENCODING))
    app.click_menu(NOTE_MENU, OPEN_NOTE)
    opened = changed.replace("\r", "\n")
    app.await_quietly(lambda: app.typing_text() == opened)
    checks.equal(app.typing_text(), opened, "typing area after opening the changed note")
    checks.equal(driver.display_lines(area), opened.split("\n"),
                 "displayed lines after opening the changed note")
    checks.equal(app.drill_lines(), NOTE_HINT, "drill pane after opening (untouched)")

    app.click_menu(NOTE_MENU, SAVE_NOTE)
    app.await_quietly(lambda: read_note(run) == note_bytes(opened))
    checks.equal(read_note(run), note_bytes(opened), f"{NOTE_FILE} saved again: each line "
                                                     f"break now CR LF")
    app.click_menu(NOTE_MENU, NEW_NOTE)
    app.await_quietly(lambda: app.typing_text() == "")
    checks.equal(app.typing_text(), "", "a second new note: typing area")
    checks.equal(read_note(run), note_bytes(opened), f"{NOTE_FILE} after a new note (untouched)")
    checks.done()


@flow(seat=True)
def windows_during_lesson(run):
    """The finger window and the About box during a lesson, which runs on behind them."""
    app = run.start(faketime=LESSON_RATE)
    checks = Checks()
    app.click_menu(STAGES_MENU, KEYBOARD_ITEM)
    check_chart(checks, run, app, None, "before any exercise")
    close_finger_window(app)

    load(app, 5, 2)
    check_loaded(checks, app, 5, 2, "exercise loaded")
    press(app, START)
    await_mode(app, "lesson running")
    checks.equal(button_states(app), mode_buttons("lesson running"), "lesson started: buttons available")

    app.click_menu(STAGES_MENU, KEYBOARD_ITEM)
    check_chart(checks, run, app, 5, "during the lesson")
    close_finger_window(app)
    checks.equal(button_states(app), mode_buttons("lesson running"),
                 "after the finger window: buttons available")

    box = open_about(app)
    checks.equal(driver.extents(box)[2:], ABOUT_SIZE, "About box size")
    texts = [n.name for n in driver.walk(box) if driver.role(n) in ("label", "link")]
    checks.equal(texts[:2], [ABOUT_PRODUCT, ABOUT_VERSION], "About box: product and version")
    checks.that(len(texts) == 5 and all(texts[2:]) and texts[4].startswith("mailto:"),
                f"About box: the maker's notice, the web link and a mailto: link; "
                f"its labels read {texts}")
    ok = app.find("push button", ABOUT["button"], within=box)
    check_focused(checks, app, ok, f"About box: OK has the focus "
                  f"({driver.describe(ok)} focused: {driver.is_focused(ok)})")
    before = bar_value(app)
    checks.that(app.await_quietly(lambda: bar_value(app) > before, timeout=2 * 60 / LESSON_RATE + 1),
                f"the lesson clock ticks on behind the About box (the bar stays at {before})")
    # The box is modal: a click on the main window's PAUSE does nothing.
    # (Where a click is the button's action, Qt carries it out behind the
    # box, as it does for a screen reader.)
    if app.backend.knows_places:
        press(app, PAUSE)
        app.settle(0.3)
        checks.equal(button_states(app), mode_buttons("lesson running"),
                     "after clicking 'Пауза' behind the About box: buttons available")
    close_about(app, box)
    checks.equal(button_states(app), mode_buttons("lesson running"),
                 "after the About box: buttons available")
    after = bar_value(app)
    checks.that(app.await_quietly(lambda: bar_value(app) > after, timeout=2 * 60 / LESSON_RATE + 1),
                f"the lesson runs on after the About box (the bar stays at {after})")

    # With the finger window open, a load of another stage switches its chart.
    app.click_menu(STAGES_MENU, KEYBOARD_ITEM)
    check_chart(checks, run, app, 5, "opened again")
    load(app, 7, 1)
    check_chart(checks, run, app, 7, "after loading stage 7 with the window open")
    checks.done()


# --- font, the five-minute test, missing sounds, dropped lessons ---------------

STYLES = FONT["styles"]  # regular, italic, bold, bold italic
FACE_LABEL, STYLE_LABEL, SIZE_LABEL = FONT["face_label"], FONT["style_label"], FONT["size_label"]
OK, CANCEL = FONT["buttons"]
# As the font dialog shows a font: face, style, size, underline.
DIALOG_FIRST_FONT = ("MS Sans Serif", STYLES[0], "8", False)
CHOSEN_FONT = ("Liberation Serif", STYLES[2], "20", True)
CANCELLED_FONT = ("DejaVu Sans Mono", STYLES[1], "10", False)
# As the typing area reports its font: family, size in points, weight, underline.
PANE_START_FONT = ("Courier New", "12", "normal", "none")
PANE_FIRST_FONT = ("MS Sans Serif", "8", "normal", "none")
PANE_CHOSEN_FONT = ("Liberation Serif", "20", "bold", "single")
# Text drawn in one font by the two panes may differ by a pixel of hinting.
INK_SLACK = 2


def open_font_dialog(app):
    app.click_menu(FONT_MENU)
    return app.top_level("dialog", FONT_TITLE)


def close_font_dialog(app, dialog, button):
    app.click(app.find("push button", button, within=dialog))
    app.wait_for(lambda: not app.top_level_shown(FONT_TITLE), "the font dialog to close")


def font_dialog_inputs(app, dialog):
    """The face, style and size lists of the font dialog, by their labels,
    and its underline box."""
    lists = {}
    for node in driver.find_all(dialog, "combo box"):
        for label in driver.labelled_by(node):
            lists[label] = node
    missing = {FACE_LABEL, STYLE_LABEL, SIZE_LABEL} - set(lists)
    if missing:
        raise Failure(f"font dialog: no list labelled {sorted(missing)}; "
                      f"lists by label: {sorted(lists)}")
    return (lists[FACE_LABEL], lists[STYLE_LABEL], lists[SIZE_LABEL],
            app.find("check box", FONT["underline"], within=dialog))


def dialog_font(app, dialog):
    face, style, size, underline = font_dialog_inputs(app, dialog)
    return (face.name, style.name, size.name, driver.is_checked(underline))


def set_dialog_font(app, dialog, face, style, size, underline):
    """Types the face and the size into their edit lines, picks the style from
    its list with the keyboard and clicks the underline box as needed; returns
    what the dialog then shows."""
    for edit_line, text in ((FONT["face_edit"], face), (FONT["size_edit"], size)):
        app.click(app.find("text", edit_line, within=dialog))
        app.key("ctrl+a")
        app.type_text(text)
    _, style_list, _, underline_box = font_dialog_inputs(app, dialog)
    steps = STYLES.index(style) - STYLES.index(style_list.name)
    if steps:
        app.click(style_list)
        app.settle(0.3)  # the list opens
        app.key(*(["Down" if steps > 0 else "Up"] * abs(steps)), "Return")
    if driver.is_checked(underline_box) != underline:
        app.click(underline_box)
    wanted = (face, style, size, underline)
    app.await_quietly(lambda: dialog_font(app, dialog) == wanted, timeout=3)
    return dialog_font(app, dialog)


def pane_look(run, app):
    """How the two panes show their text: the typing area's font as it
    reports it, the heights of the drill pane's rows, and the size of the ink
    of the first line of each pane, both in one screenshot."""
    area, pane = app.typing_area(), app.drill_pane()
    attributes = driver.text_attributes(area)
    font = (attributes.get("family-name"), attributes.get("size"),
            attributes.get("weight", "normal"), attributes.get("underline", "none"))
    rows = [driver.extents(item) for item in driver.children(pane)]
    ax, _, aw, _ = driver.extents(area)
    first_char = area.queryText().getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
    # Left of the typing area's scroll bar; right of the drill pane's frame.
    line_box = (ax + 1, first_char[1], aw - 20, first_char[3])
    px, _, pw, _ = driver.extents(pane)
    rx, ry, _, rh = rows[0]
    row_box = (rx, ry, px + pw - 1 - rx, rh)
    line_ink, row_ink = run.session.ink_boxes(line_box, row_box)
    return {"font": font, "row heights": [h for _, _, _, h in rows],
            "line ink": line_ink, "row ink": row_ink}


def check_same_ink(checks, look, when):
    """The same text in the same font is drawn as wide in both panes. (Only
    the width: the typing area's reported line box is shorter than what it
    draws, and the cursor blinks on the line below.)"""
    line, row = look["line ink"][0], look["row ink"][0]
    checks.that(line > 0 and abs(line - row) <= INK_SLACK,
                f"{when}: the first drill line shows in one font in both panes; its ink "
                f"is {line} pixels wide in the typing area and {row} in the drill pane")


@flow(platforms=("x11",))
def font_dialog(run):
    """The font dialog during a lesson: its choice in both panes; Cancel changes nothing."""
    app = run.start()
    checks = Checks()
    load(app, 1, 1)
    drill = check_loaded(checks, app, 1, 1, "before the font")
    press(app, START)
    await_mode(app, "lesson running")
    # The first drill line in both panes; Enter takes the cursor off it.
    typed = drill[0] + "\n"
    type_lines(app, typed)
    typed_into(app, typed, "typing area with the first drill line", checks)
    start = pane_look(run, app)
    checks.equal(start["font"], PANE_START_FONT, "typing area's font at start "
                                                 "(family, size, weight, underline)")
    check_same_ink(checks, start, "at start")

    # OK on the first use, untouched, gives the panes the dialog's own font.
    dialog = open_font_dialog(app)
    checks.equal(dialog_font(app, dialog), DIALOG_FIRST_FONT,
                 "font dialog on its first use (face, style, size, underline)")
    close_font_dialog(app, dialog, OK)
    area = app.typing_area()
    app.await_quietly(lambda: driver.text_attributes(area).get("family-name") != "Courier New")
    first = pane_look(run, app)
    checks.equal(first["font"], PANE_FIRST_FONT, "typing area's font after OK untouched")
    checks.that(max(first["row heights"]) < min(start["row heights"]),
                f"after OK untouched the drill pane's rows are lower than the "
                f"{start['row heights'][0]} pixels at start; they are {first['row heights']}")
    check_same_ink(checks, first, "after OK untouched")

    dialog = open_font_dialog(app)
    checks.equal(dialog_font(app, dialog), DIALOG_FIRST_FONT,
                 "font dialog opened after OK untouched")
    checks.equal(set_dialog_font(app, dialog, *CHOSEN_FONT), CHOSEN_FONT,
                 "font dialog after the choice")
    close_font_dialog(app, dialog, OK)
    app.await_quietly(lambda: driver.text_attributes(area).get("family-name")
                      != PANE_FIRST_FONT[0])
    chosen = pane_look(run, app)
    checks.equal(chosen["font"], PANE_CHOSEN_FONT, "typing area's font after OK")
    heights = chosen["row heights"]
    checks.that(len(set(heights)) == 1 and heights[0] > start["row heights"][0],
                f"after OK the drill pane's rows are all taller than the "
                f"{start['row heights'][0]} pixels at start; they are {heights}")
    check_same_ink(checks, chosen, "after OK")
    checks.that(chosen["row ink"][1] > start["row ink"][1]
                and chosen["row ink"][0] != start["row ink"][0],
                f"the drill line's ink changes with the font: (width, height) "
                f"{start['row ink']} at start, {chosen['row ink']} after OK")
    checks.equal(button_states(app), mode_buttons("lesson running"),
                 "after the font dialog: buttons available (the lesson runs on)")
    checks.equal(app.typing_text(), typed, "typing area after the font dialog")

    dialog = open_font_dialog(app)
    checks.equal(dialog_font(app, dialog), CHOSEN_FONT, "font dialog opened again")
    checks.equal(set_dialog_font(app, dialog, *CANCELLED_FONT), CANCELLED_FONT,
                 "font dialog after a choice that is then cancelled")
    close_font_dialog(app, dialog, CANCEL)
    app.settle(0.3)
    cancelled = pane_look(run, app)
    checks.equal((cancelled["font"], cancelled["row heights"]),
                 (chosen["font"], chosen["row heights"]),
                 "after Cancel: typing area's font and drill pane's row heights")
    checks.equal((cancelled["line ink"], cancelled["row ink"]),
                 (chosen["line ink"], chosen["row ink"]), "after Cancel: ink of both panes")
    dialog = open_font_dialog(app)
    checks.equal(dialog_font(app, dialog), CHOSEN_FONT,
                 "font dialog opened after Cancel: the font confirmed last")
    close_font_dialog(app, dialog, CANCEL)
    checks.done()


FIVE_MINUTES = 5
# 109 characters: a fifth is 21.8, shown as 22. The first paragraph wraps.
FIVE_MINUTE_TEXT = ("Пять минут: fjfj dkdk jfjf kdkd, ещё раз fjfj dkdk jfjf kdkd "
                    "и снова ddkk ffjj kkdd jjff.\nThe lazy dog sleeps.")


def arm_test(app, length, checks, when):
    app.click_menu(TESTS_MENU, length)
    app.await_quietly(lambda: app.typing_text() == TEST_HINT
                      and button_states(app) == mode_buttons("test armed"), timeout=3)
    checks.equal(app.typing_text(), TEST_HINT, f"{when}: typing area")
    checks.equal(button_states(app), mode_buttons("test armed"), f"{when}: buttons available")


def check_test_over(checks, app, drill, typed, when):
    checks.equal(app.drill_lines(), drill, f"{when}: drill pane")
    checks.equal(button_states(app), mode_buttons("test over"), f"{when}: buttons available")
    checks.equal(bar_value(app), 0.0, f"{when}: progress bar")
    checks.equal(top_menu_states(app), {name: True for name in TOP_MENUS},
                 f"{when}: menus available")
    checks.equal(app.typing_text(), typed, f"{when}: typing area")


@flow
def five_minute_test(run):
    """A five-minute test at sixty times the speed run out, and one stopped on its way."""
    app = run.start(faketime=LESSON_RATE)
    checks = Checks()
    area = app.typing_area()
    length = FIVE_MINUTES * 60 / LESSON_RATE
    arm_test(app, FIVE_MINUTE_ITEM, checks, "five minutes armed")
    press(app, TEST_START)
    started = time.monotonic()
    await_mode(app, "test running")
    checks.equal(button_states(app), mode_buttons("test running"), "test running: buttons available")
    type_lines(app, FIVE_MINUTE_TEXT)
    typed_into(app, FIVE_MINUTE_TEXT, "typing area during the test", checks)
    checks.that(len(driver.display_lines(area)) > FIVE_MINUTE_TEXT.count("\n") + 1,
                f"the first paragraph wraps: the lines shown are {driver.display_lines(area)}")
    bars = []

    def over():
        bars.append(bar_value(app))
        return app.drill_lines() != []

    app.wait_for(over, "the five-minute test's result", timeout=length + 10)
    took = time.monotonic() - started
    checks.that(length * 0.95 <= took <= length * 1.05 + 1,
                f"the result came {took:.1f} s after the start; expected {length:g} s")
    climbing = [value for value in bars[:-1] if 0 < value < 30]
    checks.that(len(set(climbing)) >= 5 and climbing == sorted(climbing),
                f"the bar climbs through the test; read in turn {sorted(set(climbing))}")
    speed = round(counted(FIVE_MINUTE_TEXT) / FIVE_MINUTES)
    check_test_over(checks, app, ["", "", fill(TEST_RESULT, speed)], FIVE_MINUTE_TEXT,
                    "after the five-minute test")

    # Stopped a third of the way: no result, and the clock is still.
    arm_test(app, FIVE_MINUTE_ITEM, checks, "five minutes armed again")
    checks.equal(app.drill_lines(), [], "armed again: drill pane (the result is gone)")
    press(app, TEST_START)
    await_mode(app, "test running")
    typed = "fjfj dkdk"
    type_lines(app, typed)
    typed_into(app, typed, "typing area in the second test", checks)
    checks.that(app.await_quietly(lambda: bar_value(app) >= 10, timeout=length),
                f"the bar climbs in the second test; it reads {bar_value(app)}")
    press(app, TEST_STOP)
    await_mode(app, "test over")
    check_test_over(checks, app, [], typed, "after 'Замер СТОП'")
    app.settle(6 * length / 30)
    check_test_over(checks, app, [], typed, "six test ticks after 'Замер СТОП'")
    checks.done()


def check_error_report(checks, run, app, box, sound, when):
    """The box names the sound file, ends with a full stop and has the error
    icon (red) and one button, OK."""
    checks.equal(box.name, TITLE, f"{when}: title of the error report")
    texts = [n.name for n in driver.walk(box) if driver.role(n) == "label" and n.name]
    opening = fill(MESSAGES["cannot_play"], sound, "")
    checks.that(len(texts) == 1 and texts[0].startswith(opening) and texts[0].endswith("."),
                f"{when}: the report's text starts {opening!r} and ends with a full stop; "
                f"it reads {texts}")
    checks.equal([n.name for n in driver.find_all(box, "push button")], [MESSAGES["report_button"]],
                 f"{when}: buttons of the error report")
    icons = [driver.extents(n) for n in driver.find_all(box, "image")]
    if not checks.equal(len(icons), 1, f"{when}: icons in the error report"):
        return
    red, green, blue = run.session.mean_color(icons[0])
    checks.that(red > 0.5 and red > green + 0.2 and red > blue + 0.2,
                f"{when}: the icon is the red error sign; its mean colour (red, green, "
                f"blue) is ({red:.2f}, {green:.2f}, {blue:.2f})")


def close_error_report(app, box):
    app.click(app.find("push button", MESSAGES["report_button"], within=box))
    app.wait_for(lambda: not app.alerts(), "the error report to close")


def await_report(app, when, timeout):
    return app.wait_for(lambda: app.alerts()[0] if app.alerts() else None,
                        f"the error report at {when}", timeout)


@flow(sounds=False, platforms=("x11",))
def ends_without_sound_files(run):
    """Without fl.wav and fs.wav: one error report at each end, then the result."""
    checks = Checks()
    checks.equal(sorted(os.listdir(run.workdir)), [], "files in the working directory")
    app = run.start(faketime=LESSON_RATE)
    load(app, 3, 2)
    drill = check_loaded(checks, app, 3, 2, "before the lesson")
    press(app, START)
    await_mode(app, "lesson running")
    typed = drill[0]
    type_lines(app, typed)
    typed_into(app, typed, "typing area in the lesson", checks)
    result = lesson_result(counted(typed))
    minute = 60 / LESSON_RATE

    box = await_report(app, "the lesson's end", LESSON_MINUTES * minute + 15)
    check_error_report(checks, run, app, box, "fl.wav", "lesson's end")
    checks.that(app.drill_lines() in (drill, result),
                f"behind the report the drill pane shows the drill or the result; "
                f"it reads {app.drill_lines()}")
    app.settle(2 * minute)
    checks.equal((len(app.alerts()), bar_value(app)), (1, float(LESSON_MINUTES)),
                 "two lesson minutes into the report: reports shown and the bar")
    close_error_report(app, box)
    app.await_quietly(lambda: app.drill_lines() == result, timeout=2)
    checks.equal(app.drill_lines(), result, "drill pane after the report")
    checks.equal(button_states(app), mode_buttons("lesson over"), "buttons available after the report")
    checks.equal(top_menu_states(app), {name: True for name in TOP_MENUS},
                 "menus available after the report")
    checks.equal(app.typing_text(), typed, "typing area after the report")
    app.settle(2 * minute)
    checks.equal((len(app.alerts()), bar_value(app), app.drill_lines()),
                 (0, float(LESSON_MINUTES), result),
                 "two lesson minutes after the report: reports, bar and drill pane")

    arm_test(app, ONE_MINUTE_ITEM, checks, "one minute armed after the lesson")
    press(app, TEST_START)
    await_mode(app, "test running")
    typed = "fjfj dkdk"
    type_lines(app, typed)
    test_line = ["", "", fill(TEST_RESULT, counted(typed))]
    box = await_report(app, "the test's end", TEST_SECONDS / LESSON_RATE + 10)
    check_error_report(checks, run, app, box, "fs.wav", "test's end")
    checks.that(app.drill_lines() in ([], test_line),
                f"behind the report the drill pane is empty or shows the result; "
                f"it reads {app.drill_lines()}")
    tick = TEST_TICK / LESSON_RATE
    app.settle(15 * tick)
    checks.equal(len(app.alerts()), 1, "fifteen test ticks into the report: reports shown")
    close_error_report(app, box)
    app.await_quietly(lambda: app.drill_lines() == test_line, timeout=2)
    check_test_over(checks, app, test_line, typed, "after the test's report")
    app.settle(15 * tick)
    checks.equal(len(app.alerts()), 0, "fifteen test ticks after the report: reports shown")
    check_test_over(checks, app, test_line, typed, "fifteen test ticks after the report")
    checks.done()


@flow
def lesson_dropped(run):
    """A running lesson given up for another exercise, and for a speed test."""
    app = run.start(faketime=LESSON_RATE)
    checks = Checks()
    minute = 60 / LESSON_RATE
    load(app, 4, 2)
    first = check_loaded(checks, app, 4, 2, "first exercise")
    press(app, START)
    await_mode(app, "lesson running")
    type_lines(app, first[0])
    checks.that(app.await_quietly(lambda: bar_value(app) >= 1, timeout=3 * minute),
                f"the first lesson counts its minutes; the bar reads {bar_value(app)}")

    load(app, 6, 3)
    drill = check_loaded(checks, app, 6, 3, "another exercise in the lesson")
    checks.that(len(drill) == COURSE_LINES[6][2] and drill != first,
                f"the drill pane shows the new exercise's {COURSE_LINES[6][2]} lines; "
                f"it reads {drill}")
    app.settle(2 * minute)
    checks.equal((bar_value(app), button_states(app), app.drill_lines(), len(app.alerts())),
                 (0.0, mode_buttons("exercise loaded"), drill, 0),
                 "two lesson minutes later: bar, buttons, drill pane, reports")

    press(app, START)
    await_mode(app, "lesson running")
    checks.that(app.await_quietly(lambda: bar_value(app) >= 1, timeout=3 * minute),
                f"the second lesson counts its minutes; the bar reads {bar_value(app)}")
    arm_test(app, ONE_MINUTE_ITEM, checks, "a test armed in the lesson")
    at_arming = bar_value(app)
    checks.that(at_arming >= 1, f"arming leaves the lesson's minutes on the bar; "
                                f"it reads {at_arming}")
    checks.equal(app.drill_lines(), [], "a test armed in the lesson: drill pane")
    app.settle(2 * minute)
    checks.equal((bar_value(app), button_states(app), len(app.alerts())),
                 (at_arming, mode_buttons("test armed"), 0),
                 "two lesson minutes later: bar, buttons, reports")
    checks.equal(app.status_text(), status_line(6, 3), "status line after arming")
    checks.done()
