"""The desktop layer with the web-view layer and the test runtime, driven
directly."""

from wine_session import VIEW_CLASS, WINDOW_CLASS, check, check_window_geometry, probe_facts


def run(s):
    s.install_runtime()
    out = s.launch("probe", s.args.program, "https://app.example/")
    s.probe("find", WINDOW_CLASS, "Tavrino platform probe", "30000")
    check_window_geometry(s, WINDOW_CLASS, "Tavrino platform probe")
    view = VIEW_CLASS
    refused = s.probe("copy-data", WINDOW_CLASS, "-", view, "1", "https://other.example/refused")
    check(refused == {"answer": "2", "text": "https://app.example/"}, f"refused navigation {refused}")
    allowed = s.probe("copy-data", WINDOW_CLASS, "-", view, "1", "https://app.example/next")
    check(allowed == {"answer": "1", "text": "https://app.example/next"}, f"navigation {allowed}")
    s.probe("copy-data", WINDOW_CLASS, "-", view, "2", "https://app.example/popup")
    s.probe("close", WINDOW_CLASS, "-")
    code, stdout, _ = s.finished(out)
    check(code == "0x00000000", f"exit code {code}")
    facts = probe_facts(stdout)
    one = {k: v[0] for k, v in facts.items() if len(v) == 1}
    for key, value in {
        "thread": "main", "thread_id_matches": "1", "context_thread": "context",
        "random": "ok", "environment_round_trip": "1", "environment_missing": "1",
        "environment_crt": "1", "folder_tree": "ok", "on_loop_thread": "1",
        "posted_on_loop_thread": "1", "create": "ok", "inner_size": "1280x860",
        "scale": "1.000000", "decorated": "1", "visible": "1", "maximized": "0",
        "own_icon": "1", "loop": "ended", "new_window": "https://app.example/popup",
    }.items():
        check(one.get(key) == value, f"{key}: {facts.get(key)} (expected {value})")
    check(one.get("executable", "").endswith("\\platform-probe-runtime.exe"),
          f"executable path {facts.get('executable')}")
    # ERROR_ALREADY_EXISTS, in the system's words.
    check(one.get("folder_error", "").endswith("(os error 183)"),
          f"folder error {facts.get('folder_error')}")
    check(facts.get("navigation_allowed") == ["https://app.example/", "https://app.example/next"],
          f"navigations {facts.get('navigation_allowed')}")
    check(facts.get("navigation_refused") == ["https://other.example/refused"],
          f"refused {facts.get('navigation_refused')}")
    events = facts.get("event", [])
    check(events[-3:] == ["close_requested", "focus_changed", "destroyed"] or
          events[-2:] == ["close_requested", "destroyed"], f"events {events}")
