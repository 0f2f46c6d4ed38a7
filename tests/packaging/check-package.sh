#!/bin/sh
# Checks the upload that scripts/build-deb.sh made in OUT-DIR, without
# installing anything: the source, binary and debug-symbols packages the
# .changes lists, that every object of the program was compiled and linked
# with Debian's hardening flags, the files the package holds, what it depends
# on, lintian on the whole upload (warnings and errors fail, and so do its
# hardening tags, hardening-no-bindnow among them), and the packaged program
# itself, unpacked into a temporary folder and started through its launcher
# on a private X server, where its window must carry the title from
# tests/expected-texts.json, and where it must end the launch's startup
# notification. Changes nothing outside the temporary folder.
#   check-package.sh OUT-DIR
# Needs dpkg-dev, binutils, lintian, xvfb, xdotool, python3 and python3-xlib.
set -eu
top=$(CDPATH= cd -- "$(dirname -- "$0")/../.." && pwd -P)
. "$top/tests/packaging/display.sh"
out=$1
tmp=$(mktemp -d)
chmod 755 "$tmp"
program=""
listener=""
xvfb=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
    [ -n "$listener" ] && kill "$listener" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf -- "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

set -- "$out"/vergas_*.changes
[ $# -eq 1 ] && [ -f "$1" ] || { echo "no single vergas_*.changes in $out" >&2; exit 1; }
changes=$1
echo "upload: $changes"

# The upload: the source package, the program and its debug symbols.
sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* [^ ]* [^ ]* //p' "$changes" | sort >"$tmp/uploaded"
for pattern in 'vergas_[^_]*\.dsc' 'vergas_[^_]*\.tar\.xz' 'vergas_[^_]*_[^_]*\.buildinfo' \
    'vergas_[^_]*_[^_]*\.deb' 'vergas-dbgsym_[^_]*_[^_]*\.deb'; do
    grep -qx "$pattern" "$tmp/uploaded" || fail "the .changes lists no $pattern: $(cat "$tmp/uploaded")"
done
deb=$out/$(grep -x 'vergas_[^_]*_[^_]*\.deb' "$tmp/uploaded")
dbgsym=$out/$(grep -x 'vergas-dbgsym_[^_]*_[^_]*\.deb' "$tmp/uploaded")

# The source is the tree as it is kept, without a build or its leftovers.
tar -tf "$out"/$(grep -x 'vergas_[^_]*\.tar\.xz' "$tmp/uploaded") \
    | grep -E '^[^/]+/(\.git|build[^/]*|obj-[^/]*|debian/(vergas|tmp|\.debhelper))/' >"$tmp/leftovers" || true
[ ! -s "$tmp/leftovers" ] || fail "the source package holds build leftovers: $(head -n 5 "$tmp/leftovers")"

# The flags as the build used them: fortify and the strong stack protector on
# every compile of the program, full RELRO with immediate binding on its link.
set -- "$out"/vergas-*/obj-*/CMakeFiles
[ $# -eq 1 ] && [ -d "$1" ] || { echo "no build folder of the package in $out" >&2; exit 1; }
objects=$1
for target in vergas_lib vergas; do
    flags=$(sed -n 's/^CXX_FLAGS = //p' "$objects/$target.dir/flags.make")
    for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
        case " $flags " in *" $flag "*) ;; *) fail "$target is compiled without $flag: $flags" ;; esac
    done
done
for flag in -Wl,-z,relro -Wl,-z,now; do
    grep -q -- " $flag " "$objects/vergas.dir/link.txt" || fail "the link lacks $flag"
done

# What the library scan finds, and what it cannot: the sound libraries opened
# at the first cue, the fonts, Qt's own translations; and the route of the
# sounds to a sound server, recommended as the server's own package.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Qt's libraries under the names of the release built on (Debian 13 renamed
# them for its 64-bit time: libqt6core6t64): the packages that hold them here.
qt_packages=$(dpkg-query -S libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6 | sed 's/:.*//' | sort -u)
for package in libasound2 libsndfile1 $qt_packages fonts-liberation fonts-dejavu-core \
    qt6-translations-l10n; do
    echo ", $depends," | grep -q "[ ,]${package}[ ,(]" || fail "Depends lacks $package"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
[ "$recommends" = "pipewire-alsa | pulseaudio, qt6-wayland" ] || fail "Recommends is '$recommends'"

