"""The real screen reader in the test session: Orca with a speech server, and
what it speaks captured to a log.

Orca runs its customisation file at start; the one written here adds a
handler to Orca's "speech" logger that writes each utterance as a JSON line,
flushed at once. speech-dispatcher runs with an output module that plays into
ALSA's null device, so the utterances go the whole way to a speech server
that plays nothing.

Orca allows one instance per user: a second one exits at once. Callers run
their Orca sessions one after another (CTest gives the flows that use it one
resource lock); start() also waits out any other Orca of this user, one still
exiting or one that another test run started.
"""

import ctypes
import functools
import json
import os
import re
import subprocess
import time

from session import Failure, stop_process, wait_until

CUSTOMIZATIONS = """\
import json, logging, os
import orca.debug as _debug
if _debug.debugFile is not None:
    _debug.debugFile.reconfigure(line_buffering=True)
class _JsonLines(logging.Formatter):
    def format(self, record):
        return json.dumps({"t": record.created, "msg": record.getMessage()}, ensure_ascii=False)
_log = logging.getLogger("speech")
_path = os.environ.get("ORCA_SPEECH_LOG")
if _path and not getattr(_log, "_test_capture", False):
    _h = logging.FileHandler(_path, encoding="utf-8")
    _h.setFormatter(_JsonLines())
    _log.addHandler(_h)
    _log._test_capture = True
    import orca.speech as _speech
    if not hasattr(_speech, "log"):
        # Orca 48 no longer sends its speech to the "speech" logger: each
        # utterance goes there from the functions that speak it, in the
        # words Orca 43 logs (a key's echo is its name and a space).
        _log.setLevel(logging.INFO)
        _log.propagate = False
        def _logging(speak, line):
            def logged(*args, **kwargs):
                _log.info("SPEECH OUTPUT: '%s'", line(*args))
                return speak(*args, **kwargs)
            return logged
        _speech._speak = _logging(_speech._speak, lambda text, *_: text)
        _speech.speak_character = _logging(_speech.speak_character, lambda char, *_: char)
        _speech.speak_key_event = _logging(
            _speech.speak_key_event,
            lambda event, *_: f"{event.get_key_name()} {event.get_locking_state_string()}")
"""

SPEECHD_CONF = """\
LogLevel 5
LogDir "{log_dir}"
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "{module}" "sd_{module}" ""
DefaultModule {module}
DisableAutoSpawn
"""


@functools.lru_cache(maxsize=None)
def _qt_version():
    """The Qt the program runs with: the system's libQt6Core, as it is built
    against it."""
    version = ctypes.CDLL("libQt6Core.so.6").qVersion
    version.restype = ctypes.c_char_p
    return tuple(int(part) for part in version().decode().split(".")[:2])


def announcement(*lines):
    """An announcement as Orca speaks it, its lines joined. Before Qt 6.8 the
    program announces by showing its hidden notification, which Orca names
    by its role first; from 6.8 through an announcement event, which Orca
    says as plain text."""
    text = "\n".join(lines)
    return text if _qt_version() >= (6, 8) else "notification " + text


def speech_module():
    """The output module speech-dispatcher speaks through: its dummy one,
    except from 0.12 on, where the dummy module crashes at start without a
    sound server of its own; there espeak-ng's (speech-dispatcher-espeak-ng)."""
    out = subprocess.run(["speech-dispatcher", "-v"], capture_output=True, text=True).stdout
    match = re.match(r"speech-dispatcher (\d+)\.(\d+)", out)
    version = tuple(int(v) for v in match.groups()) if match else (0, 0)
    return "espeak-ng" if version >= (0, 12) else "dummy"


# A notification as Orca 43 says it, in one utterance with its role first;
# Orca 48 says the role and the text as two, read here as that one.
NOTIFICATION_ROLE = "notification"

UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)?(?: \{.*\})?$", re.S)


def _other_orcas():
    """PIDs of Orca processes of this user."""
    result = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                            capture_output=True, text=True)
    return [int(pid) for pid in result.stdout.split()]


