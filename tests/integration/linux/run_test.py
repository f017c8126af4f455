#!/usr/bin/env python3
"""Runs one Linux integration test script on a fresh test bench.

  run_test.py --script TEST.py --trust-module MODULE.so --output DIR
              --program NAME=PATH...

The script defines run(bench); a TestFailure or any other exception fails
the test. Everything each program wrote is kept in the output folder.
"""

import argparse
import fcntl
import importlib.util
import os
import shutil
import socket
import struct
import subprocess
import sys
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402


PRIVATE_NETWORK = "TAVRINO_IT_PRIVATE_NETWORK"


def bring_loopback_up():
    """Sets the private network's loopback interface up (SIOCGIFFLAGS, SIOCSIFFLAGS)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH", b"lo", 0)
        flags = struct.unpack("16sH", fcntl.ioctl(s, 0x8913, request)[:18])[1]
        fcntl.ioctl(s, 0x8914, struct.pack("16sH", b"lo", flags | 0x1))


def enter_private_network():
    """Runs the test again inside a network namespace of its own, so that tests
    run at the same time (each program build serves on one fixed port) never
    meet. Where namespaces are not available the test runs as it is."""
    if os.environ.get(PRIVATE_NETWORK) or not shutil.which("unshare"):
        return
    command = ["unshare", "--net"]
    if os.geteuid() != 0:
        command.append("--map-root-user")
    env = dict(os.environ, **{PRIVATE_NETWORK: "1"})
    probe = subprocess.run(command + ["true"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        return
    os.execvpe(command[0], command + [sys.executable, *sys.argv], env)


def main():
    enter_private_network()
    if os.environ.get(PRIVATE_NETWORK):
        bring_loopback_up()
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
