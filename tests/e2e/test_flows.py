#!/usr/bin/python3
"""End-to-end flows of the typing tutor, against the built program.

    test_flows.py BINARY SOUND... [--flow NAME]... [--keep DIR]

Each flow starts the program afresh in a new temporary working directory that
holds the given sound files, drives it with real key and mouse events and
reads it back through the accessibility bus, as a screen reader would. Run
with the system interpreter: python3-pyatspi is a Debian package.
"""

import argparse
import os
import shutil
import signal
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# libatspi connects at its first call, which comes after the Desktop is up.
import driver  # noqa: E402
from session import TITLE, Desktop, Failure, wait_until  # noqa: E402

BUTTONS = ("Начало урока", "Пауза", "Продолжить", "Замер ПУСК", "Замер СТОП")
BUTTON_LEFTS = {"Начало урока": 0, "Пауза": 80, "Продолжить": 160,
                "Замер ПУСК": 240, "Замер СТОП": 320}
TOP_MENUS = ("Этапы...", "Шрифт...", "Замеры", "Памятка", "Справка")
SUBMENUS = {"Замеры": ["1 минута", "5 минут"],
            "Памятка": ["Новая", "Открыть", "Сохранить"],
            "Справка": ["О программе..."]}
START_HINT = 'Не забудьте надавить кнопку "Начало урока"'
NOTE_HINT = ["", "Можно сделать какую-либо памятную записку -",
             "например зафиксировать свое имя, номер пройденного",
             "Вами урока и упражнения."]

# The course: drill lines per exercise, stage by stage.
COURSE_LINES = {
    1: [4, 4, 4, 6, 3, 5, 4, 4, 4],
    2: [7, 6, 5, 7, 6, 6, 6],
    3: [6, 5, 9, 6, 7],
    4: [4, 8, 7, 7, 5, 4, 5, 4, 4],
    5: [7, 8, 6],
    6: [4, 4, 7, 7, 6],
    7: [8, 7, 7],
    8: [6, 9, 5, 10],
    9: [6, 6, 9, 8, 7],
    10: [6, 7, 6, 8, 4, 5, 4, 6, 7],
}
COURSE_TOTAL_LINES = 352
COURSE_TOTAL_CHARS = 13836
ENDS_WITH_SPACE = {(1, 1, 2), (2, 1, 1), (2, 1, 3)}  # stage, exercise, line
VERBATIM = {
    (1, 1): ["jfjf fjfj jfjf fjfj jffj fjjf jffj fjjf jffj fjjf",
             "ffjj jffj ffjj fjjf jjff fjfj jjff jfjf fjjf fjff ",
             "ddkk kkdd ddkd kdkd kkdk dkdk kddk ddkk kkdk dkdk",
             "kkdk dkdd kdkd kkdk ddkk kdkd kkdk dkdd kddk ddkk"],
    (2, 2): ["rural lark rural lark rural lark rural lark",
             "lass lurks lass lurks lass lurks lass lurks",
             "radar fraud radar fraud radar fraud radar fraud",
             "salad sulks salad sulks salad sulks salad sulks",
             "salsa lulls salsa lulls salsa lulls salsa lulls",
             "salad kafka salad kafka salad kafka salad kafka"],
    (10, 9): ["you probably want to ask questions",
              "it is often polite to quit a quarrel",
              "people who are rich appreciate quality",
              "India has a very large population",
              "Everybody knows what a quadrangle looks like Geese",
              "quack and frogs croak funny pets",
              "Quadragenarian people are over forty years old"],
}

# Client-area layout at the first display and its limits.
CLIENT_SIZE = (654, 414)
MIN_CLIENT_SIZE = (592, 394)
DRILL_HEIGHT = 193
STATUS_HEIGHT = 19


def status_text_for(stage, exercise):
    return f"Step {stage}         Lesson {exercise}"


# --- checks ----------------------------------------------------------------

class Checks:
    """Collects what did not hold, so one run names every difference."""

    LIMIT = 60

    def __init__(self):
        self.problems = []

    def equal(self, read, expected, what):
        if read != expected:
            self.problems.append(f"{what}: expected {expected!r}, read {read!r}")
            return False
        return True

    def that(self, ok, what):
        if not ok:
            self.problems.append(what)
        return ok

    def done(self):
        if not self.problems:
            return
        shown = self.problems[:self.LIMIT]
        more = len(self.problems) - len(shown)
        text = "\n  ".join(shown)
        if more:
            text += f"\n  ... and {more} more"
        raise Failure(f"{len(self.problems)} check(s) failed:\n  {text}")


