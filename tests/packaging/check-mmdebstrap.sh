#!/bin/sh
# Installs the package that scripts/build-deb.sh made in OUT-DIR into a clean
# root of the Debian release this machine runs (tests/packaging/debian-root.sh),
# which mmdebstrap makes from the package mirror (minbase: the essential and
# required packages), as a user's apt-get would, first
# without the recommendations and then with them; checks that the interface
# gets a proportional sans-serif face and that no FFmpeg library comes along;
# starts the program there from its desktop entry as an ordinary user on a
# private X server until its window maps; purges the package each time and
# checks that the root is as clean as before. Prints the installed sizes.
# mmdebstrap keeps the root in a temporary folder and removes it at the end.
#   check-mmdebstrap.sh OUT-DIR
# Needs mmdebstrap, xvfb, xdotool and python3; runs as root.
set -eu
top=$(CDPATH= cd -- "$(dirname -- "$0")/../.." && pwd -P)

if [ "${1:-}" = --in-root ]; then
    # The part mmdebstrap runs as its customize hook, with the root mounted.
    root=$2 deb=$3 display=$4 title=$5
    failures=0
    fail() {
        echo "FAIL: $*" >&2
        failures=$((failures + 1))
    }
    in_root() {
        chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
            DEBIAN_FRONTEND=noninteractive "$@"
    }
    installed() {  # the installed packages, one a line, in byte order
        in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' \
            | LC_ALL=C sort
    }
    installed_kib() {  # dpkg's sum of their sizes
        in_root dpkg-query -W -f='${db:Status-Abbrev} ${Installed-Size}\n' \
            | awk '$1 == "ii" { s += $2 } END { print s }'
    }
    mib() { echo $((($1 + 512) / 1024)); }
    purge() {  # WHEN [exact]: the package goes, and all it brought that apt lets go
        in_root apt-get purge -y --autoremove vergas >"$root/tmp/purge.log" 2>&1 \
            || fail "$1: purge failed: $(cat "$root/tmp/purge.log")"
        for path in usr/bin/vergas usr/libexec/vergas usr/share/vergas usr/share/doc/vergas \
            usr/share/applications/org.example.vergas.desktop; do
            [ ! -e "$root/$path" ] && [ ! -L "$root/$path" ] || fail "$1: /$path left behind"
        done
        installed >"$root/tmp/after"
        LC_ALL=C comm -23 "$root/tmp/clean" "$root/tmp/after" >"$root/tmp/gone"
        [ ! -s "$root/tmp/gone" ] || fail "$1: the purge took the root's own $(cat "$root/tmp/gone" | tr '\n' ' ')"
        LC_ALL=C comm -13 "$root/tmp/clean" "$root/tmp/after" >"$root/tmp/left"
        [ -s "$root/tmp/left" ] || return 0
        if [ "${2:-}" = exact ]; then
            fail "$1: left behind: $(cat "$root/tmp/left" | tr '\n' ' ')"
            return 0
        fi
        # What apt keeps of its own accord. From Debian 13 on the
        # recommendations bring an init system into a root that has none
        # (systemd-sysv, which apt marks protected) and packages that the
        # root's own apt names among its dependencies' alternatives and its
        # suggestions (adduser, ca-certificates); apt removes neither by
        # itself. Nothing may be left that it would remove.
        echo "$1: apt keeps $(cat "$root/tmp/left" | tr '\n' ' ')"
        in_root apt-get -s autoremove | grep '^Remv' >"$root/tmp/orphans" \
            && fail "$1: left for autoremove: $(cat "$root/tmp/orphans")"
        return 0
    }

    name=$(basename "$deb")
    cp "$deb" "$root/tmp/$name"
    installed >"$root/tmp/clean"
    clean=$(installed_kib)

    in_root apt-get install -y --no-install-recommends "/tmp/$name" >"$root/tmp/apt.log" 2>&1 \
        || { cat "$root/tmp/apt.log" >&2; exit 1; }
    bare=$(installed_kib)
    # Menus and buttons take fontconfig's sans-serif: it must not be a
    # monospace face (spacing 100), as it is with only the monospace font.
    face=$(in_root fc-match -f '%{family[0]}' sans-serif)
    spacing=$(in_root fc-match -f '%{spacing}' sans-serif)
    echo "sans-serif: $face${spacing:+ (spacing $spacing)}"
    [ -z "$spacing" ] || [ "$spacing" -eq 0 ] || fail "sans-serif is $face, a monospace face"
    purge "without the recommendations" exact

    # What apt-get does unless told otherwise, which the root's own apt
    # configuration from mmdebstrap does not.
    in_root apt-get install -y -o APT::Install-Recommends=true "/tmp/$name" >"$root/tmp/apt.log" 2>&1 \
        || { cat "$root/tmp/apt.log" >&2; exit 1; }
    full=$(installed_kib)
    sed -n '/^Recommended packages:/,/^The following NEW/p' "$root/tmp/apt.log"
    installed | grep -E '^lib(avcodec|avformat|avutil|swresample|swscale)[0-9]' >"$root/tmp/ffmpeg" || true
    [ ! -s "$root/tmp/ffmpeg" ] || fail "FFmpeg came along: $(cat "$root/tmp/ffmpeg" | tr '\n' ' ')"

    # An ordinary user who never ran it starts it as the desktop would: the
    # entry's Exec, looked up on PATH, in a session with no Wayland.
    in_root useradd --create-home --shell /bin/sh learner
    uid=$(in_root id -u learner)
    mkdir -p "$root/run/user/$uid"
    chmod 700 "$root/run/user/$uid"
    in_root chown learner: "/run/user/$uid"
    exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/org.example.vergas.desktop" \
        | sed 's/ %[fFuUick]//g')
    chroot --userspec=learner:learner "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin \
        HOME=/home/learner XDG_RUNTIME_DIR="/run/user/$uid" DISPLAY="$display" LANG=C.UTF-8 \
        $exec_line >"$root/tmp/program.log" 2>&1 &
    program=$!
    window=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --pid "$program" 2>/dev/null \
        | head -n 1 || true)
    if [ -n "$window" ]; then
        shown=$(DISPLAY=$display xdotool getwindowname "$window")
        echo "window $window: $shown"
        [ "$shown" = "$title" ] || fail "the window is titled '$shown', not '$title'"
        [ "$(readlink "/proc/$program/exe")" = "$root/usr/libexec/vergas/vergas" ] \
            || fail "the desktop entry started $(readlink "/proc/$program/exe")"
        [ "$(readlink "/proc/$program/cwd")" = "$root/home/learner/.local/share/vergas" ] \
            || fail "the program runs in $(readlink "/proc/$program/cwd")"
    else
        fail "no window mapped; the program said: $(cat "$root/tmp/program.log")"
    fi
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    in_root userdel --remove learner 2>/dev/null || true
    rm -rf -- "$root/run/user/$uid"
    purge "with the recommendations"

    echo "installed size: clean root $(mib "$clean") MiB;" \
        "the package with what it needs $(mib $((bare - clean))) MiB without the recommendations," \
        "$(mib $((full - clean))) MiB with them (dpkg's Installed-Size)"
    [ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
    exit 0
fi

out=$1
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: mmdebstrap's root mode and chroot need root" >&2
    exit 77
fi
set -- "$out"/vergas_*_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "no single vergas_*.deb in $out" >&2; exit 1; }
deb=$(CDPATH= cd -- "$(dirname -- "$1")" && pwd -P)/$(basename -- "$1")

tmp=$(mktemp -d)
chmod 755 "$tmp"
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf -- "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
. "$top/tests/packaging/display.sh"
# The program in the root reaches this server through its abstract socket,
# which a chroot does not hide.
start_xvfb
title=$(expected_title)

. "$top/tests/packaging/debian-root.sh"
started=$(date +%s)
debian_root minbase "\"$top/tests/packaging/check-mmdebstrap.sh\" --in-root \"\$1\" \"$deb\" \"$display\" \"$title\"" \
    "$tmp/mmdebstrap.log"
echo "clean root made, package installed, started and purged in $(($(date +%s) - started)) s"
