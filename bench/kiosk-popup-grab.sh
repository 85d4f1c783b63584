#!/bin/bash
# Whether another program gets the keyboard while a drop-down list of the options dialog closes under
# the key lock: under Xvfb with openbox, a full-screen Tindrel with "Full Screen Locks" and "Block
# StartMenu+MenuKeys" on; its options dialog (Ctrl+Alt+O) on the image folders page, whose first control
# is a drop-down list. ROUNDS times the list is opened (Space), and closed by Escape, then ROUNDS times
# closed by picking an item (Down or Up, then Return); around each close a probe client
# (bench/probes/grab-probe.c) tries XGrabKeyboard on the root window as fast as it can for 400 ms (from
# 50 ms before the key). Prints, per way of closing, in how many closes the probe got the keyboard at
# least once, and its tries and successes in all. Keys are sent with xdotool (XTest). Builds Tindrel in
# BUILD first; picks a free display.
#
# Usage: bench/kiosk-popup-grab.sh BUILD [ROUNDS]      e.g. bench/kiosk-popup-grab.sh build 30
#   needs Xvfb, openbox, xdotool, xwininfo and cc
set -eu
build=${1:?usage: kiosk-popup-grab.sh BUILD [ROUNDS]}
rounds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb openbox xdotool xwininfo cc; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
cmake --build "$build" --target Tindrel >/dev/null
work=$(mktemp -d /tmp/kiosk-popup-grab.XXXXXX)
xvfb= wm= program=
trap '[ -n "$program" ] && kill $program 2>/dev/null; [ -n "$wm" ] && kill $wm 2>/dev/null;
      [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; sleep 0.5; rm -rf "$work"' EXIT
cc -O2 -o "$work/grab-probe" "$here/probes/grab-probe.c" -lxcb
probe=$work/grab-probe

n=100
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
mkdir -p "$work/home/.config" "$work/home/Documents/Halvarn/Tindrel" "$work/run" && chmod 700 "$work/run"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1
printf '[Options.rsPropSaver]\r\nacCheckGroupBoxKiosLocks.Checked=True\r\nacCheckBoxKioskBlockStartMenuKeys.Checked=True\r\n' \
    >"$work/home/Documents/Halvarn/Tindrel/Tindrel.ini"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
    "$build/programs/Tindrel" >/dev/null 2>&1 &
program=$!

# Waits up to 10 s for a command to succeed.
await() { for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done; echo "timed out: $*" >&2; exit 1; }
locked() { "$probe" 20 | grep -q ' taken 0$'; }
shown() { xwininfo -root -tree | grep -q "\"$1\""; }
popups() { "$probe" popups; }

await shown "Tindrel powered by halvarn.example"
await locked
sleep 1
xdotool key ctrl+alt+o
await shown "Options and Preferences"
sleep 1
xdotool type "image d"
xdotool key Tab
sleep 0.5
none=$(popups)

# One close: opens the list, then closes it with the keys given while the probe runs; prints the
# probe's tries and successes.
close() {
    xdotool key space
    await test "$(popups)" -gt "$none"
    sleep 0.3
    "$probe" 400 >"$work/probe" &
    local p=$!
    sleep 0.05
    xdotool key "$@"
    wait $p
    await test "$(popups)" -eq "$none"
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