# Every file the package holds, and nothing besides.
cat >"$tmp/expected" <<'LIST'
./usr/bin/vergas
./usr/libexec/vergas/vergas
./usr/share/applications/org.example.vergas.desktop
./usr/share/doc/vergas/changelog.gz
./usr/share/doc/vergas/copyright
./usr/share/icons/hicolor/128x128/apps/vergas.png
./usr/share/icons/hicolor/16x16/apps/vergas.png
./usr/share/icons/hicolor/22x22/apps/vergas.png
./usr/share/icons/hicolor/24x24/apps/vergas.png
./usr/share/icons/hicolor/256x256/apps/vergas.png
./usr/share/icons/hicolor/32x32/apps/vergas.png
./usr/share/icons/hicolor/48x48/apps/vergas.png
./usr/share/icons/hicolor/64x64/apps/vergas.png
./usr/share/icons/hicolor/scalable/apps/vergas.svg
./usr/share/man/man1/vergas.1.gz
./usr/share/metainfo/org.example.vergas.metainfo.xml
./usr/share/vergas/fl.wav
./usr/share/vergas/fs.wav
LIST
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$tmp/files"
diff "$tmp/expected" "$tmp/files" >"$tmp/files.diff" || fail "files in the package differ: $(cat "$tmp/files.diff")"

# The debug symbols are those of the program packed: a debugger finds them
# by the program's build ID.
root=$tmp/root
dpkg-deb -x "$deb" "$root"
build_id=$(readelf -n "$root/usr/libexec/vergas/vergas" | sed -n 's/^ *Build ID: //p')
[ -n "$build_id" ] || fail "the program has no build ID"
symbols=./usr/lib/debug/.build-id/$(echo "$build_id" | cut -c1-2)/$(echo "$build_id" | cut -c3-).debug
dpkg-deb -c "$dbgsym" | awk '{ print $6 }' | grep -qx "$symbols" \
    || fail "the debug symbols package lacks $symbols"

# Errors and warnings fail, and so does any hardening tag, which lintian
# gives only as information (hardening-no-bindnow). One is left out:
# hardening-no-fortify-functions says only that no call was fortified, which
# is so where every call that could be (memcpy into a heap buffer, say) has
# a size the compiler cannot know; the compile flags above show fortify on.
# As root lintian says it should not be; that note is no finding.
lintian --display-info --fail-on error,warning "$changes" >"$tmp/lintian.log" 2>&1 \
    || fail "lintian: $(grep -v 'root privileges' "$tmp/lintian.log")"
echo "lintian:"
grep -v 'root privileges' "$tmp/lintian.log" || true
grep ': hardening-' "$tmp/lintian.log" | grep -v ': hardening-no-fortify-functions ' \
    >"$tmp/hardening" || true
[ ! -s "$tmp/hardening" ] || fail "lintian: the program lacks hardening: $(cat "$tmp/hardening")"

# The packaged program, through its own launcher, for a user who never ran it.
home=$tmp/home
runtime=$tmp/runtime
mkdir -m 700 "$home" "$runtime"
start_xvfb
# Its desktop entry says StartupNotify=true: a desktop that launches it
# shows a busy cursor until the program sends the launch's ID back.
DISPLAY=$display "$top/tests/packaging/startup-notify.py" 30 >"$tmp/notify.log" 2>&1 &
listener=$!
for _ in $(seq 100); do
    grep -q '^listening$' "$tmp/notify.log" && break
    sleep 0.1
done
startup_id=vergas-check-$$_TIME0
env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$runtime" DISPLAY="$display" \
    XDG_DATA_HOME="$tmp/data" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb DESKTOP_STARTUP_ID="$startup_id" \
    "$root/usr/bin/vergas" >"$tmp/program.log" 2>&1 &
program=$!
title=$(expected_title)
window=$(window_of "$program")
if [ -n "$window" ]; then
    shown=$(window_name "$window")
    [ "$shown" = "$title" ] || fail "the packaged program's window is titled '$shown', not '$title'"
    [ "$(readlink "/proc/$program/exe")" = "$root/usr/libexec/vergas/vergas" ] \
        || fail "the launcher started $(readlink "/proc/$program/exe")"
else
    fail "the packaged program showed no window; it said: $(cat "$tmp/program.log")"
fi
wait "$listener" || true
grep -qx "remove: ID=$startup_id" "$tmp/notify.log" \
    || fail "the launch's startup notification was not ended: $(cat "$tmp/notify.log")"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "upload checked: packages, flags, files, dependencies, debug symbols, lintian, the packaged program's window and startup notification"
