#!/usr/bin/env python3
"""Whole-process figures of `make bench`, as a user meets them:

- purlane-host render of 20 s of stereo at 44.1 kHz (music-like tones with hiss) with broadband
  on, start to exit (module load and description checks included), as a real-time factor;
- instance creation to the first processed block (bench/instance_start), in milliseconds.

    bench/whole_process.py BUILD_DIR OUT.json [--repetitions N]

Each figure is the median of N runs (default 3; at least 5 process starts for the instance figure),
with the CPU time beside the wall clock. OUT.json holds them for bench/report.py."""

import json
import math
import os
import random
import re
import resource
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import wave

RATE = 44100
SECONDS = 20


def write_material(path):
    rng = random.Random(31)
    frames = RATE * SECONDS
    data = bytearray()
    pack = struct.Struct("<hh").pack
    for i in range(frames):
        t = i / RATE
        tone = 0.2 * math.sin(2 * math.pi * 220 * t) + 0.1 * math.sin(2 * math.pi * 331 * t + 0.5)
        left = tone + 0.02 * rng.uniform(-1, 1)
        right = 0.8 * tone + 0.02 * rng.uniform(-1, 1)
        data += pack(int(32767 * left), int(32767 * right))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(data))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    build, out = sys.argv[1], sys.argv[2]
    reps = int(sys.argv[sys.argv.index("--repetitions") + 1]) if "--repetitions" in sys.argv else 3
    host = os.path.join(build, "tools", "purlane-host", "purlane-host")
    module = os.path.join(build, "purlane_vst.so")
    starter = os.path.join(build, "bench", "instance_start")
    figures = {}
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.wav")
        dst = os.path.join(tmp, "out.wav")
        write_material(src)
        walls, cpus = [], []
        for _ in range(reps):
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.monotonic()
            subprocess.run([host, "render", module, src, dst, "--set", "BroadBandMode=1"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            walls.append(time.monotonic() - start)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpus.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
        wall = statistics.median(walls)
        figures["render_seconds"] = wall
        figures["render_rt_factor"] = SECONDS / wall
        # CPU time of the process (every thread): what the load of other processes leaves out.
        figures["render_cpu_rt_factor"] = SECONDS / max(statistics.median(cpus), 1e-6)
    firsts, laters, firstCpus = [], [], []
    for _ in range(max(reps, 5)):
        text = subprocess.run([starter, "3"], check=True, capture_output=True, text=True).stdout
        ms = [(float(a), float(b)) for a, b in re.findall(r": ([\d.]+) ms to the first processed block \(cpu ([\d.]+) ms\)", text)]
        firsts.append(ms[0][0])
        firstCpus.append(ms[0][1])
        laters.extend(m[0] for m in ms[1:])
    figures["instance_start_first_ms"] = statistics.median(firsts)
    figures["instance_start_first_cpu_ms"] = statistics.median(firstCpus)
    figures["instance_start_next_ms"] = statistics.median(laters) if laters else None
    with open(out, "w") as f:
        json.dump(figures, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
