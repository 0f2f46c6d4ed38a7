#!/usr/bin/python3
"""Prints the first startup-notification message (the freedesktop.org
startup-notification protocol) sent on the X display in $DISPLAY, such as
'remove: ID=...', which a launched program sends once its window shows so
that the desktop stops its busy cursor. Says 'listening' once it listens;
ends with status 1 when none comes within TIMEOUT seconds.
    startup-notify.py TIMEOUT
Needs python3-xlib."""
import select
import sys
import time

from Xlib import X, display

TIMEOUT = float(sys.argv[1])
dpy = display.Display()
root = dpy.screen().root
# The messages go to the root window to those who select property changes.
root.change_attributes(event_mask=X.PropertyChangeMask)
begin = dpy.intern_atom("_NET_STARTUP_INFO_BEGIN")
more = dpy.intern_atom("_NET_STARTUP_INFO")
dpy.sync()
print("listening", flush=True)

pieces = {}  # the message so far, by the window that sends it
deadline = time.monotonic() + TIMEOUT
while time.monotonic() < deadline:
    if not dpy.pending_events():
        select.select([dpy], [], [], max(0.0, deadline - time.monotonic()))
        continue
    event = dpy.next_event()
    if event.type != X.ClientMessage or event.client_type not in (begin, more):
        continue
    if event.client_type == begin:
        pieces[event.window.id] = b""
    elif event.window.id not in pieces:
        continue
    chunk = bytes(event.data[1])
    pieces[event.window.id] += chunk.split(b"\0")[0]
    if b"\0" in chunk:
        print(pieces.pop(event.window.id).decode("utf-8", "replace"), flush=True)
        sys.exit(0)
sys.exit(1)
