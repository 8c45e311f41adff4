#!/usr/bin/env python3
"""Draws Tarnwick's icon: a disk platter with a highlighted share and a spark.

Writes apps/tarnwick/icon.png (800x800, 8-bit greyscale with alpha) and
apps/tarnwick/icon.ico (one 32x32 image, 32 bits per pixel). Plain Python:
every shape is a signed distance field, so the edges are anti-aliased at any
size without supersampling.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

BACKGROUND = 58
PLATTER = 198
GROOVE = 150
SHARE = 242
HUB = 92
SPARK = 255


def rounded_square(x, y, half, radius):
    qx = abs(x - 0.5) - half + radius
    qy = abs(y - 0.5) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def circle(x, y, cx, cy, radius):
    return math.hypot(x - cx, y - cy) - radius


def sector(x, y, radius, start, end):
    """Pie slice of the platter between two angles (radians, y pointing down)."""
    d = circle(x, y, 0.5, 0.5, radius)
    for angle, sign in ((start, -1.0), (end, 1.0)):
        # Distance to the half-plane that keeps the slice's side of each edge.
        nx, ny = -math.sin(angle) * sign, math.cos(angle) * sign
        d = max(d, (x - 0.5) * nx + (y - 0.5) * ny)
    return d


def rhombus(x, y, cx, cy, a, b):
    return (abs(x - cx) / a + abs(y - cy) / b - 1.0) * (a * b / math.hypot(a, b))


def layers(x, y):
    """(grey, distance) from the back to the front."""
    yield BACKGROUND, rounded_square(x, y, 0.47, 0.17)
    yield PLATTER, circle(x, y, 0.5, 0.5, 0.34)
    yield GROOVE, abs(math.hypot(x - 0.5, y - 0.5) - 0.25) - 0.006
    yield SHARE, sector(x, y, 0.34, math.radians(-75), math.radians(-15))
    yield HUB, circle(x, y, 0.5, 0.5, 0.085)
    yield BACKGROUND, circle(x, y, 0.5, 0.5, 0.03)
    yield SPARK, min(rhombus(x, y, 0.82, 0.19, 0.085, 0.02), rhombus(x, y, 0.82, 0.19, 0.02, 0.085))


def render(size):
    """Rows of (grey, alpha) pairs, both 0..255."""
    pixel = 1.0 / size
    rows = []
    for row in range(size):
        y = (row + 0.5) * pixel
        line = []
        for column in range(size):
            x = (column + 0.5) * pixel
            grey, alpha = 0.0, 0.0
            for shade, distance in layers(x, y):
                coverage = min(max(0.5 - distance / pixel, 0.0), 1.0)
                if coverage == 0.0:
                    continue
                # Straight-alpha "over" compositing.
                new_alpha = coverage + alpha * (1.0 - coverage)
                grey = (shade * coverage + grey * alpha * (1.0 - coverage)) / new_alpha
                alpha = new_alpha
            line.append((round(grey), round(alpha * 255)))
        rows.append(line)
    return rows


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for pixel in line for v in pixel) for line in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 4, 0, 0, 0)  # 8-bit greyscale with alpha
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(rows):
    size = len(rows)
    # Bottom-up BGRA rows, then the AND mask (unused with alpha, all zero).
    pixels = b"".join(bytes((g, g, g, a)) for line in reversed(rows) for g, a in line)
    mask = bytes(((size + 31) // 32) * 4 * size)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = info + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "apps" / "tarnwick"
    (target / "icon.png").write_bytes(png(render(800)))
    (target / "icon.ico").write_bytes(ico(render(32)))


if __name__ == "__main__":
    main()
