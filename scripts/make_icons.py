#!/usr/bin/python3
"""Writes the editor's SVG icons into resources/icons/.

Run from anywhere: /usr/bin/python3 scripts/make_icons.py (Debian's python, which sees python3-fonttools)
Needs python3-fonttools (Debian) for the few labels, which are drawn as glyph outlines.

The icon set recolours some images when it loads them (it swaps exact ARGB colours), so every
colour here is a named entry of PALETTE and each shape carries its own fill/stroke opacity.
Only the SVG subset the framework's parser reads is used: path, rect, circle, line, polyline,
polygon; no groups with opacity, classes, gradients, masks or text elements.
"""

import math
import os
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "resources" / "icons"
FONTS = ROOT / "resources" / "fonts"

# name: (rgb, opacity). The first block is what the loader recolours; the second is final colour.
PALETTE = {
    # Recoloured when loaded.
    "legacy": ("#857a71", 1.0),       # control colour of the old palette: the copy schemes swap it
    "legacy80": ("#857a71", 0.8),
    "legacy70": ("#857a71", 0.7),
    "legacy50": ("#857a71", 0.5),
    "orange": ("#ef6e6e", 1.0),
    "orange40": ("#ef6e6e", 0.4),
    "black": ("#000000", 1.0),
    "black32": ("#000000", 0.32),
    "black30": ("#000000", 0.3),
    "black20": ("#000000", 0.2),
    "accentOld": ("#615e5c", 1.0),
    "white85": ("#ffffff", 0.85),     # crossover icon, waveform: swapped for dimmer or purple
    "white30": ("#ffffff", 0.3),      # link: swapped for 0.55 on hover
    "purple85": ("#a4a7e5", 0.85),    # active link: swapped for green on the second delay
    # Final colours.
    "white75": ("#ffffff", 0.75),
    "white55": ("#ffffff", 0.55),
    "white40": ("#ffffff", 0.4),
    "white20": ("#ffffff", 0.2),
    "purple": ("#a4a7e5", 1.0),
    "purple20": ("#a4a7e5", 0.2),
}


# --- shapes -----------------------------------------------------------------------------------

def _paint(fill=None, stroke=None, width=1.0, cap="round", join="round"):
    parts = []
    if fill:
        rgb, alpha = PALETTE[fill]
        parts.append(f'fill="{rgb}"')
        if alpha < 1.0:
            parts.append(f'fill-opacity="{alpha:g}"')
    else:
        parts.append('fill="none"')
    if stroke:
        rgb, alpha = PALETTE[stroke]
        parts.append(f'stroke="{rgb}" stroke-width="{width:g}" stroke-linecap="{cap}" stroke-linejoin="{join}"')
        if alpha < 1.0:
            parts.append(f'stroke-opacity="{alpha:g}"')
    return " ".join(parts)


def path(d, fill=None, stroke=None, width=1.0, cap="round", join="round"):
    return f'<path d="{d}" {_paint(fill, stroke, width, cap, join)}/>'


def circle(cx, cy, r, fill=None, stroke=None, width=1.0):
    return f'<circle cx="{cx:g}" cy="{cy:g}" r="{r:g}" {_paint(fill, stroke, width)}/>'


def rect(x, y, w, h, rx=0, fill=None, stroke=None, width=1.0):
    corner = f' rx="{rx:g}"' if rx else ""
    return f'<rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}"{corner} {_paint(fill, stroke, width)}/>'


def line(x1, y1, x2, y2, stroke, width=1.0, cap="round"):
    return f'<line x1="{x1:g}" y1="{y1:g}" x2="{x2:g}" y2="{y2:g}" {_paint(None, stroke, width, cap)}/>'


def polyline(points, stroke, width=1.0, cap="round", join="round"):
    pts = " ".join(f"{x:g},{y:g}" for x, y in points)
    return f'<polyline points="{pts}" {_paint(None, stroke, width, cap, join)}/>'


def polygon(points, fill=None, stroke=None, width=1.0):
    pts = " ".join(f"{x:g},{y:g}" for x, y in points)
    return f'<polygon points="{pts}" {_paint(fill, stroke, width)}/>'


def _flatten(shapes):
    for s in shapes:
        if isinstance(s, list):
            yield from _flatten(s)
        else:
            yield s


