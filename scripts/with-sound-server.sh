#!/bin/sh
# with-sound-server.sh [--pipewire] CMD [ARG...]
# Runs CMD with a private sound server whose only sink is a null sink, so that
# ALSA's "default" device (through the pulse plugin) plays at real time
# without sound hardware:
#   by default  PulseAudio;
#   --pipewire  PipeWire with WirePlumber and pipewire-pulse, on a session bus
#               of its own, as a PipeWire desktop has it.
# Exports VERGAS_TEST_SOUND_SERVERS, "NAME:PID" for each server process whose
# stop (SIGSTOP) stalls the sound, for tests that stall it. Everything started
# here is stopped by PID on the way out, whatever CMD returns. Exits with CMD's
# status, or 77 (a skip, to CTest) when the server's tools are not installed.
set -u

server_kind=pulseaudio
if [ "${1:-}" = --pipewire ]; then
    server_kind=pipewire
    shift
fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [--pipewire] CMD [ARG...]" >&2
    exit 2
fi
case $server_kind in
pulseaudio) tools="pulseaudio pactl pacat" ;;
pipewire) tools="pipewire pw-cli wireplumber pipewire-pulse pactl dbus-daemon" ;;
esac
for tool in $tools; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: $tool is not installed" >&2
        exit 77
    fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vergas-sound.XXXXXX") || exit 1
# Stopped in this order: clients before the servers they use.
started=
command=

stop() {
    # A server that a test left stopped (SIGSTOP) is woken so that it can end.
    for pid in $command $started; do
        kill -CONT "$pid" 2>/dev/null
        kill "$pid" 2>/dev/null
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

# remember PID: to be stopped before those started earlier.
remember() {
    started="$1 $started"
}

# forget PID: ended and reaped, so that its number may be another's now.
forget() {
    started=$(echo " $started " | sed "s/ $1 / /")
}

# wait_for WHAT LOG TEST...: polls TEST for up to ten seconds.
wait_for() {
    what=$1
    log=$2
    shift 2
    waited=0
    until "$@" >/dev/null 2>&1; do
        if [ $waited -ge 100 ]; then
            echo "$0: $what:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

mkdir -m 700 "$dir/home" "$dir/run"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
unset PULSE_SERVER PULSE_SINK PULSE_COOKIE ALSA_CONFIG_PATH \
    PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PIPEWIRE_CONFIG_DIR

start_pulseaudio() {
    pulseaudio --daemonize=no --exit-idle-time=-1 -n \
        --load='module-null-sink sink_name=null' \
        --load='module-native-protocol-unix auth-anonymous=1' \
        >"$dir/pulseaudio.log" 2>&1 &
    server=$!
    remember $server
    wait_for "the sound server did not start" "$dir/pulseaudio.log" pactl info

    # An idle null sink runs at about two seconds of latency, which every
    # sound would wait out; a low-latency stream keeps it short.
    pacat --latency-msec=20 </dev/zero >/dev/null 2>&1 &
    remember $!
    wait_for "the null sink's latency stayed high" "$dir/pulseaudio.log" latency_ok
    export VERGAS_TEST_SOUND_SERVERS="pulseaudio:$server"
}

latency_ok() {
    pactl list sinks | awk '
        /^[[:space:]]*Latency:/ { seen = 1; if ($2 + 0 >= 100000) bad = 1 }
        END { exit !(seen && !bad) }'
}

start_pipewire() {
    # WirePlumber ends at once without a session bus; this one is the
    # servers' own, not handed to CMD.
    dbus-daemon --session --nofork --print-address=1 >"$dir/bus" 2>"$dir/dbus.log" &
    remember $!
    wait_for "the session bus did not start" "$dir/dbus.log" test -s "$dir/bus"
    bus=$(head -n 1 "$dir/bus")

    mkdir -p "$dir/config/pipewire/pipewire.conf.d"
    cp "$(dirname "$(readlink -f "$0")")/../tests/pipewire-null-sink.conf" "$dir/config/pipewire/pipewire.conf.d/10-null-sink.conf"
    env DBUS_SESSION_BUS_ADDRESS="$bus" XDG_CONFIG_HOME="$dir/config" \
        pipewire >"$dir/pipewire.log" 2>&1 &
    graph=$!
    remember $graph
    # Its clients leave at once if it does not answer yet.
    wait_for "PipeWire did not start" "$dir/pipewire.log" pw-cli info 0
    env DBUS_SESSION_BUS_ADDRESS="$bus" XDG_CONFIG_HOME="$dir/config" \
        wireplumber >"$dir/wireplumber.log" 2>&1 &
    remember $!
    start_pipewire_pulse
    # The session manager makes the null sink the default once it has linked
    # the graph; before that a stream has nowhere to go. pipewire-pulse was
    # seen to end during start-up on a busy machine (twice in about a hundred
    # starts): it is started again, and what it said is shown.
    restarts=0
    waited=0
    until default_sink_is_null; do
        if ! kill -0 "$pulse" 2>/dev/null && [ $restarts -lt 2 ]; then
            wait "$pulse"
            echo "$0: pipewire-pulse ended (status $?) during start-up; starting it again." \
                "It said:" >&2
            cat "$dir/pipewire-pulse.log" >&2
            forget "$pulse"
            start_pipewire_pulse
            restarts=$((restarts + 1))
        fi
        if [ $waited -ge 150 ]; then
            echo "$0: PipeWire gave no default sink:" >&2
            cat "$dir/wireplumber.log" "$dir/pipewire-pulse.log" >&2
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    export VERGAS_TEST_SOUND_SERVERS="pipewire:$graph pipewire-pulse:$pulse"
}

start_pipewire_pulse() {
    env DBUS_SESSION_BUS_ADDRESS="$bus" XDG_CONFIG_HOME="$dir/config" \
        pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
    pulse=$!
    remember $pulse
}

default_sink_is_null() {
    [ "$(pactl get-default-sink 2>/dev/null)" = null ]
}

start_$server_kind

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
