#!/usr/bin/env python3
"""Writes a Windows icon with the sizes Windows and NSIS ask for (256, 64, 32
and 16 pixels, 32 bpp) from the 512-pixel lintavo.png; the installer shows it.
Standard library only.
    make_windows_icon.py lintavo.png out.ico
"""
import struct
import sys
import zlib

SIZES = (256, 64, 32, 16)


def read_png(path):
    """The RGBA rows of an 8-bit RGBA, non-interlaced PNG."""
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
    raw = zlib.decompress(idat)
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
    return width, rows


def shrink(width, rows, size):
    """Averages square blocks, weighting colour by alpha; BGRA rows, bottom-up."""
    step = width // size
    out = []
    for y in range(size - 1, -1, -1):
        line = bytearray()
        for x in range(size):
            r = g = b = a = 0
            for yy in range(y * step, (y + 1) * step):
                row = rows[yy]
                for xx in range(x * step, (x + 1) * step):
                    pr, pg, pb, pa = row[4 * xx:4 * xx + 4]
                    r, g, b, a = r + pr * pa, g + pg * pa, b + pb * pa, a + pa
            n = step * step
            if a:
                line += bytes((b // a, g // a, r // a, a // n))
            else:
                line += b"\0\0\0\0"
        out.append(bytes(line))
    return out


def entry_image(bgra_rows, size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_stride = ((size + 31) // 32) * 4
    return header + b"".join(bgra_rows) + b"\0" * (mask_stride * size)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    width, rows = read_png(sys.argv[1])
    images = [entry_image(shrink(width, rows, size), size) for size in SIZES]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, image in zip(SIZES, images):
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                                 len(image), offset)
        offset += len(image)
    with open(sys.argv[2], "wb") as out:
        out.write(directory + b"".join(images))


if __name__ == "__main__":
    main()
