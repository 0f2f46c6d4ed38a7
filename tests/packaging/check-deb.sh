#!/bin/sh
# Builds the Debian package (scripts/build-deb.sh), checks the build and a
# package made from it as the test command does (check-package.sh), installs
# the package on this machine with apt-get, starts the installed program the
# way the desktop entry does on a private X server, and removes it again.
#
# It installs and removes a system package, so it is run by hand only (as
# root, or with sudo at hand), never as part of the test command. It refuses
# to run while a vergas package is installed already, so it never replaces or
# removes one it did not put there.
#   tests/packaging/check-deb.sh [BUILD-DIR]    (default: build-deb)
# Needs cmake, ninja-build, dpkg-dev, lintian, xvfb, xdotool and desktop-file-utils.
set -eu
top=$(CDPATH= cd -- "$(dirname -- "$0")/../.." && pwd -P)
. "$top/tests/packaging/display.sh"
build=${1:-$top/build-deb}
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

case $(dpkg-query -W -f='${Status}' vergas 2>/dev/null || true) in
'' | *not-installed | *config-files) ;;
*)
    echo "vergas is installed already; remove it first" >&2
    exit 2
    ;;
esac

deb=$("$top/scripts/build-deb.sh" "$build")
"$top/tests/packaging/check-package.sh" "$build" || fail "the package's own checks"

tmp=$(mktemp -d)
chmod 755 "$tmp"
program=""
xvfb=""
installed=no
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    if [ "$installed" = yes ]; then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y vergas >/dev/null \
            || echo "FAIL: could not remove the package" >&2
    fi
    rm -rf -- "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

installed=yes
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$deb" >"$tmp/apt.log" 2>&1 \
    || { cat "$tmp/apt.log" >&2; exit 1; }
echo "installed"

desktop=/usr/share/applications/org.example.vergas.desktop
desktop-file-validate "$desktop" || fail "installed desktop entry rejected"
# The command line as a desktop would run it: the first word of Exec, looked
# up on PATH, with any field codes dropped.
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ %[fFuUick]//g')
launcher=$(command -v "${exec_line%% *}") || fail "Exec=$exec_line is not on PATH"
echo "launcher: $launcher"

# A user who never ran the program: a fresh home, no XDG_DATA_HOME.
home=$tmp/home
runtime=$tmp/runtime
mkdir -m 700 "$home" "$runtime"
start_xvfb

env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$runtime" DISPLAY="$display" LANG=C.UTF-8 \
    $exec_line >"$tmp/program.log" 2>&1 &
program=$!
window=$(window_of "$program")
title=$(expected_title)
if [ -n "$window" ]; then
    shown=$(window_name "$window")
    echo "window $window: $shown"
    [ "$shown" = "$title" ] || fail "the installed program's window is titled '$shown', not '$title'"
else
    fail "no window appeared; the program said: $(cat "$tmp/program.log")"
fi

work=$(cd "$home/.local/share/vergas" 2>/dev/null && pwd -P) || fail "no folder $home/.local/share/vergas"
if kill -0 "$program" 2>/dev/null; then
    [ "$(readlink "/proc/$program/cwd")" = "$work" ] \
        || fail "started in $(readlink "/proc/$program/cwd"), not $work"
    [ "$(readlink "/proc/$program/exe")" = /usr/libexec/vergas/vergas ] \
        || fail "runs $(readlink "/proc/$program/exe")"
else
    fail "the program ended by itself: $(cat "$tmp/program.log")"
fi
for name in fl.wav fs.wav; do
    [ "$(readlink "$work/$name")" = "/usr/share/vergas/$name" ] || fail "$work/$name is no link to the installed sound"
done

kill "$program"
wait "$program" 2>/dev/null || true
program=""

DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y vergas >/dev/null || fail "apt-get remove failed"
installed=no
! dpkg-query -W -f='${Status}' vergas 2>/dev/null | grep -q 'ok installed' || fail "still installed"
[ ! -e /usr/bin/vergas ] && [ ! -e /usr/libexec/vergas ] && [ ! -e /usr/share/vergas ] \
    || fail "files left behind after removal"
echo "removed"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package built, installed, started and removed OK"
