#!/bin/sh
# e2e.sh BUILD_DIR [--flow NAME]... [--keep DIR]
# Runs the end-to-end flows against BUILD_DIR/vergas on a private X server,
# with a private sound server for the cues.
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [--flow NAME]... [--keep DIR]" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
exec "$root/scripts/with-sound-server.sh" /usr/bin/python3 "$root/tests/e2e/test_flows.py" \
    "$build/vergas" "$root/sounds/fl.wav" "$root/sounds/fs.wav" "$@"