class Orca:
    """Orca and speech-dispatcher, private to one session."""

    def __init__(self, session):
        self.session = session
        self.dir = os.path.join(session.dir, "orca")
        self.log_path = os.path.join(self.dir, "speech.log")
        self.debug_path = os.path.join(self.dir, "orca-debug.log")
        self.proc = None
        self.speechd = None
        self._mark = 0

    def env(self):
        home = os.path.join(self.dir, "home")
        return self.session.env(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                                XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                                XDG_CACHE_HOME=os.path.join(home, ".cache"),
                                GSETTINGS_BACKEND="memory", ORCA_SPEECH_LOG=self.log_path,
                                LANG="C.UTF-8", LC_ALL="C.UTF-8")

    def _write_settings(self, env):
        data = os.path.join(env["XDG_DATA_HOME"], "orca")
        config = os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher")
        spd_log = os.path.join(self.dir, "spd-log")
        for folder in (data, config, spd_log, env["XDG_CACHE_HOME"]):
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(data, "orca-customizations.py"), "w") as out:
            out.write(CUSTOMIZATIONS)
        with open(os.path.join(config, "speechd.conf"), "w") as out:
            out.write(SPEECHD_CONF.format(log_dir=spd_log, module=speech_module()))
        open(self.log_path, "w").close()

    def start(self, timeout=30.0, others_timeout=240.0):
        """Starts the speech server and Orca and waits until Orca says it is
        on. An Orca of this user that another test runs is waited out, also
        when it starts just before ours, which then gives way and exits."""
        env = self.env()
        self._write_settings(env)
        # With SIGPIPE ignored, as a desktop's service manager starts it:
        # speech-dispatcher 0.12 otherwise dies of a module that goes away.
        self.speechd = self.session.spawn(["speech-dispatcher", "-s", "-t", "0"],
                                          "speech-dispatcher", env=env, restore_signals=False)
        socket = os.path.join(self.session.runtime_dir, "speech-dispatcher", "speechd.sock")
        wait_until(lambda: os.path.exists(socket), "the speech server's socket", timeout)
        deadline = time.monotonic() + others_timeout
        while True:
            wait_until(lambda: not _other_orcas(), "no other Orca of this user running "
                       "(Orca allows one per user)", max(1.0, deadline - time.monotonic()))
            self.proc = self.session.spawn(["orca", f"--debug-file={self.debug_path}"], "orca",
                                           env=env)
            try:
                wait_until(lambda: self._alive() and self.heard("Screen reader on."),
                           "Orca to say it is on", timeout)
                return
            except Failure as failure:
                gave_way = "Another screen reader" in self._output()
                if not gave_way or time.monotonic() >= deadline:
                    raise Failure(f"{failure}; Orca's output:\n{self._output()}") from None

    def _alive(self):
        if self.proc.poll() is not None:
            raise Failure(f"Orca ended (status {self.proc.returncode}):\n{self._output()}")
        return True

    def _output(self):
        try:
            with open(self.proc.log_path, errors="replace") as log:
                return "\n".join(log.read().splitlines()[-20:])
        except OSError:
            return ""

    def stop(self):
        # Orca acts on SIGTERM only at its next accessibility event, so
        # stop_process's SIGKILL after the grace is what usually ends it.
        for proc in (self.proc, self.speechd):
            stop_process(proc, grace=2.0)
        self.proc = self.speechd = None

    # -- what was spoken

    def utterances(self, since=0):
        """(time, text) of each utterance from byte offset since on."""
        spoken = []
        with open(self.log_path, encoding="utf-8") as log:
            log.seek(since)
            for line in log:
                if not line.endswith("\n"):
                    break  # still being written
                record = json.loads(line)
                match = UTTERANCE.match(record["msg"])
                spoken.append((record["t"], match.group(1) if match else record["msg"]))
        joined = []
        for at, text in spoken:
            if joined and joined[-1][1] == NOTIFICATION_ROLE:
                joined[-1] = (joined[-1][0], f"{NOTIFICATION_ROLE} {text}")
            else:
                joined.append((at, text))
        if joined and joined[-1][1] == NOTIFICATION_ROLE:
            joined.pop()  # its text is still to come
        return joined

    def mark(self):
        """From now on, what is heard counts."""
        self._mark = os.path.getsize(self.log_path)
        return time.time()

    def since_mark(self):
        return [text for _, text in self.utterances(self._mark)]

    def heard(self, text):
        return next((u for _, u in self.utterances() if text in u), None)

    def wait_for(self, text, what, timeout=5.0):
        """The first utterance since the mark that holds text."""
        def probe():
            self._alive()
            return next((u for u in self.since_mark() if text in u), None)
        try:
            return wait_until(probe, what, timeout)
        except Failure:
            raise Failure(f"Orca did not say {text!r} ({what}) within {timeout:g} s; "
                          f"it said: {self.since_mark()}") from None

    def speech_server_got(self, text):
        """Whether speech-dispatcher was asked to speak text (its log keeps
        the message with SSML marks between the words)."""
        folder = os.path.join(self.dir, "spd-log")
        queued = ""
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), errors="replace") as log:
                queued += log.read()
        plain = re.sub(r"<[^>]*>", "", queued)
        return text in plain
