#!/bin/sh
# Under Wayland a compositor and its task bar find a window's desktop entry
# and icon by the window's app_id alone: the installed program has to send
# the name of the entry it installs. Installs the build into a staging
# folder, starts the installed program under a private headless weston and
# reads the app_id from the Wayland protocol log. Needs weston and qt6-wayland.
#   check-app-id.sh CMAKE BUILD-DIR
set -eu
cmake=$1
build=$2

if ! command -v weston >/dev/null; then
    echo "weston is not installed" >&2
    exit 77
fi

tmp=$(mktemp -d)
weston_pid=
app_pid=
cleanup() {
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
    [ -z "$app_pid" ] || wait "$app_pid" 2>/dev/null || true
    [ -z "$weston_pid" ] || kill "$weston_pid" 2>/dev/null || true
    [ -z "$weston_pid" ] || wait "$weston_pid" 2>/dev/null || true
    rm -rf -- "$tmp"
}
trap cleanup EXIT
# A shell killed by a signal skips its EXIT trap, and weston would outlive it.
trap 'exit 1' INT TERM HUP

DESTDIR=$tmp/stage "$cmake" --install "$build" --prefix /usr >/dev/null
entries=$(cd "$tmp/stage/usr/share/applications" && ls -- *.desktop)
if [ "$(echo "$entries" | wc -l)" -ne 1 ]; then
    echo "FAIL: expected one desktop entry, found: $entries" >&2
    exit 1
fi
entry=${entries%.desktop}

runtime=$tmp/runtime
mkdir -m 0700 "$runtime"
mkdir "$tmp/home" "$tmp/work"
# No panel, no on-screen keyboard: only the program's window.
cat >"$tmp/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
panel-position=none
[input-method]
path=
INI
socket=wayland-app-id
session="env -i PATH=/usr/bin:/bin HOME=$tmp/home XDG_RUNTIME_DIR=$runtime"
$session weston --backend=headless-backend.so --socket=$socket --idle-time=0 \
    --config="$tmp/weston.ini" >"$tmp/weston.log" 2>&1 &
weston_pid=$!

wait_for() {  # CONDITION WHAT: up to 20 s
    tries=0
    until eval "$1"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ]; then
            echo "FAIL: no $2 after 20 s" >&2
            cat "$tmp/weston.log" >&2
            exit 1
        fi
        sleep 0.1
    done
}
wait_for '[ -S "$runtime/$socket" ]' "weston socket"

cd "$tmp/work"
$session WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 LANG=C.UTF-8 \
    "$tmp/stage/usr/libexec/vergas/vergas" 2>"$tmp/protocol.log" &
app_pid=$!
wait_for 'grep -q "set_app_id(" "$tmp/protocol.log"' "app_id from the program"

app_id=$(sed -n 's/.*xdg_toplevel@[0-9]*\.set_app_id("\(.*\)").*/\1/p' "$tmp/protocol.log" | sort -u)
if [ "$app_id" != "$entry" ]; then
    echo "FAIL: the window's app_id is '$app_id', the installed entry is $entry.desktop" >&2
    exit 1
fi
echo "app_id $app_id matches $entry.desktop"
