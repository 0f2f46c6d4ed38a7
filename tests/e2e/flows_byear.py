"""The course by ear: flows that a blind learner goes through with the
keyboard alone, heard through Orca, as flows_keyboard.py's listening flows.

Every step waits for what Orca must say, and checks that the keyboard focus
is back in the typing area and that what is typed there is echoed. The
spoken texts come from expected-texts.json ("spoken"). The layouts are X
keymaps, so these flows run on X11; each starts Orca and holds its lock.
"""

import re

import flows_main as flows
from flows_keyboard import (FOCUS_NAME, focused_on_typing, letter_key, listening, set_layout,
                            settle_focus)
from harness import Checks, Skip, flow
from orca import announcement
from session import Failure
from texts import (ABOUT_ITEM, FINGER_TITLE, FONT_MENU, HELP_MENU, KEYBOARD_ITEM, LESSON_RESULT,
                   NEW_NOTE, NOTE_HINT, NOTE_MENU, ONE_MINUTE_ITEM, OPEN_NOTE, PAUSE, RESUME,
                   SAVE_NOTE, SPOKEN, STAGES_MENU, START, START_HINT, TEST_HINT, TEST_RESULT,
                   TEST_START, TESTS_MENU, TOP_MENUS, VERBATIM, exercise_item, fill, spelled,
                   spoken_exercise, spoken_line, stage_item, status_line)

KEY_ECHO = re.compile(r"^(\S+) $")  # how Orca echoes a key: its name and a space
NAMED_KEYS = {" ": "space", "\n": "return"}
# What the f and j keys type under each layout.
HOME_KEYS = {"us": "fj", "ru": "ао"}
# Ten keys a second, a quick learner's pace. Much faster, each key's events
# pile up in Orca's queue, and past a hundred Orca drops announcements.
TYPING_DELAY_MS = 100


class Listener:
    """Orca heard step by step: each step marks, acts, and waits for what
    must be said; the focus must be in the typing area after it."""

    def __init__(self, app, orca, checks):
        self.app, self.orca, self.checks = app, orca, checks

    def step(self, keys, *expected, what, timeout=5.0, focus=True):
        """Presses keys one after another, then waits for each expected text,
        in order; returns the utterances that held them."""
        self.orca.mark()
        for key in keys:
            self.app.key(key)
        return self.expect(*expected, what=what, timeout=timeout, focus=focus)

    def expect(self, *expected, what, timeout=5.0, focus=True):
        """Waits for each expected text since the mark, in order."""
        heard = []
        for text in expected:
            try:
                utterance = self.orca.wait_for(text, what, timeout)
            except Failure as failure:
                self.checks.that(False, str(failure))
                return heard
            heard.append(utterance)
        if focus:
            self.focus_in_typing(what)
        return heard

    def focus_in_typing(self, what):
        ok = self.app.await_quietly(lambda: focused_on_typing(self.app), timeout=3)
        self.checks.that(ok, f"{what}: the focus is in the typing area (focused: {self.app.focused()})")

    def once(self, text, what, settle=1.0):
        """What was said since the mark holds text exactly once."""
        self.app.settle(settle)
        said = [u for u in self.orca.since_mark() if text in u]
        self.checks.equal(len(said), 1, f"{what}: times {text!r} was said ({self.orca.since_mark()})")

    def type_echoed(self, text, what):
        """Types text; each key is echoed, in order, and the text arrives."""
        self.orca.mark()
        flows.type_lines(self.app, text, delay_ms=TYPING_DELAY_MS)
        wanted = [NAMED_KEYS.get(c, c) for c in text]
        def echoed():
            got = [m.group(1) for u in self.orca.since_mark() if (m := KEY_ECHO.match(u))]
            return got if len(got) >= len(wanted) else None
        self.app.await_quietly(echoed, timeout=5 + len(text) / 10)
        got = [m.group(1) for u in self.orca.since_mark() if (m := KEY_ECHO.match(u))]
        self.checks.equal(got[:len(wanted)], wanted, f"{what}: every typed key echoed")
        # Where the caret is: after a command that put a text in, at its start.
        self.checks.that(self.app.await_quietly(lambda: text in self.app.typing_text()),
                         f"{what}: {text!r} in the typing area ({self.app.typing_text()!r})")


def keys_heard(run):
    """Skips a flow that listens to typed keys where the screen reader
    cannot hear the keys the session sends."""
    hears = getattr(run.session.backend, "keys_reach_screen_reader", None)
    if hears and not hears():
        raise Skip(f"Orca does not hear the keys sent on {run.session.backend.name} here: "
                   "mutter 48 gives it only the keys it sees, and xdotool's go through XWayland")


