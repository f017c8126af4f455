"""The window closed while its web view is still being created (the runtime
takes its time with the controller): the close waits for the creation and
then takes its usual course, so the program ends with code 0 and the
runtime's objects all released, instead of living on without a window."""

from wine_session import WINDOW_CLASS, check


def run(s):
    s.install_runtime("slow-controller")
    first = s.launch("first", s.args.program)
    s.wait_for_call("CreateController")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(first, timeout=60)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
    calls = s.runtime_calls()
    check("controller ready" in calls, f"the creation ran to its end: {calls}")
    check(calls[-1] == "live_objects 0", f"references left {calls[-3:]}")
