#!/bin/bash
# How a full-screen Solvane follows a change of the monitors under openbox, the key lock on, on the X
# server of bench/xserver.sh (DISPLAY, or an Xvfb of 1920 x 1080 started here; a given one must be at
# least that large). Three layouts, each with openbox started on it (openbox takes the monitors as they
# are when it starts):
#   left:    1280x1080+640+0, then 640x480+0+0 added on its left (xrandr --setmonitor), and taken away
#   right:   1280x1080+0+0, then 640x480+1280+0 added on its right, and taken away
#   removed: 1280x1080+640+0 and 640x480+0+0, the small one taken away, and put back
# ROUNDS times each way. Each time, from the xrandr command's return: how long until the program's
# window is exactly the bounding box of the monitors (its rectangle on the screen, looked at every 2
# ms; bench/probes/cover-probe.c), and then for 500 ms how many looks at the middle and the corners of
# every monitor show the desktop (painted a colour of its own) instead of the window. Prints, per layout
# and way, in how many rounds the window covered the monitors within 1 s, the median and the largest
# time, and the desktop's share of the looks. Builds Solvane in BUILD first (NO_BUILD=1: a build folder
# used as it is, such as one of an older commit).
#
# Usage: bench/kiosk-monitors.sh BUILD [ROUNDS]      e.g. bench/kiosk-monitors.sh build 10
#   needs openbox, xrandr and cc (and Xvfb without DISPLAY)
set -eu
build=$(cd "${1:?usage: kiosk-monitors.sh BUILD [ROUNDS]}" && pwd)
rounds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
for tool in openbox xrandr cc; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
[ "${NO_BUILD:-}" = 1 ] || cmake --build "$build" --target Solvane >/dev/null
. "$here/xserver.sh"
work=$(mktemp -d /tmp/kiosk-monitors.XXXXXX)
wm= program=
# Ends the program and openbox, and takes the monitors set here away.
stop_all() {
    [ -n "$program" ] && kill $program 2>/dev/null
    [ -n "$wm" ] && kill $wm 2>/dev/null
    program= wm=
    sleep 0.5
    xrandr --delmonitor BenchSmall >/dev/null 2>&1 || true
    xrandr --delmonitor BenchLarge >/dev/null 2>&1 || true
}
trap 'stop_all; bench_xserver_stop; rm -rf "$work"' EXIT
cc -O2 -o "$work/cover-probe" "$here/probes/cover-probe.c" -lxcb
probe=$work/cover-probe
bench_xserver 1920x1080 "$work"
desktop=0x3c9a5f
"$probe" paint $desktop

mkdir -p "$work/home/.config" "$work/home/Documents/Halvarn/Kestrum" "$work/run" && chmod 700 "$work/run"
printf '[Options.rsPropSaver]\r\nacCheckGroupBoxKiosLocks.Checked=True\r\nacCheckBoxKioskBlockStartMenuKeys.Checked=True\r\n' \
    >"$work/home/Documents/Halvarn/Kestrum/Solvane.ini"

# Monitors as xrandr takes them (W/mmxH/mm+X+Y), from X,Y,W,H.
geometry() { echo "$1" | awk -F, '{ printf "%d/300x%d/200+%d+%d", $3, $4, $1, $2 }'; }
# The bounding box of the monitors given as X,Y,W,H.
box() {
    printf '%s\n' "$@" | awk -F, 'NR == 1 || $1 < l { l = $1 } NR == 1 || $2 < t { t = $2 }
        NR == 1 || $1 + $3 > r { r = $1 + $3 } NR == 1 || $2 + $4 > b { b = $2 + $4 }
        END { printf "%d,%d,%d,%d\n", l, t, r - l, b - t }'
}

# Starts openbox and Solvane on the monitors as they are; sets `window`.
start() {
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    sleep 1
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
        "$build/programs/Solvane" /away "Back soon" >/dev/null 2>&1 &
    program=$!
    window=0x0
    for _ in $(seq 100); do
        window=$("$probe" window "Solvane powered by halvarn.example")
        [ "$window" != 0x0 ] && break
        sleep 0.1
    done
    sleep 2
}

# Runs the xrandr arguments, then watches the window cover the monitors given; prints the probe's line.
follow() {
    local args=$1; shift
    xrandr $args >/dev/null
    "$probe" watch "$window" "$(box "$@")" $desktop 500 "$@"
    sleep 1
}

report() {
    sort -n -k2 | awk -v how="$1" '{ v[NR] = $2; if ($2 >= 0 && $2 <= 1000) fine++; looks += $4; shown += $6 }
        END { printf "%-18s covered within 1 s in %d of %d rounds (median %d ms, largest %d ms); desktop in %d of %d looks\n",
                      how, fine, NR, v[int((NR + 1) / 2)], v[NR], shown, looks }'
}

# left
xrandr --setmonitor BenchLarge "$(geometry 640,0,1280,1080)" screen >/dev/null
start
for _ in $(seq "$rounds"); do
    follow "--setmonitor BenchSmall $(geometry 0,0,640,480) none" 0,0,640,480 640,0,1280,1080 >>"$work/left-added"
    follow "--delmonitor BenchSmall" 640,0,1280,1080 >>"$work/left-removed"
done
stop_all
report "left, added:" <"$work/left-added"
report "left, taken away:" <"$work/left-removed"
# right
xrandr --setmonitor BenchLarge "$(geometry 0,0,1280,1080)" screen >/dev/null
start
for _ in $(seq "$rounds"); do
    follow "--setmonitor BenchSmall $(geometry 1280,0,640,480) none" 0,0,1280,1080 1280,0,640,480 >>"$work/right-added"
    follow "--delmonitor BenchSmall" 0,0,1280,1080 >>"$work/right-removed"
done
stop_all
report "right, added:" <"$work/right-added"
report "right, taken away:" <"$work/right-removed"
# removed
xrandr --setmonitor BenchLarge "$(geometry 640,0,1280,1080)" screen >/dev/null
xrandr --setmonitor BenchSmall "$(geometry 0,0,640,480)" none >/dev/null
start
for _ in $(seq "$rounds"); do
    follow "--delmonitor BenchSmall" 640,0,1280,1080 >>"$work/removed"
    follow "--setmonitor BenchSmall $(geometry 0,0,640,480) none" 0,0,640,480 640,0,1280,1080 >>"$work/restored"
done
stop_all
report "small taken away:" <"$work/removed"
report "and put back:" <"$work/restored"
