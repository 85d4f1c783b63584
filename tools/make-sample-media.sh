#!/usr/bin/env bash
# Regenerates the bundled sample media under media/ from the table
# tools/make_sample_media/sample_media.txt: every picture is a Twemoji graphic,
# drawn from its SVG file by tools/make_sample_media at 1024 pixels a side, every
# word is spoken by espeak-ng. The output is committed, so the build and the tests
# never need the graphics or the speech synthesiser; run this only when the table
# changes.
#
# The .ksdirective files and the notes in media/ are written by hand and left
# alone; every .png and .wav under media/KsMedia and media/SolMedia/DefaultImages
# is replaced. The word table in media/README.md is rewritten between its markers.
#
# Usage: tools/make-sample-media.sh   (SAMPLE_MEDIA_BUILD_DIR sets the build folder)
# Needs (Debian): npm espeak-ng sox pngquant qt6-base-dev qt6-svg-dev cmake g++
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
table=$root/tools/make_sample_media/sample_media.txt
media=$root/media
build=${SAMPLE_MEDIA_BUILD_DIR:-$root/build-media/make_sample_media}

# A clear, slightly raised voice at a slow pace; children hear it better.
voice=(-v en-us -s 130 -p 55)
picture_side=1024
# The SVG files of the Twemoji graphics (CC-BY 4.0), from the npm registry; the
# version is pinned so that the same table gives the same pictures.
emoji_package=@twemoji/svg@15.0.0

missing=()
for cmd in cmake c++ espeak-ng sox pngquant npm tar; do
    command -v "$cmd" >/dev/null || missing+=("$cmd")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "make-sample-media: missing: ${missing[*]}" >&2
    echo "  apt-get install npm espeak-ng sox pngquant qt6-base-dev qt6-svg-dev cmake g++" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root/tools/make_sample_media" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 >/dev/null

(cd "$work" && npm pack --silent "$emoji_package" >/dev/null && tar xzf ./*.tgz)
svgs=$work/package
[ -f "$svgs/1f431.svg" ] || { echo "make-sample-media: no SVG files in $emoji_package" >&2 && exit 1; }

for tree in "$media/KsMedia" "$media/SolMedia/DefaultImages"; do
    [ -d "$tree" ] && find "$tree" -type f \( -name '*.png' -o -name '*.wav' \) -delete
done

# Pictures. The offscreen platform needs no display; its runtime folder is ours.
mkdir -m 700 "$work/runtime"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" \
    "$build/make_sample_media" --size "$picture_side" "$table" "$svgs" "$media" >"$work/pictures"

# A palette of up to 256 colours keeps each picture at about half its size; the
# graphics are flat art, so the difference does not show. pngquant leaves a file as it
# is when it cannot reach the quality (99) or would not make it smaller (98).
while IFS= read -r png; do
    status=0
    pngquant --force --skip-if-larger --strip --speed 1 --quality 85-98 --ext .png -- "$png" || status=$?
    case $status in
    0 | 98 | 99) ;;
    *) echo "make-sample-media: pngquant failed on $png" >&2 && exit 1 ;;
    esac
done <"$work/pictures"

# Sounds: one spoken word per KsMedia word, 16-bit mono 22050 Hz, silence
# trimmed at both ends with a short pad so no player clips the first sound.
# -D and -R keep sox free of dither noise, so the same table gives the same bytes.
sounds=0
while IFS='|' read -r folder word _; do
    folder=${folder//[[:space:]]/}
    [[ $folder == KsMedia/* ]] || continue
    word=${word#"${word%%[![:space:]]*}"}
    word=${word%"${word##*[![:space:]]}"}
    espeak-ng "${voice[@]}" -w "$work/raw.wav" -- "$word"
    sox -D -R "$work/raw.wav" -b 16 -c 1 -r 22050 -e signed-integer "$media/$folder/${word}_1.wav" \
        silence 1 0.02 0.3% reverse silence 1 0.02 0.3% reverse norm -1 pad 0.05 0.15
    sounds=$((sounds + 1))
done < <(grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' -e '^bg|' "$table")

# The word table in media/README.md is generated; the text around it is not.
readme=$media/README.md
if [ -f "$readme" ] && grep -q '^<!-- words:begin -->$' "$readme"; then
    "$root/tools/check-sample-media.sh" --table "$media" >"$work/table"
    awk -v table="$work/table" '
        /^<!-- words:begin -->$/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
        /^<!-- words:end -->$/ { skip = 0 }
        !skip { print }' "$readme" >"$work/readme" && cat "$work/readme" >"$readme"
fi

echo "make-sample-media: $(wc -l <"$work/pictures") pictures, $sounds sounds"
"$root/tools/check-sample-media.sh" "$media"
