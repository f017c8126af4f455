"""The product without a runtime: window, dialog, hand-off, fast-fail stop."""

import shutil

from wine_session import (APP_IDENTIFIER, DIALOG_CONTENT, DOWNLOAD_PAGE, FAST_FAIL_EXIT,
                          SETUP_FAILURE, WINDOW_CLASS, WINDOW_TITLE, check,
                          check_window_geometry)


def run(s):
    for base in s.local_app_data():
        shutil.rmtree(base / APP_IDENTIFIER, ignore_errors=True)
    out = s.launch("product", s.args.program)
    s.probe("find", "#32770", "Error", "30000")
    check_window_geometry(s, WINDOW_CLASS, WINDOW_TITLE)
    dialog = s.probe("info", "#32770", "Error")
    check(dialog.get("title") == "Error", f"dialog title {dialog.get('title')!r}")
    children = s.probe("children", "#32770", "Error")["child"]
    check(f"SysLink|{DIALOG_CONTENT}" in children, f"dialog content {children}")
    check(any(c == "Button|OK" for c in children) and
          sum(c.startswith("Button|") for c in children) == 1, f"dialog buttons {children}")

    s.probe("activate-link", "#32770", "Error")
    check(s.hand_offs(timeout=15) == [DOWNLOAD_PAGE], f"hand-offs {s.hand_offs()}")
    s.probe("find", "#32770", "Error", "0")  # still open after the link

    s.probe("press", "#32770", "Error", "1")
    code, _, stderr = s.finished(out)
    check(code == FAST_FAIL_EXIT, f"exit code {code}")
    check(SETUP_FAILURE in stderr, f"standard error {stderr!r}")
    check(any((base / APP_IDENTIFIER).is_dir() for base in s.local_app_data()),
          "no profile folder in the local application data")
