#!/usr/bin/env python3
"""What the soak's longest blocks did, from perf's record of the audio thread.

After `./kv soak MINUTES --profile yes` (perf installed), for each session N in build/soak:
    scripts/soak-blocks.py build/soak N [SYMFS]
(SYMFS: a folder holding copies of the plug-in and the soak at their full paths, when they have been
rebuilt since the run.)
lists, for each of the session's longest blocks (by wall clock and by CPU time), perf's samples of
the audio thread inside it, by function. perf samples the thread's CPU clock 2000 times a second:
a block of 5 ms spent computing holds about 10 samples; one that holds far fewer waited, or lost
its CPU to the hypervisor; samples in kernel functions (softirqs, interrupts, page faults) are work
done on the thread's CPU that was not the plug-in's.
"""
import collections
import re
import subprocess
import sys


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    folder, number = sys.argv[1], sys.argv[2]
    symfs = ["--symfs", sys.argv[3]] if len(sys.argv) == 4 else []
    log = f"{folder}/session-{number}.log"
    figures = f"{folder}/session-{number}.figures"
    data = f"{folder}/session-{number}.perf"

    base = None
    for line in open(log, errors="replace"):
        m = re.search(r"Session clock 0 s is ([\d.]+) s of the monotonic clock, less ([\d.]+) s", line)
        if m:
            base = float(m.group(1)) - float(m.group(2))
    if base is None:
        print(f"{log} does not say where the session's clock starts")
        return 1

    script = subprocess.run(["perf", "script", "-i", data, "-F", "time,ip,sym,dso"] + symfs, capture_output=True, text=True)
    samples = []
    for line in script.stdout.splitlines():
        m = re.match(r"\s*([\d.]+):\s*\S+\s+(.*)", line)
        if m:
            name = re.sub(r"\((/[^()]*/)?([^/()]+)\)$", r"(\2)", m.group(2).strip())
            samples.append((float(m.group(1)) - base, name))
    samples.sort()

    seen = set()
    for line in open(figures):
        fields = line.rstrip("\n").split("\t")
        if fields[0] not in ("worst", "worstcpu"):
            continue
        at, wall, cpu = float(fields[1]), float(fields[2]) / 1e6, float(fields[3]) / 1e6
        if (at, wall) in seen:
            continue
        seen.add((at, wall))
        inside = [name for t, name in samples if at - wall - 0.0005 <= t <= at + 0.0005]
        print(f"\nBlock ending at {at:.3f} s: wall {wall * 1e3:.2f} ms, CPU {cpu * 1e3:.2f} ms, "
              f"{len(inside)} samples (about {cpu * 2000:.0f} if all computing)")
        for name, n in collections.Counter(inside).most_common(12):
            print(f"  {n:4d}  {name[:140]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
