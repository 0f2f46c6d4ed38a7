"""The full typing area: the first key it drops is answered with the X
server's bell and a spoken word, once, until the text has room again."""

import ctypes
import os

from flows_keyboard import hear, listening, settle_focus
from harness import DESKTOPS, Checks, flow
from orca import announcement
from texts import MAIN, NOTE_CAPACITY as CAPACITY, NOTE_FILE, NOTE_MENU, OPEN_NOTE, SPOKEN, fill

FULL = MAIN["typing_area_full"]

_XKB_USE_CORE_KBD = 0x0100
_XKB_BELL_NOTIFY = 8
_XKB_BELL_NOTIFY_MASK = 1 << _XKB_BELL_NOTIFY


class Bells:
    """Counts the bells the X server rings, as XKB tells a client that asks
    (Xvfb has no speaker, but reports each bell all the same)."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ("XPending", "XNextEvent", "XCloseDisplay", "XkbQueryExtension",
                     "XkbSelectEvents"):
            getattr(self.x, name).argtypes = None
        self.display = ctypes.c_void_p(self.x.XOpenDisplay(display.encode()))
        values = [ctypes.c_int() for _ in range(5)]
        values[3].value, values[4].value = 1, 0  # the XKB version asked for
        if not self.x.XkbQueryExtension(self.display, *map(ctypes.byref, values)):
            raise RuntimeError("the X server has no XKB")
        self.event_base = values[1].value
        self.x.XkbSelectEvents(self.display, ctypes.c_uint(_XKB_USE_CORE_KBD),
                               ctypes.c_ulong(_XKB_BELL_NOTIFY_MASK),
                               ctypes.c_ulong(_XKB_BELL_NOTIFY_MASK))
        self.rung = 0
        self.count()

    def count(self):
        """The bells rung so far."""
        event = (ctypes.c_long * 24)()  # an XEvent
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, event)
            raw = ctypes.cast(event, ctypes.POINTER(ctypes.c_int))
            # XkbAnyEvent: type, then xkb_type after serial, send_event, display and time.
            if raw[0] == self.event_base and raw[10] == _XKB_BELL_NOTIFY:
                self.rung += 1
        return self.rung

    def close(self):
        self.x.XCloseDisplay(self.display)


def open_nearly_full_note(run, started=lambda app: None):
    """The program with a note one character short of capacity opened, the
    cursor at its end; started(app) runs before the note is opened."""
    with open(os.path.join(run.workdir, NOTE_FILE), "wb") as note:
        note.write(b"x" * (CAPACITY - 1))
    app = run.start()
    started(app)
    app.press_menu(NOTE_MENU, OPEN_NOTE)
    app.wait_for(lambda: len(app.typing_text()) == CAPACITY - 1, "the note in the typing area")
    app.key("ctrl+End")
    return app


@flow(platforms=("x11",), sounds=False, timeout=90, desktop={"sound": "none"})
def full_typing_area(run):
    """At capacity the first key dropped rings the bell once and says so;
    keys after it say nothing; room again, then full again, says it again;
    the text stays exactly at capacity"""
    checks = Checks()
    bells = Bells(run.session.backend.display)
    app = open_nearly_full_note(run)
    try:
        app.type_text("yz", delay_ms=30)
        app.wait_for(lambda: len(app.typing_text()) == CAPACITY and bells.count() >= 1,
                     "the last letter in and one bell", timeout=10)
        app.type_text("abc", delay_ms=30)
        app.settle(0.5)
        checks.equal(bells.count(), 1, "bells after four keys past the end")
        checks.equal(app.typing_text(), "x" * (CAPACITY - 1) + "y", "the full text")
        notification = app.find("notification")
        checks.equal(notification.name, FULL, "what the screen reader is told")

        app.key("BackSpace")
        app.type_text("qr", delay_ms=30)
        app.wait_for(lambda: bells.count() >= 2, "a bell once full again", timeout=5)
        app.settle(0.5)
        checks.equal(bells.count(), 2, "bells after room and full again")
        checks.equal(len(app.typing_text()), CAPACITY, "the count at the end")
    finally:
        bells.close()
    checks.done()


@flow(platforms=("x11", "gnome", "kwin", "sway"), sounds=False, timeout=180, lock="orca")
@listening
def full_typing_area_heard(run, orca):
    """Orca says that the typing area is full at the first key it drops, and
    not at the keys after it"""
    checks = Checks()
    def listened(app):
        settle_focus(app, orca)
        orca.mark()
    app = open_nearly_full_note(run, listened)
    # Orca reads a notification's name when it comes to the event, not when
    # the event was sent: the note's announcement, still queued when the
    # word arrives, would be spoken as the word, and the word's own event
    # after it, which is not what the program said.
    hear(checks, orca, fill(SPOKEN["note_opened"], "x"), "the note opened")
    orca.mark()
    app.type_text("yz", delay_ms=30)
    said = hear(checks, orca, announcement(FULL), "the full typing area")
    if said:
        print(f"  Orca said {said!r}", flush=True)
    orca.mark()
    app.type_text("abc", delay_ms=30)
    app.settle(1.5)
    checks.that(not any(FULL in said for said in orca.since_mark()),
                f"Orca says it again at the keys after: {orca.since_mark()}")
    checks.done()
