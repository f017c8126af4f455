"""The window-state store of the real program against what a user's folder
may hold in place of ".window-state.json": a FIFO, a link to /dev/zero, files
made read-only or unreadable, a link to a file elsewhere, the leftovers of
saves killed in the middle, and records with sides the window system cannot
take. Every run starts with a window, ends with status 0 and says nothing;
afterwards the file, its mode and the link are what the user had, or the
saved state where the store may write it."""

import json
import os
import stat
import subprocess
import time

from harness import check, wait_until

APP_IDENTIFIER = "com.kuvbrenta.tavrino"
LABEL = "principale"
RECORD = {"width": 900, "height": 700, "x": 100, "y": 80, "prev_x": 0, "prev_y": 0,
          "maximized": False, "visible": True, "decorated": True, "fullscreen": False}


def state_text(record):
    return json.dumps({LABEL: record})


def one_run(bench, name, config, before_close=None):
    """Starts the program, waits for its window and closes it; its stderr."""
    run = bench.start(name, "tavrino-kuv-site", env_changes={"XDG_CONFIG_HOME": str(config)})
    window = bench.find_window("KUV Dorvane", timeout=30)
    bench.wait_active(window)
    if before_close:
        before_close(window)
    bench.close_window(window)
    status = run.wait(30)
    stderr = run.stderr()
    check(status == 0, f"{name}: exit status {status}; stderr: {stderr[-2000:]}")
    # GTK's warnings and criticals, or a word of the store's.
    for word in ("CRITICAL", "WARNING", "window-state", "too small"):
        check(word not in stderr, f"{name}: {word!r} on standard error: {stderr[-2000:]}")
    return window


def saved_record(path):
    records = json.loads(path.read_text("utf-8"))
    check(list(records) == [LABEL], f"records {records}")
    return records[LABEL]


def run(bench):
    config = bench.work / "config"
    folder = config / APP_IDENTIFIER
    folder.mkdir(parents=True)
    state = folder / ".window-state.json"

    # A FIFO: never opened for reading (the program would wait for a writer)
    # and never replaced.
    os.mkfifo(state, 0o600)
    one_run(bench, "fifo", config)
    check(stat.S_ISFIFO(os.lstat(state).st_mode), "the FIFO was replaced")
    state.unlink()

    # A link to /dev/zero: never read on and on, and left as it is.
    state.symlink_to("/dev/zero")
    one_run(bench, "dev_zero", config)
    check(state.is_symlink() and os.readlink(state) == "/dev/zero", "the link was changed")
    state.unlink()

    # Files the user made read-only or unreadable stay as they were.
    for mode in (0o444, 0o000):
        state.write_text(state_text(RECORD))
        state.chmod(mode)
        before = state.read_bytes()
        one_run(bench, f"mode_{mode:o}", config,
                lambda window: bench.xdotool("windowsize", str(window), "1000", "750"))
        check(stat.S_IMODE(os.lstat(state).st_mode) == mode,
              f"mode {oct(os.lstat(state).st_mode)}, was {mode:o}")
        check(state.read_bytes() == before, f"the {mode:o} file was rewritten")
        state.chmod(0o600)
        state.unlink()

    # A private file stays private.
    state.write_text(state_text(RECORD))
    state.chmod(0o600)
    one_run(bench, "mode_600", config)
    check(stat.S_IMODE(os.lstat(state).st_mode) == 0o600, f"mode {oct(os.lstat(state).st_mode)}")
    check(saved_record(state)["width"] == 900, f"record {saved_record(state)}")
    state.unlink()

    # A link to a file elsewhere: the link stays, its target gets the state
    # and keeps its mode.
    elsewhere = bench.work / "synced"
    elsewhere.mkdir()
    target = elsewhere / "tavrino-state.json"
    target.write_text(state_text(RECORD))
    target.chmod(0o640)
    state.symlink_to(target)

    def resize(window):
        bench.xdotool("windowsize", str(window), "1000", "750")
        wait_until("the new size", lambda: bench.client_size(window) == (1000, 750), timeout=15)
        time.sleep(1.0)

    one_run(bench, "link", config, resize)
    check(state.is_symlink() and os.readlink(state) == str(target), "the link was replaced")
    record = saved_record(target)
    check((record["width"], record["height"]) == (1000, 750), f"target's record {record}")
    check(stat.S_IMODE(os.lstat(target).st_mode) == 0o640, f"target's mode {oct(os.lstat(target).st_mode)}")
    check(sorted(p.name for p in elsewhere.iterdir()) == ["tavrino-state.json"],
          f"beside the target: {sorted(p.name for p in elsewhere.iterdir())}")
    state.unlink()

    # Leftovers of killed saves, named as this run's would have been with a
    # process number for a name (the next numbers the system hands out),
    # and as they are named now: all gone after the save, which succeeds.
    # A file the program did not make stays.
    state.write_text(state_text(RECORD))
    next_pid = subprocess.run(["sh", "-c", "echo $$"], capture_output=True, text=True).stdout
    first = int(next_pid) + 1
    leftovers = [f".window-state.json.tmp-{pid}-0" for pid in range(first, first + 400)]
    leftovers.append(".window-state.json.tmp-00112233445566ff")
    for name in leftovers:
        (folder / name).write_text("")
    (folder / ".window-state.json.tmp-mine").write_text("the user's")
    one_run(bench, "leftovers", config, resize)
    check(sorted(p.name for p in folder.iterdir()) ==
          [".window-state.json", ".window-state.json.tmp-mine"],
          f"in the folder: {sorted(p.name for p in folder.iterdir())[:10]}")
    check(saved_record(state)["width"] == 1000, f"record {saved_record(state)}")
    (folder / ".window-state.json.tmp-mine").unlink()

    # Sides the window system cannot take: a zero-sized maximised record
    # comes back maximised, and one too wide for X11 is clamped without a
    # warning; the window is shown and active either way.
    state.write_text(state_text(dict(RECORD, width=0, height=0, x=0, y=0, maximized=True)))
    one_run(bench, "zero_maximised", config, lambda window: wait_until(
        "the window maximised", lambda: "MAXIMIZED_HORZ" in bench.window_states(window),
        timeout=15))
    check(saved_record(state)["maximized"] is True, f"record {saved_record(state)}")

    state.write_text(state_text(dict(RECORD, width=2**32 - 1, height=2**31, x=0, y=0,
                                     prev_x=2**31 - 1, prev_y=-2**31, maximized=True)))
    one_run(bench, "oversized", config, lambda window: wait_until(
        "the window maximised", lambda: "MAXIMIZED_HORZ" in bench.window_states(window),
        timeout=15))
    state.write_text(state_text(dict(RECORD, width=2**31 + 5, height=1, x=10, y=10)))
    one_run(bench, "oversized_normal", config)
