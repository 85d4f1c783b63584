#!/bin/bash
# How soon a full-screen Solvane follows a change of the monitors: under Xvfb (-noreset, one 1280 x 1024
# screen) split into two RandR monitors, the right one is taken away (`xrandr --delmonitor`) and put
# back (`xrandr --setmonitor`), ROUNDS times; each time the time from the xrandr command's return to the
# program's full-screen window having the new desktop's width (read with xwininfo every 10 ms).
# Medians and the largest, in milliseconds. Builds Solvane in BUILD first; picks a free display.
#
# Usage: bench/kiosk-monitors.sh BUILD [ROUNDS]      e.g. bench/kiosk-monitors.sh build 10
set -eu
build=${1:?usage: kiosk-monitors.sh BUILD [ROUNDS]}
rounds=${2:-10}
cmake --build "$build" --target Solvane >/dev/null
work=$(mktemp -d /tmp/kiosk-monitors.XXXXXX)
xvfb= program=
trap '[ -n "$program" ] && kill $program 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; sleep 0.5; rm -rf "$work"' EXIT

n=100
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

xrandr --setmonitor BenchLeft 640/300x1024/200+0+0 screen >/dev/null
xrandr --setmonitor BenchRight 640/300x1024/200+640+0 none >/dev/null
mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
    "$build/programs/Solvane" /away "Back soon" >/dev/null 2>&1 &
program=$!

# The width of the program's full-screen window (the mapped child of the root titled "Solvane...").
width() { xwininfo -root -children | awk '/"Solvane/ && !/\(\)/ { split($(NF-1), g, "x"); print g[1]; exit }'; }
now() { date +%s%N; }
# Runs the xrandr arguments, then waits for the width; prints the milliseconds.
follow() {
    local want=$1; shift
    xrandr "$@" >/dev/null
    local from; from=$(now)
    while [ "$(width)" != "$want" ]; do
        [ $(( ($(now) - from) / 1000000 )) -gt 10000 ] && { echo 10000; return; }
        sleep 0.01
    done
    echo $(( ($(now) - from) / 1000000 ))
}

for _ in $(seq 100); do [ "$(width)" = 1280 ] && break; sleep 0.1; done
sleep 2
removed=() added=()
for _ in $(seq "$rounds"); do
    removed+=("$(follow 640 --delmonitor BenchRight)")
    sleep 1.5
    added+=("$(follow 1280 --setmonitor BenchRight 640/300x1024/200+640+0 none)")
    sleep 1.5
done
stats() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "median %d ms, largest %d ms (%d rounds)\n", v[int((NR + 1) / 2)], v[NR], NR }'; }
echo "monitor removed: $(stats "${removed[@]}")"
echo "monitor added:   $(stats "${added[@]}")"
