#!/usr/bin/python3
"""Writes the reverb graph's four tail silhouettes into resources/graphs/.

Run from anywhere: python3 scripts/make_reverb_shapes.py

Each shape is one closed black area: a vertical left edge from the top-left corner down, the
bottom edge across the whole width, and an upper edge that falls from the top-left to the
bottom-right corner. The upper edge leaves the top level and lands on the bottom level (a tail
that holds, then dies away); the further its first control point reaches right, the fuller the
tail, from S to XL. The graph recolours the black when it loads them and stretches each shape to
the reverb's length and size, so only the proportions matter.
"""

from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "resources" / "graphs"

# name: (width, height, reach of the top-left control point, reach of the bottom-right one), the
# reaches as fractions of the width.
SHAPES = {
    "reverbShapeS": (408, 219, 0.22, 0.50),
    "reverbShapeM": (410, 222, 0.36, 0.42),
    "reverbShapeL": (410, 222, 0.50, 0.34),
    "reverbShapeXL": (411, 222, 0.66, 0.26),
}


def fmt(v):
    return f"{v:.2f}".rstrip("0").rstrip(".")


def shape_svg(width, height, shoulder, tail):
    c1 = (shoulder * width, 0.0)
    c2 = ((1.0 - tail) * width, float(height))
    d = (f"M0 0 C{fmt(c1[0])} {fmt(c1[1])} {fmt(c2[0])} {fmt(c2[1])} {width} {height} "
         f"L0 {height} Z")
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n'
            f'  <path d="{d}" fill="#000000"/>\n'
            f'</svg>\n')


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, (width, height, shoulder, tail) in SHAPES.items():
        (OUT / f"{name}.svg").write_text(shape_svg(width, height, shoulder, tail))


if __name__ == "__main__":
    main()
