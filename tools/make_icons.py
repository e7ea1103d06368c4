#!/usr/bin/env python3
"""Draws Tavro's icon: a dark rounded square holding a 4 x 4 grid of pads,
a two-bar beat lit on them. Writes the SVG and the PNG sizes desktops ask
for (16 to 256 pixels, drawn from the same shapes with 4 x 4 samples per
pixel) into packaging/icons/. The files are committed; run this after
changing the drawing.
"""
import os
import struct
import zlib

APP_ID = "com.marrowworks.tavro"
SIZES = (16, 24, 32, 48, 64, 128, 256)
LIT = {(0, 0), (2, 0), (1, 1), (3, 1), (0, 2), (2, 2), (1, 3), (3, 3)}
ACCENT = {(0, 0), (0, 2)}


def shapes():
    """Rounded rectangles (x, y, w, h, radius, colour) on a 256 x 256 canvas,
    back to front; the border is a slightly larger rectangle behind the face."""
    yield (6, 6, 244, 244, 46, (0x36, 0x3A, 0x43))
    yield (10, 10, 236, 236, 42, (0x1D, 0x1F, 0x24))
    for row in range(4):
        for column in range(4):
            colour = (0xFF, 0x7A, 0x3D) if (column, row) in ACCENT else \
                (0xF2, 0xC1, 0x4E) if (column, row) in LIT else (0x3A, 0x3E, 0x48)
            yield (40 + column * 46, 40 + row * 46, 38, 38, 8, colour)


def svg():
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">']
    for x, y, w, h, r, (red, green, blue) in shapes():
        parts.append(f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" '
                     f'fill="#{red:02x}{green:02x}{blue:02x}"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def inside(px, py, shape):
    x, y, w, h, r, _ = shape
    if px < x or py < y or px > x + w or py > y + h:
        return False
    cx = min(max(px, x + r), x + w - r)
    cy = min(max(py, y + r), y + h - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def png(size):
    scale = 256.0 / size
    all_shapes = list(shapes())
    rows = []
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            totals = [0.0, 0.0, 0.0, 0.0]
            for sj in range(4):
                for si in range(4):
                    px = (i + (si + 0.5) / 4) * scale
                    py = (j + (sj + 0.5) / 4) * scale
                    colour = None
                    for shape in all_shapes:
                        if inside(px, py, shape):
                            colour = shape[5]
                    if colour is not None:
                        totals[0] += colour[0]
                        totals[1] += colour[1]
                        totals[2] += colour[2]
                        totals[3] += 1
            alpha = totals[3] / 16
            if totals[3]:
                row += bytes(round(totals[k] / totals[3]) for k in range(3))
            else:
                row += bytes(3)
            row.append(round(alpha * 255))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) \
        + chunk(b"IEND", b"")


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging", "icons")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"{APP_ID}.svg"), "w") as out:
        out.write(svg())
    for size in SIZES:
        with open(os.path.join(folder, f"{APP_ID}-{size}.png"), "wb") as out:
            out.write(png(size))


if __name__ == "__main__":
    main()
