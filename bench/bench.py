#!/usr/bin/python3
"""Benchmark of the typing tutor against a bare Qt window with the same widgets.

Run on demand from the top of the source tree (it is no part of the tests):

    /usr/bin/python3 bench/bench.py --build build --out bench/results.md

--build is the program's build directory: the program is brought up to date
there first (cmake --build DIR --target vergas). The benchmark's own tools
(bench/CMakeLists.txt) are configured and built in build-bench/. Needs Xvfb,
xdotool, python3-pyatspi (hence the system python), at-spi2-core and
dbus-daemon; its tools need libx11-dev, libxtst-dev and libxdamage-dev. Takes
about fifteen minutes; --quick runs a few repetitions only, to try the
benchmark out.

Every figure is measured in the same run for the program and for the bare
window of bench/bare, which has the program's widgets and menus and nothing
else, and is shown as the ratio program / bare:

1. start-up: exec to the first painted frame of the main window, under a
   private Xvfb with no window manager (tools/firstframe.c); many runs,
   interleaved, median. The same bare window with one piece of the program
   added at a time (bare/parts.cpp) tells what a difference is made of.
2. memory: resident set once start-up has settled.
3. idle: context switches of all threads (voluntary + involuntary) and CPU
   time over ten seconds with the typing area focused and its cursor
   blinking.
4. keystroke intake: characters per second that xdotool types into the
   typing area, read back over the accessibility bus (AT-SPI); and how far
   the window is behind when xdotool has sent the last key, which tells
   whether the window or xdotool set the pace.
5. end-of-lesson count: grading's countLineCharacters over the typing area's
   document at 65,535 and 1,000,000 characters, as typed and after a
   relayout, against a plain Qt layout of the same display lines
   (count/main.cpp, offscreen).
6. sound cues: how long the program's cue call holds the caller past the
   sound's end, for both sounds, under a private PulseAudio and a private
   PipeWire server (tests/e2e/session.py), median of many calls
   (cue/main.cpp); the median call within 30 ms, every call within one
   second. --cues-only runs only this.
7. key to glyph: a key sent with XTEST to the first DAMAGE report over the
   glyph it typed (tools/keylatency.c), 300 keys at a fast typist's pace,
   median and 99th percentile, with the typing area empty, holding 10,000
   characters in lines, and full (to the program's capacity, less the keys
   typed) in lines, in one paragraph of words and in one paragraph with no
   space; the area is filled by a paste, as a user fills it.
8. holds: how long the program's own window keeps its event loop when it
   opens, pastes, lays out again on a resize, counts at a lesson's end and
   types one key, for the worst shapes of text (one paragraph with no space,
   one of words, many short lines, Cyrillic, a proportional face at 72 pt)
   at a quarter, half and all of its capacity, and for a 1,000,000-character
   paste (memo/main.cpp, under the same Xvfb). No bare figure: a bare window
   has no capacity and freezes for seconds on the same texts.

Prints the table; --out also writes it with the raw figures as Markdown.
"""

import argparse
import datetime
import json
import os
import platform
import random
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TOOLS_DIR = os.path.join(ROOT, "build-bench")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from session import Session, run_command, stop_process as stop, wait_until  # noqa: E402

# Window-relative points that stay black until the first frame is painted:
# inside the drill list, inside the typing area, and the status bar's end.
SAMPLE_POINTS = "327,120;327,300;-10,-5"
SETTLE_SECONDS = 3.0
IDLE_SECONDS = 10.0
TYPED_CHARS = 3000
COUNT_LIMIT_CHARS = 65535
CUE_BOUND_MS = 1000.0     # every call: the sound's length and a second at most
CUE_MEDIAN_MS = 30.0      # the median call: the result follows the sound closely
# Name and session sound option of each sound server.
SOUND_SERVERS = (("PulseAudio", "pulse"), ("PipeWire", "pipewire"))
LATENCY_ROUNDS = 3  # turns each subject takes at a shape
LATENCY_KEYS = 300
LATENCY_PACE_MS = 100.0  # a fast typist's 600 characters a minute
HOLD_LIMIT_MS = 100.0
FRAME_MS = 1000.0 / 60

# Pieces of the program that bare-parts adds to the bare window (BARE_PARTS).
# The first entry adds nothing: that binary links the program's sound
# libraries, so it differs from the bare window by them alone. "all" is every
# piece of the program; the two button boxes are not part of it.
PARTS = [
    ("", "sound libraries linked (ALSA, libsndfile)"),
    ("fontname", 'window font asked for as "MS Sans Serif"'),
    ("icon", "window icon from the resources"),
    ("sound", "sound set-up"),
    ("fontdialog", "font dialog, created hidden"),
    ("buttonbox", "only an OK/Cancel QDialogButtonBox in a hidden dialog, as in the font dialog"),
    ("plainbuttons", "the same box with OK/Cancel added as plain buttons (no standard icons)"),
    ("about", "About box, created hidden"),
    ("chart", "finger-placement window, created hidden"),
    ("all", "all of these"),
]



