#!/usr/bin/python3
"""Generates the onboarding artwork under resources/onboarding/.

  01.json ... 14.json   Lottie animations of the tutorial steps (shape layers only)
  btnsidebarfx_reverse.png, btnsidebarfx.png        forward and backward arrows
  onboarding_big_shadow.png, onboarding_small_shadow.png   drop shadows of the boxes

The animations show this editor: its hexagon with the spokes, handles and numbered corners where
the editor draws them, the editor's own icons read from resources/icons/ (recoloured as the icon set
recolours them), its panels, knobs and toggles in the editor's colours, and labels drawn as glyph
outlines of the editor's own typefaces in resources/fonts/.

Run from anywhere: /usr/bin/python3 scripts/make_onboarding_art.py [output folder]
Needs Debian's python3-fonttools for the labels. The output is deterministic, so running it again
reproduces the committed files byte for byte.
"""

import json
import math
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICONS = os.path.join(ROOT, "resources", "icons")
FONTS = os.path.join(ROOT, "resources", "fonts")
CURSORS = os.path.join(ROOT, "scripts", "cursors")

# --------------------------------------------------------------------------------------------
# The editor's colours (colors:: in the product) as (rgb, alpha)

VOID = (0x101012, 1.0)              # colors::voidBackground, behind the eye
EYE_GLOW = (0x2A2A55, 1.0)          # the eye's faint purple light around the centre
PANEL = (0x2C2E37, 1.0)             # colors::white: panels, discs, thumbs (a dark grey-blue)
PRESET_PANEL = (0x2E313A, 1.0)      # colors::whitePresets: the save and clear panels
BLUE = (0xA4A7E5, 1.0)              # colors::sidebarBlue
GREEN = (0x81CC9B, 1.0)             # colors::algaeGreen
MAIN = (0xFFFFFF, 0.75)             # colors::mainControl
GREY_LINES = (0xFFFFFF, 0.55)       # colors::greyLinesButtons
FAINT = (0xFFFFFF, 0.3)             # idle corner dots, assigned corners
TRANSPARENT_GREY = (0xFFFFFF, 0.2)  # colors::transparentGreyLines
POINTER_FILL = (0xFFFFFF, 1.0)
POINTER_EDGE = (0x101012, 1.0)

WIDTH, HEIGHT, FRAME_RATE = 276, 141, 60

# Out-points of the 14 animations, in frames.
OUT_POINTS = [156, 157, 156, 156, 156, 199, 228, 405, 354, 344, 413, 359, 240, 172]


def rgba(colour):
    value, alpha = colour
    return [((value >> 16) & 255) / 255.0, ((value >> 8) & 255) / 255.0, (value & 255) / 255.0, 1.0], alpha


def with_alpha(colour, alpha):
    return (colour[0], alpha)


# --------------------------------------------------------------------------------------------
# Timing helpers: every animated value is a function of the frame number

def smooth(x):
    x = min(1.0, max(0.0, x))
    return x * x * (3.0 - 2.0 * x)


def lerp(a, b, k):
    if isinstance(a, (tuple, list)):
        return tuple(lerp(p, q, k) for p, q in zip(a, b))
    return a + (b - a) * k


def track(*keys, ease=smooth):
    """Piecewise motion through (frame, value) keys, eased between keys, held outside."""
    keys = sorted(keys, key=lambda k: k[0])

    def value(t):
        if t <= keys[0][0]:
            return keys[0][1]
        for (t0, v0), (t1, v1) in zip(keys, keys[1:]):
            if t <= t1:
                return lerp(v0, v1, ease((t - t0) / float(t1 - t0)) if t1 > t0 else 1.0)
        return keys[-1][1]
    return value


def on_between(*spans, length=6, peak=100):
    """Opacity on during each (t_in, t_out) span."""
    keys = [(0, 0)]
    for t_in, t_out in spans:
        keys += [(t_in, 0), (t_in + length, peak), (t_out, peak), (t_out + length, 0)]
    return track(*keys)


def switch(t_on, t_off, op, length=4):
    """Opacity 100 from t_on to t_off, fading back at the loop's end when t_off is None."""
    if t_off is None:
        return track((0, 0), (t_on, 0), (t_on + length, 100), (op - 16, 100), (op - 4, 0))
    return track((0, 0), (t_on, 0), (t_on + length, 100), (t_off, 100), (t_off + length, 0))


def unswitch(t_off, op, length=4):
    """The complement of switch(t_off, None, op): 100 until t_off, back at the loop's end."""
    return track((0, 100), (t_off, 100), (t_off + length, 0), (op - 16, 0), (op - 4, 100))


# --------------------------------------------------------------------------------------------
# Keyframes: sample every frame, keep only what linear interpolation cannot recover

def as_list(v):
    return list(v) if isinstance(v, (tuple, list)) else [v]


def simplify(samples, tolerance):
    """Douglas-Peucker over frames: indices of the samples to keep as linear keyframes."""
    keep = {0, len(samples) - 1}
    stack = [(0, len(samples) - 1)]
    while stack:
        a, b = stack.pop()
        worst, where = 0.0, None
        for i in range(a + 1, b):
            k = (i - a) / float(b - a)
            d = max(abs(s - (p + (q - p) * k)) for s, p, q in zip(samples[i], samples[a], samples[b]))
            if d > worst:
                worst, where = d, i
        if where is not None and worst > tolerance:
            keep.add(where)
            stack += [(a, where), (where, b)]
    return sorted(keep)


def r2(v):
    return round(v, 2) + 0.0


def rounded(values):
    return [r2(v) for v in values]


def prop(value, op, tolerance, pad=()):
    """A Lottie property: static for a constant, linear keyframes for a function of the frame."""
    if not callable(value):
        return {"a": 0, "k": rounded(as_list(value) + list(pad)) if isinstance(value, (tuple, list)) or pad
                else r2(value)}
    samples = [as_list(value(t)) + list(pad) for t in range(op + 1)]
    kept = simplify(samples, tolerance)
    if len(kept) == 2 and samples[0] == samples[-1] and all(s == samples[0] for s in samples):
        return {"a": 0, "k": rounded(samples[0]) if len(samples[0]) > 1 else r2(samples[0][0])}
    frames = []
    for i, j in zip(kept, kept[1:]):
        frames.append({"t": i, "s": rounded(samples[i]), "e": rounded(samples[j]),
                       "i": {"x": [1], "y": [1]}, "o": {"x": [0], "y": [0]}})
    frames.append({"t": kept[-1], "s": rounded(samples[kept[-1]])})
    return {"a": 1, "k": frames}


# --------------------------------------------------------------------------------------------
# Lottie shapes (coordinates relative to the layer's origin)

def rect(x, y, w, h, r=0):
    return {"ty": "rc", "d": 1, "s": {"a": 0, "k": rounded([w, h])}, "p": {"a": 0, "k": rounded([x + w / 2.0, y + h / 2.0])},
            "r": {"a": 0, "k": r2(r)}}


def ellipse(cx, cy, w, h=None):
    return {"ty": "el", "d": 1, "s": {"a": 0, "k": rounded([w, w if h is None else h])}, "p": {"a": 0, "k": rounded([cx, cy])}}


def r1(values):
    return [round(v, 1) + 0.0 for v in values]


def bezier(vertices, closed=False):
    """A path from (point, in tangent, out tangent) triples; tangents relative to their point.
    Tenths of a pixel: the scenes show the editor at half its size or less."""
    return {"ty": "sh", "ks": {"a": 0, "k": {"c": closed, "v": [r1(v[0]) for v in vertices],
                                             "i": [r1(v[1]) for v in vertices], "o": [r1(v[2]) for v in vertices]}}}


def path(points, closed=False):
    return bezier([(p, (0, 0), (0, 0)) for p in points], closed)


def exact(values):
    """Colour components unrounded: the player truncates, so any rounding shifts a byte."""
    return [v + 0.0 for v in values]


def fill(colour):
    c, a = rgba(colour)
    return {"ty": "fl", "c": {"a": 0, "k": exact(c)}, "o": {"a": 0, "k": r2(a * 100)}, "r": 1}


def stroke(colour, width, cap=2, join=2):
    c, a = rgba(colour)
    return {"ty": "st", "c": {"a": 0, "k": exact(c)}, "o": {"a": 0, "k": r2(a * 100)},
            "w": {"a": 0, "k": r2(width)}, "lc": cap, "lj": join, "ml": 4}


def dashed(colour, width, dash, gap):
    s = stroke(colour, width, cap=1)
    s["d"] = [{"n": "d", "nm": "dash", "v": {"a": 0, "k": dash}}, {"n": "g", "nm": "gap", "v": {"a": 0, "k": gap}},
              {"n": "o", "nm": "offset", "v": {"a": 0, "k": 0}}]
    return s


def gradient_stroke(start, end, colour, alpha_start, alpha_end, width):
    """A linear gradient stroke of one colour whose alpha goes from alpha_start to alpha_end."""
    c, a = rgba(colour)
    stops = [0, c[0], c[1], c[2], 1, c[0], c[1], c[2]]
    alphas = [0, alpha_start * a, 1, alpha_end * a]
    return {"ty": "gs", "o": {"a": 0, "k": 100}, "w": {"a": 0, "k": r2(width)}, "lc": 3, "lj": 1, "ml": 4,
            "g": {"p": 2, "k": {"a": 0, "k": exact(stops + alphas)}}, "s": {"a": 0, "k": rounded(start)},
            "e": {"a": 0, "k": rounded(end)}, "t": 1}


def group(*items):
    """Shapes and their styles. Lottie draws earlier items on top: strokes go before fills so an
    outline is never half covered by its own fill."""
    shapes = [i for i in items if i["ty"] not in ("fl", "st", "gs")]
    strokes = [i for i in items if i["ty"] in ("st", "gs")]
    fills = [i for i in items if i["ty"] == "fl"]
    transform = {"ty": "tr", "p": {"a": 0, "k": [0, 0]}, "a": {"a": 0, "k": [0, 0]},
                 "s": {"a": 0, "k": [100, 100]}, "r": {"a": 0, "k": 0}, "o": {"a": 0, "k": 100}}
    return {"ty": "gr", "it": shapes + strokes + fills + [transform]}


def circle_path(cx, cy, r):
    """A closed circle as a path, starting at its top and running clockwise."""
    k = 0.5523 * r
    return bezier([((cx, cy - r), (-k, 0), (k, 0)), ((cx + r, cy), (0, -k), (0, k)),
                   ((cx, cy + r), (k, 0), (-k, 0)), ((cx - r, cy), (0, k), (0, -k))], True)


def arc_path(cx, cy, r, start_deg, end_deg):
    """An open circular arc; angles clockwise from 12 o'clock, as the editor's knobs count them."""
    segments = max(1, int(math.ceil(abs(end_deg - start_deg) / 90.0)))
    step = math.radians(end_deg - start_deg) / segments
    k = 4.0 / 3.0 * math.tan(step / 4.0) * r
    vertices = []
    for i in range(segments + 1):
        a = math.radians(start_deg) + step * i
        p = (cx + r * math.sin(a), cy - r * math.cos(a))
        tangent = (math.cos(a), math.sin(a))
        vertices.append((p, (-tangent[0] * k, -tangent[1] * k) if i > 0 else (0, 0),
                         (tangent[0] * k, tangent[1] * k) if i < segments else (0, 0)))
    return bezier(vertices)


# --------------------------------------------------------------------------------------------
# The editor's icons, read from resources/icons/ and recoloured as the icon set recolours them

