#!/usr/bin/env python3
"""Start-up of the Windows product against the floor (a bare Win32 program
creating the same test runtime's web view the shortest way): the time from
launch to the first navigation started, as the test runtime logs it, each
program launched --runs times, alternately, under Wine on one Xvfb display
with the test runtime installed in the integration tests' prefix.

A third program is the floor run with --guard: the floor plus the
single-instance guard's message window, which every first launch of the
product must make before its own window. Its ratio to the floor is the part
of the product's figure that the guard alone takes.

  run_startup_bench.py --program EXE --floor EXE --probe win-probe.exe
                       --runtime EmbeddedBrowserWebView.dll --prefix DIR
                       [--prepare-prefix SCRIPT] [--runs N]
"""

import argparse
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests/integration/windows"))
from wine_session import (APP_HOST, RUNTIME_FOLDER, WINDOW_CLASS, Session,  # noqa: E402
                          windows_path)

FLOOR_CLASS = "BareWebViewWindow"


def one_launch(s, command, window_class):
    s.runtime_log.unlink(missing_ok=True)
    launched = time.monotonic()
    process = subprocess.Popen(["wine", *command], env=s.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first_call = None
    while not any(line.startswith("Navigate ") for line in s.runtime_calls()):
        if first_call is None and s.runtime_calls():
            first_call = (time.monotonic() - launched) * 1000
        if time.monotonic() - launched > 60:
            raise RuntimeError(f"{command[0]}: no navigation within 60 s")
        time.sleep(0.002)
    elapsed = (time.monotonic() - launched) * 1000
    s.probe("close", window_class, "-")
    process.wait(timeout=60)
    return first_call if first_call is not None else elapsed, elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--prepare-prefix")
    parser.add_argument("--runs", type=int, default=25)
    parser.add_argument("--output", default="/tmp/tavrino-windows-startup-bench")
    args = parser.parse_args()
    args.loader = None
    s = Session(args)
    s.start()
    try:
        s.install_runtime()
        library = RUNTIME_FOLDER + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"
        product = ([windows_path(args.program)], WINDOW_CLASS)
        floor = ([windows_path(args.floor), library, f"https://{APP_HOST}/"], FLOOR_CLASS)
        guarded = ([windows_path(args.floor), "--guard", library, f"https://{APP_HOST}/"],
                   FLOOR_CLASS)
        programs = {"product": product, "floor": floor, "floor with guard": guarded}
        for program in programs.values():
            one_launch(s, *program)  # a warm Wine server and file cache for all
        times = {name: [] for name in programs}
        for _ in range(args.runs):
            for name, program in programs.items():
                times[name].append(one_launch(s, *program))
    finally:
        s.stop()
    # Launch to the first call into the runtime, and to the first navigation.
    medians = {}
    for name, pairs in times.items():
        first = [p[0] for p in pairs]
        navigation = [p[1] for p in pairs]
        medians[name] = statistics.median(navigation)
        print(f"{name}: first navigation median {medians[name]:.1f} ms (min {min(navigation):.1f},"
              f" max {max(navigation):.1f}); first runtime call median "
              f"{statistics.median(first):.1f} ms; {len(pairs)} launches")
    for name in ("product", "floor with guard"):
        print(f"ratio {name}/floor: {medians[name] / medians['floor']:.3f}")
        # Each launch against the floor's launch of the same round: a machine
        # that speeds up or slows down during the run moves both alike.
        pairs = [p[1] / f[1] for p, f in zip(times[name], times["floor"])]
        print(f"  ratio of each pair: median {statistics.median(pairs):.3f}"
              f" (min {min(pairs):.3f}, max {max(pairs):.3f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
