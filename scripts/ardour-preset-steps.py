#!/usr/bin/env python3
"""Reads a recording of a steady sine through the plug-in and the times of the actions made while it
was recorded (scripts/ardour-preset-steps.sh) and prints, for each preset load and each bypass switch,
the largest sample step near it against the steady signal's largest step before and after it, and the
dips of the level (30 ms windows; a dip falls 6 dB below the highest level since the last dip and
comes 6 dB back up).
    scripts/ardour-preset-steps.py recording.wav events
The events file holds "<seconds> <what>" lines: "roll", then "preset", "bypass-on", "bypass-off",
then "stop". The recording's clock (the dummy backend's) may run slower than the wall clock: event
times are scaled so that roll..stop spans the whole file."""
import importlib.util
import math
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("wav_compare", os.path.join(here, "wav-compare.py"))
wav_compare = importlib.util.module_from_spec(spec)
spec.loader.exec_module(wav_compare)

WINDOW = 1440


def largest_step(x, a, b):
    a, b = max(a, 1), min(b, len(x))
    return max((abs(x[i] - x[i - 1]) for i in range(a, b)), default=0.0)


def largest_step_at(x, a, b):
    a, b = max(a, 1), min(b, len(x))
    return max(range(a, b), key=lambda i: abs(x[i] - x[i - 1]), default=a)


def levels(x, a, b):
    out = []
    start = max(a, 0)
    while start + WINDOW <= min(b, len(x)):
        out.append(math.sqrt(sum(v * v for v in x[start:start + WINDOW]) / WINDOW))
        start += WINDOW
    return out


def db(level):
    return 20.0 * math.log10(level) if level > 1e-6 else -120.0


def dips(ls):
    count, down, peak, trough, lowest = 0, False, 0.0, 0.0, 1e9
    for level in ls:
        d = db(level)
        lowest = min(lowest, d)
        if not down and d < db(peak) - 6.0:
            down, trough = True, level
            count += 1
        elif down and d > db(trough) + 6.0:
            down, peak = False, level
        trough = min(trough, level) if down else trough
        peak = peak if down else max(peak, level)
    return count, lowest


def main():
    rec, events_path = sys.argv[1], sys.argv[2]
    rate, channels, x = wav_compare.read_wav(rec)
    x = list(x[::channels])
    events = [(float(t), what) for t, what in (line.split() for line in open(events_path) if line.strip())]
    roll = next(t for t, w in events if w == "roll")
    stop = next(t for t, w in events if w == "stop")
    scale = len(x) / ((stop - roll) * rate)
    at = lambda t: int((t - roll) * rate * scale)
    print(f"{rec}: {len(x) / rate:.1f} s recorded over {stop - roll:.1f} s of wall clock (clock ratio {scale:.3f})")
    sine_step = 10 ** (-12 / 20) * 2 * math.pi * 440 / rate
    print(f"the -12 dBFS 440 Hz sine's own largest step: {sine_step:.4f}")
    s = lambda seconds: int(seconds * rate)
    worst_ratio = 0.0
    marks = [(at(t), what) for t, what in events if what not in ("roll", "stop")]
    for k, (c, what) in enumerate(marks):
        following = marks[k + 1][0] if k + 1 < len(marks) else len(x)
        if what == "preset":
            # The load's fade: its bottom is the quietest 10 ms soon after the click; it fades out and
            # in over 0.12 s each side of it.
            search = range(max(0, c - s(0.3)), min(len(x), c + s(1.2)) - 480, 240)
            bottom = min(search, key=lambda i: sum(v * v for v in x[i:i + 480])) + 240
            a, b = bottom - s(0.35), bottom + s(0.35)
        else:
            # The bypass crossfades: no dip, a change of sound within a few blocks of the click.
            bottom = c
            a, b = c - s(0.3), c + s(1.0)
        before = largest_step(x, a - s(0.6), a)
        after = largest_step(x, b, min(b + s(0.6), following - s(0.3)))
        during = largest_step(x, a, b)
        n, lowest = dips(levels(x, a, b))
        steady_level = db(math.sqrt(sum(v * v for v in x[a - s(0.6):a]) / s(0.6)))
        # Deep dips (20 dB under the level before) from this action to the next: one for a faded load.
        deep, down = 0, False
        for level in levels(x, a, following - s(0.3)):
            if not down and db(level) < steady_level - 20.0:
                deep, down = deep + 1, True
            elif down and db(level) > steady_level - 10.0:
                down = False
        steady = max(before, after)
        ratio = during / steady if steady > 0 else float("inf")
        worst_ratio = max(worst_ratio, ratio)
        where = (largest_step_at(x, a, b) - bottom) / rate * 1000
        print(f"{what:10s} at {(c / rate):6.2f} s: step {during:.4f} = {ratio:.2f}x the steady {before:.4f} before, "
              f"{after:.4f} after ({where:+.0f} ms from the {'bottom' if what == 'preset' else 'click'}); "
              f"dips {n} (lowest {lowest:.1f} dB), deep dips {deep}; level {steady_level:.1f} dB before")
    print(f"largest step over the whole recording: {largest_step(x, 0, len(x)):.4f}; "
          f"worst step against its steady signal's: {worst_ratio:.2f}x (limit 2x)")


if __name__ == "__main__":
    main()