# The icon set's last pass over every entry (DrawableHolder::getFinalPass): the older palette's
# colours become the current ones. Keys and values are (rgb, alpha).
FINAL_PASS = {
    (0x857A71, 1.0): MAIN, (0x857A71, 0.25): (0xFFFFFF, 0.1875), (0x857A71, 0.3): (0xFFFFFF, 0.225),
    (0x857A71, 0.4): (0xFFFFFF, 0.3), (0xEF6E6E, 1.0): BLUE, (0xEF6E6E, 0.4): GREY_LINES,
    (0x000000, 0.2): MAIN, (0x615E5C, 1.0): MAIN, (0x000000, 0.3): MAIN,
}
LEGACY = 0x857A71


def _number(text, default=0.0):
    try:
        return float(text)
    except (TypeError, ValueError):
        return default


def _points(text):
    values = [float(v) for v in re.findall(r"-?\d*\.?\d+(?:[eE][-+]?\d+)?", text)]
    return list(zip(values[0::2], values[1::2]))


def _arc_to_cubics(p0, rx, ry, phi, large, sweep, p1):
    """SVG's endpoint arc as cubic segments: a list of (control 1, control 2, end)."""
    if rx == 0 or ry == 0:
        return [(p0, p1, p1)]
    cos_p, sin_p = math.cos(math.radians(phi)), math.sin(math.radians(phi))
    dx, dy = (p0[0] - p1[0]) / 2.0, (p0[1] - p1[1]) / 2.0
    x1p, y1p = cos_p * dx + sin_p * dy, -sin_p * dx + cos_p * dy
    lam = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry)
    if lam > 1:
        rx, ry = rx * math.sqrt(lam), ry * math.sqrt(lam)
    num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p
    den = rx * rx * y1p * y1p + ry * ry * x1p * x1p
    coef = math.sqrt(max(0.0, num / den)) * (-1 if large == sweep else 1)
    cxp, cyp = coef * rx * y1p / ry, -coef * ry * x1p / rx
    cx = cos_p * cxp - sin_p * cyp + (p0[0] + p1[0]) / 2.0
    cy = sin_p * cxp + cos_p * cyp + (p0[1] + p1[1]) / 2.0

    def angle(ux, uy, vx, vy):
        a = math.atan2(ux * vy - uy * vx, ux * vx + uy * vy)
        return a
    t1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry)
    dt = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry)
    if not sweep and dt > 0:
        dt -= 2 * math.pi
    elif sweep and dt < 0:
        dt += 2 * math.pi
    segments = max(1, int(math.ceil(abs(dt) / (math.pi / 2) - 1e-9)))
    step = dt / segments
    k = 4.0 / 3.0 * math.tan(step / 4.0)
    out = []

    def point(t):
        x, y = rx * math.cos(t), ry * math.sin(t)
        return (cos_p * x - sin_p * y + cx, sin_p * x + cos_p * y + cy)

    def derivative(t):
        x, y = -rx * math.sin(t), ry * math.cos(t)
        return (cos_p * x - sin_p * y, sin_p * x + cos_p * y)
    for i in range(segments):
        a, b = t1 + step * i, t1 + step * (i + 1)
        pa, pb = point(a), point(b)
        da, db = derivative(a), derivative(b)
        out.append(((pa[0] + k * da[0], pa[1] + k * da[1]), (pb[0] - k * db[0], pb[1] - k * db[1]), pb))
    return out


def parse_path_data(d):
    """Absolute SVG path data (M L H V C S Q A Z) as [(vertices, closed)], each vertex (point, in, out)."""
    tokens = re.findall(r"[MLHVCSQAZ]|-?\d*\.?\d+(?:[eE][-+]?\d+)?", d)
    subpaths, current, pos, start, command, last_control = [], None, (0.0, 0.0), (0.0, 0.0), None, None
    i = 0

    def take(n):
        nonlocal i
        values = [float(v) for v in tokens[i:i + n]]
        i += n
        return values

    def cubic(c1, c2, end):
        nonlocal pos
        p, inn, out = current[-1]
        current[-1] = (p, inn, (c1[0] - pos[0], c1[1] - pos[1]))
        current.append((end, (c2[0] - end[0], c2[1] - end[1]), (0.0, 0.0)))
        pos = end

    while i < len(tokens):
        if re.match(r"[A-Z]", tokens[i]):
            command = tokens[i]
            i += 1
            if command == "Z":
                if current:
                    if len(current) > 1 and math.hypot(current[-1][0][0] - current[0][0][0], current[-1][0][1] - current[0][0][1]) < 1e-6:
                        current[0] = (current[0][0], current[-1][1], current[0][2])
                        current.pop()
                    subpaths.append((current, True))
                current, pos = None, start
                continue
        if command == "M":
            x, y = take(2)
            if current:
                subpaths.append((current, False))
            current, pos, start = [((x, y), (0.0, 0.0), (0.0, 0.0))], (x, y), (x, y)
            command = "L"
            last_control = None
            continue
        if current is None:
            current = [(pos, (0.0, 0.0), (0.0, 0.0))]
        if command in "LHV":
            if command == "L":
                x, y = take(2)
            elif command == "H":
                x, y = take(1)[0], pos[1]
            else:
                x, y = pos[0], take(1)[0]
            current.append(((x, y), (0.0, 0.0), (0.0, 0.0)))
            pos, last_control = (x, y), None
        elif command == "C":
            x1, y1, x2, y2, x, y = take(6)
            cubic((x1, y1), (x2, y2), (x, y))
            last_control = (x2, y2)
        elif command == "S":
            x2, y2, x, y = take(4)
            c1 = (2 * pos[0] - last_control[0], 2 * pos[1] - last_control[1]) if last_control else pos
            cubic(c1, (x2, y2), (x, y))
            last_control = (x2, y2)
        elif command == "Q":
            qx, qy, x, y = take(4)
            p0 = pos
            cubic((p0[0] + 2 / 3.0 * (qx - p0[0]), p0[1] + 2 / 3.0 * (qy - p0[1])),
                  (x + 2 / 3.0 * (qx - x), y + 2 / 3.0 * (qy - y)), (x, y))
            last_control = None
        elif command == "A":
            rx, ry, phi, large, sweep, x, y = take(7)
            for c1, c2, end in _arc_to_cubics(pos, rx, ry, phi, int(large), int(sweep), (x, y)):
                cubic(c1, c2, end)
            last_control = None
        else:
            raise ValueError("path command %s is not read here" % command)
    if current and len(current) > 1:
        subpaths.append((current, False))
    return subpaths


def _colour_of(element, key):
    value = element.get(key)
    if value is None or value == "none":
        return None
    alpha = _number(element.get(key + "-opacity"), 1.0)
    return (int(value.lstrip("#"), 16), round(alpha, 4))


def _recoloured(colour, recolour):
    if colour is None:
        return None
    for table in (recolour or {}, FINAL_PASS):
        if colour in table:
            colour = table[colour]
            break
    return colour


def icon(name, x, y, size, recolour=None, alpha=1.0, height=None):
    """The icon's groups (bottom first), its view box fitted, centred, into the square (x, y, size)
    or the rectangle (x, y, size, height)."""
    root = ET.parse(name if name.endswith(".svg") else os.path.join(ICONS, name + ".svg")).getroot()
    box = [float(v) for v in root.get("viewBox").split()]
    w, h = size, size if height is None else height
    k = min(w / box[2], h / box[3])
    ox = x + (w - box[2] * k) / 2.0 - box[0] * k
    oy = y + (h - box[3] * k) / 2.0 - box[1] * k

    def at(p):
        return (ox + p[0] * k, oy + p[1] * k)

    def scaled(vertices):
        return [(at(p), (i[0] * k, i[1] * k), (o[0] * k, o[1] * k)) for p, i, o in vertices]

    groups = []
    for e in root:
        tag = e.tag.split("}")[-1]
        if tag == "circle":
            shapes = [ellipse(*at((_number(e.get("cx")), _number(e.get("cy")))), 2 * _number(e.get("r")) * k)]
        elif tag == "rect":
            shapes = [rect(*at((_number(e.get("x")), _number(e.get("y")))), _number(e.get("width")) * k,
                           _number(e.get("height")) * k, _number(e.get("rx")) * k)]
        elif tag == "line":
            shapes = [path([at((_number(e.get("x1")), _number(e.get("y1")))), at((_number(e.get("x2")), _number(e.get("y2"))))])]
        elif tag in ("polyline", "polygon"):
            shapes = [path([at(p) for p in _points(e.get("points"))], tag == "polygon")]
        elif tag == "path":
            shapes = [bezier(scaled(v), closed) for v, closed in parse_path_data(e.get("d"))]
        else:
            continue
        styles = []
        stroke_colour = _recoloured(_colour_of(e, "stroke"), recolour)
        fill_colour = _recoloured(_colour_of(e, "fill"), recolour)
        if stroke_colour is not None and stroke_colour[1] > 0:
            caps = {"round": 2, "butt": 1, "square": 3}
            joins = {"round": 2, "miter": 1, "bevel": 3}
            styles.append(stroke((stroke_colour[0], stroke_colour[1] * alpha), _number(e.get("stroke-width"), 1.0) * k,
                                 caps.get(e.get("stroke-linecap"), 1), joins.get(e.get("stroke-linejoin"), 1)))
        if fill_colour is not None and fill_colour[1] > 0:
            styles.append(fill((fill_colour[0], fill_colour[1] * alpha)))
        if styles:
            groups.append(group(*(shapes + styles)))
    return groups


# --------------------------------------------------------------------------------------------
# Labels: glyph outlines of the editor's typefaces

_fonts = {}


def _font(file_name):
    from fontTools.ttLib import TTFont
    if file_name not in _fonts:
        _fonts[file_name] = TTFont(os.path.join(FONTS, file_name))
    return _fonts[file_name]


def _metrics(font, size):
    """Font units to pixels, and the extra kerning's unit, for a JUCE font of `size` points: JUCE
    gives a typeface's ascent (hhea) the fraction ascent / (ascent - descent) of the font's height
    and takes the point height as that ascent."""
    ascent, descent = font["hhea"].ascent, font["hhea"].descent
    height = size * (ascent - descent) / float(ascent)
    return size / float(ascent), height


def text_width(label, file_name, size, kerning=0.0):
    font = _font(file_name)
    glyphs, cmap = font.getGlyphSet(), font.getBestCmap()
    scale, height = _metrics(font, size)
    return sum(glyphs[cmap[ord(c)]].width * scale + kerning * height for c in label)


def text(label, file_name, size, x, baseline, colour, align="left", kerning=0.0):
    """The label's glyph outlines as one filled group; x is its left, centre or right."""
    from fontTools.pens.basePen import BasePen

    font = _font(file_name)
    glyphs, cmap = font.getGlyphSet(), font.getBestCmap()
    scale, height = _metrics(font, size)
    width = text_width(label, file_name, size, kerning)
    left = x - {"left": 0.0, "centre": width / 2.0, "right": width}[align]

    contours = []

    class Pen(BasePen):
        def __init__(self, origin):
            super().__init__(glyphs)
            self.origin, self.current = origin, None

        def at(self, p):
            return (self.origin + p[0] * scale, baseline - p[1] * scale)

        def _moveTo(self, p):
            self.current = [(self.at(p), (0.0, 0.0), (0.0, 0.0))]

        def _lineTo(self, p):
            self.current.append((self.at(p), (0.0, 0.0), (0.0, 0.0)))

        def _curveToOne(self, p1, p2, p3):
            a, c1, c2, end = self.current[-1][0], self.at(p1), self.at(p2), self.at(p3)
            self.current[-1] = (a, self.current[-1][1], (c1[0] - a[0], c1[1] - a[1]))
            self.current.append((end, (c2[0] - end[0], c2[1] - end[1]), (0.0, 0.0)))

        def _qCurveToOne(self, q, p2):
            a = self.current[-1][0]
            qq, end = self.at(q), self.at(p2)
            c1 = (a[0] + 2 / 3.0 * (qq[0] - a[0]), a[1] + 2 / 3.0 * (qq[1] - a[1]))
            c2 = (end[0] + 2 / 3.0 * (qq[0] - end[0]), end[1] + 2 / 3.0 * (qq[1] - end[1]))
            self.current[-1] = (a, self.current[-1][1], (c1[0] - a[0], c1[1] - a[1]))
            self.current.append((end, (c2[0] - end[0], c2[1] - end[1]), (0.0, 0.0)))

        def _closePath(self):
            c = self.current
            if len(c) > 1 and math.hypot(c[-1][0][0] - c[0][0][0], c[-1][0][1] - c[0][0][1]) < 1e-6:
                c[0] = (c[0][0], c[-1][1], c[0][2])
                c.pop()
            contours.append(c)
            self.current = None

        _endPath = _closePath

    cursor = left
    for ch in label:
        name = cmap[ord(ch)]
        glyphs[name].draw(Pen(cursor))
        cursor += glyphs[name].width * scale + kerning * height
    if not contours:
        return group(rect(0, 0, 0, 0), fill((0, 0.0)))
    return group(*([bezier(c, True) for c in contours] + [fill(colour)]))


