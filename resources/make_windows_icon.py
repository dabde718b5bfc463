#!/usr/bin/env python3
"""Writes the Windows icon of lintavo.exe and of its installer from the sizes
make_icon.py draws for the desktop (resources/hicolor/): 16, 24, 32, 48 and
64 pixels as 32-bit bitmaps, which every part of Windows reads, and 256 pixels
as the PNG itself, as Windows keeps its large icons. Standard library only.
    make_windows_icon.py resources/hicolor out.ico
"""
import os
import struct
import sys
import zlib

BITMAP_SIZES = (16, 24, 32, 48, 64)
PNG_SIZE = 256


def read_png(path):
    """The PNG's bytes and its RGBA rows; 8-bit RGBA, non-interlaced only."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 6, 0):
                sys.exit(f"{path}: only 8-bit RGBA without interlacing is read")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    return data, width, height, unfilter(zlib.decompress(idat), width, height)


def unfilter(raw, width, height):
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return rows


def bitmap_image(rows, size):
    """A 32-bit icon bitmap: BGRA rows bottom-up, then the AND mask (set where clear)."""
    colour, mask = bytearray(), bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = row[4 * x:4 * x + 4]
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x >> 3] |= 0x80 >> (x & 7)
        mask += bits
    # The height counts the colour rows and the mask's.
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    images = []
    for size in BITMAP_SIZES + (PNG_SIZE,):
        path = os.path.join(sys.argv[1], f"{size}x{size}", "apps", "lintavo.png")
        data, width, height, rows = read_png(path)
        if (width, height) != (size, size):
            sys.exit(f"{path}: {width}x{height}, not {size}x{size}")
        images.append((size, data if size == PNG_SIZE else bitmap_image(rows, size)))
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, image in images:
        # A width and height of 0 stand for 256.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[2], "wb") as out:
        out.write(directory + b"".join(image for _, image in images))


if __name__ == "__main__":
    main()
