#!/usr/bin/env python3
"""Prints the Google Benchmark figures (medians of the repetitions) of `make bench` as one table per binary
(microseconds per second of audio, real-time factor) and checks the targets.

    bench/report.py RESULTS_DIR [--memory FILE] [--whole FILE]

RESULTS_DIR holds one NAME.json per benchmark binary (--benchmark_format=json); --whole takes the
figures of bench/whole_process.py.
Exit status 1 when a target is missed."""

import glob
import json
import os
import re
import sys

# (description, name pattern, lowest real-time factor)
TARGETS = [
    ("broadband alone, 44.1 kHz stereo", r"BM_BroadBandBayOneSecondStereo/adaptive:0/rate:44100/", 500.0),
    ("full chain at defaults, 48 kHz stereo", r"BM_ProductChainOneSecondStereo/settings:0/rate:48000/", 1000.0),
    ("full chain everything on, 48 kHz stereo", r"BM_ProductChainOneSecondStereo/settings:1/rate:48000/", 150.0),
]
MEMORY_LIMIT_MB = 10.0
RENDER_LOWEST = 250.0  # purlane-host render, 20 s stereo 44.1 kHz, broadband on, start to exit
START_LIMIT_MS = 20.0  # instance creation to its first processed block


def load(directory):
    rows = []
    for path in sorted(glob.glob(os.path.join(directory, "*.json"))):
        binary = os.path.splitext(os.path.basename(path))[0]
        with open(path) as f:
            text = f.read()
        if not text.strip():
            continue  # nothing matched the filter in this binary
        data = json.loads(text)
        for b in data.get("benchmarks", []):
            # With repetitions, the median stands for the case.
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") != "median":
                    continue
                b = dict(b, name=b.get("run_name", b["name"]))
            rows.append((binary, b))
    return rows


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    rows = load(sys.argv[1])
    memory = None
    if "--memory" in sys.argv:
        memory = sys.argv[sys.argv.index("--memory") + 1]
    whole = None
    if "--whole" in sys.argv:
        whole = sys.argv[sys.argv.index("--whole") + 1]

    current = None
    for binary, b in rows:
        if binary != current:
            current = binary
            print(f"\n== {binary}")
            print(f"{'benchmark':<72} {'us/audio s':>12} {'x real time':>12}")
            print(f"{'(kernels timed per call show their own time)':<72}")
        name = b["name"]
        label = b.get("label", "")
        rt = b.get("rt_factor")
        us = b.get("us_per_audio_s")
        title = name + (" " + label if label else "")
        if us is not None:
            print(f"{title:<72} {us:>12.1f} {rt:>12.1f}")
        else:
            # Kernels timed per call: their own time, and the real-time factor where they give one.
            unit = b.get("time_unit", "ns")
            rt_text = f"{rt:12.1f}" if rt is not None else ""
            print(f"{title:<72} {b['cpu_time']:>9.2f} {unit:<2} {rt_text:>12}")

    print("\n== targets (single core; the slowest host block counts)")
    missed = 0
    for text, pattern, lowest in TARGETS:
        found = [b.get("rt_factor", 0.0) for _, b in rows if re.match(pattern, b["name"])]
        if not found:
            print(f"{text:<44} not measured")
            continue
        worst = min(found)
        ok = worst >= lowest
        missed += not ok
        print(f"{text:<44} {worst:8.1f}x  (target >= {lowest:.0f}x)  {'ok' if ok else 'MISSED'}")
    if memory and os.path.exists(memory):
        for line in open(memory):
            m = re.search(r"instances (\d+): heap per instance ([\d.]+) MB", line)
            if m:
                mb = float(m.group(2))
                ok = mb < MEMORY_LIMIT_MB
                missed += not ok
                text = f"memory per instance ({m.group(1)} in one process)"
                print(f"{text:<44} {mb:8.2f} MB (target < {MEMORY_LIMIT_MB:.0f} MB)  {'ok' if ok else 'MISSED'}")
    if whole and os.path.exists(whole):
        with open(whole) as f:
            figures = json.load(f)
        rt = figures.get("render_rt_factor")
        if rt is not None:
            ok = rt >= RENDER_LOWEST
            missed += not ok
            text = "purlane-host render, start to exit"
            print(f"{text:<44} {rt:8.1f}x  (target >= {RENDER_LOWEST:.0f}x)  {'ok' if ok else 'MISSED'}")
            cpu = figures.get("render_cpu_rt_factor")
            if cpu is not None:
                print(f"{'  by its CPU time':<44} {cpu:8.1f}x")
        first = figures.get("instance_start_first_ms")
        if first is not None:
            ok = first < START_LIMIT_MS
            missed += not ok
            text = "instance start to first block (module load)"
            print(f"{text:<44} {first:8.2f} ms (target < {START_LIMIT_MS:.0f} ms)  {'ok' if ok else 'MISSED'}")
            cpu = figures.get("instance_start_first_cpu_ms")
            if cpu is not None:
                print(f"{'  its CPU time':<44} {cpu:8.2f} ms")
            later = figures.get("instance_start_next_ms")
            if later is not None:
                print(f"{'  further instances in the process':<44} {later:8.2f} ms")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