INTER = "InterMedium.ttf"
INTER_SEMIBOLD = "InterSemiBold.ttf"
INTER_BOLD = "InterBold.ttf"
NEXA = "NexaRegular.otf"
NEXA_BOLD = "Nexa_Bold.otf"
ALMONI = "almonidlaaa400.ttf"


def icon_box(name):
    root = ET.parse(os.path.join(ICONS, name + ".svg")).getroot()
    box = [float(v) for v in root.get("viewBox").split()]
    return box[2], box[3]


def icon_at(name, cx, cy, recolour=None, scale=1.0, alpha=1.0):
    """The icon at its own size (times scale), centred on (cx, cy): how the editor's toggles draw them."""
    w, h = icon_box(name)
    size = max(w, h) * scale
    return icon(name, cx - size / 2.0, cy - size / 2.0, size, recolour, alpha)


# --------------------------------------------------------------------------------------------
# Scenes: layers in the editor's own coordinates, framed by a camera that may move and zoom

class Camera:
    """Maps editor coordinates to the animation's: (p - origin(t)) * zoom(t)."""

    def __init__(self, origin, zoom):
        self.origin = origin if callable(origin) else (lambda t, o=origin: o)
        self.zoom = zoom if callable(zoom) else (lambda t, z=zoom: z)

    def to_canvas(self, p, t):
        o, z = self.origin(t), self.zoom(t)
        return ((p[0] - o[0]) * z, (p[1] - o[1]) * z)


def fixed_on(x, y, zoom):
    """A still camera that puts editor point (x, y) at the animation's top left."""
    return Camera((x, y), zoom)


def pan(keys, op):
    """A camera moving through (frame, (x, y, zoom)) keys; between keys it glides."""
    move = track(*[(t, (x, y, z)) for t, (x, y, z) in keys])
    return Camera(lambda t: move(t)[:2], lambda t: move(t)[2])


class Layer:
    def __init__(self, name, shapes, pos, opacity, scale, rotation, space):
        self.name, self.shapes, self.pos, self.opacity, self.scale, self.rotation, self.space = \
            name, shapes, pos, opacity, scale, rotation, space


def _at(v, t):
    return v(t) if callable(v) else v


class Scene:
    def __init__(self, name, op, camera):
        self.name, self.op, self.camera, self.layers = name, op, camera, []

    def add(self, shapes, pos=(0, 0), opacity=100, scale=100, rotation=0, name=None, space="editor"):
        """One shape layer, its groups listed bottom first, drawn in editor coordinates (through the
        camera) or, with space "canvas", in the animation's own. pos, opacity, scale and rotation
        (degrees) may be functions of the frame."""
        self.layers.append(Layer(name or "layer %d" % (len(self.layers) + 1), shapes, pos, opacity, scale, rotation, space))

    def dim_since(self, first, opacity):
        """Multiplies the opacity of the layers added since index `first` by opacity(t) / 100."""
        for layer in self.layers[first:]:
            own = layer.opacity
            layer.opacity = lambda t, own=own: _at(opacity, t) * _at(own, t) / 100.0

    def to_json(self):
        # The camera is a null layer that every editor-space layer hangs from.
        cam = self.camera
        camera_index = len(self.layers) + 1
        layers = []
        for index, layer in enumerate(reversed(self.layers)):
            scale = (lambda t, l=layer: _scale_pair(l.scale(t))) if callable(layer.scale) else _scale_pair(layer.scale)
            entry = {
                "ddd": 0, "ind": index + 1, "ty": 4, "nm": layer.name, "sr": 1,
                "ks": {"o": prop(layer.opacity, self.op, 0.4),
                       "r": prop(layer.rotation, self.op, 0.2),
                       "p": prop(layer.pos, self.op, 0.05, pad=(0,)),
                       "a": {"a": 0, "k": [0, 0, 0]},
                       "s": prop(scale, self.op, 0.2, pad=(100,))},
                "ao": 0, "shapes": list(reversed(layer.shapes)), "ip": 0, "op": self.op, "st": 0, "bm": 0}
            if layer.space == "editor":
                entry["parent"] = camera_index
            layers.append(entry)
        # On top: the box's colour round a rounded view of the editor, so the animation's edges
        # are the box it sits in.
        outside = group(rect(0, 0, WIDTH, HEIGHT), rect(1.5, 1.5, WIDTH - 3, HEIGHT - 3, 7), fill(PANEL))
        outside["it"][2]["r"] = 2
        layers.insert(0, {"ddd": 0, "ind": camera_index + 1, "ty": 4, "nm": "frame", "sr": 1,
                          "ks": {"o": {"a": 0, "k": 100}, "r": {"a": 0, "k": 0}, "p": {"a": 0, "k": [0, 0, 0]},
                                 "a": {"a": 0, "k": [0, 0, 0]}, "s": {"a": 0, "k": [100, 100, 100]}},
                          "ao": 0, "shapes": [outside], "ip": 0, "op": self.op, "st": 0, "bm": 0})
        origin = lambda t: (-cam.origin(t)[0] * cam.zoom(t), -cam.origin(t)[1] * cam.zoom(t))
        zoom = lambda t: (cam.zoom(t) * 100, cam.zoom(t) * 100)
        layers.append({"ddd": 0, "ind": camera_index, "ty": 3, "nm": "camera", "sr": 1,
                       "ks": {"o": {"a": 0, "k": 100}, "r": {"a": 0, "k": 0}, "p": prop(origin, self.op, 0.02, pad=(0,)),
                              "a": {"a": 0, "k": [0, 0, 0]}, "s": prop(zoom, self.op, 0.05, pad=(100,))},
                       "ao": 0, "ip": 0, "op": self.op, "st": 0, "bm": 0})
        return {"v": "5.7.4", "fr": FRAME_RATE, "ip": 0, "op": self.op, "w": WIDTH, "h": HEIGHT,
                "nm": self.name, "ddd": 0, "assets": [], "layers": layers}


def _scale_pair(s):
    return tuple(s) if isinstance(s, (tuple, list)) else (s, s)


def write_scene(scene, folder):
    text_out = json.dumps(scene.to_json(), separators=(",", ":"), sort_keys=False)
    with open(os.path.join(folder, scene.name + ".json"), "w") as f:
        f.write(text_out)


# --------------------------------------------------------------------------------------------
# The editor's parts, at their places in the editor (800 x 800, the advanced panel right of it)

CENTRE = (400.0, 400.0)
SPOKE_ANGLES = [-120.0, -60.0, 0.0, 60.0, 120.0, 180.0]    # macros 1 to 6, clockwise on screen
TRACK_START, TRACK_END, CORNER_RADIUS = 28.0, 280.0, 282.5
THUMB = 20.0
CORNER_DISC = 41.0
PLAY = (40, 712, 56, 56)
SETTINGS = (108, 712, 60, 56)
GAIN_KNOBS = [(530, 716), (602, 716), (674, 716)]
EFFECTS_ICON = (748, 364)
PATH_ICON = (748, 412)
PRESET_BAR = (190, 45, 440, 32)
PANEL_BOX = (800, 12, 484, 776)


def spoke(i, r):
    a = math.radians(SPOKE_ANGLES[i])
    return (CENTRE[0] + r * math.cos(a), CENTRE[1] + r * math.sin(a))


def corner_centre(i):
    return CENTRE if i == 6 else spoke(i, CORNER_RADIUS)


def thumb_at(i, value):
    return spoke(i, TRACK_START + (TRACK_END - TRACK_START) * value)


def background(s, glow=True):
    """The editor behind everything: the void, and the eye's light around the hexagon's centre."""
    s.add([group(rect(-2000, -2000, 6000, 6000), fill(VOID))], name="void")
    if glow:
        c, a = rgba(EYE_GLOW)
        glow_fill = {"ty": "gf", "o": {"a": 0, "k": 100}, "r": 1, "t": 2,
                     "g": {"p": 3, "k": {"a": 0, "k": exact([0, c[0], c[1], c[2], 0.5, c[0], c[1], c[2], 1, c[0], c[1], c[2],
                                                               0, 0.55, 0.5, 0.25, 1, 0])}},
                     "s": {"a": 0, "k": list(CENTRE)}, "e": {"a": 0, "k": [CENTRE[0] + 420, CENTRE[1]]},
                     "h": {"a": 0, "k": 0}, "a": {"a": 0, "k": 0}}
        s.add([{"ty": "gr", "it": [ellipse(CENTRE[0], CENTRE[1], 840), glow_fill,
                                   {"ty": "tr", "p": {"a": 0, "k": [0, 0]}, "a": {"a": 0, "k": [0, 0]},
                                    "s": {"a": 0, "k": [100, 100]}, "r": {"a": 0, "k": 0}, "o": {"a": 0, "k": 100}}]}],
              name="eye light")
        # The eye's streaks: faint rays from the centre.
        rays = []
        for k in range(24):
            a = math.radians(k * 15 + 7)
            inner, outer = 90 + 40 * (k % 3), 330 + 60 * ((k * 7) % 4)
            rays.append(group(path([(CENTRE[0] + inner * math.cos(a), CENTRE[1] + inner * math.sin(a)),
                                    (CENTRE[0] + outer * math.cos(a), CENTRE[1] + outer * math.sin(a))]),
                              stroke((0x8C8FD8, 0.05 + 0.03 * (k % 2)), 5 + 2 * (k % 3), cap=2)))
        s.add(rays, name="eye rays")


def hexagon_tracks(s):
    items = []
    for i in range(6):
        a, b = spoke(i, TRACK_START), spoke(i, TRACK_END)
        g80 = spoke(i, TRACK_START + 80)
        items.append(group(path([a, b]), gradient_stroke(a, g80, (0xFFFFFF, 0.3), 0.1, 1.0, 1.0)))
    s.add(items, name="spokes")


def corner_shapes(i, look, cx=0.0, cy=0.0):
    """A corner at (cx, cy) in one of the editor's looks: "dot", "numbered" (the tutorial's),
    "assigned", "hovered", "plus", "dragging", "over"."""
    r = CORNER_DISC
    number = "+" if look == "plus" else str(i + 1)
    if look == "dot":
        return [] if i == 6 else [group(ellipse(cx, cy, 5.5), fill(FAINT))]
    disc_fill = BLUE if look == "over" else PANEL
    line = FAINT if look in ("assigned", "numbered") else BLUE
    items = [group(ellipse(cx, cy, r), fill(disc_fill))]
    if look == "dragging":
        items.append(group(ellipse(cx, cy, r), dashed(BLUE, 0.5, 3.5, 3.5)))
    else:
        items.append(group(ellipse(cx, cy, r), stroke(line, 1.0)))
    if look == "over":
        items.append(group(ellipse(cx, cy, r), stroke(PANEL, 2.0)))
    colour = {"numbered": MAIN, "assigned": FAINT, "over": PANEL}.get(look, BLUE)
    items.append(text(number, ALMONI, 22, cx, cy + 7.5, colour, align="centre"))
    return items