def log(*args):
    print(*args, file=sys.stderr, flush=True)


# --- building ----------------------------------------------------------------

def build(program_dir):
    """Brings the program and the benchmark's tools up to date."""
    def run(argv):
        out = subprocess.run(argv, capture_output=True, text=True)
        if out.returncode != 0:
            sys.exit(f"{shlex.join(argv)} failed:\n{out.stdout[-3000:]}{out.stderr[-3000:]}")

    run(["cmake", "--build", program_dir, "--target", "vergas"])
    if not os.path.exists(os.path.join(TOOLS_DIR, "CMakeCache.txt")):
        run(["cmake", "-S", HERE, "-B", TOOLS_DIR, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"])
    run(["cmake", "--build", TOOLS_DIR])


class Subject:
    """A program under test: its binary and what its environment adds."""

    def __init__(self, name, binary, env=None):
        self.name = name
        self.binary = binary
        self.env = env or {}


# --- the private desktop -----------------------------------------------------

class Desktop(Session):
    """Xvfb with its own keyboard and a session bus; the accessibility bus
    on request (start_accessibility). The caller's HOME is kept, and with it
    the font caches a desktop's programs start with.

    The plain session bus has no service activation, so that nothing starts
    an accessibility bus behind the benchmark's back while start-up, memory
    and idle are measured.
    """

    def __init__(self):
        super().__init__("x11", sound=None, bus="plain", keyboard=None,
                         home=os.environ.get("HOME"))
        self._base_env.pop("BARE_PARTS", None)
        self.cwd = os.path.join(self.dir, "cwd")
        os.mkdir(self.cwd)

    def spawn(self, argv, name, env=None, **kw):
        return super().spawn(argv, name, env=env, cwd=self.cwd, **kw)

    def subject_env(self, subject, **extra):
        return self.env(QT_QPA_PLATFORM="xcb", **subject.env, **extra)


# --- reading a process -------------------------------------------------------

def activity(pid):
    """Per thread: (name, context switches, CPU nanoseconds)."""
    found = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(base + "/status") as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
            with open(base + "/schedstat") as sched:
                cpu = int(sched.read().split()[0])
        except OSError:
            continue  # the thread has just ended
        switches = (int(fields["voluntary_ctxt_switches"])
                    + int(fields["nonvoluntary_ctxt_switches"]))
        found[tid] = (fields["Name"].strip(), switches, cpu)
    return found


def activity_delta(before, after):
    """Context switches and CPU ns of the interval, in all and per thread name."""
    switches = cpu = 0
    per_thread = {}
    for tid, (name, s, c) in after.items():
        _, s0, c0 = before.get(tid, (name, 0, 0))
        switches += s - s0
        cpu += c - c0
        per_thread[name] = per_thread.get(name, 0) + s - s0
    return switches, cpu, per_thread


def memory(pid):
    with open(f"/proc/{pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        pss = next(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
    return rss, pss


def main_window(desk, pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         env=desk.env(), capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def focus(desk, window):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=desk.env(), check=True,
                   timeout=10, capture_output=True)


def interleaved(names, runs):
    """Run by run, every subject once, in an order that turns each run."""
    for run in range(runs):
        shift = run % len(names)
        order = names[shift:] + names[:shift]
        yield run, (order if run % 2 == 0 else order[::-1])


# --- figures -----------------------------------------------------------------

def startup(desk, subjects, firstframe, runs):
    results = {s.name: {"map": [], "paint": [], "cpu": []} for s in subjects}
    by_name = {s.name: s for s in subjects}

    def once(subject):
        out = subprocess.run([firstframe, SAMPLE_POINTS, subject.binary], env=desk.subject_env(subject),
                             cwd=desk.cwd, capture_output=True, text=True, timeout=60)
        if out.returncode != 0:
            raise RuntimeError(f"firstframe failed for {subject.name}: {out.stderr.strip()}")
        return [float(v) for v in out.stdout.split()]

    for subject in subjects:  # warm the page cache and the font caches
        once(subject)
    for _, order in interleaved(list(by_name), runs):
        for name in order:
            mapped, painted, cpu = once(by_name[name])
            results[name]["map"].append(mapped)
            results[name]["paint"].append(painted)
            results[name]["cpu"].append(cpu)
    return results


def idle_and_memory(desk, subjects, runs):
    results = {s.name: {"rss": [], "pss": [], "wakeups": [], "cpu_ms": [], "threads": []}
               for s in subjects}
    by_name = {s.name: s for s in subjects}
    for _, order in interleaved(list(by_name), runs):
        for name in order:
            subject = by_name[name]
            proc = desk.spawn([subject.binary], f"idle-{name}", env=desk.subject_env(subject))
            try:
                window = wait_until(lambda: main_window(desk, proc.pid), f"the window of {name}")
                # The typing area has the focus and its cursor blinks, as
                # when the learner stops typing.
                focus(desk, window)
                time.sleep(SETTLE_SECONDS)
                rss, pss = memory(proc.pid)
                before = activity(proc.pid)
                time.sleep(IDLE_SECONDS)
                switches, cpu, per_thread = activity_delta(before, activity(proc.pid))
            finally:
                stop(proc)
            entry = results[name]
            entry["rss"].append(rss)
            entry["pss"].append(pss)
            entry["wakeups"].append(switches)
            entry["cpu_ms"].append(cpu / 1e6)
            entry["threads"].append(per_thread)
    return results


def typed_text(count):
    rnd = random.Random(7)
    text = ""
    while len(text) < count:
        text += "".join(rnd.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9)))
        text += " "
    return text[:count]


def intake(desk, subjects, runs):
    import pyatspi  # binds to the accessibility bus started just before

    text = typed_text(TYPED_CHARS)
    results = {s.name: {"cps": [], "sent_ms": [], "done_ms": []} for s in subjects}
    by_name = {s.name: s for s in subjects}

    def find_app(pid):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    def find_text(node):
        queue = [node]
        while queue:
            current = queue.pop(0)
            if current is None:
                continue
            role = current.getRoleName()
            if role == "text":
                return current
            if role != "menu bar":
                queue.extend(current.getChildAtIndex(i) for i in range(current.childCount))
        return None

    def count(edit):
        return edit.queryText().characterCount

    def type_once(name):
        subject = by_name[name]
        env = desk.subject_env(subject, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        proc = desk.spawn([subject.binary], f"intake-{name}", env=env)
        try:
            app = wait_until(lambda: find_app(proc.pid), f"{name} on the accessibility bus", 30)
            edit = wait_until(lambda: find_text(app), f"the typing area of {name}", 30)
            window = wait_until(lambda: main_window(desk, proc.pid), f"the window of {name}")
            focus(desk, window)
            wait_until(lambda: edit.getState().contains(pyatspi.STATE_FOCUSED),
                       f"the focus in the typing area of {name}")
            wait_until(lambda: count(edit) == 0, f"an empty typing area in {name}")
            time.sleep(1.0)
            start = time.monotonic()
            typist = subprocess.Popen(["xdotool", "type", "--delay", "0", text], env=desk.env())
            sent = None
            while True:
                if sent is None and typist.poll() is not None:
                    sent = time.monotonic()
                if count(edit) >= len(text):
                    done = time.monotonic()
                    break
                if time.monotonic() - start > 120:
                    raise RuntimeError(f"{name} took in only {count(edit)} of {len(text)} characters")
                time.sleep(0.01)
            typist.wait()
            sent = sent or time.monotonic()
            got = edit.queryText().getText(0, -1)
            if got != text:
                raise RuntimeError(f"{name} holds other text than was typed ({len(got)} characters)")
        finally:
            stop(proc)
        entry = results[name]
        entry["done_ms"].append((done - start) * 1e3)
        entry["sent_ms"].append((sent - start) * 1e3)
        entry["cps"].append(len(text) / (done - start))

    for _, order in interleaved(list(by_name), runs):
        for name in order:
            type_once(name)
    return results


def text_of_shape(shape, count, seed=11):
    """count characters: words in lines of about 60, one paragraph of words,
    or one paragraph of letters and digits with no space (a pasted hash)."""
    rnd = random.Random(seed)
    if shape == "nospace":
        return "".join(rnd.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(count))
    parts, size, column = [], 0, 0
    while size < count:
        word = "".join(rnd.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9)))
        column += len(word) + 1
        brk = "\n" if shape == "lines" and column >= 60 else " "
        if brk == "\n":
            column = 0
        parts.append(word + brk)
        size += len(word) + 1
    return "".join(parts)[:count]


