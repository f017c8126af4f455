#!/usr/bin/env python3
"""Runs one Windows integration scenario under Wine on a private Xvfb display.

  run_wine_test.py --scenario NAME --prefix DIR --probe win-probe.exe
                   --program EXE --output DIR [--prepare-prefix SCRIPT]

The Wine prefix is made once (tools/wine/prepare-prefix.sh) and shared by
the scenarios, which run one at a time. Each scenario gets its own display,
a fake xdg-open first on PATH that records the addresses Wine's browser
bridge hands to the host, and the prefix's Wine server to itself; the
server and every program it runs are ended when the scenario is over.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"
DIALOG_CONTENT = (
    "Could not find the WebView2 Runtime.\\n\\n"
    "Make sure it is installed or download it from "
    f'<A href="{DOWNLOAD_PAGE}">{DOWNLOAD_PAGE}</A>\\n\\n'
    "You may have it installed on another user account, but it is not available for this one.\\n"
)
SETUP_FAILURE = (
    "Failed to setup app: error encountered during setup hook: runtime error: "
    "Could not find the webview runtime, make sure it is installed"
)
WINDOW_CLASS = "TavrinoWebWindow"
WINDOW_TITLE = "Tavrino \u00b7 KUV Dorvane"
APP_IDENTIFIER = "com.kuvbrenta.tavrino"
APP_HOST = "tavrino.kuvbrenta.com"  # the host of the builds' application address
FAST_FAIL_EXIT = "0xC0000409"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def windows_path(path):
    """The path as the prefix's Z: drive shows the host's root."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class Session:
    def __init__(self, args):
        self.args = args
        self.out = Path(args.output)
        if self.out.exists():
            shutil.rmtree(self.out)
        self.out.mkdir(parents=True)
        self.prefix = Path(args.prefix)
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": str(self.prefix),
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        self.xdg_log = self.out / "xdg-open.log"
        self.xvfb = None
        self.launches = []

    # -- set-up and tear-down ------------------------------------------------
    def start(self):
        if self.args.prepare_prefix:
            subprocess.run([self.args.prepare_prefix, str(self.prefix)], check=True,
                           env=self.env, timeout=300)
        bin_dir = self.out / "bin"
        bin_dir.mkdir()
        fake = bin_dir / "xdg-open"
        fake.write_text('#!/bin/sh\nprintf \'%s\\n\' "$*" >> "$TAVRINO_XDG_LOG"\n')
        fake.chmod(0o755)
        self.env["PATH"] = f"{bin_dir}:{self.env.get('PATH', '')}"
        self.env["TAVRINO_XDG_LOG"] = str(self.xdg_log)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1200x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        check(number, "Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"

    def stop(self):
        # The prefix is this runner's alone: end its server with everything
        # it still runs, then the display.
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)
        for launch in self.launches:
            try:
                launch.wait(timeout=10)
            except subprocess.TimeoutExpired:
                launch.kill()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)

    # -- the helper ---------------------------------------------------------
    def probe(self, *args, expect_ok=True):
        # A file, not a pipe: a process that Wine starts on the side (its
        # console host) may inherit the handle and keep a pipe open.
        with tempfile.TemporaryFile(dir=self.out) as output:
            result = subprocess.run(["wine", self.args.probe, *args], env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=output,
                                    stderr=subprocess.DEVNULL, timeout=120)
            output.seek(0)
            text = output.read().decode("utf-8", "replace")
        facts = {}
        for line in text.replace("\r", "").splitlines():
            key, _, value = line.partition("=")
            facts.setdefault(key, []).append(value)
        if expect_ok:
            check(result.returncode == 0, f"win-probe {' '.join(args)} failed: {facts}")
        return {k: v[0] if len(v) == 1 else v for k, v in facts.items()}

    def launch(self, name, program, *args):
        """Starts the program through win-probe, which records its exit code."""
        out = self.out / name
        process = subprocess.Popen(
            ["wine", self.args.probe, "launch", windows_path(out), windows_path(program), *args],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.launches.append(process)
        return out

    def finished(self, out, timeout=60):
        exit_file = Path(f"{out}.exit")
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if exit_file.exists() and exit_file.read_text():
                return (exit_file.read_text().strip(),
                        Path(f"{out}.stdout").read_bytes().decode("utf-8", "replace"),
                        Path(f"{out}.stderr").read_bytes().decode("utf-8", "replace"))
            time.sleep(0.2)
        raise Failure(f"{out.name} did not end within {timeout} s")

    def hand_offs(self, timeout=0.0):
        end = time.monotonic() + timeout
        while True:
            lines = self.xdg_log.read_text().splitlines() if self.xdg_log.exists() else []
            if lines or time.monotonic() >= end:
                return lines
            time.sleep(0.2)

    def local_app_data(self):
        users = self.prefix / "drive_c" / "users"
        return [p / "AppData" / "Local" for p in users.iterdir() if (p / "AppData").is_dir()]

    def roaming_app_data(self):
        users = self.prefix / "drive_c" / "users"
        return [p / "AppData" / "Roaming" for p in users.iterdir() if (p / "AppData").is_dir()]


def check_window_geometry(s, window_class, title):
    info = s.probe("info", window_class, "-")
    check(info.get("title") == title, f"window title {info.get('title')!r}")
    check(info.get("client") == "1280x860", f"client area {info.get('client')} at 96 DPI")
    check(info.get("visible") == "1", "window not visible")
    check(info.get("maximized") == "0" and info.get("minimized") == "0", f"window state {info}")
    outer_w, outer_h = map(int, info["outer"].split("x"))
    frame = (outer_w - 1280, outer_h - 860)
    minimum = s.probe("min-track", window_class, "-")
    check(minimum.get("min_client") == "420x600", f"minimum client area {minimum}")
    check(minimum.get("min_outer") == f"{420 + frame[0]}x{600 + frame[1]}",
          f"minimum outer size {minimum} with frame {frame}")


# -- scenarios ----------------------------------------------------------------
def scenario_missing_runtime(s):
    """The product without a runtime: window, dialog, hand-off, fast-fail stop."""
    for base in s.local_app_data():
        shutil.rmtree(base / APP_IDENTIFIER, ignore_errors=True)
    out = s.launch("product", s.args.program)
    s.probe("find", "#32770", "Error", "30000")
    check_window_geometry(s, WINDOW_CLASS, WINDOW_TITLE)
    dialog = s.probe("info", "#32770", "Error")
    check(dialog.get("title") == "Error", f"dialog title {dialog.get('title')!r}")
    children = s.probe("children", "#32770", "Error")["child"]
    check(f"SysLink|{DIALOG_CONTENT}" in children, f"dialog content {children}")
    check(any(c == "Button|OK" for c in children) and
          sum(c.startswith("Button|") for c in children) == 1, f"dialog buttons {children}")

    s.probe("activate-link", "#32770", "Error")
    check(s.hand_offs(timeout=15) == [DOWNLOAD_PAGE], f"hand-offs {s.hand_offs()}")
    s.probe("find", "#32770", "Error", "0")  # still open after the link

    s.probe("press", "#32770", "Error", "1")
    code, _, stderr = s.finished(out)
    check(code == FAST_FAIL_EXIT, f"exit code {code}")
    check(SETUP_FAILURE in stderr, f"standard error {stderr!r}")
    check(any((base / APP_IDENTIFIER).is_dir() for base in s.local_app_data()),
          "no profile folder in the local application data")


def scenario_standin_window(s):
    """The test build: the window stays until it is closed, then exit code 0."""
    for base in s.roaming_app_data():
        (base / APP_IDENTIFIER / ".window-state.json").unlink(missing_ok=True)
    out = s.launch("standin", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    check_window_geometry(s, WINDOW_CLASS, WINDOW_TITLE)
    time.sleep(2)
    s.probe("find", WINDOW_CLASS, "-", "0")  # still there
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
    if not s.args.check_window_state:
        return
    # The exit hooks ran: the window-state store wrote its file.
    check(any((base / APP_IDENTIFIER / ".window-state.json").is_file()
              for base in s.roaming_app_data()), "no window-state file after the exit")


def window_state_records(s):
    """The records of the window-state file, and its text; None when absent."""
    for base in s.roaming_app_data():
        path = base / APP_IDENTIFIER / ".window-state.json"
        if path.is_file():
            text = path.read_text("utf-8")
            return json.loads(text), text
    return None, None


def scenario_window_state(s):
    """The stand-in build: the size and position given to the window are in
    the roaming application data after it closes, and the next start puts
    the window back there."""
    for base in s.roaming_app_data():
        (base / APP_IDENTIFIER / ".window-state.json").unlink(missing_ok=True)
    out = s.launch("first", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    placed = s.probe("place", WINDOW_CLASS, "-", "200", "150", "900", "700")
    check(placed.get("outer_rect") == "200,150,1100,850", f"placed window {placed}")
    time.sleep(1)
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
    records, text = window_state_records(s)
    check(records is not None, "no window-state file in the roaming application data")
    record = records.get("principale")
    client_w, client_h = map(int, placed["client"].split("x"))
    check(record is not None and (record["width"], record["height"], record["x"], record["y"]) ==
          (client_w, client_h, 200, 150), f"record {records} for {placed}")
    check(text.startswith('{\n  "principale": {\n    "width": ') and text.endswith("\n  }\n}"),
          f"layout {text!r}")

    out = s.launch("second", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    time.sleep(1)
    info = s.probe("info", WINDOW_CLASS, "-")
    check(info.get("client") == placed["client"], f"restored client area {info}")
    check(info.get("outer_rect") == "200,150,1100,850", f"restored window {info}")
    check(info.get("visible") == "1" and info.get("maximized") == "0", f"restored state {info}")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"second exit code {code}, standard error {stderr!r}")

    # Closed while maximised: saved maximised with its normal placement, and
    # put there before it is maximised again.
    out = s.launch("third", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    maximised = s.probe("show", WINDOW_CLASS, "-", "3")
    check(maximised.get("maximized") == "1", f"maximised window {maximised}")
    time.sleep(1)
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"third exit code {code}, standard error {stderr!r}")
    record = window_state_records(s)[0]["principale"]
    check(record["maximized"] is True and
          (record["width"], record["height"], record["prev_x"], record["prev_y"]) ==
          (client_w, client_h, 200, 150), f"maximised record {record}")

    out = s.launch("fourth", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    time.sleep(1)
    # The restore places the window at its normal placement and then
    # maximises it. Under Wine on a display without a window manager the
    # maximise right after creation does not hold (the window stays at its
    # normal placement), so only the placement is checked here.
    info = s.probe("info", WINDOW_CLASS, "-")
    check(info.get("outer_rect") == "200,150,1100,850" and info.get("client") == placed["client"],
          f"normal placement of the maximised record {info}")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"fourth exit code {code}, standard error {stderr!r}")


def scenario_version_resource(s):
    facts = s.probe("version", windows_path(s.args.program))
    expected = {
        "fixed_file_version": "1.0.0.0",
        "fixed_product_version": "1.0.0.0",
        "fixed_flags_mask": "0x3f",
        "fixed_flags": "0x0",
        "fixed_os": "0x4",      # VOS__WINDOWS32
        "fixed_type": "0x1",    # VFT_APP
        "translation": "000004b0",
        "CompanyName": "KUV Dorvane",
        "FileDescription": "Tavrino KUV",
        "FileVersion": "1.0.0",
        "ProductName": "Tavrino KUV",
        "ProductVersion": "1.0.0",
    }
    wrong = {k: (facts.get(k), v) for k, v in expected.items() if facts.get(k) != v}
    check(not wrong, f"version resource (found, expected): {wrong}")


def probe_facts(stdout):
    facts = {}
    for line in stdout.replace("\r", "").splitlines():
        key, _, value = line.partition("=")
        facts.setdefault(key, []).append(value)
    return facts


def scenario_platform_standin(s):
    """The desktop layer with the stand-in view, driven directly."""
    out = s.launch("probe", s.args.program, "https://app.example/")
    s.probe("find", WINDOW_CLASS, "Tavrino platform probe", "30000")
    check_window_geometry(s, WINDOW_CLASS, "Tavrino platform probe")
    view = "TavrinoStandInWebView"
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
    check(one.get("executable", "").endswith("\\platform-probe-standin.exe"),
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


def scenario_platform_runtime(s):
    """The desktop layer with the runtime layer and no runtime installed."""
    out = s.launch("probe", s.args.program)
    s.probe("find", "#32770", "Error", "30000")
    s.probe("press", "#32770", "Error", "1")
    code, stdout, _ = s.finished(out)
    check(code == "0x00000003", f"exit code {code}")
    facts = probe_facts(stdout)
    check(facts.get("create") == ["error: runtime error: Could not find the webview runtime, "
                                  "make sure it is installed"], f"create {facts.get('create')}")
    check(s.hand_offs() == [], f"hand-offs {s.hand_offs()}")


def scenario_navigation(s):
    """The test build's main window and its navigation rule: the application
    host stays, another host is refused and reaches the host's xdg-open
    through Wine's browser bridge, another scheme is refused and handed to
    nobody."""
    out = s.launch("navigation", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    view = "TavrinoStandInWebView"
    start = f"https://{APP_HOST}/"
    other = "https://other.example/path?q=1#part"
    refused = s.probe("copy-data", WINDOW_CLASS, "-", view, "1", other)
    check(refused == {"answer": "2", "text": start}, f"another host {refused}")
    check(s.hand_offs(timeout=20) == [other], f"hand-offs {s.hand_offs()}")
    custom = s.probe("copy-data", WINDOW_CLASS, "-", view, "1", "tavrino-test:launch")
    check(custom == {"answer": "2", "text": start}, f"another scheme {custom}")
    allowed = s.probe("copy-data", WINDOW_CLASS, "-", view, "1", f"http://{APP_HOST}:8080/next")
    check(allowed == {"answer": "1", "text": f"http://{APP_HOST}:8080/next"},
          f"the application host {allowed}")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
    check(s.hand_offs() == [other], f"hand-offs {s.hand_offs()}")


def scenario_single_instance(s):
    """The guard of the test build: the first instance holds the mutex and its
    hidden message window; a second launch hands over and ends with code 0,
    after which the first window is restored and in the foreground; another
    message code changes nothing; at exit both are gone."""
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


def scenario_focus_rule(s):
    """A second launch gives the main window the foreground only when it is
    shown, not minimised and not in front already: from behind another
    program's window it comes to the front, from the minimised state it is
    restored and in front, a hidden window stays hidden and out of the
    foreground, and one in front stays so."""
    first = s.launch("first", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")

    def second_launch(name):
        code, _, stderr = s.finished(s.launch(name, s.args.program), timeout=60)
        check(code == "0x00000000", f"{name}: exit code {code}, standard error {stderr!r}")
        return s.probe("info", WINDOW_CLASS, "-")

    info = s.probe("info", WINDOW_CLASS, "-")
    check(info.get("foreground") == "1", f"the new window is not in front: {info}")
    info = second_launch("in_front")
    check(info.get("foreground") == "1" and info.get("minimized") == "0" and
          info.get("visible") == "1", f"in front: {info}")

    # Behind another program's window, which took the foreground.
    other = subprocess.Popen(["wine", "notepad"], env=s.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.launches.append(other)
    s.probe("find", "Notepad", "-", "30000")
    end = time.monotonic() + 15
    while s.probe("info", "Notepad", "-").get("foreground") != "1" and time.monotonic() < end:
        time.sleep(0.2)
    check(s.probe("info", WINDOW_CLASS, "-").get("foreground") == "0", "no window in front of it")
    info = second_launch("behind")
    check(info.get("foreground") == "1" and info.get("visible") == "1", f"from behind: {info}")

    s.probe("minimize", WINDOW_CLASS, "-")
    check(s.probe("info", WINDOW_CLASS, "-").get("minimized") == "1", "not minimised")
    info = second_launch("minimised")
    check(info.get("minimized") == "0" and info.get("foreground") == "1", f"minimised: {info}")

    # Hidden (SW_HIDE), with the other program in front: nothing happens.
    s.probe("show", WINDOW_CLASS, "-", "0")
    s.probe("show", "Notepad", "-", "5")
    info = second_launch("hidden")
    check(info.get("visible") == "0" and info.get("foreground") == "0", f"hidden: {info}")

    s.probe("show", WINDOW_CLASS, "-", "5")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(first)
    check(code == "0x00000000", f"first instance: exit code {code}, standard error {stderr!r}")


ICON_IMAGES = Path(__file__).resolve().parents[3] / "src" / "main" / "resources" / "icon"
ICON_SIZES = (16, 24, 32, 48, 64, 256)


def scenario_icon_resource(s):
    """Icon group 32512 in English (United States): six 32-bit images, 16 to
    256 pixels in that order, each the committed PNG file as icon resource 1
    to 6."""
    facts = s.probe("icon-group", windows_path(s.args.program))
    check(facts.get("group") == "32512", f"icon groups {facts.get('group')}")
    check(facts.get("group_language") == "1033", f"group languages {facts.get('group_language')}")
    check(facts.get("group_kind") == "1", f"group of kind {facts.get('group_kind')}")
    entries, images = facts.get("entry", []), facts.get("image", [])
    check(len(entries) == 6 and len(images) == 6, f"entries {entries}, images {images}")
    for number, (size, entry, image) in enumerate(zip(ICON_SIZES, entries, images), start=1):
        png = (ICON_IMAGES / f"{size}.png").stat().st_size
        side = size % 256
        check(entry == f"{side}|{side}|0|1|32|{png}|{number}", f"entry {number}: {entry}")
        check(image == f"{number}|{png}|1033|png", f"icon resource {number}: {image}")


def window_icons(display_env, title):
    """The images of _NET_WM_ICON on the X window titled `title`, which Wine's
    X11 driver makes from the window's icon: {(width, height): [ARGB...]}."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=display_env, capture_output=True,
                          text=True, timeout=30).stdout
    ids = [line.split()[0] for line in tree.splitlines() if f'"{title}"' in line]
    check(ids, f"no X window titled {title!r}")
    text = subprocess.run(["xprop", "-id", ids[0], "-notype", "-f", "_NET_WM_ICON", "32c",
                           "=$0+", "_NET_WM_ICON"], env=display_env, capture_output=True,
                          text=True, timeout=30).stdout
    _, _, numbers = text.partition("=")
    values = [int(v) for v in numbers.replace(",", " ").split() if v.isdigit()]
    icons = {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def scenario_window_icon(s):
    """The test build's window carries the program's icon: a 32-pixel blue
    square with a white "T" and transparent corners."""
    out = s.launch("standin", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    icons = window_icons(s.env, WINDOW_TITLE)
    check((32, 32) in icons, f"window icon sizes {sorted(icons)}")
    pixels = icons[(32, 32)]

    def near(x, y, argb):
        got = pixels[y * 32 + x]
        return all(abs((got >> shift & 0xFF) - (argb >> shift & 0xFF)) <= 3
                   for shift in (0, 8, 16)) and got >> 24 == argb >> 24

    check(pixels[0] >> 24 == 0, f"corner pixel {pixels[0]:#010x}")
    check(near(8, 10, 0xFFFFFFFF) and near(16, 22, 0xFFFFFFFF), "no white T in the window icon")
    check(near(8, 22, 0xFF1257B0) and near(5, 26, 0xFF1257B0), "no blue in the window icon")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")


def scenario_opener(s):
    """The system opener on its own (opener-probe hands each target to
    open_with_system): an https address goes through ShellExecuteExW and
    Wine's browser bridge to the host's xdg-open; a folder opens in Wine's
    file manager through the folder view; a folder that the folder view
    cannot take (a verbatim path that Wine's shell cannot parse) goes to the
    "explore" verb; a scheme that nothing handles makes Wine's shell refuse
    with its own message, and the opener reports the failure with the
    system's code."""

    def run_traced(target):
        """The probe's facts and the opener's own ShellExecuteExW calls (no
        flags, where Wine's shell makes its inner calls with flags), from
        Wine's trace on the error stream."""
        env = dict(s.env, WINEDEBUG="trace+exec")
        with tempfile.TemporaryFile(dir=s.out) as output, \
                tempfile.TemporaryFile(dir=s.out) as trace:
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

    address = "https://other.example/path?q=1#part"
    facts, calls = run_traced(address)
    check(facts.get("folder") == ["0"] and len(calls) == 1 and "verb=(null)" in calls[0] and
          f'file=L"{address}"' in calls[0], f"https address: {facts}, calls {calls}")
    check(s.hand_offs(timeout=20) == [address], f"hand-offs {s.hand_offs()}")

    name = "dossier ouvert \u00e9"
    (s.out / name).mkdir()
    facts, calls = run_traced(windows_path(s.out / name))
    check(facts.get("folder") == ["1"] and calls == [], f"folder: {facts}, calls {calls}")
    s.probe("find", "ExplorerWClass", name, "30000")
    shown = s.probe("info", "ExplorerWClass", name)
    check(shown.get("visible") == "1", f"file manager window {shown}")
    s.probe("close", "ExplorerWClass", name)

    (s.out / "dotted.").mkdir()
    facts, calls = run_traced("\\\\?\\" + windows_path(s.out / "dotted."))
    check(facts.get("folder") == ["1"] and len(calls) == 1 and 'verb=L"explore"' in calls[0] and
          'dotted." ' in calls[0], f"verbatim folder: {facts}, calls {calls}")

    out = s.launch("unknown", s.args.program, "tavrino-unknown-scheme:nothing")
    s.probe("find", "#32770", "Error", "30000")
    children = s.probe("children", "#32770", "Error")["child"]
    check("Static|There is no Windows program configured to open this type of file." in children,
          f"Wine's message {children}")
    s.probe("press", "#32770", "Error", "1")
    code, stdout, _ = s.finished(out)
    facts = probe_facts(stdout)
    # ERROR_NO_ASSOCIATION, in the system's words.
    check(code == "0x00000001" and facts.get("folder") == ["0"] and
          facts.get("result", [""])[0].startswith("error: ShellExecuteExW failed: ") and
          facts["result"][0].endswith("(os error 1155)"), f"unknown scheme: exit code {code}, {facts}")
    check(s.hand_offs() == [address], f"hand-offs {s.hand_offs()}")


SCENARIOS = {
    "missing_runtime": scenario_missing_runtime,
    "standin_window": scenario_standin_window,
    "window_state": scenario_window_state,
    "version_resource": scenario_version_resource,
    "icon_resource": scenario_icon_resource,
    "window_icon": scenario_window_icon,
    "platform_standin": scenario_platform_standin,
    "platform_runtime": scenario_platform_runtime,
    "single_instance": scenario_single_instance,
    "focus_rule": scenario_focus_rule,
    "navigation": scenario_navigation,
    "opener": scenario_opener,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--prepare-prefix")
    parser.add_argument("--check-window-state", action="store_true",
                        help="standin_window: also require the window-state file after exit")
    args = parser.parse_args()
    session = Session(args)
    try:
        session.start()
        SCENARIOS[args.scenario](session)
    except Failure as failure:
        print(f"FAIL {args.scenario}: {failure}", file=sys.stderr)
        return 1
    finally:
        session.stop()
    print(f"ok {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