def corners(s, look="dot", only=None):
    for i in range(6) if only is None else only:
        s.add(corner_shapes(i, look), pos=corner_centre(i), name="corner %d" % (i + 1))


def thumbs(s, values, active=True):
    """The six handles; values are numbers or functions of the frame."""
    for i in range(6):
        v = values[i]
        pos = (lambda t, i=i, v=v: thumb_at(i, v(t))) if callable(v) else thumb_at(i, v)
        s.add([group(ellipse(0, 0, THUMB), fill(PANEL)),
               group(ellipse(0, 0, THUMB), stroke(BLUE if active else (0x000000, 0.1), 2.0))], pos=pos, name="handle %d" % (i + 1))


def attraction(magnet, opacity=lambda t: 1.0, rest=0.0, reach=230.0):
    """Each handle's value under a magnet at magnet(t): the nearer the magnet to a spoke's far end,
    the further out its handle."""
    def value(i):
        def v(t):
            m = magnet(t)
            tip = spoke(i, TRACK_END)
            d = math.hypot(m[0] - tip[0], m[1] - tip[1])
            pull = max(0.0, 1.0 - d / reach) * opacity(t)
            # Only along the spoke's own direction.
            a = math.radians(SPOKE_ANGLES[i])
            along = ((m[0] - CENTRE[0]) * math.cos(a) + (m[1] - CENTRE[1]) * math.sin(a)) / TRACK_END
            return max(rest, min(0.95, rest + pull * max(0.0, along) * 1.4))
        return v
    return [value(i) for i in range(6)]


def magnet(s, motion, opacity=100, rings=True):
    """The magnet as the surface draws it: the pointer disc, its rings and the attract image."""
    shapes = []
    if rings:
        diameter, alpha = 2 * 120.0, 0.75 * 0.5 + 0.25
        for k in range(5):
            shapes.append(group(ellipse(0, 0, diameter), stroke((0xFFFFFF, alpha * 0.75), 1.0)))
            diameter -= 2 * (3 * 0.2 + 1)
            alpha = min(0.45, alpha - 0.05)
        shapes += icon_at("cursorAttract", 0, 0)
    shapes += icon_at("cursorMouse", 0, 0)
    s.add(shapes, pos=motion, opacity=opacity, name="magnet")


def bottom_bar(s, play_on=None, knobs=True):
    """Play, the settings toggle and the three gain knobs of the main page's bottom row."""
    cx, cy = PLAY[0] + PLAY[2] / 2.0, PLAY[1] + PLAY[3] / 2.0
    s.add(icon("play_default", PLAY[0], PLAY[1], PLAY[2]), name="play")
    if play_on is not None:
        s.add(icon("play_active", PLAY[0], PLAY[1], PLAY[2]), opacity=play_on, name="play on")
    s.add(icon_at("config_default", SETTINGS[0] + SETTINGS[2] / 2.0, SETTINGS[1] + SETTINGS[3] / 2.0), name="settings")
    if knobs:
        for x, y in GAIN_KNOBS:
            s.add(knob_shapes(x + 28, y + 26, 0.75, large=True), name="gain knob")
        # The meters, and the limiter and input-through switches beside them.
        s.add([group(rect(753, 721, 2, 63), fill(TRANSPARENT_GREY)), group(rect(759, 721, 2, 63), fill(TRANSPARENT_GREY))]
              + icon("shieldDefault", 771, 721, 15, height=16) + icon("through_default", 771, 743, 15, height=16), name="meters")
    return (cx, cy)


def knob_shapes(cx, cy, value, large=False, assigned=None, dim=False, label=None, label_colour=GREY_LINES):
    """A rotary knob as the editor draws it: the dim outline arc, the value arc in blue, the number
    of the corner that drives it, and its name below."""
    size = 56 if large else 36
    radius = size / 2.0 - min(size / 4.0, 2.0) / 2.0
    start, end = -135.0, 135.0
    angle = start + (end - start) * value
    fill_colour = (0xFFFFFF, 0.5) if dim else BLUE
    items = [group(arc_path(cx, cy, radius, start, end), stroke((0xFFFFFF, 0.2), 1.0, cap=1))]
    if not large:
        items.append(group(arc_path(cx - 1.5, cy + 2, radius, start, angle), stroke(with_alpha(fill_colour, 0.1), 2.0, cap=1)))
    items.append(group(arc_path(cx, cy, radius - (1.5 if large else 0), start, angle),
                       stroke(fill_colour, 3.0 if large else 2.0, cap=1)))
    if assigned is not None:
        items.append(text(str(assigned), ALMONI, 22, cx, cy + 7.5, with_alpha(MAIN, 0.3 if dim else 0.5), align="centre"))
    if label:
        items.append(text(label, INTER, 13, cx, cy + size / 2.0 + 13, label_colour, align="centre", kerning=0.0))
    return items


def page_icons(s, effects_on=None, path_on=None):
    """The two page toggles at the main page's right edge: the slim icon, which gives way to the bold
    one while its page is open (the editor draws them straight over the eye, with nothing behind)."""
    def off(on):
        return 100 if on is None else (lambda t: 100 - _at(on, t))
    bold = {(LEGACY, 1.0): (0xFFFFFF, 0.6375)}
    s.add(icon_at("audioparametersslim", *EFFECTS_ICON, recolour={(LEGACY, 0.7): (0xFFFFFF, 0.7)}),
          opacity=off(effects_on), name="effects icon")
    s.add(icon_at("pathiconslim", *PATH_ICON, recolour={(LEGACY, 0.5): (0xFFFFFF, 0.7)}), opacity=off(path_on), name="path icon")
    if effects_on is not None:
        s.add(icon_at("audioparametersbold", *EFFECTS_ICON, recolour=bold), opacity=effects_on, name="effects icon on")
    if path_on is not None:
        s.add(icon_at("pathiconbold", *PATH_ICON, recolour=bold), opacity=path_on, name="path icon on")


def panel_box(s, opacity=100):
    """The advanced panel's box right of the hexagon."""
    x, y, w, h = PANEL_BOX
    s.add([group(rect(x, y, w, h, 4), fill(PANEL), stroke((0xFFFFFF, 0.1), 1.0))], opacity=opacity, name="advanced panel")


def title(label, x, baseline, colour=(0xFFFFFF, 0.65)):
    return text(label, NEXA_BOLD, 16, x, baseline, colour, kerning=0.03)


def label(s_label, cx, baseline, colour=GREY_LINES, align="centre"):
    return text(s_label, INTER, 13, cx, baseline, colour, align=align)


def pill(x, y, w, h, outline=TRANSPARENT_GREY, fill_colour=None, r=None):
    items = [rect(x, y, w, h, h / 2.0 if r is None else r)]
    styles = [stroke(outline, 1.0)] if outline else []
    if fill_colour:
        styles.append(fill(fill_colour))
    return group(*(items + styles))


# The Effects page: knob centres and names, as the page lays them out (row by row).
DELAY_KNOBS = [((853, 174), "Time Left", None), ((967, 174), "Right Offset", None), ((1195, 174), "Pan", None),
               ((853, 253), "Feedback L", 1), ((967, 253), "Feedback R", None), ((1081, 253), "Mod Depth", 2),
               ((1195, 253), "Mod Rate", None), ((853, 331), "Tone", 6), ((967, 331), "Duck", None),
               ((1081, 331), "Dry", None), ((1195, 331), "Wet", None)]
REVERB_KNOBS = [((853, 471), "Length", None), ((967, 471), "Character", None), ((1081, 471), "Pre-Delay", None),
                ((1195, 471), "Stereo", None), ((853, 549), "Size", 4), ((967, 549), "Distance", None),
                ((1081, 549), "Shelf Gain", None), ((1195, 549), "Shelf Freq", None), ((853, 627), "Tone", None),
                ((967, 627), "Duck", None), ((1081, 627), "Mix", 5), ((1195, 627), "Gain", None)]
LENGTH = (853, 471)


def effects_page(s, opacity=100, skip=()):
    """The Effects page: the delay's switches and knobs, the reverb's knobs, as they stand at first."""
    first = len(s.layers)
    items = [title("Delay", 827, 55), group(ellipse(900, 49, 18), fill(BLUE)), text("1", ALMONI, 14, 900, 54, PANEL, "centre"),
             group(ellipse(932, 49, 18), stroke(GREEN, 1.0)), text("2", ALMONI, 14, 932, 54, GREEN, "centre")]
    items += icon_at("crossovericon", 975, 49)
    for x, name, on in ((853, "Delay On", True), (967, "Reverse", False), (1081, "Ping-Pong", True), (1195, "Re-Pitch", True)):
        items.append(group(ellipse(x, 112, 14), stroke((0xFFFFFF, 0.4), 1.0)))
        if on:
            items.append(group(ellipse(x, 112, 6), fill(BLUE)))
        items.append(label(name, x, 134))
    items.append(group(ellipse(1081, 192, 14), stroke((0xFFFFFF, 0.4), 1.0)))
    items.append(group(ellipse(1081, 192, 6), fill(BLUE)))
    items.append(label("Sync", 1081, 214))
    values = [0.45, 0.55, 0.5, 0.4, 0.5, 0.4, 0.5, 0.3, 0.45, 0.7, 0.65]
    for ((x, y), name, assigned), v in zip(DELAY_KNOBS, values):
        items += knob_shapes(x, y, v, assigned=assigned, dim=assigned is not None, label=name,
                             label_colour=(0xFFFFFF, 0.3) if assigned else GREY_LINES)
    items += [group(path([(820, 386), (1270, 386)]), stroke((0xFFFFFF, 0.1), 1.0)), title("Reverb", 827, 430)]
    values = [0.5, 0.45, 0.35, 0.6, 0.5, 0.45, 0.5, 0.55, 0.4, 0.45, 0.5, 0.6]
    for ((x, y), name, assigned), v in zip(REVERB_KNOBS, values):
        if name in skip:
            continue
        items += knob_shapes(x, y, v, assigned=assigned, dim=assigned is not None, label=name,
                             label_colour=(0xFFFFFF, 0.3) if assigned else GREY_LINES)
    # The links between paired knobs, and the lines that join knobs working together.
    for x, y in ((910, 174), (910, 253), (1138, 331), (1138, 627)):
        items += icon_at("linkActive", x, y)
    for x0, x1, y in ((1000, 1050, 174), (1110, 1160, 174), (1110, 1160, 253), (1110, 1160, 549)):
        items.append(group(path([(x0, y), (x1, y)]), stroke(TRANSPARENT_GREY, 1.0)))
    items.append(title("Routing", 827, 712))
    s.add(items, opacity=opacity, name="effects page")
    return first


# The Path & Cursor page's controls.
ADD_TOOL = (1108, 395)
TIMELINE_PLAY = (847, 539)
TIMELINE_EDITOR = (897, 508, 338, 64)
MULTIPLIER = (1040, 711, 90, 28)


def multi_button(x, y, w, h, names, selected, recolour_on=(0xFFFFFF, 0.85), recolour_off=(0xFFFFFF, 0.4)):
    """A row of icon cells in one rounded outline; the selected cell outlined in blue."""
    cell = w / float(len(names))
    items = [pill(x, y, w, h, outline=TRANSPARENT_GREY)]
    for k, name in enumerate(names):
        cx = x + cell * (k + 0.5)
        if k > 0:
            items.append(group(path([(x + cell * k, y), (x + cell * k, y + h)]), stroke(TRANSPARENT_GREY, 1.0)))
        on = k == selected
        if on:
            items.append(group(rect(x + cell * k, y, cell, h, h / 2.0 if k in (0, len(names) - 1) else 0),
                               stroke(BLUE, 1.0)))
        items += icon_at(name, cx, y + h / 2.0, recolour={(LEGACY, 1.0): recolour_on if on else recolour_off})
    return items


