#!/bin/sh
# Packs a build into a Debian package in a temporary folder and checks it
# without installing it: that every object of the program was compiled and
# linked with Debian's hardening flags, the files the package holds, what it
# depends on, lintian (warnings and errors fail, and so do its hardening tags,
# hardening-no-bindnow among them), and the packaged program itself, unpacked
# into the temporary folder and started through its launcher on a private X
# server, where its window must carry the title from tests/expected-texts.json.
# Changes nothing outside the folder.
#   check-package.sh BUILD-DIR    (configured with -DVERGAS_DEB_BUILDFLAGS=ON)
# Needs ninja-build, dpkg-dev, lintian, file, xvfb, xdotool and python3.
set -eu
top=$(CDPATH= cd -- "$(dirname -- "$0")/../.." && pwd -P)
. "$top/tests/packaging/display.sh"
tmp=$(mktemp -d)
chmod 755 "$tmp"
program=""
xvfb=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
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

build=$1
# The flags as the build used them: fortify and the strong stack protector on
# every compile, full RELRO with immediate binding on the link.
ninja -C "$build" -t commands vergas >"$tmp/commands"
compiles=$(grep -c -- ' -c ' "$tmp/commands" || true)
[ "$compiles" -gt 0 ] || fail "no compile commands for the program in $build"
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
    missing=$(grep -- ' -c ' "$tmp/commands" | grep -vc -- " $flag " || true)
    [ "$missing" -eq 0 ] || fail "$missing of $compiles compiles lack $flag"
done
for flag in -Wl,-z,relro -Wl,-z,now; do
    grep -- ' -o vergas ' "$tmp/commands" | grep -q -- " $flag" || fail "the link lacks $flag"
done

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pack" >"$tmp/cpack.log" 2>&1 \
    || { cat "$tmp/cpack.log" >&2; exit 1; }
set -- "$tmp"/pack/vergas_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "cpack made no single vergas_*.deb" >&2; exit 1; }
deb=$1
echo "package: $deb"

# What the library scan finds, and what it cannot: the sound libraries opened
# at the first cue, the font, Qt's own translations, and the ALSA plugins that
# carry the sounds to a sound server.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libasound2 libsndfile1 libqt6core6 libqt6gui6 libqt6widgets6 fonts-liberation \
    qt6-translations-l10n; do
    echo ", $depends," | grep -q "[ ,]${package}[ ,(]" || fail "Depends lacks $package"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "libasound2-plugins, qt6-wayland" ] \
    || fail "Recommends is '$(dpkg-deb -f "$deb" Recommends)'"

# Every file the package holds, and nothing besides.
cat >"$tmp/expected" <<'LIST'
./usr/bin/vergas
./usr/libexec/vergas/vergas
./usr/share/applications/org.example.vergas.desktop
./usr/share/doc/vergas/changelog.gz
./usr/share/doc/vergas/copyright
./usr/share/icons/hicolor/128x128/apps/vergas.png
./usr/share/icons/hicolor/16x16/apps/vergas.png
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

# Errors and warnings fail, and so does any hardening tag, which lintian
# gives only as information (hardening-no-bindnow). One is left out:
# hardening-no-fortify-functions says only that no call was fortified, which
# is so where every call that could be (memcpy into a heap buffer, say) has
# a size the compiler cannot know; the compile flags above show fortify on.
# As root lintian says it should not be; that note is no finding.
lintian --display-info --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1 \
    || fail "lintian: $(grep -v 'root privileges' "$tmp/lintian.log")"
grep -v 'root privileges' "$tmp/lintian.log" || true
grep ': hardening-' "$tmp/lintian.log" | grep -v ': hardening-no-fortify-functions ' \
    >"$tmp/hardening" || true
[ ! -s "$tmp/hardening" ] || fail "lintian: the program lacks hardening: $(cat "$tmp/hardening")"

# The packaged program, unpacked here, through its own launcher, for a user
# who never ran it.
root=$tmp/root
dpkg-deb -x "$deb" "$root"
home=$tmp/home
runtime=$tmp/runtime
mkdir -m 700 "$home" "$runtime"
start_xvfb
env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$runtime" DISPLAY="$display" \
    XDG_DATA_HOME="$tmp/data" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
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

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checked: files, dependencies, lintian, the packaged program's window"
