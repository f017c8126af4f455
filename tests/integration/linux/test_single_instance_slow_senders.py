"""The owner's socket against same-user peers that send slowly or not at all:
a stalled sender and many that drip their frame a byte at a time never hold
up the window, whose close request is handled at once meanwhile; the dripping
senders that finish in time are answered, the stalled one is dropped."""

import os
import socket
import struct
import threading
import time

from harness import check, wait_until

IDENTIFIER = "com.kuvbrenta.tavrino"
SOCKET = f"{IDENTIFIER}-sic.{IDENTIFIER}-siw"
TEXT = b"/elsewhere|program\0"
FRAME = struct.pack("<QI", 1542, len(TEXT)) + TEXT


def connect(path):
    peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    peer.connect(path)
    return peer


def drip(peer, interval, answers):
    """Sends the frame a byte at a time, then waits for the answer."""
    try:
        for i in range(len(FRAME)):
            peer.sendall(FRAME[i:i + 1])
            time.sleep(interval)
        peer.settimeout(10)
        answers.append(peer.recv(8))
    except OSError as error:
        answers.append(repr(error))


def run(bench):
    close_meanwhile(bench)
    answers_and_deadline(bench)


def close_meanwhile(bench):
    owner = bench.start("owner", "tavrino-kuv-site")
    window = bench.find_window("KUV Dorvane")
    bench.wait_active(window)
    path = os.path.join(owner.env["XDG_RUNTIME_DIR"], SOCKET)

    stalled = connect(path)
    stalled.sendall(FRAME[:6])  # half a header, then nothing
    # Many at once, each done well within the owner's 5 s for a frame.
    answers = []
    quick = [threading.Thread(target=drip, args=(connect(path), 0.05, answers))
             for _ in range(40)]
    # One that takes longer than 5 s for its frame.
    slow = threading.Thread(target=drip, args=(connect(path), 0.4, answers))
    for thread in quick + [slow]:
        thread.start()
    time.sleep(0.5)

    # A close request while they all are at it.
    asked = time.monotonic()
    bench.close_window(window)
    wait_until("the window to close", lambda: window not in bench.named_windows(), timeout=20,
               interval=0.01)
    elapsed = time.monotonic() - asked
    print(f"the window closed {elapsed * 1000:.0f} ms after the request")
    # Held up by a sender, it would wait for that sender's 5 s at least.
    check(elapsed < 0.5, f"the close request took {elapsed:.2f} s")
    check(owner.wait(30) == 0, f"owner: stderr {owner.stderr()[-2000:]}")
    for thread in quick + [slow]:
        thread.join(20)
    stalled.close()


def answers_and_deadline(bench):
    """While the owner stays: the quick senders are answered, the slow and the
    stalled one dropped at their deadline."""
    owner = bench.start("answers", "tavrino-kuv-site")
    window = bench.find_window("KUV Dorvane")
    bench.wait_active(window)
    path = os.path.join(owner.env["XDG_RUNTIME_DIR"], SOCKET)
    stalled = connect(path)
    stalled.sendall(FRAME[:6])
    stalled.settimeout(8)
    quick_answers, slow_answers = [], []
    threads = [threading.Thread(target=drip, args=(connect(path), 0.05, quick_answers))
               for _ in range(40)]
    threads.append(threading.Thread(target=drip, args=(connect(path), 0.4, slow_answers)))
    started = time.monotonic()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(30)
    check(quick_answers == [struct.pack("<q", 1)] * 40, f"quick answers {quick_answers}")
    check(len(slow_answers) == 1 and slow_answers[0] != struct.pack("<q", 1),
          f"the slow sender's answer {slow_answers}")
    check(stalled.recv(8) == b"", "the stalled sender got an answer")
    dropped = time.monotonic() - started
    check(4.0 < dropped < 10.0, f"the stalled sender was dropped after {dropped:.1f} s")
    stalled.close()
    bench.close_window(window)
    check(owner.wait(30) == 0, f"owner: stderr {owner.stderr()[-2000:]}")
