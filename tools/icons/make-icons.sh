#!/bin/sh
# Draws the program's icon (a blue rounded square with a white "T") and writes
# every file made from it:
#   icons/32x32.png, icons/128x128.png, icons/128x128@2x.png (256 x 256)
#   icons/icon.ico: six PNG-compressed 32-bit images, 16, 24, 32, 48, 64, 256
#   src/main/resources/icon/<size>.png: the same six images, which the
#     executable's icon resource and the Linux build's embedded icon carry
# The build does not run this: the files it writes are committed. Needs
# ImageMagick and python3.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if command -v magick >/dev/null 2>&1; then im=magick; else im=convert; fi

# The artwork at 1024 x 1024; every size is scaled down from it.
master=$work/master.png
"$im" -size 1024x1024 xc:none \
  -fill '#1257B0' -draw 'roundrectangle 24,24 999,999 210,210' \
  -fill white -draw 'rectangle 232,240 792,384' -draw 'rectangle 440,240 584,808' \
  "PNG32:$master"

# One RGBA PNG of SIZE x SIZE pixels, without dates or other text chunks, so
# that the same artwork gives the same bytes.
png() {
  "$im" "$master" -filter Lanczos -resize "$1x$1" -strip \
    -define png:exclude-chunks=date,time "PNG32:$2"
}

resources=$root/src/main/resources/icon
mkdir -p "$resources" "$root/icons"
for size in 16 24 32 48 64 256; do
  png "$size" "$resources/$size.png"
done
png 32 "$root/icons/32x32.png"
png 128 "$root/icons/128x128.png"
png 256 "$root/icons/128x128@2x.png"

# The .ico: a directory of six entries (width and height 0 meaning 256, one
# plane, 32 bits per pixel) followed by the PNG files as they are.
python3 - "$root/icons/icon.ico" "$resources" <<'PY'
import struct
import sys
from pathlib import Path

out, folder = Path(sys.argv[1]), Path(sys.argv[2])
sizes = [16, 24, 32, 48, 64, 256]
images = [(folder / f"{size}.png").read_bytes() for size in sizes]
data = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, image in zip(sizes, images):
    side = size % 256
    data += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
    offset += len(image)
out.write_bytes(data + b"".join(images))
PY