# --- the run -----------------------------------------------------------------

class Run:
    """What a flow gets: a way to start the program, and its working directory."""

    def __init__(self, desktop, binary, sounds, name):
        self.desktop = desktop
        self.binary = binary
        self.workdir = tempfile.mkdtemp(prefix=f"vergas-e2e-{name}.")
        for sound in sounds:
            shutil.copy(sound, self.workdir)
        self.apps = []

    def start(self, faketime=None):
        app = self.desktop.launch(self.binary, self.workdir, faketime=faketime)
        self.apps.append(app)
        return app

    def finish(self):
        for app in self.apps:
            app.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)


FLOWS = []


def flow(function):
    FLOWS.append(function)
    return function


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
    layout = {
        "drill pane": (0, 0, width, DRILL_HEIGHT),
        "typing area": (0, DRILL_HEIGHT, width - 2, height - 238),
        "progress bar": (408, height - 38, width - 413, 14),
        "status bar": (0, height - STATUS_HEIGHT, width, STATUS_HEIGHT),
    }
    for caption, left in BUTTON_LEFTS.items():
        layout[f"button {caption!r}"] = (left, height - 44, 79, 25)
    return layout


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


def button_states(app):
    return {caption: driver.is_enabled(app.button(caption)) for caption in BUTTONS}


def only_enabled(*captions):
    return {caption: caption in captions for caption in BUTTONS}


# --- flows -------------------------------------------------------------------

