#!/usr/bin/env python3
"""Runs one Linux integration test script on a fresh test bench.

  run_test.py --script TEST.py --trust-module MODULE.so --output DIR
              --program NAME=PATH...

The script defines run(bench); a TestFailure or any other exception fails
the test. Everything each program wrote is kept in the output folder.
"""

import argparse
import importlib.util
import sys
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--trust-module", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--program", action="append", default=[])
    options = parser.parse_args()
    programs = dict(item.split("=", 1) for item in options.program)

    spec = importlib.util.spec_from_file_location("integration_test", options.script)
    test = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(test)

    bench = harness.TestBench(programs, options.trust_module, options.output)
    try:
        test.run(bench)
    except Exception:
        traceback.print_exc()
        for run in bench.runs:
            print(f"--- {run.name} stderr (tail) ---", file=sys.stderr)
            print(run.stderr_path.read_text("utf-8", "replace")[-3000:], file=sys.stderr)
        return 1
    finally:
        bench.close()
    print(f"passed; output in {options.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
