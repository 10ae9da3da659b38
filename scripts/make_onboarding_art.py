#!/usr/bin/env python3
"""Generates the onboarding artwork under resources/onboarding/.

  01.json ... 14.json   Lottie animations of the tutorial steps (shape layers only)
  btnsidebarfx_reverse.png, btnsidebarfx.png        forward and backward arrows
  onboarding_big_shadow.png, onboarding_small_shadow.png   drop shadows of the boxes

Standard library only; the output is deterministic, so running it again reproduces the
committed files byte for byte.  Usage: scripts/make_onboarding_art.py [output folder]
"""

import json
import math
import os
import struct
import sys
import zlib

# --------------------------------------------------------------------------------------------
# House colours and sizes

GROUND = 0x2C2E37          # the box fill the animations sit on
ACCENT = 0xA4A7E5          # accents: active states, highlights, clicks
CONTROL = 0xFFFFFF         # controls and the pointer, drawn at CONTROL_ALPHA
CONTROL_ALPHA = 0.75
DIM_ALPHA = 0.3            # secondary outlines (hexagon rim, tracks)
SHADOW = 0x0E1039          # drop-shadow colour, at up to SHADOW_ALPHA
SHADOW_ALPHA = 0.5

WIDTH, HEIGHT, FRAME_RATE = 276, 141, 60

# Out-points of the 14 animations, in frames.
OUT_POINTS = [156, 157, 156, 156, 156, 199, 228, 405, 354, 344, 413, 359, 240, 172]


def rgb(colour):
    return [((colour >> 16) & 255) / 255.0, ((colour >> 8) & 255) / 255.0, (colour & 255) / 255.0, 1.0]


def over_ground(colour, alpha):
    """The opaque colour that `colour` at `alpha` gives on the ground (for overlapping parts)."""
    out = 0
    for shift in (16, 8, 0):
        c = (colour >> shift) & 255
        g = (GROUND >> shift) & 255
        out |= int(round(c * alpha + g * (1.0 - alpha))) << shift
    return out


POINTER = over_ground(CONTROL, CONTROL_ALPHA)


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


def steps(*keys):
    """Held values: (frame, value) from that frame on."""
    return track(*keys, ease=lambda x: 0.0 if x < 1.0 else 1.0)


def fade(t_in, t_out, length=8, peak=100):
    """Opacity that fades in at t_in and out at t_out."""
    return track((t_in, 0), (t_in + length, peak), (t_out, peak), (t_out + length, 0))


def show(t_in, t_out=None, length=8, peak=100):
    if t_out is None:
        return track((t_in, 0), (t_in + length, peak))
    return fade(t_in, t_out, length, peak)


def hide(t_out, length=8, peak=100):
    return track((t_out, peak), (t_out + length, 0))


def on_between(*spans, length=6, peak=100):
    """Opacity on during each (t_in, t_out) span."""
    keys = [(0, 0)]
    for t_in, t_out in spans:
        keys += [(t_in, 0), (t_in + length, peak), (t_out, peak), (t_out + length, 0)]
    return track(*keys)


def circle_motion(cx, cy, rx, ry, period, phase=0.0):
    return lambda t: (cx + rx * math.cos(2 * math.pi * (t / period + phase)),
                      cy + ry * math.sin(2 * math.pi * (t / period + phase)))


def blend(a, b, weight):
    """Moves from motion a to motion b as weight(t) goes from 0 to 1."""
    return lambda t: lerp(a(t), b(t), weight(t))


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


def rounded(values):
    return [round(v, 2) for v in values]


def prop(value, op, tolerance, pad=()):
    """A Lottie property: static for a constant, linear keyframes for a function of the frame."""
    if not callable(value):
        return {"a": 0, "k": rounded(as_list(value) + list(pad)) if isinstance(value, (tuple, list)) or pad
                else round(value, 2)}
    samples = [as_list(value(t)) + list(pad) for t in range(op + 1)]
    kept = simplify(samples, tolerance)
    if len(kept) == 2 and samples[0] == samples[-1]:
        return {"a": 0, "k": rounded(samples[0]) if len(samples[0]) > 1 else round(samples[0][0], 2)}
    frames = []
    for i, j in zip(kept, kept[1:]):
        frames.append({"t": i, "s": rounded(samples[i]), "e": rounded(samples[j]),
                       "i": {"x": [1], "y": [1]}, "o": {"x": [0], "y": [0]}})
    frames.append({"t": kept[-1], "s": rounded(samples[kept[-1]])})
    return {"a": 1, "k": frames}


# --------------------------------------------------------------------------------------------
# Shapes (coordinates relative to the layer's origin)

def rect(x, y, w, h, r=0):
    return {"ty": "rc", "d": 1, "s": {"a": 0, "k": [w, h]}, "p": {"a": 0, "k": [x + w / 2.0, y + h / 2.0]},
            "r": {"a": 0, "k": r}}


def ellipse(cx, cy, w, h=None):
    return {"ty": "el", "d": 1, "s": {"a": 0, "k": [w, w if h is None else h]}, "p": {"a": 0, "k": [cx, cy]}}


def path(points, closed=False, tangents=None):
    """A path through points; tangents gives (in, out) offsets per point for curves."""
    n = len(points)
    ins = [list(t[0]) for t in tangents] if tangents else [[0, 0]] * n
    outs = [list(t[1]) for t in tangents] if tangents else [[0, 0]] * n
    return {"ty": "sh", "ks": {"a": 0, "k": {"c": closed, "v": [list(p) for p in points], "i": ins, "o": outs}}}


def fill(colour, alpha=1.0):
    return {"ty": "fl", "c": {"a": 0, "k": rgb(colour)}, "o": {"a": 0, "k": round(alpha * 100, 2)}, "r": 1}


def stroke(colour, width, alpha=1.0, cap=2, join=2):
    return {"ty": "st", "c": {"a": 0, "k": rgb(colour)}, "o": {"a": 0, "k": round(alpha * 100, 2)},
            "w": {"a": 0, "k": width}, "lc": cap, "lj": join, "ml": 4}


def group(*items):
    """Shapes and their styles. Lottie draws earlier items on top: strokes go before fills so an
    outline is never half covered by its own fill."""
    shapes = [i for i in items if i["ty"] not in ("fl", "st")]
    strokes = [i for i in items if i["ty"] == "st"]
    fills = [i for i in items if i["ty"] == "fl"]
    items = shapes + strokes + fills
    transform = {"ty": "tr", "p": {"a": 0, "k": [0, 0]}, "a": {"a": 0, "k": [0, 0]},
                 "s": {"a": 0, "k": [100, 100]}, "r": {"a": 0, "k": 0}, "o": {"a": 0, "k": 100}}
    return {"ty": "gr", "it": list(items) + [transform]}


def control_fill():
    return fill(CONTROL, CONTROL_ALPHA)


def control_stroke(width=1.5, alpha=CONTROL_ALPHA):
    return stroke(CONTROL, width, alpha)


def accent_fill(alpha=1.0):
    return fill(ACCENT, alpha)


def accent_stroke(width=1.5, alpha=1.0):
    return stroke(ACCENT, width, alpha)


def polygon(cx, cy, r, sides=6, start=-90.0):
    return [(cx + r * math.cos(math.radians(start + 360.0 * i / sides)),
             cy + r * math.sin(math.radians(start + 360.0 * i / sides))) for i in range(sides)]