def menu_opened(title):
    return fill(SPOKEN["menu_opened"], title.rstrip("."))  # said without the dots


def submenu_opened(title):
    return fill(SPOKEN["submenu_opened"], title)


def time_said(kind):
    """The time left as F11 says it, up to the figures."""
    return fill(SPOKEN["time"][kind], "")


def transcript(orca, name):
    """Everything Orca said in the flow, one line each, for the record."""
    print(f"  {name}: what Orca said, in order:", flush=True)
    for _, said in orca.utterances():
        print(f"    {said!r}", flush=True)


def with_mistakes(line, every=17):
    """The line as typed with a slip now and then: a j for an f and back."""
    slips = {"f": "d", "j": "k", "d": "f", "k": "j"}
    return "".join(slips.get(c, "s") if i % every == every - 1 and c != " " else c
                   for i, c in enumerate(line))


# --- flows -------------------------------------------------------------------

# Neither this flow nor the menu commands run on KWin: there Orca answers
# the program's key events late (Qt logs keyEventError NoReply), and the
# keys come seconds after they were sent.
@flow(platforms=("x11", "gnome", "sway"), timeout=300, lock="orca")
@listening
def byear_whole_exercise(run, orca):
    """A first exercise by ear under the ru,us layout: the start, a load by letters, a line typed with slips, reading, spelling, time, pause and the result."""
    keys_heard(run)
    set_layout(run, "ru")
    app = run.start(faketime=flows.LESSON_RATE)
    checks = Checks()
    ear = Listener(app, orca, checks)
    drill = VERBATIM[(1, 1)]
    settle_focus(app, orca)
    orca.wait_for(SPOKEN["welcome"], "how to begin", timeout=10)
    ear.focus_in_typing("start")

    ear.step(["alt+" + letter_key(STAGES_MENU, "ru")], menu_opened(STAGES_MENU), KEYBOARD_ITEM,
             what="Alt and the stages' letter", focus=False)
    ear.step(["1"], submenu_opened(stage_item(1)), what="the stage's digit", focus=False)
    ear.step(["1"], FOCUS_NAME,
             announcement(spoken_exercise(1, 1), spoken_line(1, drill[0]), SPOKEN["lesson_start_key"]),
             what="the exercise's digit")
    ear.once(spoken_line(1, drill[0]), "the load")
    checks.equal(app.status_text(), status_line(1, 1), "exercise 1.1 loaded")

    ear.step(["F5"], announcement(START), what="F5 starts the lesson")
    set_layout(run, "us")  # the drill is Latin: switched to it as a learner does
    typed = with_mistakes(drill[0])
    checks.that(typed != drill[0], "the line is typed with slips")
    ear.type_echoed(typed, "the first line")
    second = drill[1].rstrip()  # said without the space it ends with
    ear.step(["Return"], spoken_line(2, second), what="Enter: the second line")
    checks.that(not any("\u2029" in u for u in orca.since_mark()),
                f"Enter is not spoken as a raw character: {orca.since_mark()}")
    typed += "\n"
    ear.step(["F2"], announcement(spoken_line(2, second)), what="F2 reads the line again")
    ear.step(["F3"], spelled(second), what="F3 spells it")
    ear.step(["F11"], time_said("lesson"), what="F11 during the lesson")
    ear.step(["F6"], announcement(PAUSE), what="F6 pauses")
    ear.step(["F11"], time_said("paused"), what="F11 while paused")
    ear.step(["F7"], announcement(RESUME), what="F7 continues")
    rest = drill[1][:10]
    ear.type_echoed(rest, "the second line begun")
    typed += rest

    orca.mark()
    result = flows.lesson_result(flows.counted(typed))
    app.wait_for(lambda: app.drill_lines() == result, "the lesson's end",
                 timeout=flows.LESSON_MINUTES * 60 / flows.LESSON_RATE + 20)
    said = ear.expect(announcement(LESSON_RESULT["head"][0].strip()), what="the result")
    if said:
        verdict = result[-1].strip()
        checks.that(verdict.replace("C", "С", 1) in said[0], f"the verdict is spoken: {said[0]!r}")
    checks.equal(app.typing_text(), typed, "typing area at the end")
    transcript(orca, "byear_whole_exercise")
    checks.done()


