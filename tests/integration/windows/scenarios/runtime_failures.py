"""The product against runtimes that fall short: without the later settings
interfaces the view is still created; a refused setting, a failed
environment, an answer on another thread or a failed controller fail the
creation with the runtime's error; a registration that is empty, too long,
too old or names a folder without the client library counts as no runtime,
and the missing-runtime dialog shows."""

from wine_session import FAST_FAIL_EXIT, RUNTIME_FOLDER, SETUP_FAILURE, WINDOW_CLASS, check

EARLY_SETTINGS = [
    "setting IsScriptEnabled=1",
    "setting IsStatusBarEnabled=0",
    "setting AreDefaultContextMenusEnabled=1",
    "setting IsZoomControlEnabled=0",
    "setting AreDevToolsEnabled=0",
]


def failed_start(s, name, *texts):
    out = s.launch(name, s.args.program)
    code, _, stderr = s.finished(out)
    check(code == FAST_FAIL_EXIT, f"{name}: exit code {code}")
    for text in texts:
        check(text in stderr, f"{name}: {text!r} not in {stderr!r}")


def run(s):
    s.install_runtime("no-later-settings")
    out = s.launch("early", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    s.wait_for_call("MoveFocus 0")
    settings = [c for c in s.runtime_calls() if c.startswith("setting ")]
    check(settings == EARLY_SETTINGS, f"settings of an early runtime {settings}")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"early runtime: exit code {code}, standard error {stderr!r}")

    s.install_runtime("refuse:IsZoomControlEnabled")
    failed_start(s, "refused", "runtime error: the web view refused the setting "
                 "IsZoomControlEnabled: ", "(0x80070005)")
    s.install_runtime("fail-environment")
    failed_start(s, "environment", "the web view environment could not be created: ",
                 "(0x80004005)")
    s.install_runtime("other-thread")
    failed_start(s, "other_thread", "runtime error: the web view environment could not be "
                 "created: the runtime answered on another thread")
    check("other-thread answer -2147418113" in s.runtime_calls(),  # E_UNEXPECTED
          f"the answer from another thread was taken: {s.runtime_calls()[-3:]}")
    s.install_runtime("fail-controller")
    failed_start(s, "controller", "runtime error: the web view could not be created: ",
                 "(0x80004004)")

    for name, value in (("empty", ""), ("long", "C:\\" + "a" * 300 + "\\120.0.2210.91"),
                        ("no_library", "C:\\windows\\120.0.2210.91"),
                        ("old", RUNTIME_FOLDER.replace("120.0.2210.91", "85.0.564.0"))):
        s.install_runtime("", value=value)
        out = s.launch(name, s.args.program)
        s.probe("find", "#32770", "Error", "30000")
        s.probe("press", "#32770", "Error", "1")
        code, _, stderr = s.finished(out)
        check(code == FAST_FAIL_EXIT and SETUP_FAILURE in stderr,
              f"{name}: exit code {code}, standard error {stderr!r}")
