#!/bin/sh
# build-deb.sh [BUILD-DIR]    (default: build-deb)
# Builds the program alone with Debian's hardening flags and packs it with
# cpack; prints the path of the .deb, which is left in BUILD-DIR.
set -eu
top=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd -P)
build=${1:-$top/build-deb}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DVERGAS_DEB_BUILDFLAGS=ON >/dev/null
cmake --build "$build" >/dev/null
rm -f "$build"/vergas_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
set -- "$build"/vergas_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "cpack made no single vergas_*.deb" >&2; exit 1; }
echo "$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")"