def circle_path(cx, cy, r):
    """A closed circle as a path (so it can be stroked on its own)."""
    k = 0.5523 * r
    pts = [(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)]
    tan = [((-k, 0), (k, 0)), ((0, -k), (0, k)), ((k, 0), (-k, 0)), ((0, k), (0, -k))]
    return path(pts, True, tan)


# Small stroke glyphs for numbers and labels, 5 wide and 8 high, origin at the top left.
GLYPHS = {
    "0": [[(0, 0), (5, 0), (5, 8), (0, 8), (0, 0)]],
    "1": [[(1.5, 1.5), (3, 0), (3, 8)]],
    "2": [[(0, 0), (5, 0), (5, 4), (0, 4), (0, 8), (5, 8)]],
    "3": [[(0, 0), (5, 0), (5, 8), (0, 8)], [(1, 4), (5, 4)]],
    "4": [[(0, 0), (0, 4), (5, 4)], [(4, 0), (4, 8)]],
    "5": [[(5, 0), (0, 0), (0, 4), (5, 4), (5, 8), (0, 8)]],
    "6": [[(5, 0), (0, 0), (0, 8), (5, 8), (5, 4), (0, 4)]],
    "7": [[(0, 0), (5, 0), (2, 8)]],
    "8": [[(0, 0), (5, 0), (5, 8), (0, 8), (0, 0)], [(0, 4), (5, 4)]],
    "9": [[(5, 4), (0, 4), (0, 0), (5, 0), (5, 8), (0, 8)]],
    "x": [[(0.5, 3), (4.5, 8)], [(4.5, 3), (0.5, 8)]],
    "+": [[(0, 4), (5, 4)], [(2.5, 1.5), (2.5, 6.5)]],
    "-": [[(0, 4), (5, 4)]],
}


def glyphs(text, x, y, scale=1.0):
    items, cursor = [], x
    for ch in text:
        for line in GLYPHS.get(ch, []):
            items.append(path([(cursor + px * scale, y + py * scale) for px, py in line]))
        cursor += 7.5 * scale
    return items


def text_bar(x, y, w, alpha=0.45, height=3):
    """A stand-in for a line of text: a short rounded bar."""
    return group(rect(x, y, w, height, height / 2.0), fill(CONTROL, alpha))


# --------------------------------------------------------------------------------------------
# Scene: a list of layers drawn bottom first

class Layer:
    def __init__(self, name, shapes, pos, opacity, scale, rotation):
        self.name, self.shapes, self.pos, self.opacity, self.scale, self.rotation = \
            name, shapes, pos, opacity, scale, rotation


