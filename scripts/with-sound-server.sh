#!/bin/sh
# with-sound-server.sh CMD [ARG...]
# Runs CMD with a private PulseAudio server whose only sink is a null sink, so
# that ALSA's "default" device (through the pulse plugin) plays at real time
# without sound hardware. Exports VERGAS_TEST_PULSE_PID, the server's PID, for
# tests that stall the server. Everything started here is stopped by PID on the
# way out, whatever CMD returns. Exits with CMD's status, or 77 (a skip, to
# CTest) when the PulseAudio tools are not installed.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 CMD [ARG...]" >&2
    exit 2
fi
for tool in pulseaudio pactl pacat; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: $tool is not installed" >&2
        exit 77
    fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vergas-sound.XXXXXX") || exit 1
server=
keeper=
command=

stop() {
    # Clients before the server, and a server that a test left stopped
    # (SIGSTOP) is woken so that it can end.
    for pid in $command $keeper $server; do
        kill -CONT "$pid" 2>/dev/null
        kill "$pid" 2>/dev/null
    done
    for pid in $command $keeper $server; do
        n=0
        while kill -0 "$pid" 2>/dev/null && [ $n -lt 50 ]; do
            sleep 0.1
            n=$((n + 1))
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -m 700 "$dir/home" "$dir/run"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
unset PULSE_SERVER PULSE_SINK PULSE_COOKIE ALSA_CONFIG_PATH

pulseaudio --daemonize=no --exit-idle-time=-1 -n \
    --load='module-null-sink sink_name=null' \
    --load='module-native-protocol-unix auth-anonymous=1' \
    >"$dir/pulseaudio.log" 2>&1 &
server=$!

waited=0
until pactl info >/dev/null 2>&1; do
    if ! kill -0 "$server" 2>/dev/null || [ $waited -ge 100 ]; then
        echo "$0: the sound server did not start:" >&2
        cat "$dir/pulseaudio.log" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done

# An idle null sink runs at about two seconds of latency, which every sound
# would wait out; a low-latency stream keeps it short.
pacat --latency-msec=20 </dev/zero >/dev/null 2>&1 &
keeper=$!

latency_ok() {
    pactl list sinks | awk '
        /^[[:space:]]*Latency:/ { seen = 1; if ($2 + 0 >= 100000) bad = 1 }
        END { exit !(seen && !bad) }'
}
waited=0
until latency_ok; do
    if [ $waited -ge 100 ]; then
        echo "$0: the null sink's latency stayed high:" >&2
        pactl list sinks | grep -i latency >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done

export VERGAS_TEST_PULSE_PID="$server"
# In the background, so that a signal to this script is acted on at once;
# the command keeps this script's standard input.
exec 3<&0
"$@" <&3 3<&- &
command=$!
exec 3<&-
wait "$command"
status=$?
command=
exit "$status"
