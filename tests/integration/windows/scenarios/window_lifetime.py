"""The product with the test runtime: the window stays until it is closed,
then exit code 0, and the exit hooks wrote the window-state file."""

from wine_session import APP_IDENTIFIER, WINDOW_CLASS, WINDOW_TITLE, check, check_window_geometry


def run(s):
    for base in s.roaming_app_data():
        (base / APP_IDENTIFIER / ".window-state.json").unlink(missing_ok=True)
    s.install_runtime()
    out = s.launch("product", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    check_window_geometry(s, WINDOW_CLASS, WINDOW_TITLE)
    # Still there once the web view has the focus, after its first navigation.
    s.wait_for_call("MoveFocus 0")
    s.probe("find", WINDOW_CLASS, "-", "0")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
    # The exit hooks ran: the window-state store wrote its file.
    check(any((base / APP_IDENTIFIER / ".window-state.json").is_file()
              for base in s.roaming_app_data()), "no window-state file after the exit")
