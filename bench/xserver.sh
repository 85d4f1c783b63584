# Sourced by the benchmark scripts that need an X server (sh):
#   bench_xserver WIDTHxHEIGHT WORKDIR
# takes the X server named in DISPLAY when one is given, else starts Xvfb with one screen of that size
# on a display it picks itself among the free ones (-displayfd), and exports DISPLAY. bench_xserver_stop
# ends an Xvfb started here; call it from the script's EXIT trap.
bench_xvfb_pid=

bench_xserver() {
    if [ -n "${DISPLAY:-}" ]; then
        return 0
    fi
    command -v Xvfb >/dev/null || { echo "Xvfb is missing" >&2; exit 1; }
    rm -f "$2/xvfb-display"
    # -noreset: the server keeps what a script set on it (RandR monitors, the root's colour) when its
    # last client leaves between two steps.
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$2/xvfb-display" >/dev/null 2>&1 &
    bench_xvfb_pid=$!
    tries=0
    while ! grep -q '[0-9]' "$2/xvfb-display" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ] || ! kill -0 "$bench_xvfb_pid" 2>/dev/null; then
            echo "Xvfb did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
    DISPLAY=:$(tr -dc '0-9' <"$2/xvfb-display")
    export DISPLAY
}

bench_xserver_stop() {
    if [ -n "$bench_xvfb_pid" ]; then
        kill "$bench_xvfb_pid" 2>/dev/null || true
        bench_xvfb_pid=
    fi
}
