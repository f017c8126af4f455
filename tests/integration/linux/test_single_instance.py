"""The single-instance guard of the real program: the first instance holds
the lock and serves the socket; a second launch of the same user hands over
and ends with status 0 without a window of its own and without touching the
window-state file, and the first window comes back from the minimised state
with the focus; another user's message is not heard; a launch that finds
the lock held but no socket runs on its own."""

import fcntl
import os
import shutil
import struct
import subprocess
import sys
import time

from harness import check, wait_until

IDENTIFIER = "com.kuvbrenta.tavrino"
LOCK = IDENTIFIER + "-sim"
SOCKET = f"{IDENTIFIER}-sic.{IDENTIFIER}-siw"
STATE_FILE = ".window-state.json"

# Sends one framed message (code 1542) to the socket named on the command
# line and prints what came back.
SENDER = """
import socket, struct, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
text = b"/elsewhere|program\\0"
try:
    s.sendall(struct.pack("<QI", 1542, len(text)) + text)
    s.settimeout(10)
    print(repr(s.recv(8)))
except (ConnectionResetError, BrokenPipeError):
    print("b''")
"""


def net_wm_state(bench, window):
    return bench._x_tool(["xprop", "-id", str(window), "_NET_WM_STATE"])


def is_minimised(bench, window):
    return "_NET_WM_STATE_HIDDEN" in net_wm_state(bench, window)


def minimise(bench, window):
    bench.xdotool("windowminimize", str(window))
    wait_until("the window to be minimised", lambda: is_minimised(bench, window), timeout=10)


def lock_is_held(path):
    """Whether some process holds the lock (a write lock cannot be taken)."""
    with open(path, "rb+") as f:
        try:
            fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            return True
        fcntl.lockf(f, fcntl.LOCK_UN)
        return False


def run(bench):
    first = bench.start("first", "tavrino-kuv-site")
    window = bench.find_window("KUV Dorvane")
    bench.wait_active(window)
    runtime = first.env["XDG_RUNTIME_DIR"]
    lock = os.path.join(runtime, LOCK)
    socket_path = os.path.join(runtime, SOCKET)
    check(os.path.isfile(lock) and lock_is_held(lock), "the first instance holds no lock")
    check(os.path.exists(socket_path) and not os.path.isfile(socket_path),
          f"no socket {socket_path}")

    # A window-state file the second launch must leave alone.
    state = first.config_home / IDENTIFIER / STATE_FILE
    state.parent.mkdir(parents=True, exist_ok=True)
    state.write_text('{"principale": {"width": 1}}')
    before = (state.read_text(), state.stat().st_mtime_ns)

    minimise(bench, window)
    second = bench.start("second", "tavrino-kuv-site", args=["a|b", ""], session=first)
    status = second.wait(30)
    check(status == 0, f"second launch: status {status}; stderr: {second.stderr()[-2000:]}")
    wait_until("the first window to be restored", lambda: not is_minimised(bench, window),
               timeout=10)
    bench.wait_active(window)
    check(bench.named_windows() == [window], f"windows: {bench.named_windows()}")
    check((state.read_text(), state.stat().st_mtime_ns) == before,
          "the second launch touched the window-state file")
    check(first.process.poll() is None, "the first instance ended")

    # Another user's message is not heard, though it reaches the socket.
    if os.geteuid() == 0 and shutil.which("setpriv"):
        minimise(bench, window)
        other = subprocess.run(
            ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
             "--inh-caps=+dac_override", "--ambient-caps=+dac_override",
             sys.executable, "-c", SENDER, socket_path],
            capture_output=True, text=True, timeout=30)
        check(other.returncode == 0, f"the other user's sender failed: {other.stderr}")
        check(other.stdout.strip() == "b''", f"the other user got an answer: {other.stdout!r}")
        time.sleep(1)
        check(is_minimised(bench, window), "the other user's message was heard")
        # The same sender as this user is heard and answered.
        same = subprocess.run([sys.executable, "-c", SENDER, socket_path],
                              capture_output=True, text=True, timeout=30)
        check(same.stdout.strip() == repr(struct.pack("<q", 1)),
              f"answer {same.stdout!r} {same.stderr!r}")
        wait_until("the window to be restored", lambda: not is_minimised(bench, window),
                   timeout=10)
    else:
        print("not root: the other user's case is left out")

    # At exit the lock is given up and the socket removed.
    bench.close_window(window)
    check(first.wait() == 0, f"first instance: stderr {first.stderr()[-2000:]}")
    check(not os.path.exists(socket_path), "the socket outlived the instance")
    check(not lock_is_held(lock), "the lock outlived the instance")

    # The lock held by someone else, but no socket: an instance of its own,
    # which serves no socket.
    with open(lock, "rb+") as held:
        fcntl.lockf(held, fcntl.LOCK_SH)
        lone = bench.start("lone", "tavrino-kuv-site", session=first)
        lone_window = bench.find_window("KUV Dorvane")
        check(lone.process.poll() is None, "the lone instance ended")
        check(not os.path.exists(socket_path), "the lone instance serves a socket")
        bench.close_window(lone_window)
        check(lone.wait() == 0, f"lone instance: stderr {lone.stderr()[-2000:]}")
