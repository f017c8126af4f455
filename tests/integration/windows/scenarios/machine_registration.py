"""The runtime registered for the machine only (the 32-bit view of
HKEY_LOCAL_MACHINE) is found when the per-user registration is unusable."""

from wine_session import APP_HOST, RUNTIME_FOLDER, WINDOW_CLASS, check


def run(s):
    s.install_runtime(value=RUNTIME_FOLDER, root="HKLM")
    s.install_runtime(value="", root="HKCU")
    out = s.launch("product", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    s.wait_for_call(f"navigation https://{APP_HOST}/ proceeds")
    check(s.runtime_calls()[:2] == ["client check=1 kind=0", "route client"],
          f"calls {s.runtime_calls()[:2]}")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