# What the arrows reach on the menu bar say: a menu that it opened, then its
# first item, which has the keyboard; a command on the bar, its name.
FIRST_ITEMS = {STAGES_MENU: KEYBOARD_ITEM, TESTS_MENU: ONE_MINUTE_ITEM, NOTE_MENU: NEW_NOTE,
               HELP_MENU: ABOUT_ITEM}


def heard_on_bar(caption):
    if caption in FIRST_ITEMS:
        return menu_opened(caption), FIRST_ITEMS[caption]
    return (caption,)


@flow(platforms=("x11",), timeout=180, lock="orca")
@listening
def byear_menu_bar(run, orca):
    """The menu bar walked with F10 and the arrows, round both ways: every menu heard as it opens, a submenu as one, its item as it is left; Escape gives the typing area back; the reading keys speak from the finger window, and Escape closes it."""
    set_layout(run, "ru")
    app = run.start()
    checks = Checks()
    ear = Listener(app, orca, checks)
    settle_focus(app, orca)
    orca.wait_for(SPOKEN["welcome"], "how to begin", timeout=10)

    ear.step(["F10"], *heard_on_bar(STAGES_MENU), what="F10", focus=False)
    bar = list(TOP_MENUS)
    walks = {"Right": bar[1:] + bar[:1], "Left": bar[::-1]}
    for arrow, order in walks.items():
        for caption in order:
            ear.step([arrow], *heard_on_bar(caption), what=f"{arrow} to {caption}", focus=False)
    ear.step(["Down"], stage_item(1), what="Down in the stages", focus=False)
    ear.step(["Right"], submenu_opened(stage_item(1)), exercise_item(1),
             what="Right into the stage's exercises", focus=False)
    ear.step(["Left"], announcement(stage_item(1)), what="Left back out of the submenu", focus=False)
    ear.step(["Escape", "Escape"], FOCUS_NAME, what="Escape out of the menus")
    checks.equal(app.drill_lines(), [], "nothing chosen on the way")
    ear.type_echoed(HOME_KEYS["ru"], "typing after the menus")

    # The finger window, opened by its letters, closes with Escape.
    ear.step(["alt+" + letter_key(STAGES_MENU, "ru")], menu_opened(STAGES_MENU),
             what="Alt and the stages' letter", focus=False)
    app.key(letter_key(KEYBOARD_ITEM, "ru"))
    shown = app.await_quietly(lambda: app.top_level_shown(FINGER_TITLE))
    checks.that(shown, "the finger window opens")
    if shown:
        app.backend.focus(app.window_handle(FINGER_TITLE))  # as a window manager would
        ear.step(["F11"], announcement(SPOKEN["time"]["none"]),
                 what="the time asked from the finger window", focus=False)
        app.key("Escape")
        checks.that(app.await_quietly(lambda: not app.top_level_shown(FINGER_TITLE)),
                    "Escape closes the finger window")
    checks.done()


def by_letters(ear, layout, path, *outcome, what):
    """A command by Alt and its letters, a key at a time as Orca answers
    each: every menu heard as it opens, then the outcome with the focus back
    in the typing area."""
    keys = ["alt+" + letter_key(path[0], layout)] + [letter_key(c, layout) for c in path[1:]]
    for key, caption, menu in zip(keys[:-1], path, ("menu", "submenu")):
        # The menu has the keyboard once its first item is said.
        heard = heard_on_bar(caption) if menu == "menu" else (submenu_opened(caption),
                                                               exercise_item(1))
        ear.step([key], *heard, what=f"{what}: {caption}", focus=False)
    return ear.step([keys[-1]], *outcome, what=what)