def svg(width, height, *shapes):
    body = "\n  ".join(_flatten(shapes))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width:g}" height="{height:g}" '
            f'viewBox="0 0 {width:g} {height:g}">\n  {body}\n</svg>\n')


def arc(cx, cy, r, start_deg, end_deg):
    """SVG path data of a circular arc, angles clockwise from 12 o'clock."""
    def pt(a):
        t = math.radians(a)
        return cx + r * math.sin(t), cy - r * math.cos(t)
    x0, y0 = pt(start_deg)
    x1, y1 = pt(end_deg)
    large = 1 if (end_deg - start_deg) % 360 > 180 else 0
    return f"M{x0:.2f} {y0:.2f} A{r:g} {r:g} 0 {large} 1 {x1:.2f} {y1:.2f}"


def arrow_head(tip, towards_deg, size, colour, width):
    """An open chevron with its tip at `tip`, pointing along `towards_deg` (0 = up, clockwise)."""
    t = math.radians(towards_deg)
    dx, dy = math.sin(t), -math.cos(t)
    px, py = -dy, dx
    bx, by = tip[0] - dx * size, tip[1] - dy * size
    return polyline([(bx + px * size * 0.8, by + py * size * 0.8), tip, (bx - px * size * 0.8, by - py * size * 0.8)],
                    colour, width)


# --- labels as glyph outlines -------------------------------------------------------------------

_fonts = {}


def text(label, font_file, size, cx, baseline, colour, left=False):
    """A label drawn as filled glyph outlines, centred on cx (starting at cx when left)."""
    from fontTools.ttLib import TTFont
    from fontTools.pens.svgPathPen import SVGPathPen
    from fontTools.pens.transformPen import TransformPen

    font = _fonts.setdefault(font_file, TTFont(FONTS / font_file))
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    scale = size / font["head"].unitsPerEm
    names = [cmap[ord(c)] for c in label]
    advance = sum(glyphs[n].width for n in names) * scale
    x = cx if left else cx - advance / 2
    pen = SVGPathPen(glyphs, ntos=lambda v: f"{v:.2f}")
    for name in names:
        glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, x, baseline)))
        x += glyphs[name].width * scale
    return path(pen.getCommands(), fill=colour)


# --- glyphs -------------------------------------------------------------------------------------

def play_triangle(cx, cy, h, fill):
    w = h * 0.87
    return polygon([(cx - w / 3, cy - h / 2), (cx + 2 * w / 3, cy), (cx - w / 3, cy + h / 2)], fill=fill)


def power_glyph(cx, cy, r, colour, width):
    return [path(arc(cx, cy, r, 40, 320), stroke=colour, width=width),
            line(cx, cy - r - 1.5, cx, cy - 1, colour, width)]


def magnet(colour, w=1.8):
    # Horseshoe open at the top, pole tips marked.
    return [path("M5.5 3.5 V10 A4.5 4.5 0 0 0 14.5 10 V3.5", stroke=colour, width=w, cap="butt"),
            line(4.6, 5.8, 6.4, 5.8, colour, 1.2, "butt"), line(13.6, 5.8, 15.4, 5.8, colour, 1.2, "butt")]


def mouse(colour, pressed):
    shapes = [rect(6, 3, 8, 14, rx=4, stroke=colour, width=1.4), line(10, 3.5, 10, 8, colour, 1.2)]
    if pressed:
        shapes.append(path("M6.7 8 V7 A3.3 3.3 0 0 1 10 3.7 V8 Z", fill=colour))
    return shapes


def gear(cx, cy, colour, fill=None):
    teeth, r_out, r_in = 8, 9.0, 6.8
    pts = []
    for i in range(teeth * 2):
        a = math.pi * 2 * i / (teeth * 2)
        for da in (-0.16, 0.16):
            r = r_out if i % 2 == 0 else r_in
            pts.append((cx + r * math.sin(a + da), cy - r * math.cos(a + da)))
    shapes = [polygon(pts, fill=fill, stroke=colour, width=1.3) if fill else polygon(pts, stroke=colour, width=1.3)]
    shapes.append(circle(cx, cy, 2.8, stroke=colour, width=1.3))
    return shapes


