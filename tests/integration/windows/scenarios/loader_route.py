"""A WebView2Loader.dll beside the product is used in place of the
registered runtime: its version is asked once, with no runtime folder, and
the environment comes from its documented export."""

import shutil

from wine_session import WINDOW_CLASS, check


def run(s):
    app = s.out / "app"
    app.mkdir()
    program = app / "Tavrino KUV.exe"
    shutil.copy(s.args.program, program)
    shutil.copy(s.args.loader, app / "WebView2Loader.dll")
    out = s.launch("product", program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    s.wait_for_call("MoveFocus 0")
    calls = s.runtime_calls()
    check(calls[:4] == ["loader version <null>", "loader folder <null>", "route loader",
                        calls[3]] and calls[3].startswith("user_data C:\\users\\"),
          f"calls {calls[:4]}")
    check(calls.count("loader version <null>") == 1, f"version asked again: {calls}")
    check("options version=121.0.2277.83" in calls, f"options {calls}")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
    check(s.runtime_calls()[-1] == "live_objects 0", f"references left {s.runtime_calls()[-3:]}")
