#!/bin/bash
# Runs the project on another Debian release, in a clean root that stands in
# for a fresh machine of that release:
#   scripts/release.sh RELEASE test       the README's test command, scripts/setup.sh test
#   scripts/release.sh RELEASE build-deb  scripts/build-deb.sh, then the upload checked
#                                         (lintian included) and installed into a clean
#                                         root of the same release (tests/packaging/)
# RELEASE is a Debian suite: bookworm, trixie, sid. The first run makes the
# root with mmdebstrap (minbase) in build-roots/RELEASE/base and keeps it;
# each run works in a copy, build-roots/RELEASE/run, with the tree copied to
# /srv/vergas (without .git and the build folders), and leaves it for a look
# until the next run. The run has PID, mount and network namespaces of its
# own: nothing it starts sees the machine's processes, X displays or sockets;
# apt and mmdebstrap in it reach the package mirror, and nothing else,
# through scripts/mirror-relay.py. Runs as root; needs mmdebstrap.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd -P)
release=${1:-}
mode=${2:-}
case "$release" in bookworm | trixie | forky | sid) ;; *) mode= ;; esac
case "$mode" in test | build-deb) ;; *)
    echo "usage: $0 bookworm|trixie|sid test|build-deb" >&2
    exit 2
    ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "$0: mmdebstrap's root mode, chroot and the namespaces need root" >&2
    exit 2
fi

mirror=http://deb.debian.org/debian
mirror_host=deb.debian.org
folder=$top/build-roots/$release
base=$folder/base
root=$folder/run
mkdir -p "$folder"

# The release's suites as a user's sources.list has them.
. "$top/tests/packaging/debian-root.sh"
if [ ! -e "$folder/base.done" ]; then
    rm -rf -- "$base"
    echo "== making a clean $release root in $base"
    debian_sources "$release" >"$folder/sources.list"
    # The mirror's snapshot is past its Valid-Until date; apt in the root is
    # told so once, as the machine's own apt is.
    mmdebstrap --variant=minbase --aptopt='Acquire::Check-Valid-Until "false"' \
        "$release" "$base" "$folder/sources.list" >"$folder/mmdebstrap.log" 2>&1 \
        || { tail -n 30 "$folder/mmdebstrap.log" >&2; exit 1; }
    touch "$folder/base.done"
fi

rm -rf -- "$root"
cp -a "$base" "$root"
mkdir -p "$root/srv/vergas"
tar -C "$top" --exclude=./.git --exclude='./build*' --exclude=__pycache__ --exclude='*.pyc' -cf - . \
    | tar -C "$root/srv/vergas" -xf -
# The mirror by its name, through the relay on the root's loopback.
echo "127.0.0.1 $mirror_host" >>"$root/etc/hosts"

socket=$folder/mirror.socket
python3 "$top/scripts/mirror-relay.py" unix "$socket" "$mirror_host" 80 &
relay=$!
trap 'kill "$relay" 2>/dev/null || true; wait "$relay" 2>/dev/null || true; rm -f "$socket"' EXIT
for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done

case "$mode" in
test)
    inside='scripts/setup.sh test'
    ;;
build-deb)
    # What the checks use beside the build; a fresh machine of the release
    # gets them from its apt as the build gets its Build-Depends.
    inside='scripts/build-deb.sh build-deb >/dev/null &&
        apt-get install -y --no-install-recommends lintian binutils xvfb xauth xdotool \
            python3 python3-xlib mmdebstrap >/tmp/check-packages.log 2>&1 &&
        tests/packaging/check-package.sh build-deb &&
        tests/packaging/check-mmdebstrap.sh build-deb'
    ;;
esac

echo "== $release: $mode in $root"
started=$(date +%s)
status=0
namespaced=$(cat <<'EOF'
set -e
root=$1 socket=$2 inside=$3
ip link set lo up
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
# A bind of /dev hides the machine's /dev/shm; the root gets its own.
mount -t tmpfs -o mode=1777 vergas-shm "$root/dev/shm"
python3 "$root/srv/vergas/scripts/mirror-relay.py" tcp 127.0.0.1 80 "$socket" &
for _ in $(seq 50); do
    python3 -c 'import socket; socket.create_connection(("127.0.0.1", 80)).close()' 2>/dev/null && break
    sleep 0.1
done
exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive bash -c "cd /srv/vergas && $inside"
EOF
)
unshare --pid --fork --mount --propagation private --net bash -c "$namespaced" namespaced \
    "$root" "$socket" "$inside" </dev/null || status=$?
echo "== $release: $mode $([ "$status" -eq 0 ] && echo passed || echo "FAILED ($status)")" \
    "in $(($(date +%s) - started)) s"
exit "$status"
