"""End-to-end flows with the keyboard alone, heard through a real screen reader.

The program is driven only with keys (xdotool), under the US and the Russian
keyboard layout, and read back through the accessibility bus. The flows that
listen run Debian's Orca against the program and read what it spoke from its
speech log; Orca allows one instance per user, so those flows hold the lock
"orca" and never run alongside one another. The layouts are X keymaps, so
these flows run on X11, and on GNOME, where the program is an XWayland
client. On sway each key comes from a virtual keyboard whose keymap holds
the letter typed, so that there the layouts only name the letters. On KWin
the keys come through its fake input, and the layouts are KWin's own.
"""

import subprocess
import time

import driver
import flows_main as flows
from harness import Checks, flow
from orca import Orca, announcement
from session import Failure
from texts import (ABOUT_ITEM, ACCESSIBLE_NAMES, BUTTON, FIVE_MINUTE_ITEM, FONT_MENU, HELP_MENU,
                   KEYBOARD_ITEM, LESSON_RESULT, MAIN, NEW_NOTE, NOTE_MENU, ONE_MINUTE_ITEM,
                   OPEN_NOTE, PAUSE, RESUME, SAVE_NOTE, STAGES_MENU, START, TEST_RESULT, TEST_START,
                   TEST_STOP, TESTS_MENU, TOP_MENUS, fill, status_line)

# Each command's access letter: its key named by what it types under each
# layout (xdotool key names). The letters are the menus' own choice; the
# unit tests check that choice, this flow that the keys work on a real X
# server, where a key's text follows the layout and its keycode does not.
LETTER_KEYS = {
    "Э": ("apostrophe", "Cyrillic_e"), "К": ("r", "Cyrillic_ka"), "Ш": ("i", "Cyrillic_sha"),
    "З": ("p", "Cyrillic_ze"), "П": ("g", "Cyrillic_pe"), "С": ("c", "Cyrillic_es"),
    "Н": ("y", "Cyrillic_en"), "О": ("j", "Cyrillic_o"),
}
LAYOUTS = {"us": 0, "ru": 1}
BUTTON_KEYS = {START: "F5", PAUSE: "F6", RESUME: "F7", TEST_START: "F8", TEST_STOP: "F9"}
FOCUS_NAME = ACCESSIBLE_NAMES["typing area"]
# How long what a few keys set off may take to show: each key is a process
# of its own on sway, and the machine may be loaded with tests beside.
KEYED = 10.0


