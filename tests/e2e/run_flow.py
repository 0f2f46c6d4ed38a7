#!/usr/bin/python3
"""Runs one end-to-end flow against the built program, in a private session.

    run_flow.py [--platform x11|wayland|gnome|kwin|sway|none] [--sound pulse|pipewire|none] [--keep DIR]
                [--shots DIR] [--user USER] [--locale LOCALE] [--scale FACTOR]
                [--screen WxH] BINARY FLOW
    run_flow.py --list [--platform P]

The session (display, session bus, accessibility bus, sound server) is the
flow's own, so flows run side by side; CTest runs each as e2e_<platform>_<flow>
(see harness.py). FLOW is a flow's name, with its case's for a flow of cases.
--list prints "name timeout sound=SERVER [lock=NAME] [seat]" for each flow
that the platform can run: the sound server of its session, the lock it
takes, and "seat" for the flows that also run from a user's seat. Run with
the system interpreter: python3-pyatspi is a Debian package.

A user's seat: --user runs the whole session, program included, as that user
(a name or UID[:GID]; from root through setpriv, with no supplementary
groups), --locale sets the desktop's LANG, --scale the program's
QT_SCALE_FACTOR and --screen the display's size. CTest runs the seat flows
as e2e_<platform>_user_<flow>. On a desktop (gnome, kwin, sway) the build
folder of BINARY is installed into a prefix the desktop reads.
"""

import argparse
import ctypes
import os
import pwd
import signal
import sys
import time
import traceback

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import ALL_PLATFORMS, DESKTOP_SOUND, DESKTOPS, Run, Skip, entries, load_flows  # noqa: E402
from session import SOUND_SERVERS, Failure, Session  # noqa: E402

SOUNDS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sounds")
SOUNDS = ("fl.wav", "fs.wav")

_PR_SET_CHILD_SUBREAPER = 36


def reap_orphans():
    """Reaps what was left to this process as subreaper once the session has
    gone: nothing of it is then waited for elsewhere."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def user_ids(user):
    """(uid, gid) of a user name or UID[:GID]; a number need not be a user's."""
    name, _, group = user.partition(":")
    if name.isdigit():
        uid = int(name)
        try:
            gid = pwd.getpwuid(uid).pw_gid
        except KeyError:
            gid = uid
    else:
        entry = pwd.getpwnam(name)
        uid, gid = entry.pw_uid, entry.pw_gid
    return uid, int(group) if group else gid


def become(user):
    """Runs this script again as that user, unless it already is that user.

    The session is started after the change, so the display's clients, the
    buses, the sound server, the program and its files are the user's own.
    """
    uid, gid = user_ids(user)
    if os.geteuid() == uid and os.getegid() == gid:
        return
    if os.geteuid() != 0:
        raise SystemExit(f"--user {user}: only root can run a flow as another user")
    os.execvp("setpriv", ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups",
                          sys.executable, os.path.abspath(__file__), *sys.argv[1:]])


def run(function, options, args):
    sounds = [os.path.join(args.sounds, name) for name in SOUNDS] if function.sounds else []
    # What the command line names (a user's seat) goes over the flow's own.
    given = {"sound": args.sound, "screen": args.screen, "locale": args.locale,
             "scale": args.scale}
    options = {**options, **{k: v for k, v in given.items() if v is not None}}
    if args.platform in DESKTOPS:  # installed, as a desktop's user has it
        options["install"] = os.path.dirname(os.path.abspath(args.binary))
    with Session(args.platform, **options) as session:
        flow_run = Run(session, args.binary, sounds, args.flow, args.shots)
        try:
            function(flow_run)
            for app in flow_run.apps:  # a program that a flow did not close must still run
                if not app.stopped:
                    app.check_alive()
            return None
        except Skip:
            raise
        except Exception as error:
            if args.keep:
                os.makedirs(args.keep, exist_ok=True)
                session.screenshot(os.path.join(args.keep, args.flow + ".png"))
            lines = [str(error) if isinstance(error, Failure)
                     else f"{type(error).__name__}: {error}\n{traceback.format_exc()}"]
            for app in flow_run.apps:
                log = app.log()
                if log:
                    lines.append("program output:\n" + log)
            return "\n".join(lines)
        finally:
            flow_run.finish()


def main():
    # A test driver's timeout sends SIGTERM: unwind, so that everything
    # started here is stopped in order.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--platform", choices=ALL_PLATFORMS, default="x11")
    parser.add_argument("--sound", choices=[*SOUND_SERVERS, "none"],
                        help="the private sound server the program plays to (by default "
                             "the flow's or the platform's own: " + ", ".join(
                                 f"{p} {s}" for p, s in DESKTOP_SOUND.items()) + ")")
    parser.add_argument("--sounds", default=SOUNDS_DIR, help="folder of fl.wav and fs.wav")
    parser.add_argument("--keep", metavar="DIR", help="save a screenshot here if the flow fails")
    parser.add_argument("--shots", metavar="DIR",
                        help="where the flows that take pictures of the windows put them")
    parser.add_argument("--list", action="store_true", help="list the flows and their timeouts")
    parser.add_argument("--user", help="run the session as this user (name or UID[:GID])")
    parser.add_argument("--locale", help="the desktop's LANG, such as ru_RU.UTF-8")
    parser.add_argument("--scale", type=float, help="the program's QT_SCALE_FACTOR")
    parser.add_argument("--screen", help="the display's WxH[xDEPTH] (by default the flow's, "
                        "or 1280x1024x24)")
    parser.add_argument("binary", nargs="?", help="the built program")
    parser.add_argument("flow", nargs="?", help="the flow to run")
    args = parser.parse_args()

    load_flows()
    flows = entries(args.platform)
    if args.list:
        for name, (function, options) in flows.items():
            print(name, function.timeout, f"sound={options['sound']}",
                  *([f"lock={function.lock}"] if function.lock else []),
                  *(["seat"] if function.seat else []))
        return 0
    if not args.binary or not args.flow:
        parser.error("give the program and a flow")
    if not os.access(args.binary, os.X_OK):
        parser.error(f"{args.binary}: no program to run")
    if args.flow not in flows:
        parser.error(f"no flow {args.flow!r} on {args.platform}; flows: {', '.join(flows)}")
    function, options = flows[args.flow]
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    if args.user:
        if args.keep and not os.path.exists(args.keep) and os.geteuid() == 0:
            os.makedirs(args.keep, exist_ok=True)  # for the user to write the screenshot into
            os.chown(args.keep, *user_ids(args.user))
        become(args.user)  # and checks everything above again as that user

    # The programs the flows start (a desktop opener, say) may detach; as
    # their subreaper this process can reap them, where PID 1 here would not.
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_CHILD_SUBREAPER, 1)
    print(f"flow {args.flow} on {args.platform}: {function.__doc__.strip()}", flush=True)
    started = time.monotonic()
    try:
        problem = run(function, options, args)
    except Skip as reason:
        print(f"SKIP {args.flow}: {reason}", flush=True)
        return 77
    except Failure as error:  # the session itself could not be had
        problem = str(error)
    finally:
        reap_orphans()
    took = f"({time.monotonic() - started:.1f} s)"
    if problem:
        print(f"FAIL {args.flow} {took}\n{problem}", flush=True)
        return 1
    print(f"PASS {args.flow} {took}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
