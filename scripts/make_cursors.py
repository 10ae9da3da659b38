#!/usr/bin/python3
"""Rasterises the drawing surface's cursor images from their hand-written SVG files.

Run from anywhere: /usr/bin/python3 scripts/make_cursors.py
Reads scripts/cursors/penTool.svg and addPenTool.svg and writes resources/cursors/penTool.png (37 x 44) and
addPenTool.png (48 x 45), both used with hot spot (5, 5). Only the SVG subset those files use is read:
polygon, line and circle with fill, stroke and stroke-width, painted in document order. Each pixel is sampled
8 x 8 times; colours are averaged with straight alpha weighted by coverage.
"""

import math
import os
import struct
import xml.etree.ElementTree as ET
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = os.path.join(ROOT, "scripts", "cursors")
OUT = os.path.join(ROOT, "resources", "cursors")
SUPERSAMPLE = 8


def parse_colour(text):
    if text is None or text == "none":
        return None
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    k = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - (ax + k * dx), py - (ay + k * dy))


def inside_polygon(px, py, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


class Shape:
    """One element: fill and stroke tests for a sample position."""

    def __init__(self, element):
        tag = element.tag.split("}")[-1]
        self.fill = parse_colour(element.get("fill", "none" if tag == "line" else "#000000"))
        self.stroke = parse_colour(element.get("stroke"))
        self.half_width = float(element.get("stroke-width", "1")) / 2.0
        if tag == "polygon":
            numbers = [float(n) for n in element.get("points").replace(",", " ").split()]
            points = list(zip(numbers[0::2], numbers[1::2]))
            self.edges = [(points[i], points[(i + 1) % len(points)]) for i in range(len(points))]
            self.contains = lambda x, y: inside_polygon(x, y, points)
        elif tag == "line":
            a = (float(element.get("x1")), float(element.get("y1")))
            b = (float(element.get("x2")), float(element.get("y2")))
            self.edges = [(a, b)]
            self.contains = lambda x, y: False
        elif tag == "circle":
            cx, cy, r = (float(element.get(k)) for k in ("cx", "cy", "r"))
            self.edges = []
            self.contains = lambda x, y: math.hypot(x - cx, y - cy) <= r
            self.circle = (cx, cy, r)
        else:
            raise ValueError("unsupported element " + tag)
        self.tag = tag

    def colour_at(self, x, y, below):
        colour = below
        if self.fill is not None and self.contains(x, y):
            colour = self.fill
        if self.stroke is not None:
            if self.tag == "circle":
                cx, cy, r = self.circle
                near = abs(math.hypot(x - cx, y - cy) - r) <= self.half_width
            else:
                near = any(segment_distance(x, y, a[0], a[1], b[0], b[1]) <= self.half_width for a, b in self.edges)
            if near:
                colour = self.stroke
        return colour


def rasterise(svg_file):
    root = ET.parse(svg_file).getroot()
    width, height = int(root.get("width")), int(root.get("height"))
    shapes = [Shape(e) for e in root if e.tag.split("}")[-1] in ("polygon", "line", "circle")]
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            r = g = b = hits = 0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    px = x + (sx + 0.5) / SUPERSAMPLE
                    py = y + (sy + 0.5) / SUPERSAMPLE
                    colour = None
                    for shape in shapes:
                        colour = shape.colour_at(px, py, colour)
                    if colour is not None:
                        r, g, b, hits = r + colour[0], g + colour[1], b + colour[2], hits + 1
            if hits == 0:
                rows += bytes((0, 0, 0, 0))
            else:
                alpha = int(round(255.0 * hits / (SUPERSAMPLE * SUPERSAMPLE)))
                rows += bytes((int(round(r / hits)), int(round(g / hits)), int(round(b / hits)), alpha))
    return width, height, bytes(rows)


def write_png(file_name, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) \
        + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(file_name, "wb") as f:
        f.write(png)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in ("penTool", "addPenTool"):
        width, height, rows = rasterise(os.path.join(SOURCES, name + ".svg"))
        write_png(os.path.join(OUT, name + ".png"), width, height, rows)


if __name__ == "__main__":
    main()
