#!/usr/bin/env python3
"""Compares two renders sample by sample: bit-identical or not, where they first differ, the largest
difference against the signal's peak, and per window the level of the difference and of the signal.
    scripts/wav-compare.py a.wav b.wav [--window SECONDS] [--shift SAMPLES]
--shift moves b later by that many samples (negative: earlier) before comparing."""
import argparse
import array
import math
import struct
import sys


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAVE file")
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    if fmt is None or frames is None:
        sys.exit(f"{path}: no format or data chunk")
    code, channels, rate, _, _, bits = fmt
    if code == 0xFFFE:
        code = 3 if bits == 32 and b"\x03\x00\x00\x00\x00\x00\x10\x00" in data[:200] else 1
    if code == 3 and bits == 32:
        samples = array.array("f", frames[: len(frames) // 4 * 4])
    elif code == 1 and bits == 16:
        samples = [v / 32768.0 for v in array.array("h", frames[: len(frames) // 2 * 2])]
    elif code == 1 and bits == 24:
        n = len(frames) // 3
        samples = [int.from_bytes(frames[3 * i:3 * i + 3], "little", signed=True) / 8388608.0 for i in range(n)]
    elif code == 1 and bits == 32:
        samples = [v / 2147483648.0 for v in array.array("i", frames[: len(frames) // 4 * 4])]
    else:
        sys.exit(f"{path}: format {code}/{bits} bits not read here")
    return rate, channels, samples


def db(x):
    return 20.0 * math.log10(x) if x > 0 else float("-inf")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--window", type=float, default=1.0)
    parser.add_argument("--shift", type=int, default=0)
    args = parser.parse_args()
    rate, channels, a = read_wav(args.a)
    rate_b, channels_b, b = read_wav(args.b)
    if (rate, channels) != (rate_b, channels_b):
        sys.exit(f"different formats: {rate}/{channels} and {rate_b}/{channels_b}")
    shift = args.shift * channels
    if shift > 0:
        b = list(b[shift:])
    elif shift < 0:
        a = list(a[-shift:])
    n = min(len(a), len(b))
    frames = n // channels
    peak = max((abs(v) for v in a[:n]), default=0.0)
    first, largest = None, 0.0
    for i in range(n):
        d = abs(a[i] - b[i])
        if d > 0.0:
            if first is None:
                first = i
            largest = max(largest, d)
    print(f"{args.a} against {args.b}: {frames / rate:.3f} s, {channels} channels at {rate} Hz, peak {peak:.4f}")
    if len(a) != len(b):
        print(f"  lengths differ: {len(a) // channels} and {len(b) // channels} frames")
    if first is None:
        print("  bit-identical" + (" (over the common length)" if len(a) != len(b) else ""))
        return 0
    print(f"  first difference at {first // channels / rate:.5f} s (frame {first // channels}), largest {largest:.5f}")
    window = max(1, int(args.window * rate))
    for start in range(0, frames, window):
        end = min(frames, start + window)
        s = d = 0.0
        for i in range(start * channels, end * channels):
            s += a[i] * a[i]
            d += (a[i] - b[i]) ** 2
        count = (end - start) * channels
        print(f"  {start / rate:6.2f}-{end / rate:6.2f} s: signal {db(math.sqrt(s / count)):7.1f} dBFS, "
              f"difference {db(math.sqrt(d / count)):7.1f} dBFS")
    return 1


if __name__ == "__main__":
    sys.exit(main())