def set_layout(run, layout):
    """Makes layout the active one, the other second."""
    session = run.session
    if session.backend.name == "kwin":
        session.backend.set_layout(layout)
        return
    order = "us,ru" if layout == "us" else "ru,us"
    result = subprocess.run(["setxkbmap", "-display", session.backend.display, "-layout", order],
                            env=session.env(), capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise Failure(f"setxkbmap -layout {order} failed: {result.stderr.strip()}")


def letter_key(caption, layout):
    """The xdotool name of the key that types the caption's access letter."""
    letter = caption[0] if not any(c.isdigit() for c in caption) else None
    if letter is None:
        return next(c for c in caption if c.isdigit())
    return LETTER_KEYS[letter.upper()][LAYOUTS[layout]]


def menu_keys(layout, *path):
    """The keys that reach a menu command: Alt with the first letter, then
    the letter of each item on the way."""
    keys = [letter_key(caption, layout) for caption in path]
    return ["alt+" + keys[0]] + keys[1:]


def exercise_keys(layout, stage, exercise):
    # "Этап 10" is lettered by its 0, as the 1 is taken by "Этап 1".
    return menu_keys(layout, STAGES_MENU) + ["0" if stage == 10 else str(stage), str(exercise)]


def focused_on_typing(app):
    return driver.is_focused(app.typing_area())


def focus_on(app, title):
    """Waits until the window holds the keyboard: a desktop gives a window
    that has just shown the focus a moment later."""
    app.backend.focus(app.window_handle(title, timeout=20.0))


def hear(checks, orca, text, what, timeout=5.0):
    """Waits for Orca to speak text; a silence is a failed check. Returns the utterance."""
    try:
        return orca.wait_for(text, what, timeout)
    except Failure as failure:
        checks.that(False, str(failure))
        return None


def run_button_by_key(checks, app, orca, caption, heard, when):
    """Presses the button's key and checks that Orca speaks the caption
    while the typing area keeps the focus."""
    orca.mark()
    app.key(BUTTON_KEYS[caption])
    said = hear(checks, orca, announcement(caption), f"{when}: the button's caption")
    if said:
        heard.append(said)
    checks.that(focused_on_typing(app), f"{when}: typing area keeps the focus "
                                        f"(focused: {app.focused()})")


def shown_dialog(app):
    return next((n for n in driver.children(app.node)
                 if n is not None and driver.role(n) == "dialog" and driver.is_showing(n)), None)


def listening(function):
    """Runs the flow with Orca started before the program and stopped after."""
    def with_orca(run):
        orca = Orca(run.session)
        try:
            orca.start()
            function(run, orca)
        finally:
            for app in run.apps:
                app.stop()
            orca.stop()
    with_orca.__name__ = function.__name__
    with_orca.__doc__ = function.__doc__
    return with_orca


def settle_focus(app, orca):
    """Waits until Orca has announced the focused typing area."""
    orca.wait_for(FOCUS_NAME, "the focused typing area", timeout=10)


# --- flows -------------------------------------------------------------------

LESSON_COUNT = 60  # characters typed in the lesson: an average of 2

@flow(platforms=("x11", "gnome", "kwin", "sway"), timeout=180)
def keyboard_menus(run):
    """Every menu command from the keyboard under both layouts, the names a screen reader reads unchanged."""
    app = run.start()
    checks = Checks()
    # The mark before each access letter is not part of the name.
    for item in driver.walk(app.menu_bar()):
        checks.that("&" not in (item.name or ""), f"menu item name {item.name!r} holds an '&'")
    checks.equal([i.name for i in driver.menu_items(app.menu_bar())], list(TOP_MENUS),
                 "menu bar")
    for role, caption in BUTTON.items():
        checks.equal(app.button(caption).description, MAIN["button_keys"][role],
                     f"description of {caption!r}")
    for layout in ("us", "ru"):
        set_layout(run, layout)
        for stage, counts in flows.COURSE_LINES.items():
            for exercise in range(1, len(counts) + 1):
                app.key(*exercise_keys(layout, stage, exercise))
                expected = status_line(stage, exercise)
                app.await_quietly(lambda: app.status_text() == expected, timeout=KEYED)
                checks.equal(app.status_text(), expected, f"{layout}: exercise {stage}.{exercise}")
        checks.equal(app.typing_text(), flows.START_HINT, f"{layout}: typing area after the loads")

        for length in (ONE_MINUTE_ITEM, FIVE_MINUTE_ITEM):
            app.key(*menu_keys(layout, TESTS_MENU, length))
            app.await_quietly(lambda: app.typing_text() == flows.TEST_HINT, timeout=KEYED)
            checks.equal(flows.button_states(app), flows.mode_buttons("test armed"),
                         f"{layout}: {length} armed")

        # Digits type the same under both layouts.
        note = "12 34" if layout == "us" else "56 78"
        app.key(*menu_keys(layout, NOTE_MENU, NEW_NOTE))
        app.await_quietly(lambda: app.drill_lines() == flows.NOTE_HINT, timeout=KEYED)
        checks.equal(app.drill_lines(), flows.NOTE_HINT, f"{layout}: the note hint")
        app.type_text(note)
        app.key(*menu_keys(layout, NOTE_MENU, SAVE_NOTE))
        app.await_quietly(lambda: flows.read_note(run) == note.encode(), timeout=KEYED)
        checks.equal(flows.read_note(run), note.encode(), f"{layout}: the note saved")
        app.key(*menu_keys(layout, NOTE_MENU, NEW_NOTE))
        app.await_quietly(lambda: app.typing_text() == "", timeout=KEYED)
        app.key(*menu_keys(layout, NOTE_MENU, OPEN_NOTE))
        app.await_quietly(lambda: app.typing_text() == note, timeout=KEYED)
        checks.equal(app.typing_text(), note, f"{layout}: the note opened")

        app.key(*menu_keys(layout, STAGES_MENU, KEYBOARD_ITEM))
        checks.that(app.await_quietly(lambda: app.top_level_shown(flows.FINGER_TITLE)),
                    f"{layout}: the finger window shows")
        app.close_window(flows.FINGER_TITLE)
        app.await_quietly(lambda: not app.top_level_shown(flows.FINGER_TITLE))
        app.focus()

        app.key(*menu_keys(layout, FONT_MENU))
        opened = app.await_quietly(lambda: shown_dialog(app))
        checks.that(opened, f"{layout}: the font dialog opens")
        if opened:
            focus_on(app, shown_dialog(app).name)
            app.key("Escape")
            app.await_quietly(lambda: not shown_dialog(app))
        app.focus()

        app.key(*menu_keys(layout, HELP_MENU, ABOUT_ITEM))
        checks.that(app.await_quietly(lambda: app.top_level_shown(flows.ABOUT_TITLE)),
                    f"{layout}: the About box shows")
        focus_on(app, flows.ABOUT_TITLE)
        app.key("Escape")
        app.await_quietly(lambda: not app.top_level_shown(flows.ABOUT_TITLE))
        checks.that(not app.top_level_shown(flows.ABOUT_TITLE), f"{layout}: Escape closes the About box")
        app.focus()

        # F10 opens the first menu; a letter there works under this layout too.
        app.key("F10", letter_key(KEYBOARD_ITEM, layout))
        checks.that(app.await_quietly(lambda: app.top_level_shown(flows.FINGER_TITLE)),
                    f"{layout}: F10, then the letter of {KEYBOARD_ITEM}")
        app.close_window(flows.FINGER_TITLE)
        app.focus()
    checks.done()


@flow(platforms=("x11",), timeout=420, lock="orca")
@listening
def keyboard_lesson(run, orca):
    """A lesson from the keyboard alone, heard through Orca: load, start, type, pause, continue, result."""
    set_layout(run, "us")
    app = run.start(faketime=flows.LESSON_RATE)
    checks = Checks()
    settle_focus(app, orca)
    heard = []

    app.key(*exercise_keys("us", 3, 2))
    app.await_quietly(lambda: app.status_text() == status_line(3, 2), timeout=KEYED)
    checks.equal(app.status_text(), status_line(3, 2), "exercise loaded by keys")
    drill = app.drill_lines()
    app.focus()

    started = time.monotonic()
    run_button_by_key(checks, app, orca, START, heard, "lesson started by F5")
    flows.await_mode(app, "lesson running")
    checks.equal(flows.button_states(app), flows.mode_buttons("lesson running"), "lesson running")
    typed = drill[0]
    flows.type_lines(app, typed)
    flows.typed_into(app, typed, "typing area after the first line", checks)

    checks.that(app.await_quietly(lambda: flows.bar_value(app) >= 2, timeout=6),
                "the bar counts the lesson's minutes")
    run_button_by_key(checks, app, orca, PAUSE, heard, "paused by F6")
    flows.await_mode(app, "lesson paused")
    paused = time.monotonic()
    checks.equal(flows.button_states(app), flows.mode_buttons("lesson paused"), "lesson paused")
    at_pause = flows.bar_value(app)
    time.sleep(2.5)
    checks.equal(flows.bar_value(app), at_pause, "bar during the pause")
    # The key of a disabled button does nothing and types nothing.
    app.key("F5", "F6")
    app.settle(0.3)
    checks.equal(flows.button_states(app), flows.mode_buttons("lesson paused"),
                 "F5 and F6 while paused change nothing")
    run_button_by_key(checks, app, orca, RESUME, heard, "continued by F7")
    resumed = time.monotonic()
    flows.await_mode(app, "lesson running")
    # Few characters: Orca works through each key's events, and a queue of
    # them at the end would make it drop the notification.
    rest = flows.lines_to_fill(drill, typed, LESSON_COUNT)
    flows.type_lines(app, rest)
    typed += rest
    flows.typed_into(app, typed, "typing area before the end", checks)

    orca.mark()
    result = flows.lesson_result(flows.counted(typed))
    app.wait_for(lambda: app.drill_lines() == result, "the lesson's result",
                 timeout=flows.LESSON_MINUTES * 60 / flows.LESSON_RATE + 20)
    running = (paused - started) + (time.monotonic() - resumed)
    checks.that(running < 34 + 15, f"the lesson ran {running:.1f} s of running clock")
    verdict = result[-1]
    spoken_verdict = verdict.replace("C", "С", 1) if verdict.startswith("C") else verdict
    said = hear(checks, orca, announcement(LESSON_RESULT["head"][0].strip()), "the lesson's result")
    if said:
        heard.append(said)
        checks.that(spoken_verdict.strip() in said, f"the verdict is spoken: {said!r}")
        checks.that(fill(LESSON_RESULT["speed"], round(LESSON_COUNT / 30)) in said,
                    f"the speed is spoken with the verdict: {said!r}")
        checks.that(orca.speech_server_got(spoken_verdict.strip()),
                    "the speech server was asked to speak the verdict")
    checks.that(focused_on_typing(app), f"the typing area keeps the focus at the end "
                                        f"(focused: {app.focused()})")
    checks.equal(app.drill_lines(), result, "drill pane at the end")
    checks.equal(app.typing_text(), typed, "typing area at the end")
    report_heard("keyboard_lesson", heard)
    checks.done()


TEST_TEXT = "съешь же ещё этих мягких французских булок"


@flow(platforms=("x11",), timeout=420, lock="orca")
@listening
def keyboard_speed_test(run, orca):
    """A speed test from the keyboard alone under the Russian layout, heard through Orca; a test stopped by key; the note hint."""
    set_layout(run, "ru")
    rate = 10
    app = run.start(faketime=rate)
    checks = Checks()
    settle_focus(app, orca)
    heard = []

    app.key(*menu_keys("ru", TESTS_MENU, ONE_MINUTE_ITEM))
    app.await_quietly(lambda: app.typing_text() == flows.TEST_HINT, timeout=KEYED)
    checks.equal(app.typing_text(), flows.TEST_HINT, "one minute armed by keys")
    run_button_by_key(checks, app, orca, TEST_START, heard, "test started by F8")
    flows.await_mode(app, "test running")
    app.type_text(TEST_TEXT)
    flows.typed_into(app, TEST_TEXT, "typing area during the test", checks)
    orca.mark()
    line = fill(TEST_RESULT, len(TEST_TEXT))
    app.wait_for(lambda: app.drill_lines() == ["", "", line], "the test's result",
                 timeout=60 / rate + 20)
    said = hear(checks, orca, announcement(line.replace("C", "С", 1)), "the test's result")
    if said:
        heard.append(said)
    checks.that(focused_on_typing(app), f"the typing area keeps the focus after the test "
                                        f"(focused: {app.focused()})")

    app.key(*menu_keys("ru", TESTS_MENU, FIVE_MINUTE_ITEM))
    app.await_quietly(lambda: app.typing_text() == flows.TEST_HINT, timeout=KEYED)
    run_button_by_key(checks, app, orca, TEST_START, heard, "five minutes started by F8")
    flows.await_mode(app, "test running")
    run_button_by_key(checks, app, orca, TEST_STOP, heard, "stopped by F9")
    flows.await_mode(app, "test over")
    checks.equal(app.drill_lines(), [], "a stopped test shows no result")

    orca.mark()
    app.key(*menu_keys("ru", NOTE_MENU, NEW_NOTE))
    said = hear(checks, orca, announcement(flows.NOTE_HINT[1]), "the note hint")
    if said:
        heard.append(said)
        checks.that(flows.NOTE_HINT[3] in said, f"the whole hint is spoken: {said!r}")
    checks.equal(app.drill_lines(), flows.NOTE_HINT, "drill pane shows the note hint")
    checks.that(focused_on_typing(app), f"the typing area has the focus after {NEW_NOTE}")
    report_heard("keyboard_speed_test", heard)
    checks.done()


def report_heard(name, heard):
    """What Orca spoke, for the record."""
    for said in heard:
        print(f"  {name}: Orca said {said!r}", flush=True)