def latency_shapes(capacity, keys):
    """(label, text) of each filling the typing area is measured in; a full
    area is left room for the keys typed into it."""
    full = capacity - keys
    return [("empty", ""),
            ("10,000 chars in lines", text_of_shape("lines", 10000)),
            (f"full ({capacity:,}) in lines", text_of_shape("lines", full)),
            (f"full ({capacity:,}), one paragraph of words", text_of_shape("words", full)),
            (f"full ({capacity:,}), one paragraph with no space", text_of_shape("nospace", full))]


def keystroke_latency(desk, subjects, keylatency, capacity, keys, pace, rounds=LATENCY_ROUNDS):
    """Per subject and shape: milliseconds from each key sent with XTEST to
    the first damage report over its glyph (tools/keylatency.c), the area
    filled with a paste first.

    The keys of a shape are typed in rounds, the subjects taking turns in an
    order that turns each round, so that the machine's drift over the minutes
    a shape takes falls on both alike."""
    shapes = latency_shapes(capacity, keys)
    results = {s.name: {label: [] for label, _ in shapes} for s in subjects}
    letters = "".join(random.Random(5).choice("abcdefghijklmnopqrstuvwxyz") for _ in range(keys))
    chunks = [letters[i * keys // rounds:(i + 1) * keys // rounds] for i in range(rounds)]
    for index, (label, text) in enumerate(shapes):
        for turn, chunk in enumerate(chunks):
            order = subjects if (index + turn) % 2 == 0 else subjects[::-1]
            for subject in order:
                results[subject.name][label] += type_into_fresh_window(
                    desk, subject, keylatency, label, text, chunk, pace)
        for subject in subjects:
            values = results[subject.name][label]
            log(f"   {label}, {subject.name}: median {med(values):.2f} ms, "
                f"99th percentile {percentile(values, 99):.2f} ms")
    return results


def type_into_fresh_window(desk, subject, keylatency, label, text, letters, pace):
    """Starts the subject, pastes the text into it and types the letters."""
    proc = desk.spawn([subject.binary], f"latency-{subject.name}", env=desk.subject_env(subject))
    try:
        window = wait_until(lambda: main_window(desk, proc.pid), f"the window of {subject.name}")
        focus(desk, window)
        time.sleep(1.0)
        if text:
            fill = os.path.join(desk.dir, "fill.txt")
            with open(fill, "w", encoding="utf-8") as out:
                out.write(text)
            subprocess.run([keylatency, "paste", window, fill], env=desk.env(), check=True,
                           timeout=60)
            time.sleep(1.0)
        out = subprocess.run([keylatency, "type", window, letters, str(pace)], env=desk.env(),
                             capture_output=True, text=True, check=True, timeout=600)
    finally:
        stop(proc)
    values = [float(v) for v in out.stdout.split()]
    missing = sum(1 for v in values if v < 0)
    if missing or len(values) != len(letters):
        raise RuntimeError(f"{subject.name}, {label}: {missing} of {len(letters)} keys showed no glyph")
    return values


def print_latency(tool, subjects, keys):
    desk = Desktop()
    try:
        desk.start()
        capacity = program_capacity(tool("memobench"), desk)
        latency = keystroke_latency(desk, subjects, tool("keylatency"), capacity, keys, LATENCY_PACE_MS)
    finally:
        desk.close()
    p, b = latency["program"], latency["bare"]
    for label in p:
        print(f"{label}: 99th percentile {percentile(p[label], 99):.2f} / {percentile(b[label], 99):.2f} ms, "
              f"median {med(p[label]):.2f} / {med(b[label]):.2f} ms (program / bare)")


def percentile(values, pct):
    """Nearest rank."""
    ordered = sorted(values)
    return ordered[max(0, -(-len(ordered) * pct // 100) - 1)]


def hold_cost(memobench, desk, capacity):
    """How long the program's window is held by large texts (memo/main.cpp)."""
    sizes = sorted({capacity // 4, capacity // 2, capacity, 1000000})
    out = subprocess.run([memobench, "--sizes", ",".join(map(str, sizes))],
                         env=desk.env(QT_QPA_PLATFORM="xcb"), cwd=desk.cwd, capture_output=True,
                         text=True, timeout=1800, check=True)
    return [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]


def program_capacity(memobench, desk):
    out = subprocess.run([memobench, "--capacity"], env=desk.env(QT_QPA_PLATFORM="offscreen"),
                         capture_output=True, text=True, timeout=60, check=True)
    return int(out.stdout.split()[0])


def count_cost(countbench, desk):
    env = desk.env(QT_QPA_PLATFORM="offscreen")
    env.pop("DISPLAY", None)
    out = subprocess.run([countbench], env=env, capture_output=True, text=True, timeout=900,
                         check=True)
    cases = [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]
    for line in out.stderr.splitlines():
        if line.startswith("typed "):
            log("   " + line)
    return cases


def cue_overrun(cuebench, runs):
    """Milliseconds past each sound's end, by server and then by file."""
    sounds = [os.path.join(ROOT, "sounds", name) for name in ("fl.wav", "fs.wav")]
    results = {}
    for server, option in SOUND_SERVERS:
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            status = run_command(
                ["timeout", "900", cuebench, str(runs), *sounds], platform=None, sound=option,
                bus=None, stdout=out, stderr=err)
            out.seek(0)
            err.seek(0)
            if status != 0:
                raise RuntimeError(f"the cue benchmark under {server} failed:\n"
                                   f"{err.read()[-3000:]}")
            cases = [json.loads(line) for line in out if line.startswith("{")]
        results[server] = {os.path.basename(c["file"]): c for c in cases}
    return results


def cue_table(cues):
    """The cues' time past the sound's end, one column per server, and
    whether every call kept within the bound."""
    servers = [server for server, _ in SOUND_SERVERS]
    lines = ["| cue | sound | " + " | ".join(f"{s}: median (range)" for s in servers)
             + " | bound | result |",
             "|---|---|" + "---|" * len(servers) + "---|---|"]
    ok = True
    for name, first in cues[servers[0]].items():
        cells = []
        for server in servers:
            past = cues[server][name]["past_ms"]
            cells.append(f"{med(past):.0f} ms ({min(past):.0f}–{max(past):.0f})")
        within = all(max(cues[s][name]["past_ms"]) < CUE_BOUND_MS
                     and med(cues[s][name]["past_ms"]) < CUE_MEDIAN_MS for s in servers)
        ok = ok and within
        lines.append(f"| {name} | {first['seconds']:.3f} s | " + " | ".join(cells)
                     + f" | median < {CUE_MEDIAN_MS:.0f} ms, each < {CUE_BOUND_MS:.0f} ms"
                     f" | {'met' if within else 'MISSED'} |")
    return "\n".join(lines), ok


# --- the table ---------------------------------------------------------------

def med(values):
    return statistics.median(values)


class Table:
    def __init__(self):
        self.rows = []
        self.verdicts = []

    def add(self, figure, program, bare, unit, target="", ok=None, digits=1):
        ratio = f"{program / bare:.3f}" if bare else "—"
        result = "" if ok is None else ("met" if ok else "MISSED")
        bare_text = "—" if bare is None else f"{bare:.{digits}f} {unit}".strip()
        self.rows.append((figure, f"{program:.{digits}f} {unit}".strip(), bare_text, ratio, target,
                          result))
        if ok is not None:
            self.verdicts.append((figure, ok))

    def markdown(self):
        head = ("figure", "vergas", "bare", "vergas/bare", "target", "result")
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(lines)


def find_case(counts, case, chars, shape, state):
    return next(c for c in counts
                if (c["case"], c["chars"], c["shape"], c["state"]) == (case, chars, shape, state))


def build_table(start, idle, typing, counts, latency, holds, capacity):
    table = Table()
    p, b = start["program"], start["bare"]
    r = med(p["paint"]) / med(b["paint"])
    table.add("1. start-up: exec to first painted frame, median", med(p["paint"]), med(b["paint"]),
              "ms", "≤ 1.10 × bare", r <= 1.10)
    table.add("   exec to window mapped, median", med(p["map"]), med(b["map"]), "ms")
    table.add("   CPU time of all threads by the first frame, median", med(p["cpu"]), med(b["cpu"]), "ms")

    p, b = idle["program"], idle["bare"]
    r = med(p["rss"]) / med(b["rss"])
    table.add("2. memory: resident set (VmRSS) after start-up", med(p["rss"]) / 1024,
              med(b["rss"]) / 1024, "MiB", "≤ 1.2 × bare", r <= 1.2)
    table.add(f"3. idle wake-ups in {IDLE_SECONDS:g} s (context switches, all threads)",
              med(p["wakeups"]), med(b["wakeups"]), "", "≤ bare",
              med(p["wakeups"]) <= med(b["wakeups"]), 0)
    table.add(f"   idle CPU time in {IDLE_SECONDS:g} s", med(p["cpu_ms"]), med(b["cpu_ms"]), "ms",
              digits=2)

    p, b = typing["program"], typing["bare"]
    r = med(p["cps"]) / med(b["cps"])
    table.add(f"4. keystroke intake, {TYPED_CHARS} chars typed, read back over AT-SPI",
              med(p["cps"]), med(b["cps"]), "chars/s", "≥ 0.95 × bare", r >= 0.95, 0)
    backlog = lambda entry: med([d - s for d, s in zip(entry["done_ms"], entry["sent_ms"])])
    table.add("   still to read back when xdotool had sent all, median", backlog(p), backlog(b), "ms",
              digits=0)

    for chars in (65535, 1000000):
        for shape, state, label in (("lines", "typed", "~60-char lines as typed"),
                                    ("lines", "fresh", "~60-char lines, after a relayout"),
                                    ("paragraph", "fresh", "one paragraph")):
            program = find_case(counts, "program", chars, shape, state)
            reference = find_case(counts, "reference", chars, shape, state)
            if program["count"] != reference["count"]:
                raise RuntimeError(f"the program counted {program['count']} characters, the "
                                   f"reference {reference['count']} ({chars}, {shape}, {state})")
            target, ok = ("< 5 ms", program["ms"] < 5.0) if chars == COUNT_LIMIT_CHARS else ("", None)
            table.add(f"5. count at {chars:,} chars, {label}", program["ms"], reference["ms"],
                      "ms", target, ok, 3)

    p, b = latency["program"], latency["bare"]
    for label in p:
        high_p, high_b = percentile(p[label], 99), percentile(b[label], 99)
        table.add(f"7. key to glyph, {label}: 99th percentile", high_p, high_b, "ms",
                  f"< {FRAME_MS:.1f} ms and ≤ 1.1 × bare",
                  high_p < FRAME_MS and high_p <= 1.1 * high_b, 2)
        table.add("   median", med(p[label]), med(b[label]), "ms", digits=2)

    for shape in dict.fromkeys(h["shape"] for h in holds):
        worst = max((h for h in holds if h["shape"] == shape and h["chars"] <= capacity),
                    key=lambda h: h["held_ms"])
        table.add(f"8. longest hold, {shape}, up to {capacity:,} chars ({worst['op']} at "
                  f"{worst['chars']:,})", worst["held_ms"], None, "ms", f"< {HOLD_LIMIT_MS:g} ms",
                  worst["held_ms"] < HOLD_LIMIT_MS)
    over = [h for h in holds if h["chars"] > capacity]
    if over:
        worst = max(over, key=lambda h: h["held_ms"])
        table.add(f"8. longest hold, {over[0]['chars']:,} chars offered (pasted and cut, or refused)"
                  f" ({worst['shape']}, {worst['op']})", worst["held_ms"], None, "ms",
                  f"< {HOLD_LIMIT_MS:g} ms", worst["held_ms"] < HOLD_LIMIT_MS)
    return table


def paired_difference(start, name, base, key="paint"):
    """Median over the runs of name's figure minus base's in the same run.

    The subjects of a run are measured within a second or two, so a machine
    that changes speed between runs changes both alike.
    """
    return med([a - b for a, b in zip(start[name][key], start[base][key])])


def breakdown_table(start):
    """What each piece of the program adds to the bare window's start-up."""
    def row(label, name, base):
        entry = start[name]
        added = (f"{paired_difference(start, name, base):+.1f} ms | "
                 f"{paired_difference(start, name, base, 'cpu'):+.1f} ms") if base else " | "
        return (f"| {label} | {med(entry['paint']):.1f} ms | {med(entry['cpu']):.1f} ms | "
                f"{added} |")

    lines = ["| bare window with | first frame | CPU by then | frame added | CPU added |",
             "|---|---|---|---|---|",
             row("nothing (the bare window)", "bare", None),
             row("nothing, measured again (the noise of the measure)", "bare-again", "bare")]
    for part, label in PARTS:
        lines.append(row(label, "parts:" + part, "bare" if part == "" else "parts:"))
    lines.append(row("(the program itself)", "program", "bare"))
    return "\n".join(lines)


def raw_section(start, idle, typing, counts, latency, holds):
    def fmt(values, digits=1):
        return ", ".join(f"{v:.{digits}f}" for v in values)

    def spread(values):
        return f"{min(values):.1f}–{max(values):.1f}"

    out = ["## Raw figures", ""]
    for name in ("program", "bare"):
        out.append(f"- {name}: first frame ms, range {spread(start[name]['paint'])}, "
                   f"all [{fmt(start[name]['paint'])}]; CPU ms by then [{fmt(start[name]['cpu'])}]")
        out.append(f"- {name}: VmRSS KiB {idle[name]['rss']}, PSS KiB {idle[name]['pss']}")
        out.append(f"- {name}: idle context switches {idle[name]['wakeups']}, idle CPU ms "
                   f"[{fmt(idle[name]['cpu_ms'], 2)}]; by thread, first run: "
                   + ", ".join(f"{t} {n}" for t, n in sorted(idle[name]["threads"][0].items())))
        out.append(f"- {name}: intake chars/s [{fmt(typing[name]['cps'], 0)}]; xdotool done after "
                   f"ms [{fmt(typing[name]['sent_ms'], 0)}], all read back after ms "
                   f"[{fmt(typing[name]['done_ms'], 0)}]")
    out += ["", "Count benchmark: milliseconds per call, median and range; count = characters "
            "counted. reference = a fresh QTextLayout per paragraph over the same 501 lines; "
            "fulllayout = every line of the document; plaintext = toPlainText().size().", "",
            "| case | chars | shape | state | median ms | range ms | calls | count |",
            "|---|---|---|---|---|---|---|---|"]
    for c in counts:
        out.append(f"| {c['case']} | {c['chars']} | {c['shape']} | {c['state']} | {c['ms']:.4f} | "
                   f"{c['min_ms']:.4f}–{c['max_ms']:.4f} | {c['runs']} | {c['count']} |")
    out += ["", "Key to glyph: milliseconds, program / bare.", "",
            "| filling | median | 90th percentile | 99th percentile | largest |", "|---|---|---|---|---|"]
    for label in latency["program"]:
        p, b = latency["program"][label], latency["bare"][label]
        out.append(f"| {label} | {med(p):.2f} / {med(b):.2f} | {percentile(p, 90):.2f} / "
                   f"{percentile(b, 90):.2f} | {percentile(p, 99):.2f} / {percentile(b, 99):.2f} | "
                   f"{max(p):.2f} / {max(b):.2f} |")
    out += ["", "Holds of the program's window (memo/main.cpp): the longest gap of a 1 ms timer "
            "during the operation and what it left queued, the largest and the median over the "
            "runs; chars = what the typing area held afterwards.", "",
            "| shape | offered | op | longest ms | median ms | runs | chars held |",
            "|---|---|---|---|---|---|---|"]
    for h in holds:
        out.append(f"| {h['shape']} | {h['chars']} | {h['op']} | {h['held_ms']:.1f} | "
                   f"{h['median_ms']:.1f} | {h['runs']} | {h['holds']} |")
    return "\n".join(out)


def source_state():
    def git(*args):
        return subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True).stdout.strip()

    commit = git("rev-parse", "--short", "HEAD")
    dirty = git("status", "--porcelain", "--", "src", "app", "CMakeLists.txt")
    return commit + (" with uncommitted changes to the program's sources" if dirty else "")


# The results file ends with notes written by hand, which a new run keeps.
KEPT_HEADING = "## Notes on the figures and the measurements behind design choices"


def kept_notes(path):
    try:
        with open(path) as old:
            text = old.read()
    except FileNotFoundError:
        return ""
    at = text.find(KEPT_HEADING)
    return text[at:] if at >= 0 else ""


def write_markdown(path, args, table, start, idle, typing, counts, cues, latency, holds):
    kept = kept_notes(path)
    qt = subprocess.run(["qtpaths6", "--qt-version"], capture_output=True, text=True).stdout.strip()
    when = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    with open(path, "w") as out:
        out.write("# Benchmark: the typing tutor against a bare Qt window\n\n")
        out.write(f"Made by `{args.command}` on {when} at commit {source_state()}; "
                  f"{platform.processor() or platform.machine()}, {os.cpu_count()} CPUs, "
                  f"Qt {qt or 'unknown'}, Xvfb 1280x1024x24 without a window manager.\n\n")
        out.write("The bare window (bench/bare) has the program's widgets, sizes, fonts and menus "
                  "and nothing else; both are measured in the same run, interleaved. Medians: "
                  f"start-up of {args.runs} runs each; memory and idle of {args.idle_runs} runs "
                  f"each (memory {SETTLE_SECONDS:g} s after the window appeared, idle over "
                  f"{IDLE_SECONDS:g} s with the typing area focused); intake of {args.typing_runs} "
                  "runs each; counts of 101 (65,535) or 31 (1,000,000) calls, the program's and the "
                  "reference's in turn. For the count the bare column is a plain Qt layout of the "
                  "same display lines (the first 501, as the lesson counts); the 65,535- and "
                  "1,000,000-character texts begin alike, so their counts after a relayout do the "
                  "same work and differ only by the machine's speed at the time. Proportional set "
                  "sizes (raw figures) depend on what else maps the same libraries at the "
                  "time.\n\n")
        out.write(table.markdown() + "\n\n")
        out.write("## Start-up, piece by piece\n\n"
                  "The bare window with one piece of the program added at a time (bench/bare/parts.cpp), "
                  "measured in the same run; each piece is added to the binary that links the sound "
                  "libraries. Medians; an added figure is the median of the differences within "
                  "each run. CPU is the time all threads of the process had used when the first "
                  "frame was seen.\n\n")
        out.write(breakdown_table(start) + "\n\n")
        out.write("## Sound cues: time past the sound's end\n\n"
                  f"Each cue played {args.cue_runs} times, the two in turn, by the program's cue "
                  "call (bench/cue/main.cpp) into a private server's null sink, which plays at "
                  "real time; the time the call took less the sound's length. PulseAudio is kept "
                  "at low latency by a silent stream; PipeWire (with WirePlumber) is reached "
                  "through pipewire-pulse and ALSA's pulse plugin.\n\n")
        out.write(cue_table(cues)[0] + "\n\n")
        out.write(raw_section(start, idle, typing, counts, latency, holds) + "\n\n")
        for server, files in cues.items():
            for name, case in files.items():
                out.write(f"- {server}, {name}: ms past the end "
                          f"[{', '.join(f'{v:.1f}' for v in case['past_ms'])}]\n")
        if kept:
            out.write("\n" + kept)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the program's build directory")
    parser.add_argument("--runs", type=int, default=60, help="start-up runs of each subject")
    parser.add_argument("--idle-runs", type=int, default=3)
    parser.add_argument("--typing-runs", type=int, default=15)
    parser.add_argument("--cue-runs", type=int, default=15, help="calls of each sound cue per server")
    parser.add_argument("--cues-only", action="store_true",
                        help="measure the sound cues alone and print their table")
    parser.add_argument("--latency-keys", type=int, default=LATENCY_KEYS)
    parser.add_argument("--latency-only", action="store_true",
                        help="measure key to glyph alone and print its figures")
    parser.add_argument("--quick", action="store_true", help="few runs, to try the benchmark out")
    parser.add_argument("--out", help="write the results as Markdown here")
    args = parser.parse_args()
    if (args.cues_only or args.latency_only) and args.out:
        parser.error("--out writes every section; leave out --cues-only and --latency-only")
    if args.quick:
        args.runs, args.idle_runs, args.typing_runs, args.cue_runs, args.latency_keys = 5, 1, 1, 3, 30
    args.command = shlex.join(["bench/bench.py", *sys.argv[1:]])

    program_dir = os.path.abspath(args.build)
    log("building ...")
    build(program_dir)
    tool = lambda name: os.path.join(TOOLS_DIR, name)
    if args.cues_only:
        log(f"6. sound cues, {args.cue_runs} calls of each per server ...")
        print(cue_table(cue_overrun(tool("cuebench"), args.cue_runs))[0])
        return
    program = Subject("program", os.path.join(program_dir, "vergas"))
    bare = Subject("bare", tool("bare"))
    if args.latency_only:
        print_latency(tool, [program, bare], args.latency_keys)
        return
    control = Subject("bare-again", tool("bare"))
    parts = [Subject("parts:" + part, tool("bare-parts"), {"BARE_PARTS": part}) for part, _ in PARTS]

    desk = Desktop()
    try:
        desk.start()
        log(f"1. start-up, {args.runs} runs of {3 + len(parts)} windows ...")
        start = startup(desk, [program, bare, control, *parts], tool("firstframe"), args.runs)
        log("2./3. memory and idle ...")
        idle = idle_and_memory(desk, [program, bare], args.idle_runs)
        capacity = program_capacity(tool("memobench"), desk)
        log(f"7. key to glyph, {args.latency_keys} keys a filling, typing area of {capacity:,} ...")
        latency = keystroke_latency(desk, [program, bare], tool("keylatency"), capacity,
                                    args.latency_keys, LATENCY_PACE_MS)
        log("8. how long large texts hold the window ...")
        holds = hold_cost(tool("memobench"), desk, capacity)
        log("4. keystroke intake ...")
        desk.start_accessibility()
        typing = intake(desk, [program, bare], args.typing_runs)
        log("5. end-of-lesson count ...")
        counts = count_cost(tool("countbench"), desk)
    finally:
        desk.close()
    log(f"6. sound cues, {args.cue_runs} calls of each per server ...")
    cues = cue_overrun(tool("cuebench"), args.cue_runs)

    table = build_table(start, idle, typing, counts, latency, holds, capacity)
    print(table.markdown())
    print()
    print(breakdown_table(start))
    print()
    cue_text, cues_ok = cue_table(cues)
    print(cue_text)
    missed = [figure.strip() for figure, ok in table.verdicts if not ok]
    if not cues_ok:
        missed.append("6. sound cues past the bound")
    print("\ntargets missed: " + ("; ".join(missed) if missed else "none"))
    if args.out:
        write_markdown(args.out, args, table, start, idle, typing, counts, cues, latency, holds)


if __name__ == "__main__":
    main()