def path_page(s, opacity=100, tool_title="Magnet"):
    """The Path & Cursor page: cursor settings, the path's tools, the timeline. The tools' title names
    the tool chosen or under the mouse; None leaves it to the caller."""
    first = len(s.layers)
    items = [title("Cursor & Hexagon", 824, 52)]
    items += multi_button(827, 82, 149, 35, ["Statepointer", "Statemove", "Statemove"], 1)
    items.append(label("Attract", 901, 132))
    items += multi_button(827, 160, 149, 36, ["mouseConstant", "mouseClicked", "mouseNotClicked"], 0)
    items.append(label("Constant", 901, 211))
    for (x, y), name, v in (((1061, 99), "Range", 0.3), ((1195, 99), "Hold", 0.25), ((1061, 176), "Strength", 0.5),
                            ((1195, 176), "Release", 0.4)):
        items += knob_shapes(x, y, v, label=name)
    items += [group(path([(1128, 75), (1128, 220)]), stroke((0xFFFFFF, 0.1), 1.0)),
              group(path([(820, 239), (1245, 239)]), stroke((0xFFFFFF, 0.1), 1.0)), title("Path", 824, 280)]
    items += [pill(920, 306, 146, 31, outline=(0xFFFFFF, 0.3))]
    items += icon("drawRecordOff", 822, 302, 240, height=60,
                  recolour={(0x000000, 0.2): (0x000000, 0.0), (LEGACY, 1.0): GREY_LINES})
    items += [pill(1108, 306, 127, 31, outline=(0xFFFFFF, 0.3)), text("DELETE PATH", INTER, 12, 1171.5, 326, MAIN, "centre")]
    items += multi_button(827, 379, 65, 33, ["Stateline", "Statecircle"], -1, recolour_off=(0xFFFFFF, 0.2))
    items.append(label("Shape", 859, 431, (0xFFFFFF, 0.2)))
    tools = ["mouseConstant", "Statemove", "StateaddPoint", "StateremovePoint", "Statescale"]
    items += multi_button(983, 379, 251, 33, tools, 0)
    if tool_title is not None:
        items.append(label(tool_title, 1108, 431))
    items += [group(path([(820, 441), (1245, 441)]), stroke((0xFFFFFF, 0.1), 1.0)), title("Timeline", 824, 488)]
    for x, name in ((1111, "forward"), (1143, "backwards"), (1175, "pendulum"), (1225, "loop")):
        items += icon_at(name, x, 482, scale=0.8)
    items += icon_at("playDefaultSidebar", *TIMELINE_PLAY)
    ex, ey, ew, eh = TIMELINE_EDITOR
    items += [group(rect(ex, ey, ew, eh, 6), stroke((0xFFFFFF, 0.55), 1.0)),
              group(path([(ex + 4, ey + eh / 2.0), (ex + ew - 4, ey + eh / 2.0)]), stroke((0xFFFFFF, 0.85), 1.5)),
              group(rect(ex + 1, ey + eh / 2.0 - 2.5, 5, 5), fill(BLUE)), group(rect(ex + ew - 6, ey + eh / 2.0 - 2.5, 5, 5), fill(BLUE))]
    for x, w, name in ((826, 87, "Sync"), (932, 91, "Time"), (1040, 90, "Multiplier"), (1147, 89, "Offset")):
        items += [pill(x, 697, w, 28, outline=(0xFFFFFF, 0.3)), label(name, x + w / 2.0, 743)]
    items += [text("On", INTER_SEMIBOLD, 13, 869.5, 716, BLUE, "centre"), text("4/1", INTER_SEMIBOLD, 13, 977.5, 716, BLUE, "centre"),
              text("0.0 %", INTER_SEMIBOLD, 13, 1191.5, 716, BLUE, "centre")]
    for x, w, a, b in ((826, 130, "Fixed", "Free"), (968, 124, "Timeline", "Recorded")):
        items += [pill(x, 613, w, 28, outline=(0xFFFFFF, 0.15)), group(path([(x + w / 2.0, 613), (x + w / 2.0, 641)]), stroke((0xFFFFFF, 0.15), 1.0)),
                  label(a, x + w / 4.0, 632, (0xFFFFFF, 0.25)), label(b, x + 3 * w / 4.0, 632, (0xFFFFFF, 0.25))]
    items += [label("Duration", 891, 664, (0xFFFFFF, 0.25)), label("Cursor Speed", 1030, 664, (0xFFFFFF, 0.25))]
    items += [pill(1106, 613, 130, 28, outline=(0xFFFFFF, 0.3)), text("Sync", INTER_SEMIBOLD, 13, 1160, 632, MAIN, "centre"),
              group(path([(1198, 623), (1204, 629), (1210, 623)]), stroke(MAIN, 1.5)), label("Retrigger", 1171, 664)]
    s.add(items, opacity=opacity, name="path page")
    return first


def preset_name(name):
    """The preset's name in the bar's text area (between its left buttons and its right ones),
    smaller down to 11 points where it would not fit at 16."""
    x, y, w, h = PRESET_BAR
    left, right = x + 3 * 24 + 10, x + w - 3 * 30 - 20
    size = 16.0
    while size > 11.0 and text_width(name, NEXA, size, 0.03) > right - left:
        size -= 0.25
    return text(name, NEXA, size, (left + right) / 2.0, y + 21, MAIN, "centre", kerning=0.03)


def preset_bar(s, name="Welcome to Kinora Vastel", hovered=None, clear_on=None, save_on=None, name_opacity=100, info_on=None):
    """The preset bar: the preset's name; under the mouse, its buttons and a line. info_on turns the
    tooltip switch's on icon in for its off one."""
    x, y, w, h = PRESET_BAR
    s.add([preset_name(name)], opacity=name_opacity, name="preset name")
    if hovered is not None:
        items = [group(path([(x, y + h - 1), (x + w, y + h - 1)]), stroke((0xFFFFFF, 0.3), 1.0))]
        items += icon_at("arrow_left_default", x + 12, y + 11) + icon_at("arrow_right_default", x + 36, y + 11)
        items += icon_at("search_default", x + 60, y + 11)
        items += icon("init_default", x + w - 90 + 7, y - 5 + 7, 16, recolour={(0x000000, 1.0): (0xFFFFFF, 0.65)})
        items += icon_at("save_default", x + w - 45, y + 11)
        s.add(items, opacity=hovered, name="preset bar buttons")
        info_off = hovered if info_on is None else (lambda t: _at(hovered, t) * (100 - _at(info_on, t)) / 100.0)
        s.add(icon_at("info_default", x + w - 15, y + 10), opacity=info_off, name="tooltip switch")
        if info_on is not None:
            s.add(icon_at("info_on", x + w - 15, y + 10), opacity=lambda t: _at(hovered, t) * _at(info_on, t) / 100.0,
                  name="tooltip switch on")
    if clear_on is not None:
        s.add(icon("init_hover", x + w - 90 + 7, y - 5 + 7, 16, recolour={(0x000000, 0.32): (0xFFFFFF, 0.95)}),
              opacity=clear_on, name="clear hovered")
    if save_on is not None:
        s.add(icon_at("save_on", x + w - 45, y + 11), opacity=save_on, name="save hovered")
    return (x + w - 75, y + 11), (x + w - 45, y + 11)


PARTS_PANEL = (234, 282, 372)


def parts_panel(s, heading, action, height, opacity, path_on, effects_on, pressed_at, name_field=False):
    """The clear or save panel as the preset windows lay it out: its title, the name field of the
    save panel, the two parts' toggles, the action button and Cancel."""
    x, y, w = PARTS_PANEL
    first = len(s.layers)
    left, top = x + 20 + 28, y + 20 + 20
    width = w - 40 - 56
    s.add([group(rect(x + 20, y + 20, w - 40, height - 40, 4), fill(PRESET_PANEL)),
           text(heading, NEXA_BOLD, 16, left, top + 15, MAIN, kerning=0.03)], name="panel")
    row = top + 20 + 20
    if name_field:
        s.add([group(rect(left, row, width, 36, 4), stroke(GREY_LINES, 1.0))], name="name field")
        row += 36 + 20
    toggles = []
    for k, (label_text, on) in enumerate((("Path & Cursor", path_on), ("Effect Mapping", effects_on))):
        tx, cy = left + k * width / 2.0, row + 10
        s.add([group(ellipse(tx + 10, cy, 18), stroke(MAIN, 1.0)), label(label_text, tx + 26, cy + 4.5, (0xFFFFFF, 0.65), "left")],
              name="toggle")
        s.add([group(ellipse(tx + 10, cy, 18), stroke(BLUE, 1.0)), group(ellipse(tx + 10, cy, 12), fill(BLUE)),
               group(rect(tx + 24, cy - 9, 110, 18), fill(PRESET_PANEL)), label(label_text, tx + 26, cy + 4.5, (0xFFFFFF, 1.0), "left")],
              opacity=on, name="toggle on")
        toggles.append((tx + 10, cy))
    by = y + height - 20 - 20 - 8 - 24
    ax, cx = left + width - 72 - 10 - 72, left + width - 72
    s.add([group(rect(ax + 1, by + 1, 70, 22, 14), stroke(BLUE, 1.0)), label(action, ax + 36, by + 16.5, BLUE),
           group(rect(cx + 1, by + 1, 70, 22, 14), stroke(TRANSPARENT_GREY, 1.0)), label("Cancel", cx + 36, by + 16.5, GREY_LINES)],
          name="buttons")
    s.add([group(rect(ax + 1, by + 1, 70, 22, 14), fill(BLUE)), label(action, ax + 36, by + 16.5, PANEL)],
          opacity=track((0, 0), (pressed_at - 2, 0), (pressed_at, 100), (pressed_at + 12, 100), (pressed_at + 20, 0)),
          name="button pressed")
    s.dim_since(first, opacity)
    return toggles, (ax + 36, by + 12)


# The pointer: an arrow like the system's, drawn in the animation's own pixels.
ARROW = [(0, 0), (0, 15), (3.6, 11.6), (6.2, 17.4), (8.6, 16.3), (6.1, 10.7), (10.8, 10.7)]


def pointer(s, motion, clicks=(), presses=(), opacity=100, editor_space=True):
    """The mouse pointer (tip at its origin); motion in editor coordinates. Clicks and presses
    shrink it a little."""
    def scale(t):
        v = 100.0
        for c in clicks:
            v = min(v, 100 - 14 * max(0.0, 1 - abs(t - c) / 6.0))
        for a, b in presses:
            v = min(v, track((a - 6, 100), (a, 86), (b, 86), (b + 6, 100))(t))
        return v
    cam = s.camera
    pos = (lambda t: cam.to_canvas(motion(t), t)) if editor_space else motion
    s.add([group(path(ARROW, True), stroke(POINTER_EDGE, 1.2), fill(POINTER_FILL))], pos=pos, scale=scale, opacity=opacity,
          name="pointer", space="canvas")


def ripple(s, t, p):
    """A ring that spreads from a click, in the animation's own pixels."""
    cam = s.camera
    s.add([group(circle_path(0, 0, 8), stroke(BLUE, 1.5))], pos=lambda tt: cam.to_canvas(p, tt),
          scale=track((t, 40), (t + 22, 190), ease=lambda k: 1 - (1 - k) ** 2),
          opacity=track((t - 1, 0), (t, 90), (t + 22, 0)), name="click", space="canvas")


def ellipse_loop(cx, cy, rx, ry, period, phase=0.0):
    return lambda t: (cx + rx * math.cos(2 * math.pi * (t / period + phase)),
                      cy + ry * math.sin(2 * math.pi * (t / period + phase)))


