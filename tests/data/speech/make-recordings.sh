#!/usr/bin/env bash
# Makes the spoken-word recordings that the speech tests and bench/speech_eval listen to: every picture
# word of the sample media ("known/") and a few words that are not among them ("unknown/"), each spoken
# by two synthetic voices. Each file is 16 kHz mono 16-bit PCM: the word with the synthesiser's own
# lead-in and tail cut, and 0.5 s of digital silence before and after (silence packs to almost nothing
# in git, so the set stays near 2 MB in the repository). sox runs with -R, so the files come out the
# same on every run.
#
# voices/ is not made here: it holds a few recordings of other voices and conditions (noise, telephone
# band, reverberation) copied from the evaluation set that bench/make-speech-eval.sh makes.
#
# Needs flite and sox (not needed to run the tests: the files are checked in).
# Run from anywhere: tests/data/speech/make-recordings.sh
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
media="$here/../../../media/KsMedia"
voices=(rms slt)

known=$(find "$media" -type f -name '*.png' -printf '%f\n' | sed 's/_[0-9]*\.png$//' | sort -u)
unknown="window table computer yellow seven purple garden pencil blanket button kitchen ladder
 mirror paper pocket spoon basket shoe hammer violin"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

make_one() { # word voice out
    flite -voice "$2" -t "$1" -o "$tmp/raw.wav"
    sox -R "$tmp/raw.wav" -r 16000 -c 1 -b 16 "$3" \
        silence 1 0.01 0.3% reverse silence 1 0.01 0.3% reverse pad 0.5 0.5
}

rm -rf "$here/known" "$here/unknown"
mkdir -p "$here/known" "$here/unknown"
for v in "${voices[@]}"; do
    for w in $known; do make_one "$w" "$v" "$here/known/${w}_$v.wav"; done
    for w in $unknown; do make_one "$w" "$v" "$here/unknown/${w}_$v.wav"; done
done
