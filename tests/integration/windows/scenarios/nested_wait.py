"""While the web view is being created (the runtime takes its time with the
controller and answers the environment twice), the window's messages are
handled: a second launch hands over and ends with code 0, and the hand-off
finds no window, so the first instance carries on as if nothing came."""

from wine_session import WINDOW_CLASS, check


def run(s):
    s.install_runtime("slow-controller,twice")
    first = s.launch("first", s.args.program)
    s.wait_for_call("CreateController")
    second = s.launch("second", s.args.program)
    code, _, stderr = s.finished(second, timeout=60)
    check(code == "0x00000000", f"second launch: exit code {code}, standard error {stderr!r}")
    check("controller ready" not in s.runtime_calls(), "the hand-off came after the creation")
    s.wait_for_call("MoveFocus 0")
    calls = s.runtime_calls()
    check(calls.count("CreateController") == 1, f"one controller only: {calls}")
    info = s.probe("info", WINDOW_CLASS, "-")
    check(info.get("visible") == "1" and info.get("minimized") == "0", f"main window {info}")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(first)
    check(code == "0x00000000", f"first instance: exit code {code}, standard error {stderr!r}")
    check(s.runtime_calls()[-1] == "live_objects 0", f"references left {s.runtime_calls()[-3:]}")