def blend(a, b, weight):
    """Moves from motion a to motion b as weight(t) goes from 0 to 1."""
    return lambda t: lerp(a(t), b(t), weight(t))


def welcome_path_shape():
    """A closed loop round the centre like the welcome preset's path, as the drawing surface shows it."""
    knots = [(400, 176), (560, 250), (572, 438), (470, 598), (300, 598), (220, 430), (258, 262)]
    vertices = []
    n = len(knots)
    for k, p in enumerate(knots):
        prev, nxt = knots[k - 1], knots[(k + 1) % n]
        tx, ty = (nxt[0] - prev[0]) / 6.0, (nxt[1] - prev[1]) / 6.0
        vertices.append((p, (-tx, -ty), (tx, ty)))
    return bezier(vertices, True)


def main_page(s, play_on=None, numbers=False, values=None, active=True, magnet_motion=None, magnet_opacity=100,
              path_opacity=None, with_icons=True, with_name=True):
    background(s)
    hexagon_tracks(s)
    if path_opacity is not None:
        s.add([group(welcome_path_shape(), stroke((0xFFFFFF, 0.9), 2.0))], opacity=path_opacity, name="welcome path")
    corners(s, "numbered" if numbers else "dot")
    thumbs(s, values or [0.0] * 6, active)
    if magnet_motion is not None:
        magnet(s, magnet_motion, opacity=magnet_opacity)
    bottom_bar(s, play_on=play_on)
    if with_icons:
        page_icons(s)
    if with_name:
        preset_bar(s)
    # The global switch, on (processing) as on a first start; its label is part of the icon.
    s.add(icon_at("KinoraVastelOn", 82, 51, alpha=0.75), name="global switch")


# --------------------------------------------------------------------------------------------
# The 14 animations

def scene_start_stop(name, op, stopping):
    """Start / Stop: Play stops the magnet's journey round the path and hands it to the mouse
    (stopping), or gives it back to the path."""
    s = Scene(name, op, fixed_on(0, 350, 0.335))
    click = 62 if stopping else 70
    loop = ellipse_loop(400, 545, 150, 75, 120)
    play_x, play_y = PLAY[0] + 28, PLAY[1] + 28
    if stopping:
        pointer_motion = track((0, (900, 900)), (click - 24, (play_x + 3, play_y + 4)), (click + 10, (play_x + 3, play_y + 4)),
                               (click + 38, (300, 600)), (click + 60, (250, 650)), (click + 78, (480, 640)),
                               (op - 14, (560, 660)), (op, (700, 900)))
        follows = track((0, 0), (click, 0), (click + 20, 1), (op - 18, 1), (op - 2, 0))
        play_on = unswitch(click, op)
    else:
        pointer_motion = track((0, (470, 620)), (20, (300, 650)), (click - 26, (play_x + 3, play_y + 4)),
                               (click + 14, (play_x + 3, play_y + 4)), (op, (700, 900)))
        follows = track((0, 1), (click, 1), (click + 40, 0), (op - 20, 0), (op - 2, 1))
        play_on = switch(click, None, op)
    magnet_motion = blend(loop, pointer_motion, follows)
    main_page(s, play_on=play_on, values=attraction(magnet_motion, rest=0.0), magnet_motion=magnet_motion)
    ripple(s, click, (play_x, play_y))
    pointer(s, pointer_motion, clicks=[click])
    return s


def scene_effects_icon(name, op):
    """The Effects icon opens the advanced panel on the Effects page."""
    s = Scene(name, op, fixed_on(600, 200, 0.55))
    click = 52
    opened = track((0, 0), (click + 2, 0), (click + 14, 100), (op - 16, 100), (op - 4, 0))
    main_page(s, with_icons=False)
    page_icons(s, effects_on=opened)
    panel_box(s, opacity=opened)
    effects_page(s, opacity=opened)
    pointer_motion = track((0, (640, 520)), (click - 20, (EFFECTS_ICON[0] + 2, EFFECTS_ICON[1] + 3)),
                           (click + 16, (EFFECTS_ICON[0] + 2, EFFECTS_ICON[1] + 3)), (click + 50, (960, 300)),
                           (op - 20, (1050, 260)), (op, (1200, 500)))
    ripple(s, click, EFFECTS_ICON)
    pointer(s, pointer_motion, clicks=[click])
    return s


def scene_hover_assigned(name, op):
    """Hovering an assigned knob shows, on its corner, the slider that drives it."""
    s = Scene(name, op, pan([(0, (500, 420, 0.45)), (62, (500, 420, 0.45)), (86, (515, 120, 0.45)), (op - 18, (515, 120, 0.45)),
                             (op, (500, 420, 0.45))], op))
    size_in, size_out, depth_in, depth_out = 24, 62, 96, op - 22
    main_page(s, with_icons=False)
    page_icons(s, effects_on=100)
    panel_box(s)
    effects_page(s)
    size, depth = REVERB_KNOBS[4][0], DELAY_KNOBS[5][0]
    for (cx, cy), corner, t_in, t_out in ((size, 3, size_in, size_out), (depth, 1, depth_in, depth_out)):
        lit = on_between((t_in, t_out))
        s.add(corner_shapes(corner, "hovered"), pos=corner_centre(corner), opacity=lit, name="corner lit")
        s.add([text(str(corner + 1), ALMONI, 22, cx, cy + 7.5, BLUE, "centre")], opacity=lit, name="knob number lit")
    pointer_motion = track((0, (900, 700)), (size_in - 4, (size[0] + 3, size[1] + 4)), (size_out, (size[0] + 4, size[1] + 5)),
                           (depth_in - 6, (depth[0] + 3, depth[1] + 4)), (depth_out, (depth[0] + 4, depth[1] + 5)),
                           (op, (900, 700)))
    pointer(s, pointer_motion)
    return s


def scene_path_icon(name, op):
    """With the Effects page open, the Path & Cursor icon turns to the Path & Cursor page."""
    s = Scene(name, op, fixed_on(600, 200, 0.55))
    click = 58
    effects = unswitch(click, op)
    movement = switch(click, None, op)
    main_page(s, path_opacity=movement, with_icons=False)
    page_icons(s, effects_on=effects, path_on=movement)
    panel_box(s)
    effects_page(s, opacity=effects)
    path_page(s, opacity=movement)
    pointer_motion = track((0, (1000, 420)), (click - 22, (PATH_ICON[0] + 2, PATH_ICON[1] + 3)),
                           (click + 14, (PATH_ICON[0] + 2, PATH_ICON[1] + 3)), (click + 50, (980, 330)),
                           (op - 20, (1060, 200)), (op, (1200, 420)))
    ripple(s, click, PATH_ICON)
    pointer(s, pointer_motion, clicks=[click])
    return s


def scene_clear(name, op):
    """The clear icon in the preset bar opens the clear panel, both parts chosen; Clear."""
    x, y, w = PARTS_PANEL
    s = Scene(name, op, pan([(0, (190, 20, 0.5)), (46, (190, 20, 0.5)), (70, (200, 250, 0.55)), (150, (200, 250, 0.55)),
                             (170, (190, 20, 0.5))], op))
    click_icon, click_clear = 40, 132
    shown = track((0, 0), (click_icon + 2, 0), (click_icon + 8, 100), (click_clear + 10, 100), (click_clear + 18, 0))
    main_page(s, with_name=False)
    hovered = track((0, 0), (16, 0), (22, 100), (click_icon + 20, 100), (click_icon + 26, 0), (op, 0))
    cleared = track((0, 0), (click_clear + 12, 0), (click_clear + 20, 100), (op - 12, 100), (op - 2, 0))
    clear_icon, _ = preset_bar(s, hovered=hovered, clear_on=on_between((click_icon - 10, click_icon + 8)),
                               name_opacity=lambda t: 100 - cleared(t))
    preset_bar_name_only(s, "-Default-", cleared)
    toggles, action = parts_panel(s, "Clear Preset", "Clear", 200, shown, 100, 100, click_clear)
    pointer_motion = track((0, (420, 160)), (14, (430, 62)), (click_icon - 12, (clear_icon[0] + 1, clear_icon[1] + 2)),
                           (click_icon + 10, (clear_icon[0] + 1, clear_icon[1] + 2)),
                           (click_icon + 44, (toggles[0][0] + 4, toggles[0][1] + 4)), (click_icon + 62, (toggles[0][0] + 4, toggles[0][1] + 4)),
                           (click_icon + 76, (toggles[1][0] + 4, toggles[1][1] + 4)), (click_icon + 86, (toggles[1][0] + 4, toggles[1][1] + 4)),
                           (click_clear - 10, (action[0] + 2, action[1] + 3)), (click_clear + 12, (action[0] + 2, action[1] + 3)),
                           (op, (700, 250)))
    ripple(s, click_icon, clear_icon)
    ripple(s, click_clear, action)
    pointer(s, pointer_motion, clicks=[click_icon, click_clear])
    return s


def preset_bar_name_only(s, new_name, opacity):
    s.add([preset_name(new_name)], opacity=opacity, name="new preset name")


def length_hover(s, t_in, t_out):
    """The Length knob under the mouse: its value in place of its name, its drag handle, its frame."""
    cx, cy = LENGTH
    lit = on_between((t_in, t_out))
    s.add([group(rect(cx - 40, cy + 20, 80, 18), fill(PANEL)), text("3.20 s", INTER, 13, cx, cy + 31, GREY_LINES, "centre")],
          opacity=lit, name="length value")
    s.add([group(rect(cx - 30, cy - 24, 60, 62, 6), dashed((0xFFFFFF, 0.4), 1.0, 3, 3))] + icon_at("draganddropsource", cx + 27, cy - 18),
          opacity=lit, name="length handle")
    return (cx + 27, cy - 18)


def scene_hover_length(name, op):
    """Open the Effects page, then hover Length: its value shows and so does its drag handle."""
    s = Scene(name, op, pan([(0, (600, 200, 0.55)), (64, (600, 200, 0.55)), (96, (700, 360, 0.6)), (op - 18, (700, 360, 0.6)),
                             (op, (600, 200, 0.55))], op))
    click, hover_in, hover_out = 40, 112, op - 30
    opened = track((0, 0), (click + 2, 0), (click + 14, 100), (op - 16, 100), (op - 4, 0))
    main_page(s, with_icons=False)
    page_icons(s, effects_on=opened)
    panel_box(s, opacity=opened)
    effects_page(s, opacity=opened)
    length_hover(s, hover_in, hover_out)
    pointer_motion = track((0, (640, 520)), (click - 18, (EFFECTS_ICON[0] + 2, EFFECTS_ICON[1] + 3)),
                           (click + 14, (EFFECTS_ICON[0] + 2, EFFECTS_ICON[1] + 3)),
                           (hover_in - 8, (LENGTH[0] + 3, LENGTH[1] + 4)), (hover_out, (LENGTH[0] + 5, LENGTH[1] + 5)),
                           (op, (1100, 700)))
    ripple(s, click, EFFECTS_ICON)
    pointer(s, pointer_motion, clicks=[click])
    return s


