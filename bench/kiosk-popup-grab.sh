#!/bin/bash
# The key lock while a drop-down list of the options dialog closes: whether another program gets the
# keyboard, and whether a program stopped or killed at that moment holds up the other programs. Under
# openbox on the X server of bench/xserver.sh (DISPLAY, or an Xvfb of 1280 x 1024 started here), a
# full-screen Tindrel with "Full Screen Locks" and "Block StartMenu+MenuKeys" on; its options dialog
# (Ctrl+Alt+O) on the image folders page, whose first control is a drop-down list.
#
# 1. ROUNDS times the list is opened (Space) and closed by Escape, then ROUNDS times closed by picking an
#    item (Down or Up, then Return); around each close a probe client (bench/probes/grab-probe.c) tries
#    XGrabKeyboard on the root window as fast as it can for 400 ms (from 50 ms before the key). Prints,
#    per way of closing, in how many closes the probe got the keyboard at least once, and its tries and
#    successes in all.
# 2. STOPS times the list is opened and closed by Escape, and the program stopped (SIGSTOP) 0 to 20 ms
#    after the key (spread evenly), for 300 ms, while the probe makes round trips to the X server as any
#    other program does; then KILLS times the same with SIGKILL (the program started again each time).
#    Prints in how many of them every round trip was answered within 100 ms, and the longest wait.
#
# Keys are sent with xdotool (XTest), the closing key of part 2 by the probe itself. Builds Tindrel in
# BUILD first (NO_BUILD=1: a build folder used as it is, such as one of an older commit).
#
# Usage: bench/kiosk-popup-grab.sh BUILD [ROUNDS] [STOPS] [KILLS]   e.g. bench/kiosk-popup-grab.sh build 45 40 15
#   needs openbox, xdotool, xwininfo and cc (and Xvfb without DISPLAY)
set -eu
build=$(cd "${1:?usage: kiosk-popup-grab.sh BUILD [ROUNDS] [STOPS] [KILLS]}" && pwd)
rounds=${2:-30}
stops=${3:-40}
kills=${4:-10}
here=$(cd "$(dirname "$0")" && pwd)
for tool in openbox xdotool xwininfo cc; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
[ "${NO_BUILD:-}" = 1 ] || cmake --build "$build" --target Tindrel >/dev/null
. "$here/xserver.sh"
work=$(mktemp -d /tmp/kiosk-popup-grab.XXXXXX)
wm= program=
trap '[ -n "$program" ] && kill $program 2>/dev/null; [ -n "$wm" ] && kill $wm 2>/dev/null;
      bench_xserver_stop; sleep 0.5; rm -rf "$work"' EXIT
cc -O2 -pthread -o "$work/grab-probe" "$here/probes/grab-probe.c" -lxcb -lxcb-xtest
probe=$work/grab-probe
bench_xserver 1280x1024 "$work"

mkdir -p "$work/home/.config" "$work/home/Documents/Halvarn/Tindrel" "$work/run" && chmod 700 "$work/run"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1
printf '[Options.rsPropSaver]\r\nacCheckGroupBoxKiosLocks.Checked=True\r\nacCheckBoxKioskBlockStartMenuKeys.Checked=True\r\n' \
    >"$work/home/Documents/Halvarn/Tindrel/Tindrel.ini"

# Waits up to 10 s for a command to succeed.
await() { for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done; echo "timed out: $*" >&2; exit 1; }
locked() { "$probe" 20 | grep -q ' taken 0$'; }
shown() { xwininfo -root -tree | grep -q "\"$1\""; }
popups() { "$probe" popups; }
# The list's window, once open: a pop-up that was not there before it (a tool tip may come and go).
list=
opened() { list=$(popups | grep -vxF -e "${none:-none}" | head -1); [ -n "$list" ]; }
closed() { ! popups | grep -qxF "$list"; }

# Tindrel started, its options open on the page, the keyboard on the list.
start() {
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
        "$build/programs/Tindrel" >/dev/null 2>&1 &
    program=$!
    disown # a program killed on purpose is no news
    await shown "Tindrel powered by halvarn.example"
    await locked
    sleep 1
    xdotool key ctrl+alt+o
    await shown "Options and Preferences"
    sleep 1
    xdotool type "image d"
    xdotool key Tab
    sleep 0.5
}
start
none=$(popups)

open_list() {
    xdotool key space
    await opened
    sleep 0.3
}

# One close: opens the list, then closes it with the keys given while the probe runs; prints the
# probe's tries and successes.
close() {
    open_list
    "$probe" 400 >"$work/probe" &
    local p=$!
    sleep 0.05
    xdotool key "$@"
    wait $p
    await closed
    await locked
    awk '{ print $2, $4 }' "$work/probe"
}

report() {
    awk -v how="$1" '{ tries += $1; taken += $2; if ($2 > 0) closes++ }
        END { printf "%-22s keyboard taken in %d of %d closes (%d of %d tries)\n", how, closes, NR, taken, tries }'
}
for _ in $(seq "$rounds"); do close Escape; done | report "closed by Escape:"
for i in $(seq "$rounds"); do
    if [ $((i % 2)) = 1 ]; then close Down Return; else close Up Return; fi
done | report "closed by picking:"

# The list closed by Escape and the program stopped or killed OFFSET ms after the key; prints the
# longest wait of the other program's round trips.
stopped() {
    open_list
    "$probe" stop "$program" "$1" 0xff1b "$2" 300 | awk '{ print $2 }'
    if [ "$1" = KILL ]; then
        await eval '! kill -0 "$program" 2>/dev/null'
        start
        none=$(popups)
    else
        await closed
        await locked
    fi
}
waits() {
    awk -v how="$1" '{ if ($1 <= 100) fine++; if ($1 > worst) worst = $1 }
        END { printf "%-22s other programs answered within 100 ms in %d of %d, longest wait %.1f ms\n", how, fine, NR, worst }'
}
# Not in a pipeline: a program started again must be the one the EXIT trap ends.
offset() { awk -v i="$1" -v n="$2" 'BEGIN { print (n > 1 ? 20 * i / (n - 1) : 0) }'; }
for i in $(seq 0 $((stops - 1))); do stopped STOP "$(offset "$i" "$stops")"; done >"$work/stops"
waits "stopped (SIGSTOP):" <"$work/stops"
for i in $(seq 0 $((kills - 1))); do stopped KILL "$(offset "$i" "$kills")"; done >"$work/kills"
waits "killed (SIGKILL):" <"$work/kills"
