#!/usr/bin/env python3
"""Converts an uncompressed 24- or 32-bit BMP (bottom row first or top row first) into an RGB
PNG. Usage: bmp2png.py IN.bmp OUT.png

Only the standard library: the PNG is written with zlib and struct. A 32-bit BMP's fourth byte
is dropped (the screenshots of the game and of the mod leave it unused)."""

import struct
import sys
import zlib


def read_bmp(data):
    if data[:2] != b"BM":
        raise ValueError("not a BMP file")
    (pixels_at,) = struct.unpack_from("<I", data, 10)
    header_size, width, height, _planes, bits, compression = struct.unpack_from(
        "<IiiHHI", data, 14)
    if header_size < 40 or width <= 0 or height == 0:
        raise ValueError("unsupported BMP header")
    if bits not in (24, 32) or compression not in (0, 3):
        raise ValueError("only uncompressed 24- and 32-bit BMPs are supported")
    top_down = height < 0
    height = abs(height)
    step = bits // 8
    stride = (width * step + 3) & ~3
    if pixels_at + stride * height > len(data):
        raise ValueError("BMP file is shorter than its pixels")
    rows = []
    for y in range(height):
        source = y if top_down else height - 1 - y
        start = pixels_at + source * stride
        row = data[start:start + width * step]
        # BGR(A) to RGB: every step-th byte from each colour's offset.
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::step]
        rgb[1::3] = row[1::step]
        rgb[2::3] = row[0::step]
        rows.append(bytes(rgb))
    return width, height, rows


def chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, rows):
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    raw = b"".join(b"\x00" + row for row in rows)  # filter 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: bmp2png.py IN.bmp OUT.png\n")
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        width, height, rows = read_bmp(data)
    except ValueError as e:
        sys.stderr.write("bmp2png: %s: %s\n" % (argv[1], e))
        return 1
    with open(argv[2], "wb") as f:
        f.write(png(width, height, rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