def sliders_glyph(colour, width):
    shapes = []
    for x, knob in ((8, 17), (14, 9), (20, 14)):
        shapes += [line(x, 5, x, knob - 2.5, colour, width), line(x, knob + 2.5, x, 23, colour, width),
                   circle(x, knob, 2.5, stroke=colour, width=width)]
    return shapes


def path_glyph(colour, width):
    return [path("M5 21 C9 21 9 7 14 7 S19 21 23 21", stroke=colour, width=width),
            circle(5, 21, 1.8, stroke=colour, width=width), circle(14, 7, 1.8, stroke=colour, width=width),
            circle(23, 21, 1.8, stroke=colour, width=width)]


def shield(fill=None, stroke=None):
    d = "M7.5 1.5 L13 3.5 V8 C13 11.5 10.5 13.6 7.5 14.8 C4.5 13.6 2 11.5 2 8 V3.5 Z"
    return path(d, fill=fill, stroke=stroke, width=1.2)


def graph(colour, width=1.3):
    return [rect(3, 3, 18, 18, rx=4, stroke=colour, width=width),
            path("M6 16 C9 16 9.5 8 12 8 S15 16 18 16", stroke=colour, width=width)]


def info(colour, fill=None):
    shapes = []
    if fill:
        shapes.append(circle(8, 8, 6.5, fill=fill))
    shapes += [circle(8, 8, 6.5, stroke=colour, width=1.2), circle(8, 5, 0.9, fill=colour),
               line(8, 7.4, 8, 11.4, colour, 1.4)]
    return shapes


def chevron(direction, colour):
    return polyline([(10, 3.5), (5.5, 8), (10, 12.5)] if direction == "left" else [(6, 3.5), (10.5, 8), (6, 12.5)],
                    colour, 1.5)


def magnifier(colour):
    return [circle(7, 7, 4.5, stroke=colour, width=1.4), line(10.3, 10.3, 14, 14, colour, 1.6)]


def floppy(colour, accent=None):
    return [path("M2.5 2.5 H11 L13.5 5 V13.5 H2.5 Z", stroke=colour, width=1.2),
            rect(5, 2.5, 5, 3.5, stroke=colour, width=1.1),
            rect(4.8, 9, 6.4, 4.5, stroke=accent or colour, width=1.1)]


def through(colour, width=1.2):
    # A signal passing straight through a block.
    return [rect(4.5, 3, 6, 10, rx=1.5, stroke=colour, width=width),
            line(1, 8, 13, 8, colour, width), arrow_head((14, 8), 90, 2.2, colour, width)]


def link(colour):
    return [rect(1.5, 5.5, 7.5, 5, rx=2.5, stroke=colour, width=1.3),
            rect(7, 5.5, 7.5, 5, rx=2.5, stroke=colour, width=1.3)]


def loop_glyph(colour):
    return [path(arc(12, 12, 7, 30, 300), stroke=colour, width=1.6), arrow_head((15.5, 5.9), 120, 2.6, colour, 1.6)]


def record_dot(colour, ring, dot_r=5.0, ring_r=11.0):
    return [circle(16, 16, ring_r, stroke=ring, width=1.3), circle(16, 16, dot_r, fill=colour)]


def pencil(cx, cy, colour):
    # A pencil leaning right, tip at the bottom left.
    return [path(f"M{cx - 7} {cy + 7} L{cx - 6} {cy + 3} L{cx + 4} {cy - 7} L{cx + 7} {cy - 4} L{cx - 3} {cy + 6} Z",
                 stroke=colour, width=1.5),
            line(cx + 1.5, cy - 4.5, cx + 4.5, cy - 1.5, colour, 1.5)]


def draw_record(record_colour, draw_colour, record_label=None, draw_label=None):
    """Record on the left, Draw on the right; the bottom 22 px carry the names. The backing pill
    and the grey parts are drawn in the old palette, which the icon set swaps when it loads."""
    return [rect(0, 0, 240, 60, rx=20, fill="black20"),
            circle(60, 19, 6, fill=record_colour), circle(60, 19, 10, stroke=record_colour, width=1.3),
            pencil(180, 19, draw_colour),
            text("Record", "InterSemiBold.ttf", 13, 60, 53, record_label or record_colour),
            text("Draw", "InterSemiBold.ttf", 13, 180, 53, draw_label or draw_colour)]


