#!/usr/bin/env python3
"""Runs programs in turns, round by round, and compares them with medians of
per-round ratios. Each program must print "... shown, monotonic_ns: T VmRSS: N kB
VmHWM: M kB" on stderr as it quits (Lirova under LIROVA_EXIT_WHEN_SHOWN=1,
bench/bare_window), T being CLOCK_MONOTONIC when it printed the line.

  alternate.py ROUNDS NAME=COMMAND... [--compare A/B ...] [--env KEY=VALUE ...]

Times run from just before the process is started to T (the first paint; with
a delay asked for, the report after it), and to the process's end. Prints per
program the median times and memory, then each asked-for ratio as median
[p25-p75, min-max].
"""
import os
import random
import re
import shlex
import statistics
import subprocess
import sys
import time

RSS = re.compile(rb"shown,.*VmRSS:\s*(\d+) kB")
PAINTED_AT = re.compile(rb"shown,.*monotonic_ns:\s*(\d+)")
PEAK = re.compile(rb"shown,.*VmHWM:\s*(\d+) kB")


def run_once(command, env):
    start_ns = time.monotonic_ns()  # CLOCK_MONOTONIC, as the program's own stamp
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    err = process.stderr.read()
    _, status, _ = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    rss, peak = RSS.search(err), PEAK.search(err)
    if process.returncode != 0 or not rss or not peak:
        sys.exit(f"{shlex.join(command)} failed (exit {process.returncode}):\n{err.decode(errors='replace')}")
    painted = PAINTED_AT.search(err)
    to_paint = (int(painted.group(1)) - start_ns) / 1e9 if painted else elapsed
    return to_paint, int(rss.group(1)), int(peak.group(1)), elapsed


def spread(values):
    values = sorted(values)
    if len(values) < 4:
        return f"min {values[0]:.2f} max {values[-1]:.2f}"
    q = statistics.quantiles(values, n=4)
    return f"p25-p75 {q[0]:.2f}-{q[2]:.2f}, min-max {values[0]:.2f}-{values[-1]:.2f}"


def main(argv):
    rounds = int(argv[0])
    programs, compares, env = {}, [], dict(os.environ)
    args = iter(argv[1:])
    for arg in args:
        if arg == "--compare":
            compares.append(next(args).split("/"))
        elif arg == "--env":
            key, value = next(args).split("=", 1)
            env[key] = value
        else:
            name, command = arg.split("=", 1)
            programs[name] = shlex.split(command)

    for command in programs.values():  # warm the page cache and the font cache
        run_once(command, env)
    samples = {name: [] for name in programs}
    order = list(programs)
    for _ in range(rounds):
        random.shuffle(order)  # no program always goes first
        for name in order:
            samples[name].append(run_once(programs[name], env))

    for name, runs in samples.items():
        print(f"{name:32} median {statistics.median(r[0] for r in runs) * 1000:7.1f} ms to first paint"
              f" ({statistics.median(r[3] for r in runs) * 1000:.1f} ms to exit)"
              f"   RSS {statistics.median(r[1] for r in runs) / 1024:6.1f} MiB"
              f"   peak RSS {statistics.median(r[2] for r in runs) / 1024:6.1f} MiB")
    for a, b in compares:
        times = [x[0] / y[0] for x, y in zip(samples[a], samples[b])]
        whole = [x[3] / y[3] for x, y in zip(samples[a], samples[b])]
        rss = [x[1] / y[1] for x, y in zip(samples[a], samples[b])]
        peak = [x[2] / y[2] for x, y in zip(samples[a], samples[b])]
        print(f"{a} / {b}: time to first paint {statistics.median(times):.2f} ({spread(times)});"
              f" to exit {statistics.median(whole):.2f};"
              f" RSS {statistics.median(rss):.2f} ({spread(rss)}); peak RSS {statistics.median(peak):.2f}")


if __name__ == "__main__":
    main(sys.argv[1:])
