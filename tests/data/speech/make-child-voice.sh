#!/usr/bin/env bash
# Makes child/talk_rms.child700.wav: eight picture words of the flite voice rms (known/), one after
# another with a second of silence between them, shifted up in pitch by 700 cents as a small child's
# voice is. The speech tests use it to see the frequency warping learned from a voice far from the
# model's adults. sox runs with -R, so the file comes out the same on every run.
#
# Needs sox (not needed to run the tests: the file is checked in).
# Run from anywhere: tests/data/speech/make-child-voice.sh
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
words=(apple banana elephant monkey rabbit flower horse cookie)
mkdir -p "$here/child"
inputs=()
for w in "${words[@]}"; do inputs+=("$here/known/${w}_rms.wav"); done
sox -R "${inputs[@]}" -r 16000 -c 1 -b 16 "$here/child/talk_rms.child700.wav" pitch 700
