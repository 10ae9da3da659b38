#!/usr/bin/env python3
"""Gives the session that ardour-export-session.lua wrote its input: tone bursts (one every 2 s, 50 ms
of 880 Hz) written as the track's region from 0 s, and a session range of the given length, so that
every render plays the same samples.
    scripts/ardour-session-input.py SESSION_DIR SESSION_NAME SECONDS"""
import array
import math
import os
import re
import struct
import sys

RATE = 48000
SUPERCLOCK = 282240000  # Ardour 7's superclock ticks per second


def write_float_wav(path, samples):
    data = array.array("f", samples).tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, RATE, RATE * 4, 4, 32)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def main():
    folder, name, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    frames = int(seconds * RATE)
    burst = 2400
    samples = [0.0] * frames
    for t in range(frames):
        p = t % (2 * RATE)
        if p < burst:
            samples[t] = 0.5 * math.sin(2 * math.pi * 880 * p / RATE) * math.sin(math.pi * p / burst) ** 2
    audio = f"{folder}/interchange/{os.path.basename(os.path.normpath(folder))}/audiofiles"
    for channel in ("L", "R"):
        write_float_wav(f"{audio}/kv-input-{channel}.wav", samples)

    path = f"{folder}/{name}.ardour"
    text = open(path).read()
    length = f"a{frames * SUPERCLOCK // RATE}"
    text = text.replace("<Sources/>", "<Sources>\n"
                        '    <Source name="kv-input-L.wav" type="audio" flags="" id="900010" captured-for="" take-id="" channel="0" origin="" gain="1"/>\n'
                        '    <Source name="kv-input-R.wav" type="audio" flags="" id="900011" captured-for="" take-id="" channel="0" origin="" gain="1"/>\n'
                        "  </Sources>", 1)
    region = ('<Region name="kv-input" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="{whole}" '
              'import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" '
              'valid-transients="0" start="a0" length="{length}@a0" sync-position="a0" ancestral-start="a0" '
              'ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" contents="0" envelope-active="0" '
              'default-fade-in="0" default-fade-out="0" fade-in-active="0" fade-out-active="0" scale-amplitude="1" '
              'id="{id}" type="audio" first-edit="nothing" source-0="900010" source-1="900011" '
              'master-source-0="900010" master-source-1="900011" channels="2"/>')
    text = text.replace("<Regions/>", "<Regions>\n    " + region.format(whole=1, length=length, id=900012) + "\n  </Regions>", 1)
    text, found = re.subn(r'(<Playlist id="\d+" name="Audio 1" type="audio"[^>]*)/>',
                          lambda m: m.group(1) + ">\n      " + region.format(whole=0, length=length, id=900013) + "\n    </Playlist>",
                          text, count=1)
    if found != 1:
        sys.exit("the track's playlist was not found")
    text = text.replace("<Locations/>", "<Locations>\n"
                        f'    <Location id="900001" name="session" start="a0" end="{length}" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n'
                        "  </Locations>", 1)
    open(path, "w").write(text)


if __name__ == "__main__":
    main()
