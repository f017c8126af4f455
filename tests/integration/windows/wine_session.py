"""The session one Windows integration scenario runs in: Wine on a private
Xvfb display, the shared prefix, the test helper win-probe, the fake
xdg-open that records the hand-offs, and the test web-view runtime.

The Wine prefix is made once (tools/wine/prepare-prefix.sh) and shared by
the scenarios, which run one at a time. Each scenario gets its own display,
a fake xdg-open first on PATH that records the addresses Wine's browser
bridge hands to the host, and the prefix's Wine server to itself; the
server and every program it runs are ended when the scenario is over, and
the test runtime is taken out of the prefix again.
"""

import os
import shutil
import subprocess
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

# The test runtime's web view: a child window whose text is its address.
VIEW_CLASS = "TavrinoTestWebView"
RUNTIME_VERSION = "120.0.2210.91"
RUNTIME_KEY = ("Software\\Microsoft\\EdgeUpdate\\ClientState\\"
               "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}")
RUNTIME_FOLDER = ("C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\"
                  + RUNTIME_VERSION)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def windows_path(path):
    """The path as the prefix's Z: drive shows the host's root."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def wait_until(condition, what, timeout=30.0, every=0.1):
    """The first true value of condition(), or a failure naming `what`."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= end:
            raise Failure(f"{what}: not within {timeout} s")
        time.sleep(every)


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
        self.runtime_log = self.out / "runtime.log"
        self.env["TAVRINO_TEST_RUNTIME_LOG"] = windows_path(self.runtime_log)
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
        # No test runtime left over from a scenario that was stopped.
        self.remove_runtime()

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
        self.remove_runtime()
        # reg started the prefix's services again.
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)

    # -- the test runtime ----------------------------------------------------
    def reg(self, *args):
        subprocess.run(["wine", "reg", *args], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def runtime_dir(self):
        return (self.prefix / "drive_c" / "Program Files (x86)" / "Microsoft" / "EdgeWebView"
                / "Application" / RUNTIME_VERSION)

    def install_runtime(self, behaviour="", value=RUNTIME_FOLDER, root="HKCU"):
        """The test runtime at the installed runtime's place, registered under
        `root` with `value` as its folder; `behaviour` as the runtime reads it."""
        library = self.runtime_dir() / "EBWebView" / "x64"
        library.mkdir(parents=True, exist_ok=True)
        shutil.copy(self.args.runtime, library / "EmbeddedBrowserWebView.dll")
        self.reg("add", f"{root}\\{RUNTIME_KEY}", "/v", "EBWebView", "/t", "REG_SZ",
                 "/d", value, "/reg:32", "/f")
        self.env["TAVRINO_TEST_RUNTIME"] = behaviour

    def remove_runtime(self):
        for root in ("HKCU", "HKLM"):
            self.reg("delete", f"{root}\\{RUNTIME_KEY}", "/reg:32", "/f")
        shutil.rmtree(self.prefix / "drive_c" / "Program Files (x86)" / "Microsoft" /
                      "EdgeWebView", ignore_errors=True)

    def runtime_calls(self):
        """The lines the test runtime logged so far."""
        if not self.runtime_log.exists():
            return []
        return self.runtime_log.read_text("utf-8").splitlines()

    def wait_for_call(self, line, timeout=30.0):
        return wait_until(lambda: line in self.runtime_calls(), f"runtime call {line!r}",
                          timeout)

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

    def drive(self, code, text):
        """A command to the test runtime's view (see test_runtime.cpp)."""
        return self.probe("copy-data", WINDOW_CLASS, "-", VIEW_CLASS, str(code), text)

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
        wait_until(lambda: exit_file.exists() and exit_file.read_text(), f"{out.name} ending",
                   timeout, every=0.2)
        return (exit_file.read_text().strip(),
                Path(f"{out}.stdout").read_bytes().decode("utf-8", "replace"),
                Path(f"{out}.stderr").read_bytes().decode("utf-8", "replace"))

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


def probe_facts(stdout):
    facts = {}
    for line in stdout.replace("\r", "").splitlines():
        key, _, value = line.partition("=")
        facts.setdefault(key, []).append(value)
    return facts
