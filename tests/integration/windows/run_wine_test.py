#!/usr/bin/env python3
"""Runs one Windows integration scenario under Wine on a private Xvfb display.

  run_wine_test.py --scenario NAME --prefix DIR --probe win-probe.exe
                   --program EXE --output DIR [--runtime DLL]
                   [--prepare-prefix SCRIPT]

Each scenario is a module of scenarios/ with a function run(session); the
session (wine_session.py) holds the display, the prefix and the helpers.
"""

import argparse
import importlib
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from wine_session import Failure, Session  # noqa: E402

SCENARIOS = sorted(p.stem for p in (Path(__file__).resolve().parent / "scenarios").glob("*.py")
                   if not p.stem.startswith("_"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True, choices=SCENARIOS)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--runtime", help="the test runtime's client library")
    parser.add_argument("--loader", help="the test loader library")
    parser.add_argument("--prepare-prefix")
    args = parser.parse_args()
    scenario = importlib.import_module(f"scenarios.{args.scenario}")
    session = Session(args)
    try:
        session.start()
        scenario.run(session)
    except Failure as failure:
        print(f"FAIL {args.scenario}: {failure}", file=sys.stderr)
        return 1
    finally:
        session.stop()
    print(f"ok {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
