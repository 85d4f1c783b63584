#!/bin/sh
# Photos for the picture benchmarks: ImageMagick plasma fractals with Gaussian noise, which compress
# like detailed camera pictures (12 MP: about 4.5 MB, 24 MP: about 9 MB at quality 92, 4:2:0), each with
# an EXIF orientation block as cameras write them (1, 6, 1, 3, 8, 1 ...: 6 and 8 are stored
# landscape and shown portrait).
#
# Usage: bench/make-photos.sh OUT [COUNT] [SETS]
#   SETS (default "12mp 24mp"): 12mp writes OUT/12mp/cat_1.jpg .. cat_COUNT.jpg (4000 x 3000), 24mp
#   OUT/24mp/... (6000 x 4000); COUNT 6. mixed writes OUT/mixed/photo_1 .. photo_COUNT, 8 bits a
#   channel: formats in turn (a baseline JPEG, a PNG, a progressive JPEG), each at the sizes in turn
#   (4096 x 4096, 4096 x 3072, 3072 x 4096, 4096 x 2304, 2048 x 2048, 3000 x 2000). A 4096 x 4096 PNG
#   is about 37 MB, a JPEG 6 MB.
# Needs ImageMagick (convert) and python3. Existing photos are kept.
set -eu
out=${1:?usage: make-photos.sh OUT [COUNT] [SETS]}
count=${2:-6}
sets=${3:-12mp 24mp}
command -v convert >/dev/null || { echo "ImageMagick's convert is missing" >&2; exit 1; }

# Puts an EXIF block with the given orientation right after the JPEG's start marker.
add_orientation() {
    python3 - "$1" "$2" <<'EOF'
import struct, sys
path, orientation = sys.argv[1], int(sys.argv[2])
tiff = b'II*\x00' + struct.pack('<IH', 8, 1) + struct.pack('<HHIHH', 0x0112, 3, 1, orientation, 0) + b'\0\0\0\0'
payload = b'Exif\x00\x00' + tiff
data = open(path, 'rb').read()
assert data[:2] == b'\xff\xd8'
segment = b'\xff\xe1' + struct.pack('>H', len(payload) + 2) + payload
open(path, 'wb').write(data[:2] + segment + data[2:])
EOF
}

make_one() { # size dir index
    file="$2/cat_$3.jpg"
    [ -s "$file" ] && return 0
    case $(( ($3 - 1) % 6 )) in 1) o=6 ;; 3) o=3 ;; 4) o=8 ;; *) o=1 ;; esac
    convert -size "$1" -seed "$3$(echo "$1" | tr -dc 0-9 | cut -c1-3)" plasma:fractal \
        -attenuate 0.5 +noise Gaussian -quality 92 -sampling-factor 2x2 "$file.part.jpg"
    add_orientation "$file.part.jpg" "$o"
    mv "$file.part.jpg" "$file"
}

# A photo of the mixed set: size and format by its index.
make_mixed() { # dir index
    sizes="4096x4096 4096x3072 3072x4096 4096x2304 2048x2048 3000x2000"
    size=$(echo $sizes | cut -d' ' -f$(( ($2 - 1) / 3 % 6 + 1 )))
    case $(( ($2 - 1) % 3 )) in 0) ext=jpg; opts="" ;; 1) ext=png; opts="" ;; 2) ext=jpg; opts="-interlace Plane" ;; esac
    file="$1/photo_$2.$ext"
    [ -s "$file" ] && return 0
    # shellcheck disable=SC2086
    convert -size "$size" -seed "$2" plasma:fractal -attenuate 0.5 +noise Gaussian -depth 8 -quality 92 \
        -sampling-factor 2x2 $opts "$file.part.$ext"
    mv "$file.part.$ext" "$file"
}

for set in $sets; do
    [ "$set" = mixed ] || continue
    mkdir -p "$out/mixed"
    i=1
    while [ "$i" -le "$count" ]; do
        make_mixed "$out/mixed" "$i" &
        [ $((i % 4)) = 0 ] && wait
        i=$((i + 1))
    done
    wait
    ls -l "$out/mixed" | tail -3
done

for spec in 12mp:4000x3000 24mp:6000x4000; do
    case " $sets " in *" ${spec%%:*} "*) ;; *) continue ;; esac
    dir="$out/${spec%%:*}"
    mkdir -p "$dir"
    i=1
    while [ "$i" -le "$count" ]; do
        make_one "${spec#*:}" "$dir" "$i" &
        i=$((i + 1))
    done
    wait
    ls -l "$dir"
done
