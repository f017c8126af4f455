"""The product with the test runtime: the size and position given to the window are in
the roaming application data after it closes, and the next start puts
the window back there."""

import json

from wine_session import APP_IDENTIFIER, WINDOW_CLASS, check, wait_until


def window_state_records(s):
    """The records of the window-state file, and its text; None when absent."""
    for base in s.roaming_app_data():
        path = base / APP_IDENTIFIER / ".window-state.json"
        if path.is_file():
            text = path.read_text("utf-8")
            return json.loads(text), text
    return None, None


def placed_at(s, outer_rect, client=None):
    """The window's facts once it is at `outer_rect` (and `client`)."""
    def there():
        info = s.probe("info", WINDOW_CLASS, "-")
        if info.get("outer_rect") != outer_rect:
            return None
        return info if client is None or info.get("client") == client else None
    return wait_until(there, f"the window at {outer_rect}", timeout=20)


def run(s):
    s.install_runtime()
    for base in s.roaming_app_data():
        (base / APP_IDENTIFIER / ".window-state.json").unlink(missing_ok=True)
    out = s.launch("first", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    placed = s.probe("place", WINDOW_CLASS, "-", "200", "150", "900", "700")
    check(placed.get("outer_rect") == "200,150,1100,850", f"placed window {placed}")
    s.wait_for_call("MoveFocus 0")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
    records, text = window_state_records(s)
    check(records is not None, "no window-state file in the roaming application data")
    record = records.get("principale")
    client_w, client_h = map(int, placed["client"].split("x"))
    check(record is not None and (record["width"], record["height"], record["x"], record["y"]) ==
          (client_w, client_h, 200, 150), f"record {records} for {placed}")
    check(text.startswith('{\n  "principale": {\n    "width": ') and text.endswith("\n  }\n}"),
          f"layout {text!r}")

    out = s.launch("second", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    info = placed_at(s, "200,150,1100,850", placed["client"])
    check(info.get("outer_rect") == "200,150,1100,850", f"restored window {info}")
    check(info.get("visible") == "1" and info.get("maximized") == "0", f"restored state {info}")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"second exit code {code}, standard error {stderr!r}")

    # Closed while maximised: saved maximised with its normal placement, and
    # put there before it is maximised again.
    out = s.launch("third", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    maximised = s.probe("show", WINDOW_CLASS, "-", "3")
    check(maximised.get("maximized") == "1", f"maximised window {maximised}")
    wait_until(lambda: s.probe("info", WINDOW_CLASS, "-").get("maximized") == "1",
               "the window maximised")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"third exit code {code}, standard error {stderr!r}")
    record = window_state_records(s)[0]["principale"]
    check(record["maximized"] is True and
          (record["width"], record["height"], record["prev_x"], record["prev_y"]) ==
          (client_w, client_h, 200, 150), f"maximised record {record}")

    out = s.launch("fourth", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    # The restore places the window at its normal placement and then
    # maximises it. Under Wine on a display without a window manager the
    # maximise right after creation does not hold (the window stays at its
    # normal placement), so only the placement is checked here.
    placed_at(s, "200,150,1100,850", placed["client"])
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"fourth exit code {code}, standard error {stderr!r}")
