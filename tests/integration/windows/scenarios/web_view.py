"""The product's web view against the test runtime, found through its
registration: what the shell asks of the runtime before the first
navigation, the settings table, the environment options, the profile
folder, and every COM reference released at close."""

from wine_session import (APP_HOST, APP_IDENTIFIER, RUNTIME_VERSION,
                          WINDOW_CLASS, check, check_window_geometry, WINDOW_TITLE)

BROWSER_ARGUMENTS = ("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
                     " --autoplay-policy=no-user-gesture-required")
SETTINGS = [
    "setting IsScriptEnabled=1",
    "setting IsStatusBarEnabled=0",
    "setting AreDefaultContextMenusEnabled=1",
    "setting IsZoomControlEnabled=0",
    "setting AreDevToolsEnabled=0",
    "setting IsGeneralAutofillEnabled=1",
    "setting IsPinchZoomEnabled=0",
    "setting IsSwipeNavigationEnabled=0",
    "setting IsNonClientRegionSupportEnabled=1",
]


def run(s):
    for base in s.roaming_app_data():
        (base / APP_IDENTIFIER / ".window-state.json").unlink(missing_ok=True)
    s.install_runtime()
    out = s.launch("product", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    start = f"https://{APP_HOST}/"
    s.wait_for_call(f"navigation {start} proceeds")
    s.wait_for_call("MoveFocus 0")
    check_window_geometry(s, WINDOW_CLASS, WINDOW_TITLE)
    view = s.probe("children", WINDOW_CLASS, "-")
    check(f"TavrinoTestWebView|{start}" in view.get("child", []), f"view {view}")

    calls = s.runtime_calls()
    check(calls[:3] == ["client check=1 kind=0", "route client", calls[2]], f"calls {calls[:3]}")
    users = [base / APP_IDENTIFIER for base in s.local_app_data()]
    check(calls[2].startswith("user_data C:\\users\\") and
          calls[2].endswith(f"\\AppData\\Local\\{APP_IDENTIFIER}"), f"user data {calls[2]}")
    check(any(folder.is_dir() for folder in users), "no profile folder")
    check(f"options arguments={BROWSER_ARGUMENTS}" in calls, f"arguments {calls}")
    language = [c for c in calls if c.startswith("options language=")]
    check(language in (["options language=en-US"],), f"language {language}")
    check(f"options version={RUNTIME_VERSION}" in calls, f"version {calls}")
    check([c for c in calls if c.startswith("setting ")] == SETTINGS, f"settings {calls}")
    check("AllowExternalDrop=0" in calls, f"external drop {calls}")

    # The handler and both scripts come before the first navigation, and no
    # frame's navigation is subscribed.
    first = calls.index(f"Navigate {start}")
    before = calls[:first]
    check("subscribe NavigationStarting" in before, f"order {calls}")
    scripts = [c for c in before if c.startswith("AddScript ")]
    check(len(scripts) >= 2, f"page scripts {scripts}")
    check("filter http://ipc.localhost/* 0" in before, f"filter {calls}")
    check(not any("FrameNavigationStarting" in c for c in calls), f"frames {calls}")

    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
    calls = s.runtime_calls()
    check("Close" in calls, f"controller not closed: {calls[-5:]}")
    check(calls[-1] == "live_objects 0", f"references left at exit: {calls[-5:]}")
