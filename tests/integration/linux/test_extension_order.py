"""The order of the program's extensions, seen from outside: the
single-instance guard comes first, so a second launch hands over and ends
before the window-state store is initialised. Run under strace, the second
launch ends with status 0 and never opens the window-state file, though it
opens the guard's lock file (which shows that its opens are traced)."""

import re
import shutil

from harness import check

IDENTIFIER = "com.kuvbrenta.tavrino"
LOCK = IDENTIFIER + "-sim"
STATE_FILE = ".window-state.json"

# strace writes one line per call: "PID openat(AT_FDCWD, "PATH", ...) = FD".
OPENED = re.compile(r'\bopen(?:at)?\((?:[^,]*, )?"((?:[^"\\]|\\.)*)"')


def opened_paths(log):
    return [m.group(1) for m in OPENED.finditer(log.read_text("utf-8", "replace"))]


def run(bench):
    strace = shutil.which("strace")
    check(strace is not None, "strace is not installed (tools/install-deps)")

    first = bench.start("first", "tavrino-kuv-site")
    window = bench.find_window("KUV Dorvane")
    bench.wait_active(window)

    # A window-state file that a store initialised before the guard would read.
    state = first.config_home / IDENTIFIER / STATE_FILE
    state.parent.mkdir(parents=True, exist_ok=True)
    state.write_text('{"principale": {"width": 800, "height": 600}}')

    log = bench.output / "second.strace"
    second = bench.start("second", "tavrino-kuv-site", session=first,
                         wrapper=[strace, "-f", "-qq", "-e", "trace=open,openat",
                                  "-o", str(log)])
    status = second.wait(60)
    check(status == 0, f"second launch: status {status}; stderr: {second.stderr()[-2000:]}")

    paths = opened_paths(log)
    check(any(p.endswith("/" + LOCK) for p in paths),
          f"the trace shows no open of the guard's lock; {len(paths)} opens traced")
    reads = [p for p in paths if p.endswith(STATE_FILE)]
    check(reads == [], f"the second launch opened the window-state file: {reads}")
    check(bench.named_windows() == [window], f"windows: {bench.named_windows()}")
    check(first.process.poll() is None, "the first instance ended")

    bench.close_window(window)
    check(first.wait() == 0, f"first instance: stderr {first.stderr()[-2000:]}")
