"""The window-state store with the real program: the size and position the
user gives the window are in ".window-state.json" after it closes, the next
start puts the window back there, and a file that cannot be read gives the
defaults without a word and is rewritten at exit."""

import json
import time

from harness import check, wait_until

APP_IDENTIFIER = "com.kuvbrenta.tavrino"
LABEL = "principale"
KEYS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
        "fullscreen"]


def layout_of(records):
    """The file's text as the store writes it."""
    if not records:
        return "{}"
    parts = []
    for label, record in sorted(records.items()):
        lines = ",\n".join(f'    "{key}": {json.dumps(record[key])}' for key in KEYS)
        parts.append(f"  {json.dumps(label)}: {{\n{lines}\n  }}")
    return "{\n" + ",\n".join(parts) + "\n}"


def start(bench, name, config):
    run = bench.start(name, "tavrino-kuv-site", env_changes={"XDG_CONFIG_HOME": str(config)})
    window = bench.find_window("KUV Dorvane")
    return run, window


def close(bench, run, window):
    bench.close_window(window)
    status = run.wait()
    check(status == 0, f"{run.name}: exit status {status}; stderr: {run.stderr()[-2000:]}")


def settle(bench, what, predicate):
    wait_until(what, predicate, timeout=15)
    time.sleep(1.0)  # the program sees the same configure events


def run(bench):
    config = bench.work / "config"
    state_file = config / APP_IDENTIFIER / ".window-state.json"

    # First run: no file; the user moves and resizes the window, then closes it.
    first, window = start(bench, "first", config)
    bench.wait_active(window)
    check(bench.client_size(window) == (1280, 860), f"first size {bench.client_size(window)}")
    bench.xdotool("windowsize", str(window), "900", "700")
    settle(bench, "the new size", lambda: bench.client_size(window) == (900, 700))
    bench.xdotool("windowmove", str(window), "150", "120")
    settle(bench, "the new position", lambda: bench.window_origin(window)[0] != 0)
    origin = bench.window_origin(window)
    check(not state_file.exists(), "the file was written before the exit")
    close(bench, first, window)

    check(state_file.is_file(), f"no window-state file at {state_file}")
    text = state_file.read_text("utf-8")
    records = json.loads(text)
    check(list(records) == [LABEL], f"labels {list(records)}")
    record = records[LABEL]
    print(f"saved record {record}; client area at {origin}")
    check((record["width"], record["height"]) == (900, 700), f"record {record}")
    # x and y are the frame's corner: at most a frame's width left of and
    # above the client area.
    check(0 <= origin[0] - record["x"] <= 50 and 0 <= origin[1] - record["y"] <= 80,
          f"record {record}, client area at {origin}")
    check(record["maximized"] is False and record["visible"] is True and
          record["decorated"] is True and record["fullscreen"] is False, f"record {record}")
    check(text == layout_of(records), f"layout:\n{text}")
    check(len(text.split("\n")) == 14 and not text.endswith("\n"), f"lines:\n{text}")

    # Second run: the window comes back with that size at that place.
    second, window = start(bench, "second", config)
    settle(bench, "the restored size", lambda: bench.client_size(window) == (900, 700))
    wait_until("the restored position", lambda: bench.window_origin(window) == origin, timeout=15)
    close(bench, second, window)
    again = json.loads(state_file.read_text("utf-8"))[LABEL]
    check((again["width"], again["height"], again["x"], again["y"]) ==
          (900, 700, record["x"], record["y"]), f"second record {again}, first {record}")

    # A file that cannot be read: the defaults, no message, a new file at exit.
    state_file.write_text('{"principale": [900, 700, 150, 120, 0, 0, false, true, true]}')
    third, window = start(bench, "third", config)
    bench.wait_active(window)
    check(bench.client_size(window) == (1280, 860), f"size from a bad file {bench.client_size(window)}")
    close(bench, third, window)
    check("window" not in third.stderr().lower() and "state" not in third.stderr().lower(),
          f"a message on standard error: {third.stderr()[-2000:]}")
    rewritten = json.loads(state_file.read_text("utf-8"))
    check((rewritten[LABEL]["width"], rewritten[LABEL]["height"]) == (1280, 860),
          f"rewritten record {rewritten}")

    # Closed while maximised: maximised is saved with the size of the last
    # normal placement, and the next start maximises the window again.
    fourth, window = start(bench, "fourth", config)
    bench.wait_active(window)
    bench.xdotool("windowsize", str(window), "800", "640")
    settle(bench, "the normal size", lambda: bench.client_size(window) == (800, 640))
    bench.maximize_window(window)
    settle(bench, "the maximised window",
           lambda: "MAXIMIZED_HORZ" in bench.window_states(window) and
           bench.client_size(window)[0] > 800)
    close(bench, fourth, window)
    maximised = json.loads(state_file.read_text("utf-8"))[LABEL]
    print(f"saved maximised record {maximised}")
    check(maximised["maximized"] is True and
          (maximised["width"], maximised["height"]) == (800, 640), f"record {maximised}")

    fifth, window = start(bench, "fifth", config)
    settle(bench, "the window maximised again",
           lambda: "MAXIMIZED_HORZ" in bench.window_states(window))
    # X11 delivers the window's first configure events (its size and place
    # as created) after the restore has ended, so this run's record is not
    # looked at here (docs/decisions.md, window-state store).
    close(bench, fifth, window)
    check(json.loads(state_file.read_text("utf-8"))[LABEL]["maximized"] is True,
          "the window was not maximised at its close")
