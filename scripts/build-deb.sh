#!/bin/sh
# build-deb.sh [OUT-DIR]    (default: build-deb)
# Builds the Debian source package, the binary package and its debug symbols
# with dpkg-buildpackage, from a copy of the source tree in OUT-DIR, so that
# the tree itself is left as it was; the .dsc, the .debs, the .buildinfo and
# the .changes land in OUT-DIR. Installs the Build-Depends that are missing
# (through sudo when not root). DEB_BUILD_OPTIONS is honoured (nocheck skips
# the unit tests). Prints the path of the .changes.
set -eu
top=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd -P)
out=${1:-$top/build-deb}
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo

install_packages() {
    $sudo apt-get update >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get "$@" >&2
}
command -v dpkg-checkbuilddeps >/dev/null || install_packages install -y --no-install-recommends dpkg-dev
(cd "$top" && dpkg-checkbuilddeps 2>/dev/null) \
    || install_packages build-dep -y --no-install-recommends "$top"

version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
source=$out/vergas-$version
mkdir -p "$out"
out=$(cd "$out" && pwd -P)
rm -rf -- "$source"
rm -f -- "$out"/vergas_*
mkdir "$source"
# The tree as it is, without the version control data or any build folder.
tar -C "$top" --exclude=./.git --exclude='./build*' --exclude=__pycache__ --exclude='*.pyc' -cf - . \
    | tar -C "$source" -xf -

(cd "$source" && dpkg-buildpackage -us -uc -jauto) >"$out/build.log" 2>&1 \
    || { tail -n 60 "$out/build.log" >&2; echo "dpkg-buildpackage failed: $out/build.log" >&2; exit 1; }
set -- "$out"/vergas_*.changes
[ $# -eq 1 ] && [ -f "$1" ] || { echo "dpkg-buildpackage made no single vergas_*.changes" >&2; exit 1; }
echo "$1"
