#!/usr/bin/env bash
# Checks the bundled sample media the way the word index reads it: the word of a
# file is its name up to the first '_', lower-cased. Every word must have at least
# one picture and its spoken sound, every directive line must relate words that
# have pictures, the default pictures must be there, and the tree must stay small.
# With --table it prints the word table of media/README.md instead of checking.
#
# Usage: tools/check-sample-media.sh [--table] [MEDIA]   (MEDIA defaults to media/)
# Needs only bash, coreutils and od; no font and no speech synthesiser.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
want_table=0
if [ "${1:-}" = "--table" ]; then
    want_table=1
    shift
fi
media=${1:-$root/media}
words_dir=$media/KsMedia
default_dir=$media/SolMedia/DefaultImages
max_kib=$((8 * 1024))

problems=0
trim() {
    local text=$1
    text=${text#"${text%%[![:space:]]*}"}
    printf '%s' "${text%"${text##*[![:space:]]}"}"
}

problem() {
    echo "check-sample-media: $*" >&2
    problems=$((problems + 1))
}

# Little-endian and big-endian unsigned integers at a byte offset of a file.
le() { od -An -t u"$3" -j "$2" -N "$3" --endian=little "$1" | tr -d ' '; }
be() { od -An -t u"$3" -j "$2" -N "$3" --endian=big "$1" | tr -d ' '; }

check_png() {
    local file=$1
    if [ "$(od -An -t x1 -N 8 "$file" | tr -d ' ')" != "89504e470d0a1a0a" ]; then
        problem "$file: not a PNG file"
        return
    fi
    local width height
    width=$(be "$file" 16 4)
    height=$(be "$file" 20 4)
    if [ "$width" != "$height" ] || [ "$width" -lt 256 ] || [ "$width" -gt 1024 ]; then
        problem "$file: ${width}x${height}, expected a square of 256 to 1024 pixels"
    fi
}

check_wav() {
    local file=$1
    if [ "$(head -c 4 "$file")" != "RIFF" ] || [ "$(tail -c +9 "$file" | head -c 8)" != "WAVEfmt " ]; then
        problem "$file: not a WAV file"
        return
    fi
    local format channels rate bits
    format=$(le "$file" 20 2)
    channels=$(le "$file" 22 2)
    rate=$(le "$file" 24 4)
    bits=$(le "$file" 34 2)
    if [ "$format/$channels/$rate/$bits" != "1/1/22050/16" ]; then
        problem "$file: PCM format/channels/rate/bits $format/$channels/$rate/$bits, expected 1/1/22050/16"
    fi
    # A header alone, or a fraction of a second, is not a spoken word.
    if [ "$(stat -c %s "$file")" -lt 8000 ]; then
        problem "$file: too short to hold a spoken word"
    fi
}

declare -A pictures=() sounds=() topic_of=()
directives=()

if [ ! -d "$words_dir" ]; then
    problem "$words_dir: missing"
else
    while IFS= read -r -d '' file; do
        relative=${file#"$words_dir"/}
        topic=-
        [[ $relative == */* ]] && topic=${relative%%/*}
        name=${file##*/}
        lower=${name,,}
        if [[ $lower == *.ksdirective* ]]; then
            directives+=("$file")
            continue
        fi
        stem=${name%.*}
        extension=${lower##*.}
        word=${stem%%_*}
        word=${word,,}
        case $extension in
        png | jpg | jpeg | gif)
            [[ $stem =~ ^[a-z][a-z\ ]*_[0-9]+$ ]] || problem "$file: expected <word>_<n>.$extension"
            [ "$extension" = png ] && check_png "$file"
            pictures[$word]=$((${pictures[$word]:-0} + 1))
            if [ -n "${topic_of[$word]:-}" ] && [ "${topic_of[$word]}" != "$topic" ]; then
                problem "$word: pictures in both ${topic_of[$word]} and $topic"
            fi
            topic_of[$word]=$topic
            ;;
        wav)
            [[ $stem =~ ^[a-z][a-z\ ]*_1$ ]] || problem "$file: expected <word>_1.wav"
            check_wav "$file"
            sounds[$word]=$((${sounds[$word]:-0} + 1))
            ;;
        *) problem "$file: not a picture, sound or directive file" ;;
        esac
    done < <(find "$words_dir" -type f -print0 | sort -z)
fi

for word in "${!pictures[@]}"; do
    [ "${sounds[$word]:-0}" -ge 1 ] || problem "$word: no sound"
done
for word in "${!sounds[@]}"; do
    [ "${pictures[$word]:-0}" -ge 1 ] || problem "$word: a sound without pictures"
done

# Directive lines: SYNONYMS 'headword|synonym, ...' and ISAS 'parent|child, ...'.
declare -A headword_of=()
check_relation() {
    local file=$1 field=$2 line=$3 key item items
    [[ $line == *\"* ]] && problem "$file: quotes in '$line'"
    if [[ $line != *"|"* ]]; then
        problem "$file: '$line' has no '|'"
        return 0
    fi
    key=$(trim "${line%%|*}")
    key=${key,,}
    IFS=',' read -r -a items <<<"${line#*|}"
    for item in "${items[@]}"; do
        item=$(trim "${item,,}")
        if [ -z "$item" ]; then
            problem "$file: empty item in '$line'"
            continue
        fi
        case $field in
        SYNONYMS)
            [ -n "${pictures[$key]:-}" ] || problem "$file: headword '$key' has no pictures"
            [ -z "${pictures[$item]:-}" ] || problem "$file: synonym '$item' is a word of its own"
            if [ -n "${headword_of[$item]:-}" ] && [ "${headword_of[$item]}" != "$key" ]; then
                problem "$file: '$item' is a synonym of both ${headword_of[$item]} and $key"
            fi
            headword_of[$item]=$key
            ;;
        ISAS)
            [ -n "${pictures[$item]:-}" ] || problem "$file: child '$item' of '$key' has no pictures"
            ;;
        *) problem "$file: relation '$line' outside SYNONYMS and ISAS" ;;
        esac
    done
    return 0
}

for file in "${directives[@]}"; do
    field=
    mapfile -t lines <"$file"
    for line in "${lines[@]}"; do
        line=$(trim "$line")
        [ -z "$line" ] && continue
        [[ $line == //?* ]] && continue
        if [[ $line == @* ]]; then
            # '@NAME=text' and '@NAME:text' open a field; text on that line is its first line.
            rest=${line#@}
            field=$(trim "${rest%%[=:]*}")
            rest=${rest#"${rest%%[=:]*}"}
            rest=$(trim "${rest#[=:]}")
            [ -n "$rest" ] && check_relation "$file" "$field" "$rest"
            continue
        fi
        check_relation "$file" "$field" "$line"
    done
done

default_count=0
if [ ! -d "$default_dir" ]; then
    problem "$default_dir: missing"
else
    while IFS= read -r -d '' file; do
        if [[ ${file,,} == *.png ]]; then
            check_png "$file"
            default_count=$((default_count + 1))
        else
            problem "$file: not a PNG picture"
        fi
    done < <(find "$default_dir" -type f -print0 | sort -z)
    [ "$default_count" -ge 1 ] || problem "$default_dir: no pictures"
fi

if [ "$want_table" -eq 1 ]; then
    echo "| word | topic | pictures |"
    echo "| --- | --- | ---: |"
    for word in "${!pictures[@]}"; do
        printf '%s\t%s\t%s\n' "${topic_of[$word]}" "$word" "${pictures[$word]}"
    done | sort | while IFS=$'\t' read -r topic word count; do
        echo "| $word | $topic | $count |"
    done
    exit $((problems > 0))
fi

size_kib=$(du -sk "$media" | cut -f1)
[ "$size_kib" -le "$max_kib" ] || problem "$media: ${size_kib} KiB, more than ${max_kib} KiB"

if [ "$problems" -gt 0 ]; then
    echo "check-sample-media: $problems problem(s)" >&2
    exit 1
fi
picture_total=0
for word in "${!pictures[@]}"; do picture_total=$((picture_total + pictures[$word])); done
echo "check-sample-media: OK: ${#pictures[@]} words, $picture_total pictures, ${#sounds[@]} sounds," \
    "${#directives[@]} directive files, $default_count default pictures, ${size_kib} KiB"
