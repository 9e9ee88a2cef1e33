#!/usr/bin/env bash
# Draws the program's artwork with ImageMagick: icon 5 (torva.ico: 32x32 and 16x16, each in 16
# and 256 colours) and bitmap 112 (side_picture.bmp: 120x264, 256 colours). Run once; the
# results are committed, so the build needs no ImageMagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The icon: a camera body with a lens, on a rounded blue tile with a network link below. It is
# drawn in a 32-unit space: scaled up for the larger sizes, so that they are drawn, not
# enlarged, and drawn at 32 and reduced for the smaller ones.
draw_icon() {  # size out.png
  local s=$1 k=1 canvas=32
  if [ "$s" -gt 32 ]; then k=$(python3 -c "print($s / 32)"); canvas=$s; fi
  convert -size "${canvas}x${canvas}" xc:none -affine "$k,0,0,$k,0,0" \
    -fill '#1f5fa8' -stroke '#0d2f57' -strokewidth 1 -draw 'roundrectangle 0,0 31,31 6,6' \
    -fill '#e8eef5' -stroke '#0d2f57' -draw 'roundrectangle 4,9 27,24 3,3' \
    -fill '#e8eef5' -draw 'rectangle 8,6 14,9' \
    -fill '#2b2b2b' -stroke '#0d2f57' -draw 'circle 16,16 16,10' \
    -fill '#4fa3ff' -stroke none -draw 'circle 16,16 16,13' \
    -fill '#ffffff' -draw 'circle 14,14 14,13' \
    -fill '#ff5a36' -draw 'rectangle 23,11 25,12' \
    -stroke '#9fd0ff' -strokewidth 2 -draw 'line 5,28 26,28' \
    -fill '#9fd0ff' -stroke none -draw 'circle 5,28 5,26' -draw 'circle 26,28 26,26' \
    -resize "${s}x${s}" "$2"
}
draw_icon 32 "$work/icon32.png"
draw_icon 16 "$work/icon16.png"

# The Linux desktop's icon theme sizes (hicolor), installed by the Linux program.
for s in 16 22 24 32 48 64 128 256; do
  mkdir -p "$here/icons/${s}x${s}"
  draw_icon "$s" "$here/icons/${s}x${s}/torva.png"
done

# Each icon image is a palette bitmap (4 or 8 bits per pixel) plus a 1-bit transparency mask.
# ImageMagick writes only 32-bit icon entries, so the icon file is put together below.
for s in 32 16; do
  convert "$work/icon$s.png" -background '#1f5fa8' -alpha remove -dither None -colors 16 \
    -type Palette -compress None "BMP3:$work/icon${s}_4.bmp"
  convert "$work/icon$s.png" -background '#1f5fa8' -alpha remove -dither None -colors 256 \
    -type Palette -compress None "BMP3:$work/icon${s}_8.bmp"
  # White where the icon is transparent, as the AND mask wants it.
  convert "$work/icon$s.png" -alpha extract -threshold 50% -negate -type Bilevel \
    -compress None "BMP3:$work/mask$s.bmp"
done
python3 - "$work" "$here/torva.ico" <<'PY'
import struct, sys
work, out = sys.argv[1], sys.argv[2]

def read_bmp(path):
    data = open(path, 'rb').read()
    offset = struct.unpack_from('<I', data, 10)[0]
    header_size, width, height, _, bits = struct.unpack_from('<IiiHH', data, 14)
    used = struct.unpack_from('<I', data, 46)[0] or (1 << bits)
    palette = data[14 + header_size:14 + header_size + 4 * used]
    return width, height, bits, palette, data[offset:]

def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4

