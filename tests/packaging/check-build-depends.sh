#!/bin/sh
# Builds the source package that scripts/build-deb.sh made in OUT-DIR again,
# as a Debian build daemon would: in a clean root of the Debian release this
# machine runs (tests/packaging/debian-root.sh), which mmdebstrap makes
# (buildd: the essential packages and build-essential), with only its
# Build-Depends installed, as an ordinary user, the unit tests included. A
# package the build needs but the Build-Depends do not name fails it.
# mmdebstrap keeps the root in a temporary folder and removes it at the end.
#   check-build-depends.sh OUT-DIR    (the build's log: OUT-DIR/clean-root-build.log)
# Needs mmdebstrap; runs as root.
set -eu
top=$(CDPATH= cd -- "$(dirname -- "$0")/../.." && pwd -P)

if [ "${1:-}" = --in-root ]; then
    # The part mmdebstrap runs as its customize hook, with the root mounted.
    root=$2 dsc=$3 log=$4
    in_root() {
        chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
            DEBIAN_FRONTEND=noninteractive "$@"
    }
    mkdir "$root/build"
    for file in "$dsc" "$(dirname -- "$dsc")"/$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* //p' "$dsc"); do
        cp -- "$file" "$root/build/"
    done
    in_root useradd --create-home --shell /bin/sh builder
    in_root chown -R builder: /build
    as_builder() {
        chroot --userspec=builder:builder "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/builder \
            LANG=C.UTF-8 sh -c "cd /build && $1"
    }
    as_builder "dpkg-source -x $(basename -- "$dsc") vergas" >"$root/build/source.log" 2>&1 \
        || { cat "$root/build/source.log" >&2; exit 1; }
    in_root sh -c 'cd /build/vergas && apt-get build-dep -y --no-install-recommends ./' \
        >"$root/build/build-dep.log" 2>&1 || { cat "$root/build/build-dep.log" >&2; exit 1; }
    started=$(date +%s)
    as_builder "cd vergas && dpkg-buildpackage -us -uc -jauto" >"$log" 2>&1 || {
        grep -E '^[0-9]+: (FAIL!|   Loc:)' "$log" >&2 || true
        tail -n 30 "$log" >&2
        echo "FAIL: the build in the clean root failed; its log: $log" >&2
        exit 1
    }
    grep -E '^[0-9]+% tests passed' "$log" || true
    ls "$root/build"/vergas_*.deb "$root/build"/vergas-dbgsym_*.deb >/dev/null \
        || { echo "FAIL: the build in the clean root made no packages" >&2; exit 1; }
    echo "built in the clean root in $(($(date +%s) - started)) s"
    exit 0
fi

out=$1
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: mmdebstrap's root mode and chroot need root" >&2
    exit 77
fi
set -- "$out"/vergas_*.dsc
[ $# -eq 1 ] && [ -f "$1" ] || { echo "no single vergas_*.dsc in $out" >&2; exit 1; }
out=$(CDPATH= cd -- "$out" && pwd -P)
dsc=$out/$(basename -- "$1")

tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
trap 'exit 1' INT TERM HUP
. "$top/tests/packaging/debian-root.sh"
started=$(date +%s)
# The build's log goes beside the upload. The builder is made with useradd,
# which the buildd set lacks from Debian 13 on, where login is no longer
# essential and brings no passwd.
debian_root buildd "\"$top/tests/packaging/check-build-depends.sh\" --in-root \"\$1\" \"$dsc\" \"$out/clean-root-build.log\"" \
    "$tmp/mmdebstrap.log" --include=passwd
echo "clean root made, Build-Depends installed, package built in $(($(date +%s) - started)) s"
