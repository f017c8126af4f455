"""The desktop layer with the runtime layer and no runtime installed."""

from wine_session import check, probe_facts


def run(s):
    out = s.launch("probe", s.args.program)
    s.probe("find", "#32770", "Error", "30000")
    s.probe("press", "#32770", "Error", "1")
    code, stdout, _ = s.finished(out)
    check(code == "0x00000003", f"exit code {code}")
    facts = probe_facts(stdout)
    check(facts.get("create") == ["error: runtime error: Could not find the webview runtime, "
                                  "make sure it is installed"], f"create {facts.get('create')}")
    check(s.hand_offs() == [], f"hand-offs {s.hand_offs()}")