entries = []
for size, bits in ((32, 4), (16, 4), (32, 8), (16, 8)):
    width, height, got_bits, palette, pixels = read_bmp(f'{work}/icon{size}_{bits}.bmp')
    if got_bits > bits:
        sys.exit(f'icon {size}x{size} came out with {got_bits} bits per pixel')
    if got_bits < bits:  # widen a smaller palette image to the asked depth
        rows = []
        stride_in, stride_out = row_bytes(width, got_bits), row_bytes(width, bits)
        for y in range(height):
            row = pixels[y * stride_in:(y + 1) * stride_in]
            values = []
            for x in range(width):
                bit = x * got_bits
                values.append((row[bit // 8] >> (8 - got_bits - bit % 8)) & ((1 << got_bits) - 1))
            packed = bytearray(stride_out)
            for x, v in enumerate(values):
                bit = x * bits
                packed[bit // 8] |= v << (8 - bits - bit % 8)
            rows.append(bytes(packed))
        pixels = b''.join(rows)
    colours = 1 << bits
    palette = palette.ljust(4 * colours, b'\0')
    _, _, mask_bits, _, mask = read_bmp(f'{work}/mask{size}.bmp')
    assert mask_bits == 1
    xor = pixels[:row_bytes(width, bits) * height]
    and_mask = mask[:row_bytes(width, 1) * height]
    header = struct.pack('<IiiHHIIiiII', 40, width, 2 * height, 1, bits, 0,
                         len(xor) + len(and_mask), 0, 0, 0, 0)
    entries.append((width, height, 16 if bits == 4 else 0, bits, header + palette + xor + and_mask))

blob = struct.pack('<HHH', 0, 1, len(entries))
offset = 6 + 16 * len(entries)
for width, height, count, bits, image in entries:
    blob += struct.pack('<BBBBHHII', width, height, count, 0, 1, bits, len(image), offset)
    offset += len(image)
blob += b''.join(image for *_, image in entries)
open(out, 'wb').write(blob)
PY

# The side picture: night-blue gradient, a dome camera on its mount, and a small network of
# nodes and links fading downwards. Its layout is 120x264; it is drawn at twice that, so that
# the program can show it crisp up to 200 % (192 DPI) and reduce it for smaller scales. Its
# rows are mostly runs of one colour, so it is stored run-length encoded (RLE8).
convert -size 240x528 gradient:'#0b2748'-'#2f7fc1' -affine 2,0,0,2,0,0 \
  -fill '#ffffff10' -stroke none \
  -draw 'circle 60,300 60,120' \
  -stroke '#9fd0ff' -strokewidth 2 -fill none \
  -draw 'line 20,170 60,150' -draw 'line 60,150 100,175' -draw 'line 20,170 45,215' \
  -draw 'line 45,215 100,175' -draw 'line 45,215 85,240' -draw 'line 100,175 85,240' \
  -stroke '#0b2748' -strokewidth 1 -fill '#dff0ff' \
  -draw 'circle 20,170 20,164' -draw 'circle 100,175 100,169' -draw 'circle 45,215 45,209' \
  -draw 'circle 85,240 85,234' \
  -fill '#ffd25a' -draw 'circle 60,150 60,142' \
  -stroke '#0d2f57' -strokewidth 1 -fill '#c9d3de' -draw 'rectangle 54,20 66,40' \
  -fill '#e8eef5' -draw 'roundrectangle 22,38 98,52 4,4' \
  -fill '#e8eef5' -draw 'ellipse 60,52 34,34 0,180' \
  -fill '#1b1b1b' -draw 'circle 60,70 60,54' \
  -fill '#2f6fb8' -stroke none -draw 'circle 60,70 60,61' \
  -fill '#bfe3ff' -draw 'circle 55,65 55,62' \
  -fill '#ff5a36' -draw 'circle 86,47 86,45' \
  -stroke '#9fd0ff' -strokewidth 1 -fill none \
  -draw 'arc 42,90 78,120 20,160' -draw 'arc 34,92 86,132 25,155' \
  -draw 'arc 26,94 94,144 30,150' \
  -dither None -colors 256 -type Palette -compress RLE "BMP3:$here/side_picture.bmp"
