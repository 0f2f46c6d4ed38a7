#!/bin/sh
# Under Wayland a compositor and its task bar find a window's desktop entry
# and icon by the window's app_id alone: the installed program has to send
# the name of the entry it installs. Installs the build into a staging
# folder, starts the installed program under the private headless weston of
# the session it runs in and reads the app_id from the Wayland protocol log.
# Needs weston and qt6-wayland.
#   tests/e2e/session.py run --display wayland -- check-app-id.sh CMAKE BUILD-DIR
set -eu
cmake=$1
build=$2

if [ -z "${WAYLAND_DISPLAY:-}" ] || [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    echo "run under tests/e2e/session.py run --display wayland" >&2
    exit 2
fi

tmp=$(mktemp -d)
app_pid=
cleanup() {
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
    [ -z "$app_pid" ] || wait "$app_pid" 2>/dev/null || true
    rm -rf -- "$tmp"
}
trap cleanup EXIT
# A shell killed by a signal skips its EXIT trap, and the program would outlive it.
trap 'exit 1' INT TERM HUP

DESTDIR=$tmp/stage "$cmake" --install "$build" --prefix /usr >/dev/null
entries=$(cd "$tmp/stage/usr/share/applications" && ls -- *.desktop)
if [ "$(echo "$entries" | wc -l)" -ne 1 ]; then
    echo "FAIL: expected one desktop entry, found: $entries" >&2
    exit 1
fi
entry=${entries%.desktop}

wait_for() {  # CONDITION WHAT: up to 20 s
    tries=0
    until eval "$1"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ]; then
            echo "FAIL: no $2 after 20 s" >&2
            exit 1
        fi
        sleep 0.1
    done
}

mkdir "$tmp/home" "$tmp/work"
cd "$tmp/work"
env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    WAYLAND_DISPLAY="$WAYLAND_DISPLAY" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 LANG=C.UTF-8 \
    "$tmp/stage/usr/libexec/vergas/vergas" 2>"$tmp/protocol.log" &
app_pid=$!
wait_for 'grep -q "set_app_id(" "$tmp/protocol.log"' "app_id from the program"

# libwayland writes xdg_toplevel@31 up to 1.22 and xdg_toplevel#31 from 1.23 on.
app_id=$(sed -n 's/.*xdg_toplevel[@#][0-9]*\.set_app_id("\(.*\)").*/\1/p' "$tmp/protocol.log" | sort -u)
if [ "$app_id" != "$entry" ]; then
    echo "FAIL: the window's app_id is '$app_id', the installed entry is $entry.desktop" >&2
    exit 1
fi
echo "app_id $app_id matches $entry.desktop"
