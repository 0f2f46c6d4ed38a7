"""Keys pressed on an X server as a keyboard presses them: keycodes through
the XTest extension, so that the active layout decides what they type.

xdotool sends a keysym through whichever layout holds it, switching the
group for it, so that an "f" typed under the Russian layout arrives as "f";
a learner's key under that layout types "а". Here a character is the key
(and the Shift level) that gives it in the active group of the server's
keymap, and a character that group lacks is a Failure: typing it would mean
switching the layout, which is the flow's own step to take.
"""

import ctypes
import time

from session import Failure

_x11 = ctypes.CDLL("libX11.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")
_xkbcommon = ctypes.CDLL("libxkbcommon.so.0")

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                  ctypes.POINTER(ctypes.c_int)]
_x11.XkbGetState.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p]
_x11.XkbKeycodeToKeysym.restype = ctypes.c_ulong
_x11.XkbKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.c_int]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XkbLockGroup.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xkbcommon.xkb_keysym_to_utf32.restype = ctypes.c_uint32
_xkbcommon.xkb_keysym_to_utf32.argtypes = [ctypes.c_uint32]

XKB_USE_CORE_KBD = 0x100
GROUPS = 4
# Levels one and two: plain and with Shift, all that us and ru use.
LEVELS = 2
KEYPAD = range(0xff80, 0xffbe)  # digits and signs also on the main keys
# xdotool's names of the modifiers.
MODIFIERS = {"alt": "Alt_L", "ctrl": "Control_L", "control": "Control_L", "shift": "Shift_L",
             "super": "Super_L", "meta": "Meta_L"}
CHARACTER_KEYS = {"\n": "Return", "\t": "Tab"}


class _State(ctypes.Structure):
    # XkbStateRec; only the effective group is read.
    _fields_ = [("group", ctypes.c_ubyte), ("locked_group", ctypes.c_ubyte),
                ("base_group", ctypes.c_ushort), ("latched_group", ctypes.c_ushort),
                ("rest", ctypes.c_ubyte * 16)]


class Keyboard:
    """One connection to the display, with the keymap as it is now."""

    def __init__(self, display):
        self.connection = _x11.XOpenDisplay(display.encode())
        if not self.connection:
            raise Failure(f"cannot open the X display {display} to press keys")
        state = _State()
        if _x11.XkbGetState(self.connection, XKB_USE_CORE_KBD, ctypes.byref(state)) != 0:
            raise Failure(f"the X server of {display} has no keyboard state (XKB)")
        self.group = state.group
        low, high = ctypes.c_int(), ctypes.c_int()
        _x11.XDisplayKeycodes(self.connection, ctypes.byref(low), ctypes.byref(high))
        self.keycodes = range(low.value, high.value + 1)

    def close(self):
        _x11.XCloseDisplay(self.connection)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _keysym(self, keycode, group, level):
        """What the key gives at level with group active: a key of fewer
        groups (space, Return) wraps the group round, as the server does."""
        groups = next((g for g in range(1, GROUPS)
                       if not _x11.XkbKeycodeToKeysym(self.connection, keycode, g, 0)), GROUPS)
        return _x11.XkbKeycodeToKeysym(self.connection, keycode, group % groups, level)

    def _find(self, wanted, groups):
        """(keycode, level) of the first key whose keysym passes wanted,
        plain levels first, in those groups in order."""
        for group in groups:
            for level in range(LEVELS):
                for keycode in self.keycodes:
                    keysym = self._keysym(keycode, group, level)
                    if keysym and keysym not in KEYPAD and wanted(keysym):
                        return keycode, level
        return None

    def for_character(self, char):
        """The key and level typing char in the active group."""
        if char in CHARACTER_KEYS:
            return self.for_name(CHARACTER_KEYS[char])
        found = self._find(lambda keysym: _xkbcommon.xkb_keysym_to_utf32(keysym) == ord(char),
                           [self.group])
        if found is None:
            raise Failure(f"the active layout (group {self.group + 1}) has no key for {char!r}")
        return found

    def for_name(self, name):
        """The key and level of a keysym named as xdotool names it: in the
        active group if it is there, else where another group has it, as
        access letters are found by the key they are on."""
        keysym = _x11.XStringToKeysym(MODIFIERS.get(name.lower(), name).encode())
        if not keysym:
            if len(name) == 1:
                return self.for_character(name)
            raise Failure(f"no key is named {name!r}")
        others = [g for g in range(GROUPS) if g != self.group]
        found = self._find(lambda k: k == keysym, [self.group, *others])
        if found is None:
            raise Failure(f"no key of the keymap gives {name!r}")
        return found

    def _send(self, keycode, down):
        _xtst.XTestFakeKeyEvent(self.connection, keycode, down, 0)
        _x11.XSync(self.connection, 0)

    def press(self, keycodes, pause):
        """Presses the keys in order, releases them the other way round,
        with half the pause between one event and the next, as xdotool's
        keys come: a program may read a chord's keys as they arrive."""
        events = [(k, True) for k in keycodes] + [(k, False) for k in reversed(keycodes)]
        for keycode, down in events:
            self._send(keycode, down)
            time.sleep(pause / 2)

    def chord(self, names):
        """The keycodes of a chord such as alt+shift+Tab, modifiers first."""
        keycodes = []
        shift = self.for_name("Shift_L")[0]
        for name in names:
            keycode, level = self.for_name(name)
            if level and shift not in keycodes:
                keycodes.append(shift)
            keycodes.append(keycode)
        return keycodes


def type_text(display, text, delay_ms):
    """Types text with the keys the active layout gives it on."""
    with Keyboard(display) as keyboard:
        shift = keyboard.for_name("Shift_L")[0]
        strokes = []
        for char in text:  # all looked up first: a missing one types nothing
            keycode, level = keyboard.for_character(char)
            strokes.append([shift, keycode] if level else [keycode])
        for keys in strokes:
            keyboard.press(keys, delay_ms / 1000)


def press_keys(display, keys, delay_ms):
    """Presses each chord of xdotool key names (alt+f, Return, F5)."""
    with Keyboard(display) as keyboard:
        chords = [keyboard.chord(chord.split("+")) for chord in keys]
        for keycodes in chords:
            keyboard.press(keycodes, delay_ms / 1000)



def lock_layout(display, letter):
    """Makes the group that has letter the active one, as a learner's
    layout switch does; nothing if the active group has it."""
    with Keyboard(display) as keyboard:
        def types_letter(keysym):
            return _xkbcommon.xkb_keysym_to_utf32(keysym) == ord(letter)
        if keyboard._find(types_letter, [keyboard.group]):
            return
        group = next((g for g in range(GROUPS) if keyboard._find(types_letter, [g])), None)
        if group is None:
            raise Failure(f"no layout of the keymap has {letter!r}")
        _x11.XkbLockGroup(keyboard.connection, XKB_USE_CORE_KBD, group)
        _x11.XSync(keyboard.connection, 0)
