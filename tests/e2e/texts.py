"""The texts the program must show, and the figures of its course and its
windows, read from tests/expected-texts.json, the one file that the unit
tests, the end-to-end flows and the packaging check share."""

import json
import os
import re

PATH = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                    "expected-texts.json")

with open(PATH, encoding="utf-8") as _file:
    TEXTS = json.load(_file)


def fill(text, *values):
    """The text with %1, %2... replaced as QString::arg() does."""
    return re.sub(r"%(\d)", lambda m: str(values[int(m.group(1)) - 1]), text)


MAIN = TEXTS["main_window"]
TITLE = MAIN["title"]
TOP_MENUS = tuple(MAIN["menus"])
BUTTON = MAIN["buttons"]            # by role: lesson_start, pause, ...
BUTTONS = tuple(BUTTON.values())    # left to right
ACCESSIBLE_NAMES = MAIN["accessible_names"]
HINTS = TEXTS["hints"]
LESSON_RESULT = TEXTS["lesson_result"]
VERDICTS = [(band["from"], band["lines"]) for band in TEXTS["verdicts"]]
TEST_RESULT = TEXTS["test_result"]
FINGER = TEXTS["finger_window"]
ABOUT = TEXTS["about_box"]
FONT = TEXTS["font_dialog"]
MESSAGES = TEXTS["messages"]
NOTE = TEXTS["note"]

START_HINT = HINTS["lesson"]
NOTE_HINT = HINTS["note"]
TEST_HINT = HINTS["test"]
FINGER_TITLE = FINGER["title"]
ABOUT_TITLE = ABOUT["title"]
FONT_TITLE = FONT["title"]
NOTE_FILE = NOTE["file"]
# The empty file by which a running program holds the note's folder.
NOTE_LOCK_FILE = NOTE["lock_file"]
NOTE_ENCODING = NOTE["encoding"]
NOTE_CAPACITY = NOTE["capacity"]  # characters, a line break one

# Short names for what the flows press and choose.
START, PAUSE, RESUME, TEST_START, TEST_STOP = BUTTONS
STAGES_MENU, FONT_MENU, TESTS_MENU, NOTE_MENU, HELP_MENU = TOP_MENUS
KEYBOARD_ITEM = MAIN["keyboard_item"]
ONE_MINUTE_ITEM, FIVE_MINUTE_ITEM = MAIN["test_items"]
NEW_NOTE, OPEN_NOTE, SAVE_NOTE = MAIN["note_items"]
(ABOUT_ITEM,) = MAIN["help_items"]


def stage_item(stage):
    return fill(MAIN["stage_item"], stage)


def exercise_item(exercise):
    return fill(MAIN["exercise_item"], exercise)


def status_line(stage, exercise):
    return fill(MAIN["status_line"], stage, exercise)


# The course: drill lines per exercise, stage by stage; the totals; lines
# that end with a space (stage, exercise, line); whole exercises word for word.
COURSE = TEXTS["course"]
COURSE_LINES = {stage: entry["lines"] for stage, entry in enumerate(COURSE["stages"], start=1)}
COURSE_TOTAL_LINES = COURSE["lines"]
COURSE_TOTAL_CHARS = COURSE["characters"]
ENDS_WITH_SPACE = {tuple(line) for line in COURSE["trailing_space"]}
VERBATIM = {(sample["stage"], sample["exercise"]): sample["lines"] for sample in COURSE["verbatim"]
            if sample["first_line"] == 1
            and len(sample["lines"]) == COURSE_LINES[sample["stage"]][sample["exercise"] - 1]}

# Sizes (width, height) and boxes (left, top, width, height) of the windows.
LAYOUT = TEXTS["layout"]
CLIENT_SIZE = tuple(LAYOUT["main_window"]["client"])
MIN_CLIENT_SIZE = tuple(LAYOUT["main_window"]["minimum_client"])
FINGER_SIZE = tuple(LAYOUT["finger_window"]["client"])
FINGER_PLACE = tuple(LAYOUT["finger_window"]["place"])  # its frame's top left corner
CHART_BOX = tuple(LAYOUT["finger_window"]["chart"])
ABOUT_SIZE = tuple(LAYOUT["about_box"]["client"])
WINDOW_ICON_SIZES = tuple(LAYOUT["window_icon"])


def place(control, width, height):
    """Where a control of the main window belongs, by its name (Memo1...),
    in a client area of that size."""
    def figure(value):
        if isinstance(value, int):
            return value
        return (width if value[0] == "w" else height) + int(value[1:] or 0)
    return tuple(figure(v) for v in LAYOUT["main_window"]["places"][control])


# What the program says through its notification, by name (see the file's
# "spoken" entry for how the pieces make an utterance).
SPOKEN = TEXTS["spoken"]


def spoken_exercise(stage, exercise):
    """The exercise as a load says it, in Russian where the status line
    shows it in English."""
    return fill(SPOKEN["exercise"], stage, exercise)


def spoken_line(number, text):
    """The announcement of drill line `number` (from 1)."""
    return fill(SPOKEN["line"], number, text.strip())


def spoken_load(stage, exercise, first_line, dropped=()):
    """What a load says, as one utterance: what it dropped ("lesson_dropped",
    "test_dropped"), the status line, the first drill line, the start key."""
    lines = [SPOKEN[name] for name in dropped]
    lines += [spoken_exercise(stage, exercise), spoken_line(1, first_line.strip()), SPOKEN["lesson_start_key"]]
    return "\n".join(lines)


def spelled(text):
    """The text character by character, as F3 spells a drill line."""
    spelling = SPOKEN["spelling"]
    named = {" ": spelling["space"], ",": spelling["comma"], ".": spelling["full_stop"]}
    names = []
    for c in text:
        if c in named:
            names.append(named[c])
        elif c.lower() in spelling["letters"]:
            name = spelling["letters"][c.lower()]
            names.append(fill(spelling["capital"], name) if c.isupper() else name)
        else:
            names.append(c)
    return spelling["separator"].join(names)


def counted(number, forms):
    """The number with its noun as Russian counts: forms are one, few, many."""
    if number % 10 == 1 and number % 100 != 11:
        form = forms[0]
    elif 2 <= number % 10 <= 4 and not 12 <= number % 100 <= 14:
        form = forms[1]
    else:
        form = forms[2]
    return fill(form, number)


def duration(seconds):
    """A time left as F11 says it: minutes, seconds or both."""
    time = SPOKEN["time"]
    minutes, rest = divmod(seconds, 60)
    parts = [counted(minutes, time["minutes"])] if minutes else []
    if rest or not minutes:
        parts.append(counted(rest, time["seconds"]))
    return " ".join(parts)


# What each of the main window's modes offers.
MODES = TEXTS["modes"]


def mode_buttons(mode):
    """{caption: available} of the five buttons in that mode ("lesson running")."""
    return {caption: role in MODES[mode]["buttons"] for role, caption in BUTTON.items()}
