#!/usr/bin/env python3
"""Fails when the executable, stripped of its symbols, is larger than the
limit: the product ships as one small file.

  check_size.py STRIP EXE LIMIT_BYTES
"""

import os
import subprocess
import sys
import tempfile


def main():
    strip, exe, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with tempfile.TemporaryDirectory() as folder:
        stripped = os.path.join(folder, "stripped.exe")
        subprocess.run([strip, "-o", stripped, exe], check=True)
        size = os.path.getsize(stripped)
    print(f"stripped size: {size} bytes (limit {limit})")
    if size > limit:
        print(f"the stripped product is {size - limit} bytes over the limit", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
