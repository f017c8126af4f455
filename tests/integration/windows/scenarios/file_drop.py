"""A file dragged onto the web view lands on the window's own drop target:
the drag ends with the copy effect, and the page's own drop handling never
sees it."""

from wine_session import APP_HOST, WINDOW_CLASS, check


def run(s):
    s.install_runtime()
    out = s.launch("product", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    s.wait_for_call(f"navigation https://{APP_HOST}/ proceeds")
    dropped = s.drive(7, "C:\\windows\\win.ini")
    calls = s.runtime_calls()
    check(dropped.get("answer") == "1", f"drop effect {dropped}, calls {calls[-3:]}")
    check(not any(c.startswith("page ") for c in calls), f"the page saw the drop: {calls}")
    view = s.probe("children", WINDOW_CLASS, "-").get("child")
    check(view == f"TavrinoTestWebView|https://{APP_HOST}/", f"the view left its page: {view}")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
    check(s.runtime_calls()[-1] == "live_objects 0", f"references left {s.runtime_calls()[-3:]}")
