"""The guard of the product: the first instance holds the mutex and its
hidden message window; a second launch hands over and ends with code 0,
after which the first window is restored and in the foreground; another
message code changes nothing; at exit both are gone."""

from pathlib import Path

from wine_session import APP_IDENTIFIER, WINDOW_CLASS, check


def run(s):
    s.install_runtime()
    mutex = APP_IDENTIFIER + "-sim"
    message_window = (APP_IDENTIFIER + "-sic", APP_IDENTIFIER + "-siw")
    first = s.launch("first", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    check(s.probe("mutex", mutex) == {"exists": "1"}, "no mutex while the first instance runs")
    # A layered window without its layer's content: never drawn. The system
    # adds WS_CLIPSIBLINGS to the style it was given.
    hidden = s.probe("info", *message_window)
    check(int(hidden.get("style", "0"), 16) & ~0x04000000 == 0x90000000 and
          hidden.get("ex_style") == "0x080800A0", f"message window {hidden}")
    roaming = s.roaming_app_data()[0] / APP_IDENTIFIER
    roaming.mkdir(parents=True, exist_ok=True)
    state = roaming / ".window-state.json"
    state.write_text('{"principale": {"width": 1}}')
    before = (state.read_text(), state.stat().st_mtime_ns)

    s.probe("minimize", WINDOW_CLASS, "-")
    check(s.probe("info", WINDOW_CLASS, "-").get("minimized") == "1", "not minimised")
    other = s.probe("send-copy-data", *message_window, "1541", "C:\\|x")
    check(other == {"answer": "1"}, f"another code: {other}")
    check(s.probe("info", WINDOW_CLASS, "-").get("minimized") == "1", "another code was heard")

    second = s.launch("second", s.args.program, "a|b", "")
    code, _, stderr = s.finished(second, timeout=60)
    check(code == "0x00000000", f"second launch: exit code {code}, standard error {stderr!r}")
    info = s.probe("info", WINDOW_CLASS, "-")
    check(info.get("minimized") == "0" and info.get("visible") == "1", f"main window {info}")
    check(info.get("foreground") == "1", f"main window not in the foreground: {info}")
    check((state.read_text(), state.stat().st_mtime_ns) == before,
          "the second launch touched the window-state file")
    check(not Path(f"{first}.exit").exists(), "the first instance ended")

    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(first)
    check(code == "0x00000000", f"first instance: exit code {code}, standard error {stderr!r}")
    check(s.probe("mutex", mutex) == {"exists": "0"}, "the mutex outlived the instance")
    s.probe("gone", *message_window, "0")
