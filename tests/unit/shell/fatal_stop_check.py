#!/usr/bin/env python3
"""Runs fatal_stop_probe without and with TAVRINO_BACKTRACE=1 and checks the
report on its error stream: the thread and the caller's source position, the
message, then either the note on how to get a backtrace or one "stack
backtrace:" heading followed by the frames; and that the process did not end
normally.

  fatal_stop_check.py PROBE [RUNNER...]

RUNNER is what runs the probe (wine for the Windows build), if anything.
"""

import os
import re
import resource
import subprocess
import sys
from pathlib import Path

PROBE_SOURCE = Path(__file__).resolve().parent / "fatal_stop_probe.cpp"
MESSAGE = "the probe stops here"
NOTE = "note: run with `TAVRINO_BACKTRACE=1` in the environment to print a backtrace\n"


def no_core_file():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run(command, backtrace):
    env = dict(os.environ)
    env.pop("TAVRINO_BACKTRACE", None)
    if backtrace:
        env["TAVRINO_BACKTRACE"] = "1"
    result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            preexec_fn=no_core_file, timeout=120)
    return result.returncode, result.stderr.decode("utf-8", "replace").replace("\r\n", "\n")


def main():
    probe, runner = sys.argv[1], [a for a in sys.argv[2:] if a]
    line = next(number for number, text in enumerate(PROBE_SOURCE.read_text().splitlines(), 1)
                if f'fatal_stop("{MESSAGE}")' in text)
    heading = re.compile(r"\nthread 'main' \(\d+\) stopped at (\S*fatal_stop_probe\.cpp):"
                         rf"{line}:\d+:\n{MESSAGE}\n")
    failures = []
    for backtrace in (False, True):
        code, stderr = run(runner + [probe], backtrace)
        label = "with a backtrace" if backtrace else "without a backtrace"
        # Wine may add lines of its own (its crash handler) after the report.
        start = stderr.find("\nthread '")
        report = stderr[start:] if start >= 0 else stderr
        if code == 0:
            failures.append(f"{label}: the probe ended normally")
        if not heading.match(report):
            failures.append(f"{label}: the report does not start as expected: {report!r}")
        after = report[heading.match(report).end():] if heading.match(report) else ""
        if backtrace:
            if stderr.count("stack backtrace:") != 1:
                failures.append(f"{label}: {stderr.count('stack backtrace:')} headings: {stderr!r}")
            frames = after.partition("stack backtrace:\n")[2].splitlines()
            if not after.startswith("stack backtrace:\n") or not frames or not frames[0].strip():
                failures.append(f"{label}: no frames after the heading: {after!r}")
            if NOTE in stderr:
                failures.append(f"{label}: the note is there too")
        else:
            if not after.startswith(NOTE):
                failures.append(f"{label}: no note after the message: {after!r}")
            if "stack backtrace:" in stderr:
                failures.append(f"{label}: a backtrace heading: {stderr!r}")
    for failure in failures:
        print("FAIL", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
