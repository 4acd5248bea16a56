#!/usr/bin/env python3
"""scripts/bmp2png.py: the BMPs the game and the mod write come out as the same pixels in a PNG.
Usage: bmp2png_test.py SOURCE_DIR"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

converter = os.path.join(sys.argv[1], "scripts", "bmp2png.py")
failures = []


def bmp(width, height, bits, pixels, top_down):
    """A BMP of rows of (r, g, b) pixels, listed top row first."""
    step = bits // 8
    stride = (width * step + 3) & ~3
    stored = pixels if top_down else list(reversed(pixels))
    body = b""
    for row in stored:
        line = b"".join(bytes((b, g, r) + ((0x55,) if step == 4 else ())) for r, g, b in row)
        body += line + b"\xee" * (stride - len(line))  # padding that must not show
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0,
                       len(body), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(body), 0, 0, 14 + len(info)) + info + body


def png_pixels(data):
    """The (width, height, rows of (r, g, b)) of an 8-bit RGB PNG whose rows use filter 0."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    at, idat, header = 8, b"", None
    while at < len(data):
        (length,) = struct.unpack_from(">I", data, at)
        kind, payload = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        (crc,) = struct.unpack_from(">I", data, at + 8 + length)
        assert crc == zlib.crc32(kind + payload), "bad CRC in %r" % kind
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", payload)
        elif kind == b"IDAT":
            idat += payload
        at += 12 + length
    width, height, depth, colour = header[:4]
    assert (depth, colour) == (8, 2), "not 8-bit RGB"
    raw = zlib.decompress(idat)
    rows = []
    for y in range(height):
        line = raw[y * (1 + width * 3):(y + 1) * (1 + width * 3)]
        assert line[0] == 0, "row filter %d" % line[0]
        rows.append([tuple(line[1 + 3 * x:4 + 3 * x]) for x in range(width)])
    return width, height, rows


def convert(data, work):
    src, dst = os.path.join(work, "in.bmp"), os.path.join(work, "out.png")
    with open(src, "wb") as f:
        f.write(data)
    if os.path.exists(dst):
        os.remove(dst)
    result = subprocess.run([sys.executable, converter, src, dst], capture_output=True, text=True)
    out = open(dst, "rb").read() if result.returncode == 0 else None
    return result.returncode, out, result.stderr


# Three columns (a row of 9 bytes padded to 12 in 24 bits) and two rows, every pixel different,
# so that a swapped channel, a flipped picture or padding read as pixels shows.
picture = [[(255, 0, 0), (0, 255, 0), (0, 0, 255)], [(10, 20, 30), (200, 100, 50), (1, 2, 3)]]
cases = [
    ("24-bit, bottom row first (the game's screenshots)", bmp(3, 2, 24, picture, False)),
    ("32-bit, top row first (the mod's screenshots)", bmp(3, 2, 32, picture, True)),
    ("32-bit, bottom row first", bmp(3, 2, 32, picture, False)),
    ("24-bit, top row first", bmp(3, 2, 24, picture, True)),
]
with tempfile.TemporaryDirectory() as work:
    for name, data in cases:
        code, out, err = convert(data, work)
        if code != 0:
            failures.append("%s: exit %d: %s" % (name, code, err.strip()))
            continue
        try:
            got = png_pixels(out)
        except AssertionError as e:
            failures.append("%s: %s" % (name, e))
            continue
        if got != (3, 2, picture):
            failures.append("%s: %r" % (name, got))

    # What it cannot convert is refused with a line and no picture.
    eight_bit = bytearray(bmp(3, 2, 24, picture, False))
    struct.pack_into("<H", eight_bit, 28, 8)
    short = bmp(3, 2, 24, picture, False)[:-5]
    for name, data in [("8-bit", bytes(eight_bit)), ("cut short", short), ("no BMP", b"PNG...")]:
        code, out, err = convert(data, work)
        if code == 0 or out is not None or "bmp2png:" not in err:
            failures.append("%s: exit %d, stderr %r" % (name, code, err))

for f in failures:
    print("FAIL:", f)
print("checked %d conversions and 3 refusals" % len(cases))
sys.exit(1 if failures else 0)
