"""The product's navigation rule through the runtime's events: the
application host stays; another host, by a link or a server redirect, is
cancelled after the hand-off to the host's xdg-open, once each; another
scheme is cancelled and handed to nobody; a frame's navigation is never
asked about; a new-window request opens nothing."""

from wine_session import APP_HOST, WINDOW_CLASS, check, wait_until


def run(s):
    s.install_runtime()
    out = s.launch("navigation", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    start = f"https://{APP_HOST}/"
    s.wait_for_call(f"navigation {start} proceeds")
    other = "https://other.example/path?q=1#part"
    refused = s.drive(1, other)
    check(refused == {"answer": "2", "text": start}, f"another host {refused}")
    check(s.hand_offs(timeout=20) == [other], f"hand-offs {s.hand_offs()}")
    custom = s.drive(1, "tavrino-test:launch")
    check(custom == {"answer": "2", "text": start}, f"another scheme {custom}")
    redirected = "https://redirect.example/landing"
    refused = s.drive(6, redirected)
    check(refused == {"answer": "2", "text": start}, f"a redirect to another host {refused}")
    wait_until(lambda: s.hand_offs() == [other, redirected], "the redirect's hand-off", 20)
    allowed = s.drive(1, f"http://{APP_HOST}:8080/next")
    check(allowed == {"answer": "1", "text": f"http://{APP_HOST}:8080/next"},
          f"the application host {allowed}")

    frame = s.drive(3, "https://frames.example/inner")
    check(frame.get("answer") == "1", f"a frame's navigation was asked about: {frame}")
    popup = s.drive(2, "https://popup.example/")
    check(popup.get("answer") == "1", f"new window {popup}")
    check(s.probe("find", WINDOW_CLASS, "-", "0") and
          "new-window https://popup.example/ handled=1 made=0" in s.runtime_calls(),
          f"new window {s.runtime_calls()[-3:]}")

    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
    check(s.hand_offs() == [other, redirected], f"hand-offs {s.hand_offs()}")
    check(s.runtime_calls()[-1] == "live_objects 0", f"references left {s.runtime_calls()[-3:]}")
