#!/bin/sh
# e2e.sh BUILD_DIR [--platform x11|wayland] [--keep DIR] [FLOW...]
# Runs end-to-end flows against BUILD_DIR/vergas one after another, each in a
# private session of its own (display, buses, sound server); all flows of the
# platform when none is named. `ctest -L e2e -j N` runs them side by side.
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [--platform x11|wayland] [--keep DIR] [FLOW...]" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
options=""
platform=x11
while [ $# -gt 0 ]; do
    case $1 in
    --platform) platform=$2; shift 2 ;;
    --keep) options="$options --keep $2"; shift 2 ;;
    *) break ;;
    esac
done
runner=$root/tests/e2e/run_flow.py
[ $# -gt 0 ] || set -- $(/usr/bin/python3 "$runner" --list --platform "$platform" | cut -d' ' -f1)
failed=""
for flow in "$@"; do
    # shellcheck disable=SC2086
    /usr/bin/python3 "$runner" --platform "$platform" $options "$build/vergas" "$flow" \
        || failed="$failed $flow"
done
if [ -n "$failed" ]; then
    echo "failed:$failed" >&2
    exit 1
fi
