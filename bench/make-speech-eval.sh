#!/usr/bin/env bash
# Makes the speech evaluation set that bench/speech_eval listens to: the 62 picture words of the sample
# media and words outside them, spoken by every usable English voice of flite and espeak-ng (several
# espeak variants and speeds), each also shifted up in pitch as a child's voice is, with room or fan
# noise at 10 to 20 dB SNR, with reverberation, and band-limited to a telephone band.
#
# Two parts, never mixed: "tune" (the voices and conditions every threshold and setting was chosen on)
# and "heldout" (other voices, other outside words and other amounts of every condition, reported on).
# Each part is a folder with known/ and unknown/ of <word>_<voice>.<condition>.wav, 16 kHz mono 16-bit,
# 0.5 s of quiet (or noise) before and after the word. The lists below are the split; bench/README.md
# names it too.
#
# About 9,800 files, 450 MB, a minute on 8 cores. Made at benchmark time into a build folder, never
# committed (tests/data/speech/voices holds the few recordings tests need). sox runs with -R, so the
# files are the same on every run.
#
# Needs flite, espeak-ng and sox (installed here when missing and running as root).
# Usage: bench/make-speech-eval.sh [output folder]     (default: build-speech/speech-eval)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="${here%/bench}"
out="${1:-$root/build-speech/speech-eval}"
media="$root/media/KsMedia"

need=()
for tool in flite espeak-ng sox; do command -v "$tool" >/dev/null || need+=("$tool"); done
if ((${#need[@]})); then
    if [[ $(id -u) == 0 ]]; then
        apt-get install -y "${need[@]}" >/dev/null
    else
        echo "needs: ${need[*]} (sudo apt install ${need[*]})" >&2
        exit 1
    fi
fi

known=$(find "$media" -type f -name '*.png' -printf '%f\n' | sed 's/_[0-9]*\.png$//' | sort -u)
# The tuning part's outside words are those of tests/data/speech; the held-out part has its own, some
# of them close to picture words (hat/cat, tiger, bottle), as a child's other words are.
unknown_tune="window table computer yellow seven purple garden pencil blanket button kitchen ladder
 mirror paper pocket spoon basket shoe hammer violin"
unknown_held="chair water pillow candle jacket doctor money letter bottle hat sock brush cup door bed
 lamp clock tiger spider zebra"

# name=engine:voice[:words per minute]. flite's awb_time speaks only times of day, and espeak's
# mbrola voices need mbrola; every other English voice is here.
voices_tune="fl-rms=flite:rms fl-slt=flite:slt fl-kal=flite:kal
 es-us=espeak:en-us es-gb-f2=espeak:en-gb+f2:150 es-scot-m3=espeak:en-gb-scotland+m3
 es-carib-f4=espeak:en-029+f4:140 es-rp-klatt=espeak:en-gb-x-rp+klatt:190"
voices_held="fl-awb=flite:awb fl-kal16=flite:kal16
 es-us-f3=espeak:en-us+f3:125 es-gb-m7=espeak:en-gb+m7 es-nyc-annie=espeak:en-us-nyc+Annie:160
 es-lanc-f5=espeak:en-gb-x-gbclan+f5 es-wmid-m4=espeak:en-gb-x-gbcwmd+m4:185
 es-scot-klatt4=espeak:en-gb-scotland+klatt4:140 es-carib-andy=espeak:en-029+Andy
 es-rp-linda=espeak:en-gb-x-rp+Linda:170"

# condition=sox effects after the word is cut and padded; "noise:<type>:<dB>" mixes noise in.
conds_tune="clean= child400=pitch:400 noise15=noise:pinknoise:15 reverb=reverb:40:40:10
 phone=phone:300-3400"
conds_held="clean= child300=pitch:300 child600=pitch:600 child800=pitch:800 noise20=noise:brownnoise:20
 noise10=noise:pinknoise:10 reverb=reverb:70:80:20 phone=phone:300-3300"

make_word() { # part kind word voicename voicespec conditions...
    local part=$1 kind=$2 word=$3 name=$4 spec=$5
    shift 5
    local tmp
    tmp=$(mktemp -d)
    IFS=: read -r engine voice speed <<<"$spec"
    if [[ $engine == flite ]]; then
        flite -voice "$voice" -t "$word" -o "$tmp/raw.wav"
    else
        espeak-ng -v "$voice" -s "${speed:-175}" -w "$tmp/raw.wav" "$word"
    fi
    # The synthesiser's own lead-in and tail cut, then 0.5 s around the word.
    sox -R "$tmp/raw.wav" -r 16000 -c 1 -b 16 "$tmp/word.wav" \
        silence 1 0.01 0.3% reverse silence 1 0.01 0.3% reverse norm -3 pad 0.5 0.5
    for c in "$@"; do
        local cname=${c%%=*} effect=${c#*=} dest
        dest="$OUT/$part/$kind/${word}_${name}.${cname}.wav"
        IFS=: read -r what a b cc <<<"$effect"
        case "$what" in
        "") cp "$tmp/word.wav" "$dest" ;;
        pitch) sox -R "$tmp/word.wav" "$dest" pitch "$a" rate 16000 ;;
        reverb) sox -R "$tmp/word.wav" "$dest" gain -4 reverb "$a" 50 "$b" 100 "$cc" norm -3 ;;
        phone)
            # Telephone band: band-pass, 8 kHz with mu-law as a line would, back to 16 kHz.
            sox -R "$tmp/word.wav" -r 8000 -e u-law "$tmp/phone.wav" sinc "$a" gain -1
            sox -R "$tmp/phone.wav" -r 16000 -e signed -b 16 "$dest"
            ;;
        noise)
            # Noise over the whole file, scaled so that the word's RMS is b dB above it.
            local len srms nrms
            len=$(soxi -D "$tmp/word.wav")
            srms=$(sox -R "$tmp/word.wav" -n trim 0.5 -0.5 stat 2>&1 | awk '/RMS +amplitude/{print $3}')
            sox -R -n -r 16000 -c 1 -b 16 "$tmp/noise.wav" synth "$len" "$a" vol 0.5
            nrms=$(sox -R "$tmp/noise.wav" -n stat 2>&1 | awk '/RMS +amplitude/{print $3}')
            local v
            v=$(awk -v s="$srms" -v n="$nrms" -v d="$b" 'BEGIN{printf "%.6f", s / n / exp(d / 20 * log(10))}')
            sox -R -m "$tmp/word.wav" -v "$v" "$tmp/noise.wav" "$dest"
            ;;
        esac
    done
    rm -rf "$tmp"
}
export -f make_word
export OUT="$out"

rm -rf "$out/tune" "$out/heldout"
mkdir -p "$out"/{tune,heldout}/{known,unknown}
jobs() { # part voices conditions unknown-words
    local part=$1 voices=$2 conds=$3 unknown=$4 v w
    for v in $voices; do
        for w in $known; do echo "$part known $w ${v%%=*} ${v#*=} $conds"; done
        for w in $unknown; do echo "$part unknown $w ${v%%=*} ${v#*=} $conds"; done
    done
}
{
    jobs tune "$voices_tune" "$(echo $conds_tune)" "$unknown_tune"
    jobs heldout "$voices_held" "$(echo $conds_held)" "$unknown_held"
} | xargs -P "$(nproc)" -L 1 bash -c 'make_word "$@"' _
for p in tune heldout; do
    echo "$p: $(find "$out/$p/known" -name '*.wav' | wc -l) known, $(find "$out/$p/unknown" -name '*.wav' | wc -l) unknown"
done