@flow(platforms=("x11", "gnome", "sway"), timeout=300, lock="orca")
@listening
def byear_menu_commands(run, orca):
    """Menu commands by letters and by arrows and Enter, under the Latin and the Russian layout: the focus back in the typing area, the outcome said once, typing echoed at once."""
    keys_heard(run)
    app = run.start()
    checks = Checks()
    ear = Listener(app, orca, checks)
    settle_focus(app, orca)
    orca.wait_for(SPOKEN["welcome"], "how to begin", timeout=10)
    for layout in ("us", "ru"):
        set_layout(run, layout)
        said = by_letters(ear, layout, (STAGES_MENU, stage_item(1), exercise_item(1)),
                          FOCUS_NAME, spoken_exercise(1, 1), what=f"{layout}: exercise 1.1 by letters")
        if said:
            ear.once(spoken_exercise(1, 1), f"{layout}: exercise 1.1 by letters")
        ear.type_echoed(HOME_KEYS[layout], f"{layout}: typing after exercise 1.1 by letters")

        ear.step(["F10"], *heard_on_bar(STAGES_MENU), what=f"{layout}: F10", focus=False)
        ear.step(["Down"], stage_item(1), what=f"{layout}: Down", focus=False)
        ear.step(["Down"], stage_item(2), what=f"{layout}: Down", focus=False)
        ear.step(["Right"], submenu_opened(stage_item(2)), exercise_item(1),
                 what=f"{layout}: Right into stage 2", focus=False)
        ear.step(["Return"], FOCUS_NAME, spoken_exercise(2, 1),
                 what=f"{layout}: exercise 2.1 by arrows and Enter")
        ear.once(START_HINT, f"{layout}: the typing area's hint after Enter")
        ear.once(spoken_exercise(2, 1), f"{layout}: exercise 2.1 by arrows and Enter")
        ear.type_echoed(HOME_KEYS[layout], f"{layout}: typing after exercise 2.1 by arrows")

        for key, caption in (("F10", STAGES_MENU), ("Right", FONT_MENU), ("Right", TESTS_MENU)):
            ear.step([key], *heard_on_bar(caption), what=f"{layout}: {key} to {caption}", focus=False)
        ear.step(["Return"], FOCUS_NAME, announcement(SPOKEN["test_start_key"]),
                 what=f"{layout}: one minute armed by arrows and Enter")
        ear.once(TEST_HINT, f"{layout}: the typing area's hint after Enter")
        ear.once(SPOKEN["test_start_key"], f"{layout}: one minute armed")
        ear.type_echoed(HOME_KEYS[layout], f"{layout}: typing after the test armed")

        said = by_letters(ear, layout, (NOTE_MENU, NEW_NOTE), FOCUS_NAME,
                          announcement(NOTE_HINT[1]), what=f"{layout}: a new note by letters")
        ear.once(NOTE_HINT[1], f"{layout}: the note hint")
        ear.type_echoed(HOME_KEYS[layout], f"{layout}: typing after a new note")
    checks.done()


TEST_TEXT = "the quick brown fox"
NOTE_TEXT = "lesson 1 done"


@flow(platforms=("x11",), timeout=300, lock="orca")
@listening
def byear_speed_test_and_note(run, orca):
    """Under the us,ru layout: a one-minute speed test by ear, the time asked, the result heard; a note written, saved and opened by ear."""
    set_layout(run, "us")
    rate = 10
    app = run.start(faketime=rate)
    checks = Checks()
    ear = Listener(app, orca, checks)
    settle_focus(app, orca)
    orca.wait_for(SPOKEN["welcome"], "how to begin", timeout=10)

    by_letters(ear, "us", (TESTS_MENU, ONE_MINUTE_ITEM), FOCUS_NAME,
               announcement(SPOKEN["test_start_key"]), what="one minute armed by letters")
    ear.step(["F8"], announcement(TEST_START), what="F8 starts the test")
    ear.step(["F11"], time_said("test"), what="F11 during the test")
    ear.type_echoed(TEST_TEXT, "the test's text")
    orca.mark()
    line = fill(TEST_RESULT, len(TEST_TEXT))
    app.wait_for(lambda: app.drill_lines() == ["", "", line], "the test's result",
                 timeout=60 / rate + 20)
    ear.expect(announcement(line.replace("C", "С", 1)), what="the test's result")
    ear.step(["F11"], announcement(SPOKEN["time"]["none"]), what="F11 after the test")

    by_letters(ear, "us", (NOTE_MENU, NEW_NOTE), announcement(NOTE_HINT[1]),
               what="a new note")
    ear.type_echoed(NOTE_TEXT, "the note")
    by_letters(ear, "us", (NOTE_MENU, SAVE_NOTE), announcement(SPOKEN["note_saved"]),
               what="the note saved")
    checks.equal(flows.read_note(run), NOTE_TEXT.encode(), "the note file")
    by_letters(ear, "us", (NOTE_MENU, NEW_NOTE), announcement(NOTE_HINT[1]),
               what="a new note again")
    checks.equal(app.typing_text(), "", "the typing area after a new note")
    opened = announcement(fill(SPOKEN["note_opened"], NOTE_TEXT))
    by_letters(ear, "us", (NOTE_MENU, OPEN_NOTE), opened, what="the note opened")
    ear.once(opened, "the note opened")
    checks.equal(app.typing_text(), NOTE_TEXT, "the typing area after the note opened")
    ear.type_echoed(" ok", "typing after the note opened")
    checks.done()
