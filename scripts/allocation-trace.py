#!/usr/bin/env python3
"""Reads a log of scripts/allocation-trace.so and prints the allocations of 1 MiB or more still held
when the process ended (or at --at SECONDS), largest group first, each group a backtrace with its
frames named through the process's memory map and addr2line.

  scripts/allocation-trace.py TRACE [--at SECONDS] [--after SECONDS] [--frames N]

--after keeps only allocations made after that time (what grew, not what the start set up)."""

import argparse
import bisect
import collections
import os
import signal
import subprocess
import sys


def read_maps(path):
    regions = []
    try:
        with open(path) as f:
            for line in f:
                # The path is the rest of the line, and may hold spaces.
                parts = line.rstrip('\n').split(None, 5)
                if len(parts) < 6 or not parts[5].startswith('/'):
                    continue
                lo, hi = (int(x, 16) for x in parts[0].split('-'))
                regions.append((lo, hi, int(parts[2], 16), parts[5]))
    except OSError:
        pass
    regions.sort()
    return regions


class Symbols:
    def __init__(self, regions):
        self.regions = regions
        self.starts = [r[0] for r in regions]
        self.cache = {}

    def where(self, address):
        i = bisect.bisect_right(self.starts, address) - 1
        if i < 0 or address >= self.regions[i][1]:
            return None, address
        lo, _, offset, path = self.regions[i]
        # The file offset of the address; for shared objects that is the address addr2line takes
        # when the text segment's offset equals its virtual address, as it does for these builds.
        return path, address - lo + offset

    def name(self, address):
        path, offset = self.where(address)
        if path is None:
            return hex(address)
        key = (path, offset)
        if key not in self.cache:
            text = '?'
            try:
                out = subprocess.run(['addr2line', '-f', '-C', '-i', '-e', path, hex(offset - 1)],
                                     capture_output=True, text=True, timeout=60).stdout.split('\n')
                function = out[0] if out else '?'
                place = out[1] if len(out) > 1 else ''
                text = f'{function}  {os.path.basename(place)}'
            except (OSError, subprocess.SubprocessError):
                pass
            self.cache[key] = f'{os.path.basename(path)}: {text}'
        return self.cache[key]


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    parser = argparse.ArgumentParser()
    parser.add_argument('trace')
    parser.add_argument('--at', type=float, default=None)
    parser.add_argument('--after', type=float, default=0.0)
    parser.add_argument('--frames', type=int, default=14)
    args = parser.parse_args()

    live = {}
    current = None
    with open(args.trace, errors='replace') as f:
        for line in f:
            if line.startswith('  '):
                if current is not None:
                    current[3].append(int(line.strip(), 16))
                continue
            parts = line.split()
            if len(parts) < 5:
                continue
            t = float(parts[1])
            if args.at is not None and t > args.at:
                break
            address = int(parts[2], 16)
            if parts[0] == 'A':
                current = (t, int(parts[3]), parts[4], [])
                live[address] = current
            else:
                current = None
                live.pop(address, None)

    symbols = Symbols(read_maps(args.trace + '.maps'))
    groups = collections.defaultdict(list)
    for address, (t, size, kind, frames) in live.items():
        if t >= args.after:
            groups[(kind, tuple(frames[:args.frames]))].append((t, size))

    total = sum(size for g in groups.values() for _, size in g)
    print(f'{sum(len(g) for g in groups.values())} allocations of 1 MiB or more held, {total / 1048576:.1f} MiB')
    for (kind, frames), items in sorted(groups.items(), key=lambda kv: -sum(s for _, s in kv[1])):
        size = sum(s for _, s in items)
        times = ', '.join(f'{t:.0f} s' for t, _ in sorted(items)[:8])
        print(f'\n{size / 1048576:.1f} MiB in {len(items)} ({kind}), made at {times}')
        for frame in frames:
            print('    ' + symbols.name(frame))
    return 0


if __name__ == '__main__':
    sys.exit(main())