class Scene:
    def __init__(self, name, op):
        self.name, self.op, self.layers = name, op, []

    def add(self, shapes, pos=(0, 0), opacity=100, scale=100, rotation=0, name=None):
        """One shape layer, its groups listed bottom first; pos, opacity and scale (a number or an x, y pair) may be functions of
        the frame.  The rotation is fixed."""
        self.layers.append(Layer(name or "layer %d" % (len(self.layers) + 1), shapes, pos, opacity, scale, rotation))

    def dim_since(self, first, opacity):
        """Multiplies the opacity of the layers added since index `first` by opacity(t) / 100."""
        for layer in self.layers[first:]:
            own = layer.opacity
            layer.opacity = lambda t, own=own: opacity(t) * (own(t) if callable(own) else own) / 100.0

    def move_since(self, first, pos):
        for layer in self.layers[first:]:
            layer.pos = pos

    def to_json(self):
        layers = []
        for index, layer in enumerate(reversed(self.layers)):
            scale = layer.scale
            if callable(scale):
                scale = lambda t, f=layer.scale: f(t) if isinstance(f(t), tuple) else (f(t), f(t))
            elif not isinstance(scale, tuple):
                scale = (scale, scale)
            layers.append({
                "ddd": 0, "ind": index + 1, "ty": 4, "nm": layer.name, "sr": 1,
                "ks": {"o": prop(layer.opacity, self.op, 0.4),
                       "r": {"a": 0, "k": round(layer.rotation, 3)},
                       "p": prop(layer.pos, self.op, 0.1, pad=(0,)),
                       "a": {"a": 0, "k": [0, 0, 0]},
                       "s": prop(scale, self.op, 0.4, pad=(100,))},
                "ao": 0, "shapes": list(reversed(layer.shapes)), "ip": 0, "op": self.op, "st": 0, "bm": 0})
        return {"v": "5.7.4", "fr": FRAME_RATE, "ip": 0, "op": self.op, "w": WIDTH, "h": HEIGHT,
                "nm": self.name, "ddd": 0, "assets": [], "layers": layers}

    # Shared pieces ---------------------------------------------------------------------------

    def ground(self):
        self.add([group(rect(0, 0, WIDTH, HEIGHT), fill(GROUND))], name="ground")

    def pointer(self, motion, clicks=(), presses=(), opacity=100):
        """The mouse pointer (tip at its origin); clicks and held presses shrink it a little."""
        def scale(t):
            s = 100.0
            for c in clicks:
                s = min(s, 100 - 14 * max(0.0, 1 - abs(t - c) / 6.0))
            for a, b in presses:
                s = min(s, track((a - 6, 100), (a, 86), (b, 86), (b + 6, 100))(t))
            return s
        arrow = [(0, 0), (0, 15), (3.6, 11.6), (6.2, 17.4), (8.6, 16.3), (6.1, 10.7), (10.8, 10.7)]
        self.add([group(path(arrow, True), stroke(GROUND, 1.2, 1.0, 2, 2), fill(POINTER))],
                 pos=motion, scale=scale, opacity=opacity, name="pointer")

    def ripple(self, t, x, y, colour=ACCENT):
        """A ring that spreads from a click."""
        self.add([group(circle_path(0, 0, 8), stroke(colour, 1.5))], pos=(x, y),
                 scale=track((t, 40), (t + 22, 190), ease=lambda k: 1 - (1 - k) ** 2),
                 opacity=track((t - 1, 0), (t, 90), (t + 22, 0)), name="click")

    def hexagon(self, cx, cy, r, values=(0.62, 0.45, 0.7, 0.5, 0.66, 0.4), handle_alpha=CONTROL_ALPHA):
        corners = polygon(cx, cy, r)
        items = [path(corners, True), stroke(CONTROL, 1, DIM_ALPHA)]
        spokes = [path([(cx, cy), c]) for c in corners]
        self.add([group(*items), group(*(spokes + [stroke(CONTROL, 1, DIM_ALPHA)]))], name="hexagon")
        handles = []
        for c, v in zip(corners, values):
            hx, hy = lerp((cx, cy), c, v)
            handles.append(group(path([(cx, cy), (hx, hy)]), stroke(CONTROL, 2, handle_alpha)))
            handles.append(group(ellipse(hx, hy, 6), fill(CONTROL, handle_alpha)))
        self.add(handles, name="sliders")
        return corners

    def magnet(self, motion, opacity=100):
        self.add([group(ellipse(0, 0, 14), accent_fill(0.25)), group(ellipse(0, 0, 7), accent_fill())],
                 pos=motion, opacity=opacity, name="magnet")

    def knob(self, x, y, value, r=9, accent=False, opacity=100, name="knob"):
        """A rotary control centred on (x, y): dim track, value arc and pointer line."""
        start, end = 135.0, 405.0
        angle = start + (end - start) * value

        def arc(a0, a1, steps=18):
            return [(x + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
                     y + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]
        colour = ACCENT if accent else CONTROL
        alpha = 1.0 if accent else CONTROL_ALPHA
        tip = (x + (r - 3) * math.cos(math.radians(angle)), y + (r - 3) * math.sin(math.radians(angle)))
        self.add([group(path(arc(start, end)), stroke(CONTROL, 1.5, DIM_ALPHA)),
                  group(path(arc(start, angle)), stroke(colour, 2, alpha)),
                  group(path([(x, y), tip]), stroke(colour, 1.5, alpha))], opacity=opacity, name=name)

    def sidebar(self, x, y, effects_on=None, path_on=None):
        """The two page icons of the main page: Effects (sliders) above, Path & Cursor (hexagon)."""
        def effects_icon(colour, alpha):
            items = []
            for i, v in enumerate((0.3, 0.7, 0.45)):
                lx = x - 5 + 5 * i
                items += [group(path([(lx, y - 6), (lx, y + 6)]), stroke(colour, 1.2, alpha)),
                          group(ellipse(lx, y + 6 - 12 * v, 3.5), fill(colour, alpha))]
            return items

        def path_icon(colour, alpha):
            return [group(path(polygon(x, y + 26, 7), True), stroke(colour, 1.2, alpha)),
                    group(ellipse(x + 2, y + 24, 3), fill(colour, alpha))]
        frame = [group(rect(x - 11, y - 11, 22, 22, 5), stroke(CONTROL, 1, DIM_ALPHA)),
                 group(rect(x - 11, y + 15, 22, 22, 5), stroke(CONTROL, 1, DIM_ALPHA))]
        self.add(frame + effects_icon(CONTROL, CONTROL_ALPHA) + path_icon(CONTROL, CONTROL_ALPHA), name="page icons")
        if effects_on is not None:
            self.add([group(rect(x - 11, y - 11, 22, 22, 5), accent_fill(0.18), accent_stroke(1.2))]
                     + effects_icon(ACCENT, 1.0), opacity=effects_on, name="effects page on")
        if path_on is not None:
            self.add([group(rect(x - 11, y + 15, 22, 22, 5), accent_fill(0.18), accent_stroke(1.2))]
                     + path_icon(ACCENT, 1.0), opacity=path_on, name="path page on")
        return (x, y), (x, y + 26)

    def panel(self, x, y, w, h, opacity=100, slide=None, name="panel"):
        """A page of the advanced panel, optionally sliding in from the right."""
        pos = (lambda t: (slide(t), 0)) if slide else (0, 0)
        self.add([group(rect(x, y, w, h, 6), fill(0x383A46), stroke(CONTROL, 1, DIM_ALPHA))],
                 pos=pos, opacity=opacity, name=name)
        return pos

    def toggle(self, x, y, on, label_width=34):
        """A small check toggle with a text bar; on(t) is the opacity of its on state."""
        self.add([group(rect(x, y, 10, 10, 2.5), stroke(CONTROL, 1.2, CONTROL_ALPHA)),
                  text_bar(x + 15, y + 3.5, label_width)], name="toggle")
        self.add([group(rect(x, y, 10, 10, 2.5), accent_fill()),
                  group(path([(x + 2.5, y + 5.2), (x + 4.4, y + 7.2), (x + 7.8, y + 3)]), stroke(GROUND, 1.5))],
                 opacity=on, scale=100, name="toggle on")

    def action_button(self, x, y, w, h, pressed_at, name="action"):
        """An accent-bordered button ("Clear", "Save") that fills when clicked."""
        self.add([group(rect(x, y, w, h, h / 2.0), accent_stroke(1.2)),
                  text_bar(x + w / 2.0 - 9, y + h / 2.0 - 1.5, 18, alpha=0.9)], name=name)
        self.add([group(rect(x, y, w, h, h / 2.0), accent_fill()),
                  group(rect(x + w / 2.0 - 9, y + h / 2.0 - 1.5, 18, 3, 1.5), fill(GROUND))],
                 opacity=track((pressed_at - 2, 0), (pressed_at, 100), (pressed_at + 14, 100), (pressed_at + 24, 0)),
                 name=name + " pressed")


def write_scene(scene, folder):
    text = json.dumps(scene.to_json(), separators=(",", ":"), sort_keys=False)
    with open(os.path.join(folder, scene.name + ".json"), "w") as f:
        f.write(text)


# --------------------------------------------------------------------------------------------
# The 14 animations

HEX = (70, 72, 50)      # hexagon centre and radius used by the scenes that show it


def scene_start_stop(name, op, stop_first):
    """Clicking the Start/Stop button: the magnet leaves (or rejoins) its path."""
    s = Scene(name, op)
    s.ground()
    cx, cy, r = HEX
    s.hexagon(cx, cy, r)
    s.add([group(circle_path(cx, cy, 28), stroke(ACCENT, 1, 0.45))], name="path")
    bx, by = 200, 70
    click = 62
    # The button: a round control with a stop square; active (magnet on the mouse) it is filled.
    s.add([group(ellipse(bx, by, 30), control_stroke(1.5)),
           group(rect(bx - 5, by - 5, 10, 10, 1.5), control_fill())], name="start stop")
    active = (track((0, 0), (click, 0), (click + 4, 100), (op - 18, 100), (op - 4, 0)) if stop_first
              else track((0, 100), (click, 100), (click + 4, 0), (op - 18, 0), (op - 4, 100)))
    s.add([group(ellipse(bx, by, 30), accent_fill()),
           group(path([(bx - 4, by - 6.5), (bx + 6.5, by), (bx - 4, by + 6.5)], True), fill(GROUND))],
          opacity=active, name="start stop active")
    on_path = circle_motion(cx, cy, 28, 28, 150)
    # The pointer comes in from the right, clicks the button, then (stop) drags the magnet about.
    if stop_first:
        pointer = track((0, (WIDTH + 12, 112)), (click - 22, (bx + 2, by + 2)), (click + 10, (bx + 2, by + 2)),
                        (click + 40, (cx + 20, cy - 10)), (click + 62, (cx - 18, cy + 14)),
                        (op - 26, (cx + 8, cy + 30)), (op, (cx + 60, HEIGHT + 24)))
        follows = track((0, 0), (click, 0), (click + 14, 1), (op - 26, 1), (op - 2, 0))
        s.magnet(blend(on_path, pointer, follows))
    else:
        pointer = track((0, (cx - 10, HEIGHT + 24)), (24, (cx - 12, cy + 12)), (click - 22, (bx + 2, by + 2)),
                        (click + 16, (bx + 2, by + 2)), (op, (WIDTH + 12, 118)))
        # The magnet starts on the mouse; after the click it glides back onto the path.
        follows = track((0, 1), (click, 1), (click + 36, 0))
        s.magnet(blend(on_path, pointer, follows))
    s.ripple(click, bx, by)
    s.pointer(pointer, clicks=[click])
    return s


def scene_effects_icon(name, op):
    """Clicking the Effects page icon opens the advanced panel on its knobs."""
    s = Scene(name, op)
    s.ground()
    s.hexagon(62, 72, 46)
    click = 56
    eff, _ = s.sidebar(132, 52, effects_on=track((0, 0), (click, 0), (click + 4, 100), (op - 16, 100), (op - 4, 0)))
    open_k = track((0, 0), (click + 2, 0), (click + 26, 1), (op - 18, 1), (op - 2, 0))
    slide = lambda t: 130 * (1 - open_k(t))
    s.panel(150, 10, 118, 121, opacity=lambda t: 100 * min(1.0, open_k(t) * 3), slide=slide)
    first = len(s.layers)
    for i, v in enumerate([0.3, 0.75, 0.5, 0.6, 0.2, 0.85]):
        kx, ky = 174 + 35 * (i % 3), 42 + 44 * (i // 3)
        s.knob(kx, ky, v, name="knob %d" % i)
        s.add([text_bar(kx - 9, ky + 15, 18)], name="knob label")
    # The knobs slide in with the panel.
    s.move_since(first, lambda t: (slide(t), 0))
    s.dim_since(first, lambda t: 100 * min(1.0, open_k(t) * 3))
    pointer = track((0, (100, HEIGHT + 20)), (click - 18, (eff[0] + 1, eff[1] + 1)), (click + 14, (eff[0] + 1, eff[1] + 1)),
                    (click + 40, (eff[0] + 30, eff[1] + 50)), (op - 20, (210, 95)), (op, (150, HEIGHT + 24)))
    s.ripple(click, *eff)
    s.pointer(pointer, clicks=[click])
    return s


def scene_hover_assigned(name, op):
    """Hovering an assigned knob lights the number of the slider it follows."""
    s = Scene(name, op)
    s.ground()
    cx, cy, r = 62, 72, 46
    corners = s.hexagon(cx, cy, r)
    # Slider numbers beside the corners, dim.
    labels = []
    for i, (x, y) in enumerate(corners):
        lx, ly = lerp((cx, cy), (x, y), 1.24)
        labels += glyphs(str(i + 1), lx - 2.5, ly - 4)
    s.add([group(*(labels + [stroke(CONTROL, 1.2, 0.45)]))], name="numbers")
    s.panel(132, 14, 136, 113)
    knobs = [(158, 50, 0.35, 0), (201, 50, 0.7, None), (244, 50, 0.55, 3),
             (158, 96, 0.2, None), (201, 96, 0.8, 1), (244, 96, 0.45, None)]
    hovers = {0: (24, 66), 2: (80, 118), 4: (130, 148)}
    for i, (kx, ky, v, source) in enumerate(knobs):
        s.knob(kx, ky, v, name="knob %d" % i)
        s.add([text_bar(kx - 9, ky + 15, 18)], name="label")
        if source is not None:
            # Assigned knobs carry a small accent dot; the hovered one lights up.
            s.add([group(ellipse(kx + 11, ky - 11, 4), accent_fill())], name="assigned")
            t_in, t_out = hovers[i]
            lit = on_between((t_in, t_out))
            s.add([group(circle_path(kx, ky, 13), accent_stroke(1.2))], opacity=lit, name="hover ring")
            hx, hy = corners[source]
            lx, ly = lerp((cx, cy), (hx, hy), 1.24)
            s.add([group(ellipse(lx, ly, 15), accent_fill(0.25)),
                   group(*(glyphs(str(source + 1), lx - 2.5, ly - 4) + [stroke(ACCENT, 1.6)]))],
                  opacity=lit, name="number lit")
            hv = lerp((cx, cy), (hx, hy), [0.62, 0.45, 0.7, 0.5, 0.66, 0.4][source])
            s.add([group(path([(cx, cy), hv]), accent_stroke(2)), group(ellipse(hv[0], hv[1], 7), accent_fill())],
                  opacity=lit, name="slider lit")
    pointer = track((0, (200, HEIGHT + 20)), (18, (161, 53)), (66, (161, 54)), (78, (247, 53)),
                    (118, (247, 54)), (128, (204, 99)), (148, (204, 100)), (op, (WIDTH + 12, 120)))
    s.pointer(pointer)
    return s


def scene_path_icon(name, op):
    """With the Effects page open, the Path & Cursor icon switches to the movement page."""
    s = Scene(name, op)
    s.ground()
    s.hexagon(62, 72, 46)
    click = 58
    effects = track((0, 100), (click, 100), (click + 4, 0), (op - 16, 0), (op - 4, 100))
    movement = track((0, 0), (click, 0), (click + 4, 100), (op - 16, 100), (op - 4, 0))
    _, pth = s.sidebar(132, 52, effects_on=effects, path_on=movement)
    s.panel(150, 10, 118, 121)
    for i, v in enumerate([0.3, 0.75, 0.5, 0.6, 0.2, 0.85]):
        kx, ky = 174 + 35 * (i % 3), 42 + 44 * (i // 3)
        s.knob(kx, ky, v, opacity=effects, name="knob %d" % i)
        s.add([text_bar(kx - 9, ky + 15, 18)], opacity=effects, name="label")
    # The movement page: a drawing of a path with its cursor, then a row of tools and a timeline.
    knots = [(164, 58), (196, 26), (236, 44), (252, 70)]
    handles = [((0, 0), (10, -18)), ((-14, 0), (14, 0)), ((-12, -8), (8, 6)), ((0, -8), (0, 0))]
    curve = path(knots, False, handles)
    s.add([group(rect(158, 18, 102, 62, 4), stroke(CONTROL, 1, DIM_ALPHA)), group(curve, accent_stroke(1.5))]
          + [group(ellipse(x, y, 5), fill(CONTROL, CONTROL_ALPHA)) for x, y in [(164, 58), (196, 26), (236, 44), (252, 70)]]
          + [group(rect(158 + 22 * i, 88, 16, 12, 3), stroke(CONTROL, 1, 0.5)) for i in range(5)]
          + [group(path([(158, 118), (190, 108), (226, 116), (260, 106)]), stroke(CONTROL, 1.2, 0.55))],
          opacity=movement, name="movement page")
    s.magnet(lambda t: along_curve(knots, handles, 0.5 - 0.5 * math.cos(2 * math.pi * t / 120.0)),
             opacity=track((click, 0), (click + 10, 100), (op - 16, 100), (op - 4, 0)))
    pointer = track((0, (100, HEIGHT + 20)), (click - 18, (pth[0] + 1, pth[1] + 1)), (click + 12, (pth[0] + 1, pth[1] + 1)),
                    (click + 44, (200, 108)), (op - 24, (230, 120)), (op, (WIDTH + 12, 130)))
    s.ripple(click, *pth)
    s.pointer(pointer, clicks=[click])
    return s


def along_curve(knots, handles, u):
    """A point on the path through knots with (in, out) handles, u from 0 to 1 over its segments."""
    segments = len(knots) - 1
    i = min(int(u * segments), segments - 1)
    k = u * segments - i
    p0, p3 = knots[i], knots[i + 1]
    p1 = (p0[0] + handles[i][1][0], p0[1] + handles[i][1][1])
    p2 = (p3[0] + handles[i + 1][0][0], p3[1] + handles[i + 1][0][1])
    m = 1 - k
    return tuple(m ** 3 * a + 3 * m * m * k * b + 3 * m * k * k * c + k ** 3 * d for a, b, c, d in zip(p0, p1, p2, p3))


def preset_bar(s, clear_hover=None, save_hover=None):
    """The preset bar: name field with arrows, then the clear and save icons."""
    s.add([group(rect(10, 10, 256, 24, 12), fill(0x383A46), stroke(CONTROL, 1, DIM_ALPHA)),
           text_bar(58, 20.5, 70, alpha=0.6),
           group(path([(24, 17), (19, 22), (24, 27)]), control_stroke(1.5)),
           group(path([(188, 17), (193, 22), (188, 27)]), control_stroke(1.5))], name="preset bar")
    # Clear: a circular arrow.  Save: a floppy disk.
    cl = (218, 22)
    sv = (246, 22)
    clear_icon = [path([(cl[0] + 5, cl[1] - 3), (cl[0] + 3, cl[1] - 5.5), (cl[0] - 1, cl[1] - 6), (cl[0] - 5.5, cl[1] - 2.5),
                        (cl[0] - 5.5, cl[1] + 2.5), (cl[0] - 1, cl[1] + 6), (cl[0] + 4, cl[1] + 4.5)]),
                  path([(cl[0] + 5.5, cl[1] - 7), (cl[0] + 5.5, cl[1] - 2.5), (cl[0] + 1, cl[1] - 2.5)])]
    save_icon = [path([(sv[0] - 6, sv[1] - 6), (sv[0] + 3.5, sv[1] - 6), (sv[0] + 6, sv[1] - 3.5), (sv[0] + 6, sv[1] + 6),
                       (sv[0] - 6, sv[1] + 6)], True),
                 path([(sv[0] - 3, sv[1] - 6), (sv[0] - 3, sv[1] - 2), (sv[0] + 2, sv[1] - 2), (sv[0] + 2, sv[1] - 6)]),
                 rect(sv[0] - 3, sv[1] + 1.5, 6, 4.5, 1)]
    s.add([group(*(clear_icon + [control_stroke(1.4)])), group(*(save_icon + [control_stroke(1.4)]))], name="bar icons")
    if clear_hover is not None:
        s.add([group(*(clear_icon + [accent_stroke(1.6)]))], opacity=clear_hover, name="clear on")
    if save_hover is not None:
        s.add([group(*(save_icon + [accent_stroke(1.6)]))], opacity=save_hover, name="save on")
    return cl, sv


def drag_handle(x, y):
    """The grip beside a hovered control that starts an assignment drag."""
    return [group(rect(x - 4.5, y - 4.5, 9, 9, 2), fill(0x383A46), accent_stroke(1)),
            group(*[ellipse(x - 2 + 2 * (j % 3), y - 1 + 2 * (j // 3), 1.2) for j in range(6)], accent_fill())]


def popup(s, x, y, w, h, opacity):
    s.add([group(rect(x + 2, y + 3, w, h, 6), fill(SHADOW, 0.45)),
           group(rect(x, y, w, h, 6), fill(0x3A3D4A), stroke(CONTROL, 1, DIM_ALPHA))],
          opacity=opacity, name="window")


def scene_clear(name, op):
    """The clear icon, both toggles, then Clear."""
    s = Scene(name, op)
    s.ground()
    click_icon, click_a, click_b, click_clear = 40, 84, 112, 150
    window = track((0, 0), (click_icon + 2, 0), (click_icon + 10, 100), (click_clear + 14, 100), (click_clear + 26, 0))
    cl, _ = preset_bar(s, clear_hover=fade(click_icon - 6, click_clear + 16))
    # The window of the clear panel, under the bar.
    wx, wy = 136, 42
    popup(s, wx, wy, 124, 88, window)
    ta, tb = (wx + 14, wy + 16), (wx + 14, wy + 38)
    on_a = track((0, 0), (click_a, 0), (click_a + 4, 100), (click_clear + 14, 100), (click_clear + 26, 0))
    on_b = track((0, 0), (click_b, 0), (click_b + 4, 100), (click_clear + 14, 100), (click_clear + 26, 0))
    # Hidden with the window: the toggles and the button live on layers that share its opacity.
    first = len(s.layers)
    s.toggle(ta[0], ta[1], on_a, label_width=62)
    s.toggle(tb[0], tb[1], on_b, label_width=72)
    s.action_button(wx + 62, wy + 62, 50, 16, click_clear)
    s.dim_since(first, window)
    # The magnet path and hexagon being cleared: shown faint on the left, fading with Clear.
    s.add([group(path(polygon(60, 90, 38), True), stroke(CONTROL, 1, DIM_ALPHA))], name="hexagon")
    s.add([group(path([(40, 96), (54, 70), (78, 84), (70, 108)], True,
                      [((-6, 6), (6, -6)), ((-8, 0), (8, 0)), ((4, -8), (-4, 8)), ((8, 2), (-8, -2))]),
                 accent_stroke(1.5))], opacity=track((0, 100), (click_clear, 100), (click_clear + 16, 0),
                                                     (op - 20, 0), (op - 4, 100)), name="path to clear")
    bx, by = wx + 87, wy + 70
    pointer = track((0, (90, HEIGHT + 20)), (click_icon - 16, (cl[0] + 1, cl[1] + 1)), (click_icon + 10, (cl[0] + 1, cl[1] + 1)),
                    (click_a - 14, (ta[0] + 5, ta[1] + 5)), (click_a + 8, (ta[0] + 5, ta[1] + 5)),
                    (click_b - 12, (tb[0] + 5, tb[1] + 5)), (click_b + 8, (tb[0] + 5, tb[1] + 5)),
                    (click_clear - 16, (bx, by)), (click_clear + 10, (bx, by)), (op, (WIDTH + 12, 120)))
    for t, (x, y) in [(click_icon, cl), (click_a, (ta[0] + 5, ta[1] + 5)), (click_b, (tb[0] + 5, tb[1] + 5)),
                      (click_clear, (bx, by))]:
        s.ripple(t, x, y)
    s.pointer(pointer, clicks=[click_icon, click_a, click_b, click_clear])
    return s


def scene_hover_length(name, op):
    """Opening the Effects page, then hovering the Length knob: its name turns to its value."""
    s = Scene(name, op)
    s.ground()
    s.hexagon(62, 72, 46)
    click = 50
    eff, _ = s.sidebar(132, 52, effects_on=track((0, 0), (click, 0), (click + 4, 100), (op - 16, 100), (op - 4, 0)))
    open_k = track((0, 0), (click + 2, 0), (click + 26, 1), (op - 18, 1), (op - 2, 0))
    slide = lambda t: (130 * (1 - open_k(t)), 0)
    seen = lambda t: 100 * min(1.0, open_k(t) * 3)
    s.panel(150, 10, 118, 121, opacity=seen, slide=lambda t: slide(t)[0])
    length = (209, 42)
    hover_in, hover_out = 118, op - 30
    hovered = on_between((hover_in, hover_out))
    first = len(s.layers)
    for i, v in enumerate([0.3, 0.55, 0.5, 0.6, 0.2, 0.85]):
        kx, ky = 174 + 35 * (i % 3), 42 + 44 * (i // 3)
        s.knob(kx, ky, v, name="knob %d" % i)
        if (kx, ky) == length:
            # Hovered, the name under the knob gives way to its value, and the drag handle shows.
            s.add([text_bar(kx - 9, ky + 15, 18)], opacity=lambda t: 100 - hovered(t), name="length name")
            s.add([group(*(glyphs("250", kx - 10, ky + 12.5, 0.75) + [stroke(ACCENT, 1.2)]))],
                  opacity=hovered, name="length value")
            s.add([group(circle_path(kx, ky, 13), accent_stroke(1.2))], opacity=hovered, name="length hover")
            s.add(drag_handle(kx + 16.5, ky - 10.5), opacity=hovered, name="drag handle")
        else:
            s.add([text_bar(kx - 9, ky + 15, 18)], name="label")
    s.move_since(first, slide)
    s.dim_since(first, seen)
    pointer = track((0, (100, HEIGHT + 20)), (click - 18, (eff[0] + 1, eff[1] + 1)), (click + 14, (eff[0] + 1, eff[1] + 1)),
                    (hover_in - 10, (length[0] + 2, length[1] + 3)), (hover_out, (length[0] + 3, length[1] + 4)),
                    (op, (WIDTH + 12, 126)))
    s.ripple(click, *eff)
    s.pointer(pointer, clicks=[click])
    return s


def scene_drag_assign(name, op):
    """Dragging a control's handle onto the end of slider 1."""
    s = Scene(name, op)
    s.ground()
    cx, cy, r = 66, 74, 52
    corners = s.hexagon(cx, cy, r)
    end1 = corners[0]
    s.panel(150, 10, 118, 121)
    length = (209, 50)
    for i, v in enumerate([0.3, 0.55, 0.5, 0.6, 0.2, 0.85]):
        kx, ky = 174 + 35 * (i % 3), 50 + 44 * (i // 3)
        s.knob(kx, ky, v, name="knob %d" % i)
        s.add([text_bar(kx - 9, ky + 15, 18)], name="label")
    hover_in, press, drop = 40, 96, 250
    handle = (length[0] + 16.5, length[1] - 10.5)
    handle_seen = track((0, 0), (hover_in, 0), (hover_in + 8, 100), (drop + 20, 100), (drop + 30, 0),
                        (op - 10, 0))
    s.add([group(circle_path(length[0], length[1], 13), accent_stroke(1.2))],
          opacity=on_between((hover_in, drop + 20)), name="length hover")
    s.add(drag_handle(*handle), opacity=handle_seen, name="drag handle")
    # Slider 1's end lights as a target while the drag runs, and fills when the drop lands.
    s.add([group(circle_path(end1[0], end1[1], 7), accent_stroke(1.5))],
          opacity=track((0, 0), (press, 0), (press + 10, 70), (drop - 40, 70), (drop - 20, 100), (drop + 4, 0)),
          scale=lambda t: 100 + 18 * math.sin(t / 5.0) * (press < t < drop), name="target")
    assigned = track((0, 0), (drop, 0), (drop + 6, 100), (op - 24, 100), (op - 8, 0))
    s.add([group(path([(cx, cy), end1]), accent_stroke(2, 0.6))], opacity=assigned, name="slider 1 assigned")
    s.add([group(ellipse(end1[0], end1[1], 12), accent_fill()),
           group(path([(end1[0] - 3, end1[1]), (end1[0] - 0.5, end1[1] + 2.5), (end1[0] + 3.5, end1[1] - 2.5)]),
                 stroke(GROUND, 1.5))],
          opacity=assigned, name="assigned end")
    # The knob takes the slider's colour once assigned.
    s.knob(length[0], length[1], 0.55, accent=True,
           opacity=track((0, 0), (drop + 4, 0), (drop + 14, 100), (op - 24, 100), (op - 8, 0)), name="length assigned")
    s.add([group(*(glyphs("1", length[0] + 10, length[1] - 18, 0.8) + [stroke(ACCENT, 1.3)]))],
          opacity=track((0, 0), (drop + 4, 0), (drop + 14, 100), (op - 24, 100), (op - 8, 0)), name="assigned number")
    # The drag image: the control's name on a small plate that follows the pointer.
    route = track((press, handle), (press + 40, (150, 44)), (drop - 36, (end1[0] + 4, end1[1] + 4)),
                  (drop, (end1[0] + 1, end1[1] + 1)))
    pointer = track((0, (230, HEIGHT + 20)), (hover_in - 6, (length[0] + 3, length[1] + 4)),
                    (press - 24, (length[0] + 4, length[1] + 5)), (press - 4, handle), (press, handle))

    def pointer_at(t):
        if t <= press:
            return pointer(t)
        if t <= drop + 20:
            return route(t)
        return track((drop + 20, (end1[0] + 1, end1[1] + 1)), (op, (120, HEIGHT + 24)))(t)
    s.add([group(rect(6, 4, 30, 12, 3), fill(ACCENT, 0.9)), group(rect(12, 8.5, 18, 3, 1.5), fill(GROUND))],
          pos=pointer_at, opacity=track((0, 0), (press, 0), (press + 6, 100), (drop, 100), (drop + 6, 0)),
          name="drag image")
    s.ripple(drop, *end1)
    s.pointer(pointer_at, presses=[(press, drop)])
    return s


def scene_min_max(name, op):
    """Setting the Min and Max of an assignment, then closing the window."""
    s = Scene(name, op)
    s.ground()
    s.hexagon(48, 74, 38)
    wx, wy, ww, wh = 100, 16, 164, 108
    close_at = op - 62
    win = track((0, 100), (close_at + 2, 100), (close_at + 14, 0), (op - 14, 0), (op - 2, 100))
    popup(s, wx, wy, ww, wh, win)
    start = len(s.layers)
    s.add([text_bar(wx + 14, wy + 14, 60, alpha=0.7),
           group(path([(wx + ww - 16, wy + 10), (wx + ww - 10, wy + 16)]), path([(wx + ww - 10, wy + 10), (wx + ww - 16, wy + 16)]),
                 stroke(0x666666, 1.6, 1.0, 1, 3))], name="title and cross")
    tx0, tx1, ty = wx + 18, wx + ww - 18, wy + 60
    span = tx1 - tx0
    # Both handles go back to the ends while the window is closed, ready for the next loop.
    reset = close_at + 20
    lo = track((0, 0.0), (60, 0.0), (110, 0.3), (reset, 0.3), (reset + 1, 0.0))
    hi = track((0, 1.0), (150, 1.0), (210, 0.72), (reset, 0.72), (reset + 1, 1.0))
    s.add([group(path([(tx0, ty), (tx1, ty)]), stroke(CONTROL, 3, DIM_ALPHA))], name="track")
    # The range between the two handles: a unit bar scaled and moved with them.
    s.add([group(rect(0, -1.5, 1, 3), accent_fill())],
          pos=lambda t: (tx0 + span * lo(t), ty), scale=lambda t: (max(0.01, span * (hi(t) - lo(t))) * 100, 100),
          name="range")
    for handle, label in ((lo, "min"), (hi, "max")):
        s.add([group(ellipse(0, 0, 11), fill(GROUND), accent_stroke(2))],
              pos=lambda t, h=handle: (tx0 + span * h(t), ty), name=label + " handle")
    # The two value boxes under the track.
    for i, (handle, x) in enumerate(((lo, wx + 18), (hi, wx + ww - 62))):
        s.add([group(rect(x, wy + 76, 44, 16, 4), stroke(CONTROL, 1, 0.45))], name="value box")
        for j, digits in enumerate(("0", "30") if i == 0 else ("100", "72")):
            w = len(digits) * 6 - 1.5
            swap = 70 if i == 0 else 160
            seen = (track((0, 100), (swap, 100), (swap + 20, 0), (reset, 0), (reset + 1, 100)) if j == 0
                    else track((0, 0), (swap, 0), (swap + 20, 100), (reset, 100), (reset + 1, 0)))
            s.add([group(*(glyphs(digits, x + 22 - w / 2.0, wy + 80.5, 0.8) + [stroke(CONTROL if j == 0 else ACCENT, 1.2)]))],
                  opacity=seen, name="value")
    s.dim_since(start, win)
    cross = (wx + ww - 13, wy + 13)
    pointer = track((0, (WIDTH + 12, 130)), (40, (tx0 + 1, ty + 1)), (60, (tx0 + 1, ty + 1)), (110, (tx0 + span * 0.3 + 1, ty + 1)),
                    (126, (tx0 + span * 0.3 + 1, ty + 1)), (150, (tx1 + 1, ty + 1)), (210, (tx0 + span * 0.72 + 1, ty + 1)),
                    (close_at - 22, (cross[0] + 1, cross[1] + 1)), (close_at + 10, (cross[0] + 1, cross[1] + 1)),
                    (op, (WIDTH + 12, 120)))
    s.ripple(close_at, *cross)
    s.pointer(pointer, clicks=[close_at], presses=[(60, 110), (150, 210)])
    return s


def tools_row(s, x, y, active=None):
    """The path tools: select, add, remove, move; active(t) lights the add tool."""
    icons = [
        [path([(0, -5), (0, 5), (2.5, 2.5), (5, 6)]), ],
        [path([(-4, 0), (4, 0)]), path([(0, -4), (0, 4)])],
        [path([(-4, 0), (4, 0)])],
        [path([(-5, 0), (5, 0)]), path([(0, -5), (0, 5)]), path([(-3, -2), (-5, 0), (-3, 2)]), path([(3, -2), (5, 0), (3, 2)])],
    ]
    boxes, items = [], []
    for i, icon in enumerate(icons):
        bx = x + 22 * i
        boxes.append(group(rect(bx - 9, y - 9, 18, 18, 4), stroke(CONTROL, 1, 0.45)))
        items.append(group(*([dict(p, ks={"a": 0, "k": {**p["ks"]["k"], "v": [[vx + bx, vy + y] for vx, vy in p["ks"]["k"]["v"]]}})
                              for p in icon] + [control_stroke(1.4)])))
    s.add(boxes + items, name="tools")
    if active is not None:
        ax = x + 22
        s.add([group(rect(ax - 9, y - 9, 18, 18, 4), accent_fill()),
               group(path([(ax - 4, y), (ax + 4, y)]), path([(ax, y - 4), (ax, y + 4)]), stroke(GROUND, 1.6))],
              opacity=active, name="add on")
    return [(x + 22 * i, y) for i in range(len(icons))]


def scene_add_tool(name, op):
    """Opening the Path & Cursor page and choosing the path "Add" tool."""
    s = Scene(name, op)
    s.ground()
    s.hexagon(62, 72, 46)
    click_page, click_add = 50, 200
    _, pth = s.sidebar(132, 52, path_on=track((0, 0), (click_page, 0), (click_page + 4, 100), (op - 16, 100), (op - 4, 0)))
    open_k = track((0, 0), (click_page + 2, 0), (click_page + 26, 1), (op - 18, 1), (op - 2, 0))
    slide = lambda t: (130 * (1 - open_k(t)), 0)
    seen = lambda t: 100 * min(1.0, open_k(t) * 3)
    s.panel(150, 10, 118, 121, opacity=seen, slide=lambda t: slide(t)[0])
    start = len(s.layers)
    # Sections of the page: cursor settings (small knobs), the path tools, the timeline.
    s.add([text_bar(160, 20, 40, alpha=0.6)], name="cursor section")
    for i in range(3):
        s.knob(172 + 30 * i, 40, [0.4, 0.7, 0.25][i], r=7)
    s.add([text_bar(160, 62, 26, alpha=0.6)], name="path section")
    tools = tools_row(s, 170, 82, active=track((0, 0), (click_add, 0), (click_add + 4, 100), (op - 16, 100), (op - 4, 0)))
    s.add([text_bar(160, 102, 40, alpha=0.6), group(path([(160, 122), (190, 114), (226, 120), (258, 112)]),
                                                     stroke(CONTROL, 1.2, 0.5))], name="timeline section")
    s.move_since(start, slide)
    s.dim_since(start, seen)
    add = tools[1]
    # Hover hint on the path section before the click.
    s.add([group(rect(154, 56, 110, 38, 5), accent_stroke(1, 0.7))],
          opacity=on_between((click_add - 70, click_add + 30)), name="path section hover")
    pointer = track((0, (100, HEIGHT + 20)), (click_page - 18, (pth[0] + 1, pth[1] + 1)),
                    (click_page + 16, (pth[0] + 1, pth[1] + 1)), (click_page + 60, (214, 64)),
                    (click_add - 26, (add[0] + 1, add[1] + 1)), (click_add + 20, (add[0] + 1, add[1] + 1)),
                    (op - 30, (230, 120)), (op, (WIDTH + 12, 130)))
    s.ripple(click_page, *pth)
    s.ripple(click_add, *add)
    s.pointer(pointer, clicks=[click_page, click_add])
    return s


def scene_three_points(name, op):
    """Adding three points: the centre, slider 1's end, and back at the start; the magnet follows."""
    s = Scene(name, op)
    s.ground()
    cx, cy, r = 138, 72, 56
    corners = s.hexagon(cx, cy, r)
    p1, p2, p3 = (cx, cy), corners[0], (cx, cy)
    t1, t2, t3 = 50, 130, 210
    gone = op - 14
    pointer = track((0, (WIDTH + 12, 100)), (t1 - 24, p1), (t1 + 12, p1), (t2 - 20, p2), (t2 + 12, p2),
                    (t3 - 20, p3), (t3 + 12, p3), (t3 + 50, (WIDTH + 12, 120)))

    def segment(a, b, t_from, t_to):
        """A segment that follows the pointer from a to b, then stays: a unit bar scaled along."""
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        angle = math.degrees(math.atan2(b[1] - a[1], b[0] - a[0]))
        reach = lambda t: max(0.01, min(length, math.hypot(pointer(t)[0] - a[0], pointer(t)[1] - a[1])))
        grow = lambda t: (100 * (reach(t) if t < t_to else length), 100)
        seen = track((0, 0), (t_from, 0), (t_from + 2, 100), (gone, 100), (gone + 10, 0))
        s.add([group(rect(0, -2, 1, 4), fill(CONTROL, 0.3)), group(rect(0, -0.75, 1, 1.5), accent_fill())],
              pos=a, scale=grow, rotation=angle, opacity=seen, name="segment")
    # The return segment is drawn a little to the side so the two stay apart.
    segment(p1, p2, t1 + 4, t2)
    segment((p2[0] + 3, p2[1] + 2), (p3[0] + 3, p3[1]), t2 + 4, t3)
    for p, t in ((p1, t1), (p2, t2), (p3, t3)):
        s.add([group(rect(-6, -6, 12, 12, 2), fill(0xFEF0EC)), group(rect(-5.5, -5.5, 11, 11, 2), accent_stroke(2))],
              pos=p, opacity=track((0, 0), (t, 0), (t + 3, 100), (gone, 100), (gone + 10, 0)),
              scale=track((t, 60), (t + 8, 100)), name="point")
    # Once closed, the magnet runs out along the new path and back.
    run0 = t3 + 24

    def along(t):
        k = ((t - run0) / 50.0) % 2.0
        return lerp(p1, p2, smooth(k)) if k < 1.0 else lerp(p2, p3, smooth(k - 1.0))
    s.magnet(along, opacity=track((0, 0), (run0 - 6, 0), (run0, 100), (gone, 100), (gone + 10, 0)))
    for t, p in ((t1, p1), (t2, p2), (t3, p3)):
        s.ripple(t, *p)
    s.pointer(pointer, clicks=[t1, t2, t3])
    return s


def scene_play(name, op):
    """Play starts the path; raising the multiplier slows the playhead down."""
    s = Scene(name, op)
    s.ground()
    x0, x1, ty = 16, 190, 70
    # Timeline: speed curve over a dim frame, playhead on top.
    s.add([group(rect(x0 - 4, 30, x1 - x0 + 8, 70, 5), stroke(CONTROL, 1, DIM_ALPHA)),
           group(path([(x0, 80), (60, 50), (110, 62), (150, 44), (x1, 72)], False,
                      [((0, 0), (16, -10)), ((-14, 0), (14, 0)), ((-14, -4), (14, 4)), ((-12, 0), (12, 0)), ((-14, -8), (0, 0))]),
                 stroke(CONTROL, 1.4, 0.6))], name="timeline")
    play_at, mult_at = 40, 170
    # Playhead position: at rest until Play, then sweeps; slower once the multiplier goes to x2.
    def head(t):
        if t < play_at:
            return 0.0
        period1, period2 = 80.0, 160.0
        if t < mult_at + 20:
            return ((t - play_at) / period1) % 1.0
        done = ((mult_at + 20 - play_at) / period1) % 1.0
        return (done + (t - mult_at - 20) / period2) % 1.0
    fade_end = track((0, 100), (op - 16, 100), (op - 4, 0))
    s.add([group(path([(0, 32), (0, 98)]), accent_stroke(1.5)), group(ellipse(0, 32, 6), accent_fill())],
          pos=lambda t: (x0 + (x1 - x0) * head(t), 0),
          opacity=lambda t: fade_end(t) if t >= play_at else 0, name="playhead")
    # Play button and multiplier box at the right.
    pb = (224, 48)
    s.add([group(ellipse(pb[0], pb[1], 28), control_stroke(1.5)),
           group(path([(pb[0] - 3.5, pb[1] - 6), (pb[0] + 6.5, pb[1]), (pb[0] - 3.5, pb[1] + 6)], True), control_fill())],
          name="play")
    s.add([group(ellipse(pb[0], pb[1], 28), accent_fill()),
           group(rect(pb[0] - 5, pb[1] - 5, 10, 10, 1.5), fill(GROUND))],
          opacity=track((0, 0), (play_at, 0), (play_at + 4, 100), (op - 16, 100), (op - 4, 0)), name="playing")
    mb = (206, 86, 38, 20)
    s.add([group(rect(*mb, 5), stroke(CONTROL, 1.2, 0.55)),
           group(path([(mb[0] + mb[2] + 6, mb[1] + 7), (mb[0] + mb[2] + 9, mb[1] + 4), (mb[0] + mb[2] + 12, mb[1] + 7)]),
                 path([(mb[0] + mb[2] + 6, mb[1] + 13), (mb[0] + mb[2] + 9, mb[1] + 16), (mb[0] + mb[2] + 12, mb[1] + 13)]),
                 control_stroke(1.2))], name="multiplier")
    one = track((0, 100), (mult_at, 100), (mult_at + 6, 0), (op - 16, 0), (op - 4, 100))
    two = track((0, 0), (mult_at, 0), (mult_at + 6, 100), (op - 16, 100), (op - 4, 0))
    s.add([group(*(glyphs("x1", mb[0] + 12, mb[1] + 6, 0.9) + [control_stroke(1.3)]))], opacity=one, name="x1")
    s.add([group(*(glyphs("x2", mb[0] + 12, mb[1] + 6, 0.9) + [accent_stroke(1.5)]))], opacity=two, name="x2")
    s.add([group(rect(*mb, 5), accent_stroke(1.2))], opacity=on_between((mult_at - 30, mult_at + 30)), name="multiplier hover")
    mx, my = mb[0] + 19, mb[1] + 10
    pointer = track((0, (WIDTH + 12, 130)), (play_at - 20, (pb[0] + 1, pb[1] + 1)), (play_at + 16, (pb[0] + 1, pb[1] + 1)),
                    (mult_at - 30, (mx, my + 2)), (mult_at - 8, (mx, my + 2)), (mult_at + 10, (mx, my - 12)),
                    (mult_at + 40, (mx, my - 12)), (op, (WIDTH + 12, 126)))
    s.ripple(play_at, *pb)
    s.pointer(pointer, clicks=[play_at], presses=[(mult_at - 8, mult_at + 12)])
    return s


def scene_save(name, op):
    """The save icon, the save window with both parts already on, then Save."""
    s = Scene(name, op)
    s.ground()
    click_icon, click_save = 40, 140
    window = track((0, 0), (click_icon + 2, 0), (click_icon + 10, 100), (click_save + 14, 100), (click_save + 26, 0))
    _, sv = preset_bar(s, save_hover=fade(click_icon - 6, click_save + 16))
    wx, wy = 130, 42
    popup(s, wx, wy, 132, 92, window)
    start = len(s.layers)
    # Name field with a blinking caret, the two parts (on), and Save.
    s.add([group(rect(wx + 12, wy + 10, 108, 16, 4), stroke(CONTROL, 1, 0.45)), text_bar(wx + 18, wy + 16.5, 46, alpha=0.7)],
          name="name field")
    s.add([group(path([(wx + 68, wy + 13), (wx + 68, wy + 23)]), control_stroke(1))],
          opacity=lambda t: 100 if int(t / 20) % 2 == 0 else 0, name="caret")
    s.toggle(wx + 12, wy + 34, 100, label_width=62)
    s.toggle(wx + 12, wy + 52, 100, label_width=70)
    s.action_button(wx + 70, wy + 70, 50, 16, click_save)
    s.dim_since(start, window)
    # The saved preset's name in the bar.
    s.add([group(rect(52, 14, 132, 16, 8), fill(ACCENT, 0.25))],
          opacity=track((0, 0), (click_save + 10, 0), (click_save + 20, 100), (op - 20, 100), (op - 6, 0)), name="saved")
    bx, by = wx + 95, wy + 78
    pointer = track((0, (90, HEIGHT + 20)), (click_icon - 16, (sv[0] + 1, sv[1] + 1)), (click_icon + 12, (sv[0] + 1, sv[1] + 1)),
                    (click_icon + 40, (wx + 40, wy + 48)), (click_save - 30, (wx + 60, wy + 62)),
                    (click_save - 10, (bx, by)), (click_save + 12, (bx, by)), (op, (WIDTH + 12, 124)))
    s.ripple(click_icon, *sv)
    s.ripple(click_save, bx, by)
    s.pointer(pointer, clicks=[click_icon, click_save])
    return s


def scene_done(name, op):
    """A completion tick that pulses: a ring spreads from it and sparks fly out, once per loop."""
    s = Scene(name, op)
    s.ground()
    cx, cy = WIDTH / 2.0, HEIGHT / 2.0
    pulse = track((0, 100), (10, 110), (26, 100), ease=smooth)
    s.add([group(circle_path(0, 0, 30), accent_stroke(2))], pos=(cx, cy),
          scale=track((4, 100), (60, 190), ease=lambda k: 1 - (1 - k) ** 2), opacity=track((4, 0), (6, 80), (60, 0)),
          name="ring")
    s.add([group(ellipse(0, 0, 74), accent_fill(0.18))], pos=(cx, cy), scale=pulse, name="halo")
    s.add([group(ellipse(0, 0, 56), accent_fill())], pos=(cx, cy), scale=pulse, name="disc")
    s.add([group(path([(-12, 1), (-4, 9), (13, -9)]), stroke(GROUND, 5))], pos=(cx, cy),
          scale=track((4, 100), (14, 118), (30, 100), ease=smooth), name="tick")
    for i in range(12):
        angle = math.radians(i * 30 + 15)
        near, far = 40, 62 + 8 * (i % 2)
        colour = ACCENT if i % 2 == 0 else CONTROL
        s.add([group(ellipse(0, 0, 5 if i % 2 == 0 else 4), fill(colour, 1.0 if i % 2 == 0 else CONTROL_ALPHA))],
              pos=track((8, (cx + near * math.cos(angle), cy + near * math.sin(angle))),
                        (70, (cx + far * math.cos(angle), cy + far * math.sin(angle))), ease=lambda k: 1 - (1 - k) ** 2),
              opacity=track((8, 0), (12, 100), (50, 100), (80, 0)), name="spark")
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
# PNG pictures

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
