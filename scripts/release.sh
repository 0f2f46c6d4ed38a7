#!/bin/bash
# Runs the project on another Debian release, in a clean root that stands in
# for a fresh machine of that release:
#   scripts/release.sh RELEASE test       the README's test command, scripts/setup.sh test
#   scripts/release.sh RELEASE build-deb  scripts/build-deb.sh, then the upload checked
#                                         (lintian included), installed into a clean root
#                                         of the same release, and built again in another
#                                         as an ordinary user (tests/packaging/)
# RELEASE is a Debian suite: bookworm, trixie, sid. The first run makes the
# root with mmdebstrap (minbase) in build-roots/RELEASE/base and keeps it;
# each run works in a copy, build-roots/RELEASE/MODE, with the tree copied to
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
root=$folder/$mode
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
# The root's network is its loopback alone. Its name server is a relay
# there to the machine's, and the mirror's addresses are the loopback's own,
# each with a relay to the mirror: apt in the root, and in the roots that
# mmdebstrap makes in it, finds and reaches the mirror as it would outside.
echo "nameserver 127.0.0.1" >"$root/etc/resolv.conf"
nameserver=$(awk '$1 == "nameserver" { print $2; exit }' /etc/resolv.conf)
addresses=$(getent ahostsv4 "$mirror_host" | awk '{ print $1 }' | sort -u)
[ -n "$addresses" ] || { echo "$0: $mirror_host does not resolve" >&2; exit 1; }
relays=()
stop_relays() {
    for pid in "${relays[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${relays[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -f "$folder"/*.socket
}
trap stop_relays EXIT
relay() {  # MODE SOCKET ARGS...: an outer relay, once its socket is there
    python3 "$top/scripts/mirror-relay.py" "$@" &
    relays+=($!)
    for _ in $(seq 50); do [ -S "$2" ] && return 0; sleep 0.1; done
    echo "$0: no relay at $2" >&2
    exit 1
}
relay unix-dns "$folder/dns.socket" "$nameserver"
for address in $addresses; do
    relay unix "$folder/mirror-$address.socket" "$address" 80
done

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
        tests/packaging/check-mmdebstrap.sh build-deb &&
        tests/packaging/check-build-depends.sh build-deb'
    ;;
esac

echo "== $release: $mode in $root"
started=$(date +%s)
status=0
namespaced=$(cat <<'EOF'
set -e
root=$1 folder=$2 addresses=$3 inside=$4
relay="python3 $root/srv/vergas/scripts/mirror-relay.py"
ip link set lo up
$relay dns 127.0.0.1 "$folder/dns.socket" &
for address in $addresses; do
    ip address add "$address/32" dev lo
    $relay tcp "$address" 80 "$folder/mirror-$address.socket" &
done
# The root a mount of its own, as / is on a machine: bwrap makes / a slave
# mount first, which fails on a folder that is no mount point.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
# A bind of /dev hides the machine's /dev/shm; the root gets its own.
mount -t tmpfs -o mode=1777 vergas-shm "$root/dev/shm"
for address in $addresses; do
    for _ in $(seq 50); do
        python3 -c 'import socket, sys; socket.create_connection((sys.argv[1], 80)).close()' \
            "$address" 2>/dev/null && break
        sleep 0.1
    done
done
exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive bash -c "cd /srv/vergas && $inside"
EOF
)
unshare --pid --fork --mount --propagation private --net bash -c "$namespaced" namespaced \
    "$root" "$folder" "$addresses" "$inside" </dev/null || status=$?
echo "== $release: $mode $([ "$status" -eq 0 ] && echo passed || echo "FAILED ($status)")" \
    "in $(($(date +%s) - started)) s"
exit "$status"