@flow
def start_state(run):
    """Title, size, controls and menus as the program first shows them."""
    app = run.start()
    checks = Checks()
    checks.equal(app.window.name, TITLE, "window title")

    x, y, width, height = app.window_geometry()
    menu_bar = driver.extents(app.menu_bar())
    checks.equal((menu_bar[0], menu_bar[1], menu_bar[2]), (x, y, width),
                 "menu bar at the top of the window, full width (x, y, width)")
    checks.equal(client_size(app), CLIENT_SIZE, "client area below the menu bar (width, height)")
    checks.equal(driver.extents(app.window), (x, y, width, height),
                 "main window extents over AT-SPI against the X server's geometry")
    screen_w, screen_h = run.desktop.screen_size
    checks.equal((x, y), ((screen_w - width) // 2, (screen_h - height) // 2),
                 f"window centred on the {screen_w} x {screen_h} screen (x, y)")
    check_layout(checks, app, *CLIENT_SIZE, "at start")

    checks.equal(button_states(app), only_enabled(), "buttons available at start")
    checks.equal(driver.progress(app.progress_bar()), (0.0, 0.0, 30.0),
                 "progress bar (value, minimum, maximum)")
    checks.equal(app.drill_lines(), [], "drill pane lines")
    checks.equal(app.typing_text(), "", "typing area text")
    checks.equal(app.status_text(), "", "status line")

    top = driver.menu_items(app.menu_bar())
    checks.equal([item.name for item in top], list(TOP_MENUS), "menu bar items")
    expected_items = dict(SUBMENUS)
    expected_items["Этапы..."] = ["Клавиатура"] + [f"Этап {stage}" for stage in COURSE_LINES]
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
    checks.that(driver.is_focused(app.typing_area()),
                f"typing area has the keyboard focus (focused: {app.focused()})")
    checks.done()


def load(app, stage, exercise, mouse=False):
    """Chooses an exercise from the menu and waits until the status line shows a change."""
    path = ("Этапы...", f"Этап {stage}", f"Упр {exercise}")
    before = app.status_text()
    (app.click_menu if mouse else app.press_menu)(*path)
    expected = status_text_for(stage, exercise)
    if before != expected:
        app.await_quietly(lambda: app.status_text() != before, timeout=3)


def check_loaded(checks, app, stage, exercise, where):
    """The state after loading an exercise; returns the drill lines read."""
    checks.equal(app.status_text(), status_text_for(stage, exercise), f"{where}: status line")
    checks.equal(app.typing_text(), START_HINT, f"{where}: typing area")
    checks.equal(button_states(app), only_enabled("Начало урока"), f"{where}: buttons available")
    checks.equal(driver.progress(app.progress_bar())[0], 0.0, f"{where}: progress")
    return app.drill_lines()


@flow
def all_exercises(run):
    """Every exercise of the course through its menu item, and what the pane then shows."""
    app = run.start()
    checks = Checks()
    total_lines = total_chars = 0
    lengths = []
    for stage, counts in COURSE_LINES.items():
        try:
            stage_menu = app.menu_path("Этапы...", f"Этап {stage}")[-1]
        except Failure as error:
            checks.that(False, str(error))
            continue
        checks.equal([item.name for item in driver.menu_items(stage_menu)],
                     [f"Упр {n}" for n in range(1, len(counts) + 1)],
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
            for number, line in enumerate(lines, start=1):
                lengths.append(len(line))
                at = f"{where} line {number} {line!r}"
                checks.that(17 <= len(line) <= 62, f"{at}: {len(line)} characters, not 17 to 62")
                checks.that(not line.startswith(" ") and "  " not in line.rstrip(" ")
                            and not line.endswith("  "),
                            f"{at}: a leading space or two spaces in a row")
                trailing = (stage, exercise, number) in ENDS_WITH_SPACE
                checks.that(line.endswith(" ") == trailing,
                            f"{at}: {'should' if trailing else 'should not'} end with a space")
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
    checks.that(driver.is_focused(app.typing_area()),
                f"typing area keeps the focus through the loads (focused: {app.focused()})")
    checks.done()


@flow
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
    checks.that(driver.is_focused(area), f"focus stays in the typing area after Tab "
                                         f"(focused: {app.focused()})")

    load(app, 2, 3)
    check_loaded(checks, app, 2, 3, "loaded over typed text")

    app.press_menu("Памятка", "Новая")
    app.await_quietly(lambda: app.typing_text() == "")
    checks.equal(app.typing_text(), "", "typing area for a new note")
    checks.equal(app.drill_lines(), NOTE_HINT, "drill pane for a new note")
    checks.that(driver.is_focused(area), f"typing area focused for a new note "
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
    checks.equal(sorted(os.listdir(run.workdir)), ["fl.wav", "fs.wav"],
                 "files in the working directory (the note is never saved by a load)")
    checks.done()


@flow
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


# --- main --------------------------------------------------------------------

def run_flow(desktop, function, args):
    run = Run(desktop, args.binary, args.sounds, function.__name__)
    try:
        function(run)
        for app in run.apps:  # a program that a flow did not close must still run
            if not app.stopped:
                app.check_alive()
        return None
    except Exception as error:
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            desktop.screenshot(os.path.join(args.keep, function.__name__ + ".png"))
        lines = [f"{type(error).__name__}: {error}" if not isinstance(error, Failure)
                 else str(error)]
        if not isinstance(error, Failure):
            lines.append(traceback.format_exc())
        for app in run.apps:
            log = app.log()
            if log:
                lines.append("program output:\n" + log)
        return "\n".join(lines)
    finally:
        run.finish()


def main():
    # A test driver's timeout sends SIGTERM: unwind, so that everything
    # started here is stopped in order.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary", help="the built program")
    parser.add_argument("sounds", nargs="+", help="sound files to put in the working directory")
    parser.add_argument("--flow", action="append", default=[],
                        help="run only this flow (repeatable)")
    parser.add_argument("--keep", metavar="DIR", help="save a screenshot of each failed flow here")
    args = parser.parse_args()

    if not os.access(args.binary, os.X_OK):
        parser.error(f"{args.binary}: no program to run")
    chosen = [f for f in FLOWS if not args.flow or f.__name__ in args.flow]
    unknown = set(args.flow) - {f.__name__ for f in FLOWS}
    if unknown or not chosen:
        parser.error(f"unknown flow(s) {sorted(unknown)}; flows: {[f.__name__ for f in FLOWS]}")

    failed = []
    with Desktop() as desktop:
        for function in chosen:
            print(f"flow {function.__name__}: {function.__doc__.strip()}", flush=True)
            started = time.monotonic()
            problem = run_flow(desktop, function, args)
            took = f"({time.monotonic() - started:.1f} s)"
            if problem:
                failed.append(function.__name__)
                print(f"FAIL {function.__name__} {took}\n{problem}", flush=True)
            else:
                print(f"PASS {function.__name__} {took}", flush=True)
    print(f"{len(chosen) - len(failed)} of {len(chosen)} flows passed"
          + (f"; failed: {', '.join(failed)}" if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
