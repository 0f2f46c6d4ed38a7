# Sourced by the package checks: a private X server and the program's window
# on it. Needs $tmp and $top; start_xvfb sets $xvfb (its process) and $display.

start_xvfb() {
    exec 3>"$tmp/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 50); do
        [ -s "$tmp/display" ] && break
        sleep 0.1
    done
    display=:$(cat "$tmp/display")
    [ "$display" != : ] || { cat "$tmp/xvfb.log" >&2; exit 1; }
}

# The window of process $1, or nothing when none shows within 20 seconds.
window_of() {
    DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --pid "$1" 2>/dev/null | head -n 1 || true
}

window_name() {
    DISPLAY=$display xdotool getwindowname "$1"
}

expected_title() {
    /usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["main_window"]["title"])' \
        "$top/tests/expected-texts.json"
}
