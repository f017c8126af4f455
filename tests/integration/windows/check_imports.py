#!/usr/bin/env python3
"""Fails when the executable imports a DLL of the mingw run time: the
product ships as one file, with libstdc++, libgcc and winpthread linked in.

  check_imports.py OBJDUMP EXE
"""

import subprocess
import sys

RUNTIME_DLLS = ("libstdc++", "libgcc", "libwinpthread")


def main():
    objdump, exe = sys.argv[1], sys.argv[2]
    headers = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True)
    dlls = [line.split(":", 1)[1].strip() for line in headers.stdout.splitlines()
            if "DLL Name:" in line]
    print("imports:", ", ".join(dlls))
    if not dlls:
        print("no import table found", file=sys.stderr)
        return 1
    runtime = [d for d in dlls if d.lower().startswith(RUNTIME_DLLS)]
    if runtime:
        print("imports mingw run-time DLLs:", ", ".join(runtime), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
