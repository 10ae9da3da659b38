#!/usr/bin/env python3
"""Writes the Effects page's drag artwork.

  resources/icons/draganddropsource.svg   the grip drawn in a knob's drag handle (12 x 12)
  resources/images/dashedRectangle.png    the frame round a hovered knob (96 x 70, knob 86 x 60)
  resources/images/smallDashedBox.png     the frame round a hovered "Lo"/"Hi" handle (49 x 28, label 41 x 20)

The frames are 1 px dashed lines, white at alpha 0.55, corners rounded 6 px, on transparency; the
image sizes set the highlight rectangles. Standard library only and deterministic: running it
again reproduces the committed files byte for byte.  Usage: scripts/make_drag_art.py
"""

import math
import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WHITE_ALPHA = 0.55
CORNER = 6.0
DASH_PERIOD = 5.0      # about 3 px on, 2 px off, stretched so the pattern closes on itself
DASH_ON = 0.6
SUPERSAMPLE = 4


def grip_svg():
    """Nine dots on a 12 x 12 grid."""
    dots = []
    for y in (2.5, 6.0, 9.5):
        for x in (2.5, 6.0, 9.5):
            dots.append(f'  <circle cx="{x:g}" cy="{y:g}" r="1.2" fill="#ffffff" fill-opacity="{WHITE_ALPHA:g}"/>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="12" height="12" viewBox="0 0 12 12">\n'
            + "\n".join(dots) + "\n</svg>\n")


def outline_sample(px, py, w, h):
    """Whether a point lies on the dashed outline: a 1 px line centred half a pixel in from the edge."""
    hx, hy = w / 2.0 - 0.5, h / 2.0 - 0.5
    r = CORNER
    dx, dy = px - w / 2.0, py - h / 2.0
    ax, ay = abs(dx), abs(dy)
    qx, qy = ax - (hx - r), ay - (hy - r)

    side_h, side_v, quarter = 2.0 * (hx - r), 2.0 * (hy - r), math.pi * r / 2.0
    perimeter = 2.0 * side_h + 2.0 * side_v + 4.0 * quarter

    if qx > 0.0 and qy > 0.0:
        distance = abs(math.hypot(qx, qy) - r)
        theta = math.atan2(qy, qx)  # 0 on the vertical side, pi/2 on the horizontal one
        # Clockwise from the top edge's left end: top, top-right corner, right, bottom-right, ...
        if dx >= 0 and dy < 0:
            s = side_h + (math.pi / 2.0 - theta) * r
        elif dx >= 0:
            s = side_h + quarter + side_v + theta * r
        elif dy >= 0:
            s = 2 * side_h + 2 * quarter + side_v + (math.pi / 2.0 - theta) * r
        else:
            s = 2 * side_h + 3 * quarter + 2 * side_v + theta * r
    elif qx > qy:
        distance = abs(ax - hx)
        along = dy + (hy - r)
        s = side_h + quarter + along if dx >= 0 else 2 * side_h + 3 * quarter + side_v + (side_v - along)
    else:
        distance = abs(ay - hy)
        along = dx + (hx - r)
        s = along if dy < 0 else side_h + 2 * quarter + side_v + (side_h - along)

    if distance > 0.5:
        return False
    period = perimeter / max(1, round(perimeter / DASH_PERIOD))
    return (s % period) < DASH_ON * period


def frame_png(w, h):
    rows = []
    for y in range(h):
        row = bytearray([0])
        for x in range(w):
            hits = 0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    if outline_sample(x + (sx + 0.5) / SUPERSAMPLE, y + (sy + 0.5) / SUPERSAMPLE, w, h):
                        hits += 1
            alpha = int(round(255 * WHITE_ALPHA * hits / (SUPERSAMPLE * SUPERSAMPLE)))
            row += bytes([255, 255, 255, alpha]) if alpha else bytes(4)
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    (ROOT / "resources" / "icons" / "draganddropsource.svg").write_text(grip_svg())
    images = ROOT / "resources" / "images"
    images.mkdir(parents=True, exist_ok=True)
    (images / "dashedRectangle.png").write_bytes(frame_png(96, 70))
    (images / "smallDashedBox.png").write_bytes(frame_png(49, 28))


if __name__ == "__main__":
    main()
