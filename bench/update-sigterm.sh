#!/usr/bin/env bash
# The real `Tindrel /update` against a version server on 127.0.0.1 that accepts the request and never
# answers: how soon SIGTERM and SIGINT end the program once the server holds the request. The program
# file is copied into a folder of its own, beside an empty KsMedia (which makes that folder its media
# root) and a Tindrel.hvupdate whose <VersionFileRemote> names the silent server.
#
#   bench/update-sigterm.sh <build folder> [runs per signal]      (needs Xvfb and python3)
#   DISPLAY: an X server to use instead of an Xvfb of its own on a free display
set -euo pipefail
build=${1:-build}
runs=${2:-5}
program=$(realpath "$build/programs/Tindrel")
here=$(cd "$(dirname "$0")" && pwd)

tmp=$(mktemp -d)
server=
. "$here/xserver.sh"
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  bench_xserver_stop
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/app/KsMedia" "$tmp/home/Documents" "$tmp/runtime"
chmod 700 "$tmp/runtime"
cp "$program" "$tmp/app/Tindrel"

# Accepts every connection, reads the request, notes it, and never says a word.
python3 - "$tmp/requests" "$tmp/port" <<'PY' &
import os, socket, sys
listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(16)
with open(sys.argv[2] + '.tmp', 'w') as f:
    f.write(str(listener.getsockname()[1]))
os.rename(sys.argv[2] + '.tmp', sys.argv[2])
held = []
while True:
    conn, _ = listener.accept()
    held.append(conn)
    conn.recv(65536)
    with open(sys.argv[1], 'a') as f:
        f.write('request\n')
PY
server=$!
until [ -f "$tmp/port" ]; do sleep 0.02; done
port=$(cat "$tmp/port")
printf '<WebPage>https://example.org/tindrel</WebPage>\n<Version>1.0</Version>\n<VersionFileRemote>http://127.0.0.1:%s/v.txt</VersionFileRemote>\n' \
  "$port" > "$tmp/app/Tindrel.hvupdate"

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache"
export XDG_DATA_HOME="$tmp/home/.local/share" XDG_RUNTIME_DIR="$tmp/runtime" SDL_AUDIODRIVER=dummy
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1

bench_xserver 1280x800 "$tmp"
bash -c '
  set -u
  app=$1 requests=$2 runs=$3
  now() { date +%s%N; }
  for signal in TERM INT; do
    for run in $(seq 1 "$runs"); do
      before=$( [ -f "$requests" ] && wc -l < "$requests" || echo 0)
      "$app/Tindrel" /update >/dev/null 2>&1 & pid=$!
      # The signal goes once the server holds the request (the check is then waiting on the network).
      until [ "$( [ -f "$requests" ] && wc -l < "$requests" || echo 0)" -gt "$before" ]; do sleep 0.01; done
      sleep 0.2
      sent=$(now)
      kill -$signal $pid
      # Given up after 45 s (longer than the download time-out, so a dialog shown after it is seen).
      while kill -0 $pid 2>/dev/null && [ $(( ($(now) - sent) / 1000000 )) -lt 45000 ]; do sleep 0.005; done
      if kill -0 $pid 2>/dev/null; then
        echo "SIG$signal run $run: still running after 45 s (killed)"
        kill -KILL $pid
        wait $pid 2>/dev/null || true
      else
        code=0
        wait $pid || code=$?
        echo "SIG$signal run $run: ended after $(( ($(now) - sent) / 1000000 )) ms, exit code $code"
      fi
    done
  done
' update-sigterm "$tmp/app" "$tmp/requests" "$runs"