def scene_drag_assign(name, op):
    """Drag Length's handle onto the end of Slider 1: the numbered corners turn into drop places
    while the drag runs, the first fills as the drop place, and Length then follows slider 1."""
    hover_in, press, drop = 30, 90, 300
    s = Scene(name, op, pan([(0, (700, 360, 0.6)), (press + 10, (700, 360, 0.6)), (press + 70, (215, 110, 0.38)),
                             (drop + 40, (215, 110, 0.38)), (op - 20, (215, 110, 0.38)), (op, (700, 360, 0.6))], op))
    # While this step shows, the corners carry their numbers, so Slider 1 can be found.
    main_page(s, numbers=True, with_icons=False)
    page_icons(s, effects_on=100)
    panel_box(s)
    effects_page(s, skip=("Length",))
    cx, cy = LENGTH
    assigned = track((0, 0), (drop, 0), (drop + 6, 100), (op - 24, 100), (op - 8, 0))
    s.add(knob_shapes(cx, cy, 0.5, label="Length"), opacity=lambda t: 100 - assigned(t), name="length")
    s.add(knob_shapes(cx, cy, 0.5, assigned=1, dim=True, label="Length", label_colour=(0xFFFFFF, 0.3)), opacity=assigned,
          name="length assigned")
    handle = length_hover(s, hover_in, press + 20)
    dragging = track((0, 0), (press, 0), (press + 6, 100), (drop, 100), (drop + 4, 0))
    for i in range(6):
        s.add(corner_shapes(i, "dragging"), pos=corner_centre(i), opacity=dragging, name="target")
    end1 = corner_centre(0)
    s.add(corner_shapes(0, "over"), pos=end1, opacity=track((0, 0), (drop - 24, 0), (drop - 18, 100), (drop, 100), (drop + 4, 0)),
          name="drop place")
    route = track((press, handle), (press + 60, (700, 330)), (drop - 30, (end1[0] + 6, end1[1] + 8)), (drop, (end1[0] + 2, end1[1] + 3)))
    rest = track((0, (900, 700)), (hover_in - 6, (cx + 3, cy + 4)), (press - 24, (cx + 4, cy + 5)), (press - 4, handle), (press, handle))

    def pointer_at(t):
        if t <= press:
            return rest(t)
        if t <= drop + 16:
            return route(t)
        return track((drop + 16, (end1[0] + 2, end1[1] + 3)), (op, (400, 60)))(t)
    # The drag image: the control's name on a card centred on the pointer.
    s.add([group(rect(-48, -40, 96, 80, 2), fill((0x4E5260, 0.85)), stroke((0x323232, 1.0), 1.0)),
           text("Length", INTER, 13, 0, 5, MAIN, "centre")], pos=pointer_at, opacity=dragging, name="drag image")
    ripple(s, drop, end1)
    pointer(s, pointer_at, presses=[(press, drop)])
    return s


MOD_PANEL = (206, 228, 384, 236)


def scene_min_max(name, op):
    """Slider 1's panel, as it lists the welcome preset's Feedback L and the Length just dropped on
    the slider: drag Length's Min up and its Max down, then close the panel."""
    s = Scene(name, op, fixed_on(186, 212, 0.62))
    close_at = op - 70
    win = track((0, 100), (close_at + 2, 100), (close_at + 12, 0), (op - 14, 0), (op - 2, 100))
    main_page(s)
    px, py, pw, ph = MOD_PANEL
    # The panel's columns: the name (160), Min and Max (60 each) and the delete button (16), 10 apart,
    # from 20 inside the panel; the header 25 high, its line 5 below, the rows 32 high 10 below that.
    left = px + 20
    min_x, max_x, delete_x = left + 170 + 30, left + 240 + 30, left + 310 + 8
    header_line = py + 20 + 25 + 5
    rows_top = header_line + 10
    first = len(s.layers)
    s.add([group(rect(px, py, pw, ph, 6), fill((0x475063, 0.92 * 0.73))),
           label("Name", left + 5, py + 20 + 17, (0xFFFFFF, 0.7), "left"), label("Min", min_x, py + 20 + 17, (0xFFFFFF, 0.7)),
           label("Max", max_x, py + 20 + 17, (0xFFFFFF, 0.7)),
           group(path([(left, header_line), (px + pw - 20, header_line)]), stroke((0xFFFFFF, 0.1), 1.0))]
          + icon_at("trash", delete_x, py + 20 + 12.5) + icon_at("cross", px + pw - 16, py + 16), name="panel")
    rows = [("Delay 1 - Feedback L", "30.0%", "60.0%"), ("Reverb - Length", None, None)]
    baselines = [rows_top + 32 * k + 20.5 for k in range(len(rows))]
    length_top = rows_top + 32
    # The mouse over Length's row, and dragging its values: the row lights, its delete button shows.
    over_row = on_between((40, 206))
    s.add([group(rect(left, length_top, pw - 40 + 8, 32, 4), fill((0xFFFFFF, 0.1)))] + icon_at("trash", delete_x, length_top + 16),
          opacity=over_row, name="row under the mouse")
    for (name_text, low, high), baseline in zip(rows, baselines):
        items = [label(name_text, left + 5, baseline, (0xFFFFFF, 0.9), "left")]
        for x, value in ((min_x, low), (max_x, high)):
            if value is not None:
                items.append(label(value, x, baseline, (0xFFFFFF, 0.9)))
        s.add(items, name="row")
    # Length's Min and Max as they are dragged; each shows its up-down arrows while under the mouse.
    steps_min = [(0, "160ms"), (70, "500ms"), (86, "1.20s"), (104, "2.40s")]
    steps_max = [(0, "25.00s"), (170, "18.00s"), (186, "11.50s"), (204, "8.00s")]
    for x, steps, (t_in, t_out) in ((min_x, steps_min, (40, 104)), (max_x, steps_max, (124, 204))):
        for k, (t0, value) in enumerate(steps):
            t1 = steps[k + 1][0] if k + 1 < len(steps) else close_at + 20
            shown = track((0, 100 if k == 0 else 0), (t0, 100 if k == 0 else 0), (t0 + 1, 100), (t1, 100), (t1 + 1, 0),
                          (op - 2, 0), (op, 100 if k == 0 else 0))
            s.add([label(value, x, baselines[1], (0xFFFFFF, 0.9))], opacity=shown, name="value")
        s.add([group(rect(x - 30, length_top, 60, 32), stroke((0x000000, 0.1), 1.0))]
              + icon_at("arrowsUpdown", x + 30 - 1 - 3.5, length_top + 16), opacity=on_between((t_in, t_out)), name="value under the mouse")
    s.dim_since(first, win)
    cross = (px + pw - 16, py + 16)
    (mx, my), (xx, xy) = (min_x, length_top + 16), (max_x, length_top + 16)
    pointer_motion = track((0, (700, 520)), (40, (mx + 2, my + 3)), (60, (mx + 2, my + 3)), (104, (mx + 2, my - 40)),
                           (124, (xx + 2, xy + 3)), (150, (xx + 2, xy + 3)), (204, (xx + 2, xy + 40)),
                           (close_at - 24, (cross[0] + 1, cross[1] + 2)), (close_at + 10, (cross[0] + 1, cross[1] + 2)),
                           (op, (700, 520)))
    ripple(s, close_at, cross)
    pointer(s, pointer_motion, clicks=[close_at], presses=[(60, 104), (150, 204)])
    return s


def scene_add_tool(name, op):
    """Open the Path & Cursor page and choose the Add tool in its Path section."""
    s = Scene(name, op, pan([(0, (600, 200, 0.55)), (70, (600, 200, 0.55)), (110, (930, 280, 0.6)), (op - 18, (930, 280, 0.6)),
                             (op, (600, 200, 0.55))], op))
    click_page, click_add = 40, 190
    opened = track((0, 0), (click_page + 2, 0), (click_page + 14, 100), (op - 16, 100), (op - 4, 0))
    main_page(s, path_opacity=opened, with_icons=False)
    page_icons(s, path_on=opened)
    panel_box(s, opacity=opened)
    path_page(s, opacity=opened, tool_title=None)
    tools = ["mouseConstant", "Statemove", "StateaddPoint", "StateremovePoint", "Statescale"]
    added = switch(click_add, None, op)
    s.add([group(rect(983, 379, 251, 34), fill(PANEL))] + multi_button(983, 379, 251, 33, tools, 2),
          opacity=added, name="add chosen")
    # The title names the tool under the mouse, and then the one chosen.
    titled = switch(click_add - 26, None, op)
    s.add([label("Magnet", 1108, 431)], opacity=lambda t: opened(t) * (100 - titled(t)) / 100.0, name="magnet title")
    s.add([label("Add", 1108, 431)], opacity=lambda t: opened(t) * titled(t) / 100.0, name="add title")
    pointer_motion = track((0, (640, 520)), (click_page - 18, (PATH_ICON[0] + 2, PATH_ICON[1] + 3)),
                           (click_page + 14, (PATH_ICON[0] + 2, PATH_ICON[1] + 3)), (click_page + 70, (1000, 300)),
                           (click_add - 24, (ADD_TOOL[0] + 1, ADD_TOOL[1] + 2)), (click_add + 20, (ADD_TOOL[0] + 1, ADD_TOOL[1] + 2)),
                           (op - 30, (1150, 330)), (op, (1300, 500)))
    ripple(s, click_page, PATH_ICON)
    ripple(s, click_add, ADD_TOOL)
    pointer(s, pointer_motion, clicks=[click_page, click_add])
    return s


def pen_cursor(s, motion, opacity=100, scale=0.5):
    """The Add tool's pen, from the editor's own cursor drawing (scripts/cursors/penTool.svg), its
    tip (5, 5) on the point."""
    shapes = icon(os.path.join(CURSORS, "penTool.svg"), -5 * scale, -5 * scale, 37 * scale, height=44 * scale)
    cam = s.camera
    s.add(shapes, pos=lambda t: cam.to_canvas(motion(t), t), opacity=opacity, name="pen", space="canvas")


def scene_three_points(name, op):
    """Add a point at the centre, one at the end of Slider 1, and one back at the start."""
    s = Scene(name, op, fixed_on(150, 98, 0.42))
    main_page(s, numbers=True)
    p1, p2 = CENTRE, corner_centre(0)
    t1, t2, t3 = 60, 150, 240
    gone = op - 20
    motion = track((0, (700, 420)), (t1 - 30, (p1[0] + 1, p1[1] + 1)), (t1 + 12, (p1[0] + 1, p1[1] + 1)),
                   (t2 - 20, (p2[0] + 1, p2[1] + 1)), (t2 + 12, (p2[0] + 1, p2[1] + 1)),
                   (t3 - 20, (p1[0] + 1, p1[1] + 1)), (t3 + 12, (p1[0] + 1, p1[1] + 1)), (t3 + 60, (720, 420)))
    seen = lambda t_from: track((0, 0), (t_from, 0), (t_from + 2, 100), (gone, 100), (gone + 10, 0))
    # The preview's rubber band from the last point to the pen, in blue: a unit bar turned and
    # stretched towards the pen.
    for a, t_from, t_to in ((p1, t1, t2), (p2, t2, t3)):
        def reach(t, a=a):
            m = motion(t)
            return math.hypot(m[0] - a[0], m[1] - a[1]), math.degrees(math.atan2(m[1] - a[1], m[0] - a[0]))
        s.add([group(rect(0, -0.75 / 0.45, 1, 1.5 / 0.45), fill(BLUE))], pos=a,
              scale=lambda t, reach=reach: (max(0.01, reach(t)[0]) * 100, 100), rotation=lambda t, reach=reach: reach(t)[1],
              opacity=track((0, 0), (t_from, 0), (t_from + 2, 100), (t_to, 100), (t_to + 1, 0)), name="rubber band")
    # The path as it grows, white, and its anchors.
    s.add([group(path([p1, p2]), stroke((0xFFFFFF, 1.0), 2.0 / 0.45))], opacity=seen(t2), name="segment 1")
    s.add([group(path([(p2[0] + 0.01, p2[1]), p1]), stroke((0xFFFFFF, 1.0), 2.0 / 0.45))], opacity=seen(t3), name="segment 2")
    for p, t in ((p1, t1), (p2, t2)):
        s.add([group(rect(-6 / 0.45, -6 / 0.45, 12 / 0.45, 12 / 0.45, 2 / 0.45), fill((0xFFFFFF, 1.0)), stroke(BLUE, 1.5 / 0.45))],
              pos=p, opacity=seen(t), name="anchor")
    for t, p in ((t1, p1), (t2, p2), (t3, p1)):
        ripple(s, t, p)
    pen_cursor(s, motion)
    return s