def heart(colour, filled, x=0.0, y=0.0, scale=1.0):
    """A heart in a 16 x 16 box."""
    segments = [((8, 13.5), (1.8, 9.6), (1.8, 5.6)), ((1.8, 3.8), (3.2, 2.4), (5, 2.4)),
                ((6.3, 2.4), (7.4, 3.1), (8, 4.2)), ((8.6, 3.1), (9.7, 2.4), (11, 2.4)),
                ((12.8, 2.4), (14.2, 3.8), (14.2, 5.6)), ((14.2, 9.6), (8, 13.5), (8, 13.5))]
    f = lambda q: f"{x + q[0] * scale:.2f} {y + q[1] * scale:.2f}"
    d = f"M{f((8, 13.5))} " + " ".join("C" + " ".join(f(q) for q in seg) for seg in segments) + " Z"
    return path(d, fill=colour) if filled else path(d, stroke=colour, width=1.3 * max(scale, 0.9))


def _cubic_point(c, t):
    (x0, y0), (x1, y1), (x2, y2), (x3, y3) = c
    u = 1 - t
    return (u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
            u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3)


def _cubic_split(c, t):
    """De Casteljau: the two halves of a cubic at t."""
    lerp = lambda a, b: (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
    p01, p12, p23 = lerp(c[0], c[1]), lerp(c[1], c[2]), lerp(c[2], c[3])
    p012, p123 = lerp(p01, p12), lerp(p12, p23)
    mid = lerp(p012, p123)
    return (c[0], p01, p012, mid), (mid, p123, p23, c[3])


def _cubic_between_discs(c, clearance):
    """The part of a cubic that stays `clearance` away from its two end points."""
    def leave(start, sign):
        centre = c[0] if sign > 0 else c[3]
        t = start
        while 0 <= t <= 1 and math.dist(_cubic_point(c, t), centre) < clearance:
            t += sign * 0.001
        return t
    t0, t1 = leave(0.0, 1), leave(1.0, -1)
    tail = _cubic_split(c, t0)[1]
    return _cubic_split(tail, (t1 - t0) / (1 - t0))[0]


def preset_path_glyph(colour, x=0.0, y=0.0, scale=1.0):
    """A drawn path through three points, in a 16 x 16 box. Nothing overlaps, so a translucent
    colour stays even."""
    t = lambda px, py: (x + px * scale, y + py * scale)
    a, b, c = t(2.5, 12.5), t(8, 3.5), t(13.5, 12.5)
    width, dot = 1.2 * max(scale, 0.9), 1.6 * scale
    curves = [(a, t(4.5, 12.5), t(5.5, 3.5), b), (b, t(10.5, 3.5), t(11.5, 12.5), c)]
    f = lambda q: f"{q[0]:.2f} {q[1]:.2f}"
    shapes = []
    for curve in curves:
        part = _cubic_between_discs(curve, dot + 1.1 * scale)
        shapes.append(path(f"M{f(part[0])} C{f(part[1])} {f(part[2])} {f(part[3])}", stroke=colour, width=width, cap="butt"))
    shapes += [circle(p[0], p[1], dot, fill=colour) for p in (a, b, c)]
    return shapes


def preset_sliders_glyph(colour, x=0.0, y=0.0, scale=1.0):
    """Three faders with round knobs, in a 16 x 16 box; the rails stop short of the knobs."""
    shapes = []
    width, knob, gap = 1.2 * max(scale, 0.9), 1.8 * scale, 0.9 * scale
    for px, ky in ((3.5, 10), (8, 6), (12.5, 8.5)):
        cx, cy = x + px * scale, y + ky * scale
        top, bottom = y + 1.5 * scale, y + 14.5 * scale
        shapes += [line(cx, top, cx, cy - knob - gap, colour, width, "butt"),
                   line(cx, cy + knob + gap, cx, bottom, colour, width, "butt"),
                   circle(cx, cy, knob, fill=colour)]
    return shapes


def filter_button(glyph, label):
    """A browser filter toggle, 168 x 28: the frame in the old line colour, glyph and label in the
    old control colour; the browser recolours both per state."""
    return svg(168, 28, rect(0.5, 0.5, 167, 27, rx=6, stroke="black20"), glyph,
               text(label, "InterMedium.ttf", 12, 38, 18.3, "legacy", left=True))


def waveform(colour):
    pts = [(6, 13), (8, 13), (9.5, 9), (11, 17), (12.5, 7), (14, 19), (15.5, 10), (17, 15), (18.5, 13), (20, 13)]
    return polyline(pts, colour, 1.4)


# --- the icons ----------------------------------------------------------------------------------

ICONS = {
    # Product logo: an eye in a hexagon.
    "kinoralogo.svg": svg(40, 40,
        polygon([(20 + 17 * math.sin(math.radians(a)), 20 - 17 * math.cos(math.radians(a))) for a in range(0, 360, 60)],
                stroke="white75", width=1.5),
        path("M8 20 Q20 9 32 20 Q20 31 8 20 Z", stroke="white75", width=1.4),
        circle(20, 20, 4, fill="purple")),

    # Global switch badge, stretched into 85 x 34: plugin off (bypassed) and plugin on.
    "KinoraVastelOff.svg": svg(85, 34, rect(0.5, 0.5, 84, 33, rx=16.5, stroke="white20"),
        power_glyph(22, 17.5, 6.5, "white55", 1.6), text("OFF", "InterSemiBold.ttf", 12, 54, 21.5, "white55")),
    "KinoraVastelOn.svg": svg(85, 34, rect(0.5, 0.5, 84, 33, rx=16.5, stroke="purple"),
        power_glyph(22, 17.5, 6.5, "purple", 1.6), text("ON", "InterSemiBold.ttf", 12, 54, 21.5, "white75")),

    # Main-page play, stretched into 56 x 56.
    "play_default.svg": svg(56, 56, circle(28, 28, 20, stroke="white20"), play_triangle(28, 28, 14, "white75")),
    "play_active.svg": svg(56, 56, circle(28, 28, 20, stroke="purple", width=1.5), play_triangle(28, 28, 14, "purple")),
    "play_hover.svg": svg(56, 56, circle(28, 28, 20, stroke="white55"), play_triangle(28, 28, 14, "white85")),
    "play_active_hover.svg": svg(56, 56, circle(28, 28, 20, fill="purple20"),
        circle(28, 28, 20, stroke="purple", width=1.5), play_triangle(28, 28, 14, "purple")),
    "play_disabled.svg": svg(56, 56, circle(28, 28, 20, stroke="white20"), play_triangle(28, 28, 14, "white20")),

    # Path & Cursor page play.
    "playDefaultSidebar.svg": svg(24, 24, play_triangle(12, 12, 12, "white55")),
    "playActiveSidebar.svg": svg(24, 24, play_triangle(12, 12, 12, "purple")),
    "playOnHoverSidebar.svg": svg(24, 24, play_triangle(12, 12, 12, "white85")),
    "playActiveHoverSidebar.svg": svg(24, 24, circle(12, 12, 11, stroke="purple"), play_triangle(12, 12, 12, "purple")),
    "playDisabledSidebar.svg": svg(24, 24, play_triangle(12, 12, 12, "white20")),

    # Record: the default file is drawn in the old accent and recoloured for default and disabled.
    "recdefault.svg": svg(32, 32, record_dot("orange", "orange")),
    "recactive.svg": svg(32, 32, record_dot("purple", "purple", dot_r=7)),
    "reconHover.svg": svg(32, 32, record_dot("white85", "white85")),
    "recactiveHover.svg": svg(32, 32, circle(16, 16, 14.5, stroke="purple20", width=2),
        record_dot("purple", "purple", dot_r=7)),

    # Copy-scheme glyphs: one colour, the old control colour, swapped per state when loaded.
    "mouseConstant.svg": svg(20, 20, magnet("legacy"),
        path(arc(10, 10, 8.5, 215, 250), stroke="legacy", width=1.1), path(arc(10, 10, 8.5, 110, 145), stroke="legacy", width=1.1)),
    "Statepointer.svg": svg(20, 20, path("M5 2.5 V15.5 L8.3 12.4 L10.6 17.5 L12.6 16.6 L10.3 11.6 L14.8 11.4 Z",
                                         stroke="legacy", width=1.3)),
    "mouseClicked.svg": svg(20, 20, mouse("legacy", True)),
    "mouseNotClicked.svg": svg(20, 20, mouse("legacy", True), line(3.5, 17.5, 16.5, 2.5, "legacy", 1.4)),
    "Stateattract.svg": svg(20, 20, circle(10, 10, 1.8, fill="legacy"),
        [s for a in (0, 90, 180, 270) for s in (
            line(10 + 8.5 * math.sin(math.radians(a)), 10 - 8.5 * math.cos(math.radians(a)),
                 10 + 4.2 * math.sin(math.radians(a)), 10 - 4.2 * math.cos(math.radians(a)), "legacy", 1.4),
            arrow_head((10 + 4.2 * math.sin(math.radians(a)), 10 - 4.2 * math.cos(math.radians(a))), a + 180, 2.2, "legacy", 1.4))]),
    "Staterepel.svg": svg(20, 20, circle(10, 10, 1.8, fill="legacy"),
        [s for a in (0, 90, 180, 270) for s in (
            line(10 + 4.2 * math.sin(math.radians(a)), 10 - 4.2 * math.cos(math.radians(a)),
                 10 + 8.5 * math.sin(math.radians(a)), 10 - 8.5 * math.cos(math.radians(a)), "legacy", 1.4),
            arrow_head((10 + 8.5 * math.sin(math.radians(a)), 10 - 8.5 * math.cos(math.radians(a))), a, 2.2, "legacy", 1.4))]),
    "Statemove.svg": svg(20, 20, line(10, 2.5, 10, 17.5, "legacy", 1.3), line(2.5, 10, 17.5, 10, "legacy", 1.3),
        [arrow_head(p, a, 2.2, "legacy", 1.3) for p, a in (((10, 2.5), 0), ((17.5, 10), 90), ((10, 17.5), 180), ((2.5, 10), 270))]),
    "StateaddPoint.svg": svg(20, 20, path("M2.5 16 Q6 6 12 10", stroke="legacy", width=1.2),
        rect(9.5, 7.5, 5, 5, fill="legacy"), line(15.5, 2.5, 15.5, 7.5, "legacy", 1.3), line(13, 5, 18, 5, "legacy", 1.3)),
    "StateremovePoint.svg": svg(20, 20, path("M2.5 16 Q6 6 12 10", stroke="legacy", width=1.2),
        rect(9.5, 7.5, 5, 5, fill="legacy"), line(13, 5, 18, 5, "legacy", 1.3)),
    "Statescale.svg": svg(20, 20, rect(3, 3, 14, 14, rx=1.5, stroke="legacy", width=1.2),
        line(6.5, 13.5, 13.5, 6.5, "legacy", 1.3), arrow_head((13.5, 6.5), 45, 2.4, "legacy", 1.3),
        arrow_head((6.5, 13.5), 225, 2.4, "legacy", 1.3)),

    # Draw/record switch, 240 x 60; the half outline is drawn by the look-and-feel.
    "drawRecordOff.svg": svg(240, 60, draw_record("legacy", "purple")),
    "drawRecordOn.svg": svg(240, 60, draw_record("purple", "legacy")),
    # Hover brightens the glyph of the side a click would choose; its name stays grey.
    "drawRecordOffHover.svg": svg(240, 60, draw_record("white75", "purple", record_label="legacy")),
    "drawRecordOnHover.svg": svg(240, 60, draw_record("purple", "white75", draw_label="legacy")),

    # Playback direction.
    "loop.svg": svg(24, 24, loop_glyph("orange")),
    "forward.svg": svg(24, 24, line(5, 12, 18.5, 12, "orange", 1.6), arrow_head((19, 12), 90, 4, "orange", 1.6)),
    "backwards.svg": svg(24, 24, line(5.5, 12, 19, 12, "black20", 1.6), arrow_head((5, 12), 270, 4, "black20", 1.6)),
    "pendulum.svg": svg(24, 24, line(5, 12, 19, 12, "black20", 1.6), arrow_head((4.5, 12), 270, 3.5, "black20", 1.6),
        arrow_head((19.5, 12), 90, 3.5, "black20", 1.6)),

    # Line/Circle toggle.
    "Stateline.svg": svg(20, 20, line(4.5, 15.5, 15.5, 4.5, "legacy", 1.3),
        circle(4, 16, 2, fill="legacy"), circle(16, 4, 2, fill="legacy")),
    "Statecircle.svg": svg(20, 20, circle(10, 10, 6.5, stroke="legacy", width=1.3), circle(10, 10, 1.6, fill="legacy"),
        circle(16.5, 10, 2, fill="legacy")),

    "scissors.svg": svg(24, 24, circle(7, 17, 2.8, stroke="legacy", width=1.3), circle(17, 17, 2.8, stroke="legacy", width=1.3),
        line(8.8, 14.8, 16, 4, "legacy", 1.3), line(15.2, 14.8, 8, 4, "legacy", 1.3)),

    # Page toggles.
    "audioparametersslim.svg": svg(28, 28, sliders_glyph("legacy70", 1.0)),
    "audioparametersbold.svg": svg(28, 28, sliders_glyph("legacy", 1.8)),
    "pathiconslim.svg": svg(28, 28, path_glyph("legacy50", 1.0)),
    "pathiconbold.svg": svg(28, 28, path_glyph("legacy", 1.8)),

    "config_default.svg": svg(24, 24, gear(12, 12, "white55")),
    "config_active.svg": svg(24, 24, gear(12, 12, "purple")),
    "config_hover.svg": svg(24, 24, gear(12, 12, "white85")),
    "config_active_hover.svg": svg(24, 24, gear(12, 12, "purple", fill="purple20")),

    "trash.svg": svg(16, 16, line(2.5, 4, 13.5, 4, "legacy", 1.2), path("M6 4 V2.5 H10 V4", stroke="legacy", width=1.1),
        path("M4 4 L4.8 14 H11.2 L12 4", stroke="legacy", width=1.2), line(6.8, 6.5, 6.8, 11.5, "legacy", 1),
        line(9.2, 6.5, 9.2, 11.5, "legacy", 1)),
    "cross.svg": svg(16, 16, line(4, 4, 12, 12, "white55", 1.4), line(12, 4, 4, 12, "white55", 1.4)),
    "cross_hover.svg": svg(16, 16, line(4, 4, 12, 12, "purple", 1.4), line(12, 4, 4, 12, "purple", 1.4)),

    "shieldDefault.svg": svg(15, 16, shield(stroke="white55")),
    "shieldOn.svg": svg(15, 16, shield(fill="legacy80")),

    "graphButton.svg": svg(24, 24, graph("white55")),
    "graphButtonOn.svg": svg(24, 24, graph("purple")),
    "graphButtonHover.svg": svg(24, 24, graph("white85")),
    "graphButtonOnHover.svg": svg(24, 24, rect(3, 3, 18, 18, rx=4, fill="purple"), graph("white85")),

    # Post-effects button, drawn in the old palette for its variants.
    "postFxButton.svg": svg(24, 24, rect(2.5, 5.5, 19, 13, rx=4, stroke="black30", width=1.2),
        line(6, 12, 16.5, 12, "accentOld", 1.4), arrow_head((17.5, 12), 90, 2.6, "accentOld", 1.4)),

    "crossovericon.svg": svg(24, 16, path("M2 4 H8 C12 4 13 13 17 13 H22", stroke="white85", width=1.3),
        path("M2 13 H7 C11 13 12 4 16 4 H22", stroke="white85", width=1.3)),

    "numberLabel.svg": svg(10, 10, line(3.8, 1, 2.8, 9, "white55", 1.1), line(7.2, 1, 6.2, 9, "white55", 1.1),
        line(1.2, 3.6, 9, 3.6, "white55", 1.1), line(1, 6.4, 8.8, 6.4, "white55", 1.1)),

    "info_default.svg": svg(16, 16, info("white55")),
    "info_on.svg": svg(16, 16, info("purple")),
    "info_hover.svg": svg(16, 16, info("white85")),
    "info_hover_on.svg": svg(16, 16, info("purple", fill="purple20")),

    # Value arrows of the text rotaries, in their exact boxes.
    "arrowsUpdown.svg": svg(7, 11, polyline([(1, 4), (3.5, 1.5), (6, 4)], "white55", 1.1),
        polyline([(1, 7), (3.5, 9.5), (6, 7)], "white55", 1.1)),
    "arrowUpDownBis.svg": svg(8, 11.47, polygon([(4, 0.8), (7.2, 4.6), (0.8, 4.6)], fill="purple"),
        polygon([(4, 10.67), (7.2, 6.87), (0.8, 6.87)], fill="purple")),

    "arrow_left_default.svg": svg(16, 16, chevron("left", "white55")),
    "arrow_left_hover.svg": svg(16, 16, chevron("left", "white85")),
    "arrow_right_default.svg": svg(16, 16, chevron("right", "white55")),
    "arrow_right_hover.svg": svg(16, 16, chevron("right", "white85")),
    "search_default.svg": svg(16, 16, magnifier("white55")),
    "search_hover.svg": svg(16, 16, magnifier("white85")),

    # Clear (initialise): drawn black, recoloured to white when loaded.
    "init_default.svg": svg(16, 16, path(arc(8, 8.5, 5.5, 300, 600), stroke="black", width=1.4),
        arrow_head((3.3, 5.7), 340, 2.2, "black", 1.4)),
    "init_hover.svg": svg(16, 16, path(arc(8, 8.5, 5.5, 300, 600), stroke="black32", width=1.4),
        arrow_head((3.3, 5.7), 340, 2.2, "black32", 1.4), circle(8, 8.5, 1.6, fill="purple")),

    "save_default.svg": svg(16, 16, floppy("white55")),
    "save_on.svg": svg(16, 16, floppy("white85", accent="purple")),

    "through_default.svg": svg(15, 16, through("white55")),
    "through_on.svg": svg(15, 16, through("purple")),
    "through_hover.svg": svg(15, 16, through("white85")),
    "through_on_hover.svg": svg(15, 16, rect(4.5, 3, 6, 10, rx=1.5, fill="purple20"), through("purple", 1.4)),

    # Centre marks of the hexagon and the follower.
    "centerReactive.svg": svg(26, 26, circle(13, 13, 11, stroke="white55", width=1.2), circle(13, 13, 3, fill="white55")),
    "centerOpen.svg": svg(26, 26, path(arc(13, 13, 11, 30, 330), stroke="white55", width=1.2), circle(13, 13, 3, stroke="white55")),
    "centerReactiveWaveform.svg": svg(26, 26, circle(13, 13, 11.5, stroke="purple", width=1.2), waveform("white85")),

    # Preset browser: the favourite heart, the row icons, the category mark and the filter toggles.
    "favourite_off.svg": svg(16, 16, heart("legacy", False)),
    "favourite_off_hover.svg": svg(16, 16, heart("orange", False)),
    "favourite_on.svg": svg(16, 16, heart("orange", True)),
    "favourite_on_hover.svg": svg(16, 16, heart("orange40", True)),
    "checkmark.svg": svg(16, 16, polyline([(3, 8.5), (6.5, 12), (13, 4.5)], "orange", 1.6)),
    "pathpreseticon.svg": svg(16, 16, preset_path_glyph("legacy")),
    "fxpresetsicon.svg": svg(16, 16, preset_sliders_glyph("legacy")),
    "preset_category_selected.svg": svg(8, 8, circle(4, 4, 3, fill="orange")),
    "btn_filter_favourites.svg": filter_button(heart("legacy", False, 13, 6, 1.0), "Favourites"),
    "btn_filter_path.svg": filter_button(preset_path_glyph("legacy", 13, 6, 1.0), "Path & Cursor"),
    "btn_filter_fx.svg": filter_button(preset_sliders_glyph("legacy", 13, 6, 1.0), "FX & Mapping"),

    "linkDefault.svg": svg(16, 16, link("white30")),
    "linkActive.svg": svg(16, 16, link("purple85")),
}


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for old in OUT.glob("*.svg"):
        if old.name not in ICONS:
            old.unlink()
    for name, content in ICONS.items():
        (OUT / name).write_text(content)
    print(f"{len(ICONS)} icons in {os.path.relpath(OUT)}")


if __name__ == "__main__":
    main()
