#!/usr/bin/env python3
"""Start-up of the program against the floor (a bare WebKitGTK program):
the time from launch to the first load started and to the first load
committed, each program launched --runs times, alternately, with a fresh
HOME each time, on one Xvfb display against the local HTTPS site of the
integration tests.

  run_startup_bench.py --program P --floor F --trace load_trace.so
                       --trust-module trust_test_ca.so [--runs N]
"""

import argparse
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests/integration/linux"))
import harness  # noqa: E402


def one_launch(bench, name, program, args, trace):
    launched = time.monotonic_ns()
    run = bench.start(name, program, args, {"LD_PRELOAD": f"{bench.trust_module}:{trace}"})
    times = {}

    def read():
        for line in run.stderr().splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[0] == "tavrino-bench":
                times[parts[1]] = int(parts[2])
        return "committed" in times

    try:
        harness.wait_until(f"{name} to commit its first load", read, timeout=60, interval=0.005)
    finally:
        run.stop()
    return (times["started"] - launched) / 1e6, (times["committed"] - launched) / 1e6


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--trace", required=True)
    parser.add_argument("--trust-module", required=True)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--output", default="/tmp/tavrino-startup-bench")
    options = parser.parse_args()

    bench = harness.TestBench({"program": options.program, "floor": options.floor},
                              options.trust_module, options.output)
    results = {"program": [], "floor": []}
    try:
        address = harness.SITE_ADDRESS + "/"
        one_launch(bench, "warm-up-program", "program", [], options.trace)
        one_launch(bench, "warm-up-floor", "floor", [address], options.trace)
        for index in range(options.runs):
            results["program"].append(
                one_launch(bench, f"program-{index}", "program", [], options.trace))
            results["floor"].append(
                one_launch(bench, f"floor-{index}", "floor", [address], options.trace))
    finally:
        bench.close()

    medians = {}
    for name, samples in results.items():
        started = statistics.median(s for s, _ in samples)
        committed = statistics.median(c for _, c in samples)
        medians[name] = (started, committed)
        print(f"{name:8} median to load started {started:8.1f} ms, to load committed "
              f"{committed:8.1f} ms  ({len(samples)} runs)")
    for index, what in enumerate(("load started", "load committed")):
        ratio = medians["program"][index] / medians["floor"][index]
        print(f"ratio program/floor to {what}: {ratio:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
