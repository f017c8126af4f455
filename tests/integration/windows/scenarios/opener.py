"""The system opener on its own (opener-probe hands each target to
open_with_system): an https address goes through ShellExecuteExW and Wine's
browser bridge to the host's xdg-open; a folder opens in Wine's file manager
through the folder view; a folder that the folder view cannot take (a
verbatim path that Wine's shell cannot parse) goes to the "explore" verb; a
scheme that nothing handles makes Wine's shell refuse with its own message,
and the opener reports the failure with the system's code."""

import subprocess
import tempfile

from wine_session import check, probe_facts, windows_path

NO_PROGRAM = "Static|There is no Windows program configured to open this type of file."


def run_traced(s, target):
    """The probe's facts and the opener's own ShellExecuteExW calls (no
    flags, where Wine's shell makes its inner calls with flags), from Wine's
    trace on the error stream."""
    env = dict(s.env, WINEDEBUG="trace+exec")
    # Files, not pipes: a process Wine starts on the side may keep a pipe open.
    with tempfile.TemporaryFile(dir=s.out) as output, tempfile.TemporaryFile(dir=s.out) as trace:
        result = subprocess.run(["wine", s.args.program, target], env=env,
                                stdin=subprocess.DEVNULL, stdout=output, stderr=trace,
                                timeout=120)
        output.seek(0)
        facts = probe_facts(output.read().decode("utf-8", "replace"))
        trace.seek(0)
        calls = [line.split(":SHELL_execute ", 1)[1]
                 for line in trace.read().decode("utf-8", "replace").splitlines()
                 if ":SHELL_execute mask=0x00000000 " in line]
    check(result.returncode == 0 and facts.get("result") == ["ok"],
          f"{target}: status {result.returncode}, {facts}")
    return facts, calls


def run(s):
    address = "https://other.example/path?q=1#part"
    facts, calls = run_traced(s, address)
    check(facts.get("folder") == ["0"] and len(calls) == 1 and "verb=(null)" in calls[0] and
          f'file=L"{address}"' in calls[0], f"https address: {facts}, calls {calls}")
    check(s.hand_offs(timeout=20) == [address], f"hand-offs {s.hand_offs()}")

    name = "dossier ouvert \u00e9"
    (s.out / name).mkdir()
    facts, calls = run_traced(s, windows_path(s.out / name))
    check(facts.get("folder") == ["1"] and calls == [], f"folder: {facts}, calls {calls}")
    s.probe("find", "ExplorerWClass", name, "30000")
    shown = s.probe("info", "ExplorerWClass", name)
    check(shown.get("visible") == "1", f"file manager window {shown}")
    s.probe("close", "ExplorerWClass", name)

    (s.out / "dotted.").mkdir()
    facts, calls = run_traced(s, "\\\\?\\" + windows_path(s.out / "dotted."))
    check(facts.get("folder") == ["1"] and len(calls) == 1 and 'verb=L"explore"' in calls[0] and
          'dotted." ' in calls[0], f"verbatim folder: {facts}, calls {calls}")

    out = s.launch("unknown", s.args.program, "tavrino-unknown-scheme:nothing")
    s.probe("find", "#32770", "Error", "30000")
    children = s.probe("children", "#32770", "Error").get("child", [])
    if isinstance(children, str):
        children = [children]
    check(NO_PROGRAM in children, f"Wine's message {children}")
    s.probe("press", "#32770", "Error", "1")
    code, stdout, _ = s.finished(out)
    facts = probe_facts(stdout)
    result = facts.get("result", [""])[0]
    # ERROR_NO_ASSOCIATION, in the system's words.
    check(code == "0x00000001" and facts.get("folder") == ["0"] and
          result.startswith("error: ShellExecuteExW failed: ") and
          result.endswith("(os error 1155)"), f"unknown scheme: exit code {code}, {facts}")
    check(s.hand_offs() == [address], f"hand-offs {s.hand_offs()}")