def scene_play(name, op):
    """Either Play starts the path; a larger multiplier makes each pass last longer."""
    s = Scene(name, op, fixed_on(805, 468, 0.52))
    play_at, mult_at = 40, 190
    main_page(s)
    panel_box(s)
    path_page(s)
    playing = switch(play_at, None, op)
    s.add([group(rect(TIMELINE_PLAY[0] - 14, TIMELINE_PLAY[1] - 14, 28, 28), fill(PANEL))] + icon_at("playActiveSidebar", *TIMELINE_PLAY),
          opacity=playing, name="timeline playing")
    ex, ey, ew, eh = TIMELINE_EDITOR

    def head(t):
        if t < play_at:
            return 0.0
        if t < mult_at + 16:
            return ((t - play_at) / 70.0) % 1.0
        done = ((mult_at + 16 - play_at) / 70.0) % 1.0
        return (done + (t - mult_at - 16) / 140.0) % 1.0
    s.add([group(path([(0, ey + 2), (0, ey + eh - 2)]), stroke(BLUE, 1.5))], pos=lambda t: (ex + 4 + (ew - 8) * head(t), 0),
          opacity=lambda t: playing(t), name="play head")
    mx, my, mw, mh = MULTIPLIER[0], 697, MULTIPLIER[2], 28
    one = unswitch(mult_at, op, length=2)
    two = switch(mult_at, None, op, length=2)
    s.add([text("x1", INTER_SEMIBOLD, 13, mx + mw / 2.0, my + 19, BLUE, "centre")], opacity=one, name="x1")
    s.add([text("x2", INTER_SEMIBOLD, 13, mx + mw / 2.0, my + 19, BLUE, "centre")], opacity=two, name="x2")
    s.add(icon("arrowUpDownBis", mx + mw - 20, my + 8, 12), opacity=on_between((mult_at - 40, mult_at + 30)), name="arrows")
    target = (mx + mw / 2.0 + 2, my + mh / 2.0 + 3)
    pointer_motion = track((0, (1200, 500)), (play_at - 22, (TIMELINE_PLAY[0] + 2, TIMELINE_PLAY[1] + 3)),
                           (play_at + 14, (TIMELINE_PLAY[0] + 2, TIMELINE_PLAY[1] + 3)), (mult_at - 40, target),
                           (mult_at - 14, target), (mult_at + 8, (target[0], target[1] - 24)), (mult_at + 40, (target[0], target[1] - 24)),
                           (op, (1300, 800)))
    ripple(s, play_at, TIMELINE_PLAY)
    pointer(s, pointer_motion, clicks=[play_at], presses=[(mult_at - 14, mult_at + 10)])
    return s


def scene_save(name, op):
    """The save icon opens the save panel with both parts chosen; name it; Save."""
    x, y, w = PARTS_PANEL
    s = Scene(name, op, pan([(0, (190, 20, 0.5)), (46, (190, 20, 0.5)), (70, (200, 250, 0.55)), (176, (200, 250, 0.55)),
                             (196, (190, 20, 0.5))], op))
    click_icon, click_save = 40, 160
    shown = track((0, 0), (click_icon + 2, 0), (click_icon + 8, 100), (click_save + 10, 100), (click_save + 18, 0))
    main_page(s, with_name=False)
    hovered = track((0, 0), (16, 0), (22, 100), (click_icon + 20, 100), (click_icon + 26, 0), (op, 0))
    saved = track((0, 0), (click_save + 12, 0), (click_save + 20, 100), (op - 12, 100), (op - 2, 0))
    _, save_icon = preset_bar(s, hovered=hovered, save_on=on_between((click_icon - 10, click_icon + 8)),
                              name_opacity=lambda t: 100 - saved(t))
    preset_bar_name_only(s, "My Path", saved)
    toggles, action = parts_panel(s, "Save Preset", "Save", 260, shown, 100, 100, click_save, name_field=True)
    first = len(s.layers)
    # The field offers the current preset's name; a click and select-all, and the typed name replaces it.
    offered, typed = "Welcome to Kinora Vastel", "My Path"
    tx, baseline = x + 56, y + 40 + 40 + 23
    click_field, select_all, typing = 84, 90, 96
    s.add([text(offered, INTER, 13, tx, baseline, MAIN, "left")],
          opacity=track((0, 100), (select_all, 100), (select_all + 1, 0), (op - 2, 0), (op, 100)), name="offered name")
    s.add([group(rect(tx, baseline - 12, text_width(offered, INTER, 13), 16), fill(MAIN)),
           text(offered, INTER, 13, tx, baseline, (0xFFFFFF, 0.5), "left")],
          opacity=track((0, 0), (select_all, 0), (select_all + 1, 100), (typing, 100), (typing + 1, 0)), name="offered name selected")
    for k in range(1, len(typed) + 1):
        t0 = typing + 6 * (k - 1)
        t1 = typing + 6 * k if k < len(typed) else click_save + 10
        s.add([text(typed[:k], INTER, 13, tx, baseline, MAIN, "left")],
              opacity=track((0, 0), (t0, 0), (t0 + 1, 100), (t1, 100), (t1 + 1, 0)), name="typed")
    s.dim_since(first, shown)
    pointer_motion = track((0, (420, 160)), (14, (470, 62)), (click_icon - 12, (save_icon[0] + 1, save_icon[1] + 2)),
                           (click_icon + 10, (save_icon[0] + 1, save_icon[1] + 2)), (click_field - 4, (x + 150, y + 98)),
                           (click_icon + 70, (x + 150, y + 98)), (click_save - 12, (action[0] + 2, action[1] + 3)),
                           (click_save + 10, (action[0] + 2, action[1] + 3)), (op, (700, 250)))
    ripple(s, click_icon, save_icon)
    ripple(s, click_field, (x + 150, y + 98))
    ripple(s, click_save, action)
    pointer(s, pointer_motion, clicks=[click_icon, click_field, click_save])
    return s


def scene_done(name, op):
    """The tutorial done: the product's mark, then the preset bar's tooltip switch turned off and on."""
    s = Scene(name, op, fixed_on(178, 12, 0.6))
    first_click, second_click = 92, 132
    main_page(s)
    hovered = track((0, 0), (60, 0), (66, 100), (op - 20, 100), (op - 14, 0))
    tooltips_on = track((0, 100), (first_click, 100), (first_click + 2, 0), (second_click, 0), (second_click + 2, 100))
    preset_bar(s, hovered=hovered, info_on=tooltips_on)
    x, y, w, h = PRESET_BAR
    switch_at = (x + w - 15, y + 10)
    # Done: the mark, over the editor at first.
    mark = track((0, 100), (40, 100), (52, 0), (op - 10, 0), (op, 100))
    s.add([group(rect(0, 0, WIDTH, HEIGHT), fill(VOID))], opacity=mark, name="void", space="canvas")
    s.add([group(circle_path(0, 0, 30), stroke(BLUE, 1.5))], pos=(WIDTH / 2.0, 70.0),
          scale=track((4, 100), (44, 190), ease=lambda k: 1 - (1 - k) ** 2), opacity=track((4, 0), (6, 80), (44, 0)),
          name="ring", space="canvas")
    s.add(icon_at("kinoralogo", 0, 0, scale=1.6), pos=(WIDTH / 2.0, 70.0), scale=track((0, 100), (10, 108), (26, 100)),
          opacity=mark, name="mark", space="canvas")
    target = (switch_at[0] + 1, switch_at[1] + 2)
    pointer_motion = track((0, (430, 330)), (56, (430, 330)), (72, (470, 62)), (first_click - 10, target), (first_click + 12, target),
                           (first_click + 22, (590, 80)), (second_click - 10, target), (second_click + 10, target),
                           (op - 8, (560, 330)), (op, (430, 330)))
    ripple(s, first_click, switch_at)
    ripple(s, second_click, switch_at)
    pointer(s, pointer_motion, clicks=[first_click, second_click], opacity=track((0, 0), (52, 0), (58, 100), (op - 14, 100),
                                                                                  (op - 8, 0)))
    return s


SCENES = [
    lambda n, op: scene_start_stop(n, op, True),
    lambda n, op: scene_start_stop(n, op, False),
    scene_effects_icon,
    scene_hover_assigned,
    scene_path_icon,
    scene_clear,
    scene_hover_length,
    scene_drag_assign,
    scene_min_max,
    scene_add_tool,
    scene_three_points,
    scene_play,
    scene_save,
    scene_done,
]


# --------------------------------------------------------------------------------------------
# PNG pictures: the box's arrows in colors::mainControl and its drop shadow in
# colors::dropShadowColor3

CONTROL_ALPHA = 0.75
SHADOW = 0x0E1039
SHADOW_ALPHA = 0.5

def write_png(file_name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) in 0..255, straight alpha."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) \
        + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(file_name, "wb") as f:
        f.write(png)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    k = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(px - (ax + k * dx), py - (ay + k * dy))


def arrow_png(file_name, forward, size=48, supersample=4):
    """A chevron arrow in the control colour on transparent, drawn at twice its shown size."""
    # Chevron in a 24-unit box (shown at 24 x 24), stroke 2 units with round ends.
    tip_x = 15.0 if forward else 9.0
    back_x = 9.5 if forward else 14.5
    lines = [(back_x, 6.5, tip_x, 12.0), (tip_x, 12.0, back_x, 17.5)]
    half_width = 1.1
    unit = 24.0 / size
    alpha_max = CONTROL_ALPHA

    def pixel(x, y):
        hits = 0
        for sy in range(supersample):
            for sx in range(supersample):
                ux = (x + (sx + 0.5) / supersample) * unit
                uy = (y + (sy + 0.5) / supersample) * unit
                if min(segment_distance(ux, uy, *l) for l in lines) <= half_width:
                    hits += 1
        a = int(round(255 * alpha_max * hits / float(supersample * supersample)))
        return (255, 255, 255, a)
    write_png(file_name, size, size, pixel)


def shadow_png(file_name, width, height, left=24, top=16, right=24, bottom=34, blur=10.0):
    """A soft drop shadow around a box that fills the picture less its margins; clear inside it."""
    bx0, by0, bx1, by1 = left, top + 3, width - right, height - bottom + 3
    colour = ((SHADOW >> 16) & 255, (SHADOW >> 8) & 255, SHADOW & 255)

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        # Inside the drawn box (not lowered) nothing: the box covers it.
        if left <= px <= width - right and top <= py <= height - bottom:
            return colour + (0,)
        dx = max(bx0 - px, 0.0, px - bx1)
        dy = max(by0 - py, 0.0, py - by1)
        d = math.hypot(dx, dy)
        a = SHADOW_ALPHA * math.exp(-(d * d) / (2.0 * (blur / 2.0) ** 2)) if d > 0 else SHADOW_ALPHA
        return colour + (int(round(255 * a)),)
    write_png(file_name, width, height, pixel)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "onboarding")
    os.makedirs(folder, exist_ok=True)
    for index, (make, op) in enumerate(zip(SCENES, OUT_POINTS)):
        write_scene(make("%02d" % (index + 1), op), folder)
    arrow_png(os.path.join(folder, "btnsidebarfx_reverse.png"), forward=True)
    arrow_png(os.path.join(folder, "btnsidebarfx.png"), forward=False)
    # Step bounds: the 318 x 341 and 318 x 164 boxes with 24 px at the sides, 16 above, 34 below.
    shadow_png(os.path.join(folder, "onboarding_big_shadow.png"), 366, 375)
    shadow_png(os.path.join(folder, "onboarding_small_shadow.png"), 366, 214)


if __name__ == "__main__":
    main()
