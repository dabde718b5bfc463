#!/usr/bin/env python3
"""Draw the Lintavo icon and write resources/icon.ico, resources/lintavo.png
(both 512 pixels) and the smaller sizes of the desktop's icon theme under
resources/hicolor/.

The picture is a sheet of paper with a folded corner and a few text lines,
with a bold teal arrow pointing down into a tray. Shapes are described by
signed distance functions (negative inside); pixels near an edge are
supersampled so the edges come out smooth. Only the standard library is used
and the output is the same byte for byte on every run.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 512  # the drawing's own coordinates, and the size of the .ico
SUB = 4  # samples per pixel side along edges
# Each is drawn at its own size rather than scaled down from the largest.
THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)

HERE = os.path.dirname(os.path.abspath(__file__))


# --- shapes: each returns a signed distance in pixels --------------------

def rounded_box(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r
    return sdf


def polygon(points):
    n = len(points)

    def sdf(x, y):
        best = float("inf")
        sign = 1.0
        j = n - 1
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[j]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(wx - ex * t, wy - ey * t))
            # even-odd crossing test gives inside/outside
            if (ay <= y) != (by <= y) and x < ax + (y - ay) * ex / ey:
                sign = -sign
            j = i
        return sign * best
    return sdf


def capsule_path(points, width):
    """A stroked polyline with round joins and caps."""
    half = width / 2
    segments = list(zip(points, points[1:]))

    def sdf(x, y):
        best = float("inf")
        for (ax, ay), (bx, by) in segments:
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(wx - ex * t, wy - ey * t))
        return best - half
    return sdf


def grow(sdf, amount):
    """Rounds a shape outward; used for soft corners and outlines."""
    return lambda x, y: sdf(x, y) - amount


def union(*sdfs):
    return lambda x, y: min(f(x, y) for f in sdfs)


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


# --- the picture ----------------------------------------------------------

PAPER_L, PAPER_T, PAPER_R, PAPER_B = 100, 28, 412, 456
FOLD = 92
CORNER = 22


def paper_outline():
    # A rounded sheet minus its top-right triangle, where the fold sits.
    sheet = rounded_box(PAPER_L, PAPER_T, PAPER_R, PAPER_B, CORNER)
    cut = polygon([(PAPER_R - FOLD, PAPER_T - 50), (PAPER_R + 50, PAPER_T - 50),
                   (PAPER_R + 50, PAPER_T + FOLD)])
    return subtract(sheet, cut)


def fold_flap():
    # Slightly rounded so the flap matches the paper's soft corners.
    return grow(polygon([(PAPER_R - FOLD + 4, PAPER_T + 4),
                         (PAPER_R - FOLD + 4, PAPER_T + FOLD - 8),
                         (PAPER_R - 4, PAPER_T + FOLD - 8)]), 4)


def arrow():
    shaft = rounded_box(214, 150, 298, 320, 10)
    head = grow(polygon([(140, 282), (372, 282), (256, 404)]), 12)
    return union(shaft, head)


def tray():
    return capsule_path([(84, 392), (84, 470), (428, 470), (428, 392)], 36)


def text_lines():
    # The top line stops short of the folded corner.
    ends = [(PAPER_R - FOLD - 14, 94), (300, 138), (366, 182), (330, 226),
            (366, 270)]
    return union(*(rounded_box(146, y, x1, y + 18, 9) for x1, y in ends))


def teal(x, y):
    # Gentle top-to-bottom shading gives the arrow some depth.
    t = max(0.0, min(1.0, (y - 150) / 260))
    return (int(round(24 + (8 - 24) * t)), int(round(170 + (120 - 170) * t)),
            int(round(178 + (140 - 178) * t)))


def solid(rgb):
    return lambda x, y: rgb


# Painted back to front: (shape, colour function, opacity).
LAYERS = [
    (grow(paper_outline(), 7), solid((150, 162, 176)), 1.0),   # paper edge
    (paper_outline(), solid((252, 253, 255)), 1.0),            # paper
    (fold_flap(), solid((206, 215, 226)), 1.0),                # folded corner
    (text_lines(), solid((182, 192, 204)), 1.0),               # text
    (grow(arrow(), 12), solid((252, 253, 255)), 1.0),          # halo
    (grow(tray(), 10), solid((252, 253, 255)), 1.0),
    (arrow(), teal, 1.0),
    (tray(), solid((22, 78, 120)), 1.0),
]


def coverage(sdf, px, py, scale):
    """Fraction of pixel (px, py) inside the shape; a pixel is scale units."""
    d = sdf((px + 0.5) * scale, (py + 0.5) * scale)
    if d > scale:
        return 0.0
    if d < -scale:
        return 1.0
    inside = 0
    for sy in range(SUB):
        for sx in range(SUB):
            if sdf((px + (sx + 0.5) / SUB) * scale,
                   (py + (sy + 0.5) / SUB) * scale) < 0:
                inside += 1
    return inside / (SUB * SUB)


def render(size=SIZE):
    """Returns size*size (r, g, b, a) tuples, top row first, straight alpha."""
    scale = SIZE / size
    pixels = []
    for py in range(size):
        for px in range(size):
            # premultiplied "over" compositing
            r = g = b = a = 0.0
            for sdf, colour, opacity in LAYERS:
                c = coverage(sdf, px, py, scale) * opacity
                if c == 0.0:
                    continue
                cr, cg, cb = colour((px + 0.5) * scale, (py + 0.5) * scale)
                r = cr * c + r * (1 - c)
                g = cg * c + g * (1 - c)
                b = cb * c + b * (1 - c)
                a = c + a * (1 - c)
            if a <= 0.0:
                pixels.append((0, 0, 0, 0))
            else:
                pixels.append((int(round(r / a)), int(round(g / a)),
                               int(round(b / a)), int(round(a * 255))))
    return pixels


# --- file formats -------------------------------------------------------

def ico_bytes(pixels):
    xor = bytearray()
    mask = bytearray()
    stride = ((SIZE + 31) // 32) * 4
    for row in range(SIZE - 1, -1, -1):  # BMP rows are bottom-up
        line = pixels[row * SIZE:(row + 1) * SIZE]
        bits = bytearray(stride)
        for x, (r, g, b, a) in enumerate(line):
            xor += bytes((b, g, r, a))
            if a == 0:
                bits[x >> 3] |= 0x80 >> (x & 7)
        mask += bits
    # Height is doubled because the AND mask follows the colour rows.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    image = header + bytes(xor) + bytes(mask)
    icondir = struct.pack("<HHH", 0, 1, 1)
    # Width and height bytes are 0 for sizes of 256 and above.
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(image), 6 + 16)
    return icondir + entry + image


def png_bytes(pixels, size=SIZE):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(
            ">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    for row in range(size):
        raw.append(0)  # no filter
        for r, g, b, a in pixels[row * size:(row + 1) * size]:
            raw += bytes((r, g, b, a))
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    # --out DIR writes the same tree elsewhere, so that a check can compare.
    out = sys.argv[2] if sys.argv[1:2] == ["--out"] else HERE
    pixels = render()
    write(os.path.join(out, "icon.ico"), ico_bytes(pixels))
    write(os.path.join(out, "lintavo.png"), png_bytes(pixels))
    for size in THEME_SIZES:
        name = os.path.join(out, "hicolor", f"{size}x{size}", "apps", "lintavo.png")
        write(name, png_bytes(render(size), size))


if __name__ == "__main__":
    main()
