"""A second launch gives the main window the foreground only when it is
shown, not minimised and not in front already: from behind another
program's window it comes to the front, from the minimised state it is
restored and in front, a hidden window stays hidden and out of the
foreground, and one in front stays so."""

import subprocess

from wine_session import WINDOW_CLASS, check, wait_until

OTHER_CLASS = "Notepad"  # Wine's notepad, the other program


def window(s, window_class=WINDOW_CLASS):
    return s.probe("info", window_class, "-")


def second_launch(s, name):
    """A second instance, which hands over to the first and ends; the main
    window's facts once it has (the hand-over is a sent message, answered
    before the second instance ends)."""
    code, _, stderr = s.finished(s.launch(name, s.args.program), timeout=60)
    check(code == "0x00000000", f"{name}: exit code {code}, standard error {stderr!r}")
    return window(s)


def run(s):
    s.install_runtime()
    first = s.launch("first", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    # The web view has the focus once its first page is there.
    s.wait_for_call("MoveFocus 0")
    wait_until(lambda: window(s).get("foreground") == "1", "the new window in front")

    info = second_launch(s, "in_front")
    check(info.get("foreground") == "1" and info.get("minimized") == "0" and
          info.get("visible") == "1", f"in front: {info}")

    # Behind another program's window, which took the foreground.
    other = subprocess.Popen(["wine", "notepad"], env=s.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.launches.append(other)
    s.probe("find", OTHER_CLASS, "-", "30000")
    wait_until(lambda: window(s, OTHER_CLASS).get("foreground") == "1", "notepad in front")
    check(window(s).get("foreground") == "0", "the other program's window is not in front of it")
    info = second_launch(s, "behind")
    check(info.get("foreground") == "1" and info.get("visible") == "1", f"from behind: {info}")

    s.probe("minimize", WINDOW_CLASS, "-")
    wait_until(lambda: window(s).get("minimized") == "1", "the window minimised")
    info = second_launch(s, "minimised")
    check(info.get("minimized") == "0" and info.get("visible") == "1" and
          info.get("foreground") == "1", f"minimised: {info}")

    # Hidden (SW_HIDE), with the other program in front: nothing happens.
    s.probe("show", WINDOW_CLASS, "-", "0")
    s.probe("show", OTHER_CLASS, "-", "5")
    wait_until(lambda: window(s, OTHER_CLASS).get("foreground") == "1", "notepad in front again")
    check(window(s).get("visible") == "0", "the window not hidden")
    info = second_launch(s, "hidden")
    check(info.get("visible") == "0" and info.get("foreground") == "0", f"hidden: {info}")

    s.probe("show", WINDOW_CLASS, "-", "5")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(first)
    check(code == "0x00000000", f"first instance: exit code {code}, standard error {stderr!r}")
    check(s.runtime_calls()[-1] == "live_objects 0", f"references left {s.runtime_calls()[-3:]}")
