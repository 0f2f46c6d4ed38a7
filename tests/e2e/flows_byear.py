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
from harness import Checks, flow
from session import Failure
from texts import (KEYBOARD_ITEM, LESSON_RESULT, PAUSE, RESUME, SPOKEN, STAGES_MENU, START,
                   VERBATIM, fill, spelled, spoken_line, stage_item, status_line)

KEY_ECHO = re.compile(r"^(\S+) $")  # how Orca echoes a key: its name and a space
NAMED_KEYS = {" ": "space", "\n": "return"}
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
        before = self.app.typing_text()
        flows.type_lines(self.app, text, delay_ms=TYPING_DELAY_MS)
        wanted = [NAMED_KEYS.get(c, c) for c in text]
        def echoed():
            got = [m.group(1) for u in self.orca.since_mark() if (m := KEY_ECHO.match(u))]
            return got if len(got) >= len(wanted) else None
        self.app.await_quietly(echoed, timeout=5 + len(text) / 10)
        got = [m.group(1) for u in self.orca.since_mark() if (m := KEY_ECHO.match(u))]
        self.checks.equal(got[:len(wanted)], wanted, f"{what}: every typed key echoed")
        flows.typed_into(self.app, before + text, f"{what}: typing area", self.checks)


def menu_opened(title):
    return fill(SPOKEN["menu_opened"], title)


def submenu_opened(title):
    return fill(SPOKEN["submenu_opened"], title)


def notification(*lines):
    """An announcement as Orca speaks it: its role first, the lines joined."""
    return "notification " + "\n".join(lines)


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

@flow(platforms=("x11",), timeout=300, lock="orca")
@listening
def byear_whole_exercise(run, orca):
    """A first exercise by ear under the ru,us layout: the start, a load by letters, a line typed with slips, reading, spelling, time, pause and the result."""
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
             notification(status_line(1, 1), spoken_line(1, drill[0]), SPOKEN["lesson_start_key"]),
             what="the exercise's digit")
    ear.once(spoken_line(1, drill[0]), "the load")
    checks.equal(app.status_text(), status_line(1, 1), "exercise 1.1 loaded")

    ear.step(["F5"], notification(START), what="F5 starts the lesson")
    typed = with_mistakes(drill[0])
    checks.that(typed != drill[0], "the line is typed with slips")
    ear.type_echoed(typed, "the first line")
    second = drill[1].rstrip()  # said without the space it ends with
    ear.step(["Return"], spoken_line(2, second), what="Enter: the second line")
    checks.that(not any("\u2029" in u for u in orca.since_mark()),
                f"Enter is not spoken as a raw character: {orca.since_mark()}")
    typed += "\n"
    ear.step(["F2"], notification(spoken_line(2, second)), what="F2 reads the line again")
    ear.step(["F3"], spelled(second), what="F3 spells it")
    ear.step(["F11"], time_said("lesson"), what="F11 during the lesson")
    ear.step(["F6"], notification(PAUSE), what="F6 pauses")
    ear.step(["F11"], time_said("paused"), what="F11 while paused")
    ear.step(["F7"], notification(RESUME), what="F7 continues")
    rest = drill[1][:10]
    ear.type_echoed(rest, "the second line begun")
    typed += rest

    orca.mark()
    result = flows.lesson_result(flows.counted(typed))
    app.wait_for(lambda: app.drill_lines() == result, "the lesson's end",
                 timeout=flows.LESSON_MINUTES * 60 / flows.LESSON_RATE + 20)
    said = ear.step([], notification(LESSON_RESULT["head"][0].strip()), what="the result")
    if said:
        verdict = result[-1].strip()
        checks.that(verdict.replace("C", "С", 1) in said[0], f"the verdict is spoken: {said[0]!r}")
    checks.equal(app.typing_text(), typed, "typing area at the end")
    transcript(orca, "byear_whole_exercise")
    checks.done()
